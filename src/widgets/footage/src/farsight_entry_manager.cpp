/*
 * Gives a footage path two buttons, one for the list and one for the grid, and runs the analyses
 * they ask for one after another. The state of a file lives in the status of its buttons, so
 * setState writes both and state() reads one back. A click on an idle button queues the file, then
 * hands it to AnalysisTaskManager, or to pending_ while another task is unfinished. The analysis
 * slots then move the buttons to Running and on to Done or back to Idle. A finished analysis or a
 * removed entry calls startNextPending, which takes the next path from the queue.
 */
#include "widgets/footage/farsight_entry_manager.h"

#include <QCoreApplication>
#include <QDateTime>

#include "farsight/model/frame_analyzer_manager.h"
#include "footage_events.h"
#include "models/analytics/event_tracker.h"
#include "models/analytics/track_event.h"
#include "utilities/path_resolver.h"
#include "widgets/custom_message_box.h"
#include "widgets/farsight_entry_button.h"

namespace atelier {

// Built on the first call and shared by all callers, so the registrations and the queue do not
// belong to any one panel.
FarsightEntryManager& FarsightEntryManager::instance() {
  static FarsightEntryManager manager;
  return manager;
}

// Running has no icon: the empty path gives an empty QIcon, and the percentage set through setText
// takes its place on the button. Unknown values get the unfinished icon, as Idle does.
QString FarsightEntryManager::stateIcon(int state) {
  switch (state) {
    case Queued:
      return ":/panels/farsight_pending";
    case Running:
      return QString();
    case Done:
      return ":/panels/farsight_finished";
    default:
      return ":/panels/farsight_unfinished";
  }
}

// Only Done and Idle have black variants; Queued and Running fall back to the icons the list
// button uses.
QString FarsightEntryManager::secondStateIcon(int state) {
  switch (state) {
    case Done:
      return ":/panels/black_farsight_finished";
    case Idle:
      return ":/panels/black_farsight_unfinished";
    default:
      return stateIcon(state);
  }
}

// Returns null for an unregistered path, and also when the entry exists but the wanted button has
// been destroyed, so callers must test the result. Any kind other than 1 means the grid button.
QWidget* FarsightEntryManager::entryWidget(const QString& path, int kind) const {
  if (path.isEmpty()) return nullptr;
  const auto it = entries_.constFind(path);
  if (it == entries_.constEnd()) return nullptr;
  return kind == 1 ? it->listButton.data() : it->gridButton.data();
}

// Asks the list button first and the grid button only if that one is gone. The result is -1 when
// the path is unknown or neither button is left.
int FarsightEntryManager::state(const QString& path) const {
  const auto it = entries_.constFind(path);
  if (it == entries_.constEnd()) return -1;
  if (it->listButton) return it->listButton->status();
  return it->gridButton ? it->gridButton->status() : -1;
}

void FarsightEntryManager::addEntry(const QString& path) {
  if (path.isEmpty()) return;
  const auto existing = entries_.constFind(path);
  // A registration whose two buttons are both gone (their widgets were
  // destroyed without a removal) is made anew.
  if (existing != entries_.constEnd() && (existing->listButton || existing->gridButton)) return;
  // A file with stored results starts as Done, so its button takes no click action and the
  // analysis is not run again.
  const int initial = util::PathResolver::hasAnalysisResults(path) ? Done : Idle;
  const bool available = AnalysisTaskManager::hasDetectorModel();
  const QString tip = available ? tr("Auto Framing") : tr("Auto Framing needs its detection model, which is not installed");
  Entry entry;
  // The buttons start without a parent. Until a view adopts them, this class has to delete them,
  // which removeEntry does.
  entry.listButton = new FarsightEntryButton(path, QIcon(stateIcon(initial)), tip, nullptr);
  entry.gridButton = new FarsightEntryButton(path, QIcon(secondStateIcon(initial)), tip, nullptr);
  entry.gridButton->setIconSize(QSize(28, 18));
  for (FarsightEntryButton* button : {entry.listButton.data(), entry.gridButton.data()}) {
    button->setStatus(initial);
    button->setEnabled(available);
    // Both buttons share one slot, which finds out through sender() which of them was clicked.
    connect(button, &QAbstractButton::clicked, this, &FarsightEntryManager::onFarsightEntryClicked);
  }
  entries_.insert(path, entry);
}

void FarsightEntryManager::removeEntry(const QString& path) {
  if (path.isEmpty()) return;
  const auto it = entries_.find(path);
  if (it == entries_.end()) return;
  for (FarsightEntryButton* button : {it->listButton.data(), it->gridButton.data()}) {
    if (!button) continue;
    // A button owned by a view can outlive its entry, so its clicks must stop arriving here first.
    // A parent deletes its own children; only a button without a parent is deleted now.
    button->disconnect(this);
    if (!button->parent()) delete button;
  }
  entries_.erase(it);
  // Without this a removed file would still be analyzed when its turn came.
  pending_.removeAll(path);
  startNextPending();
}

void FarsightEntryManager::setState(const QString& path, int state) {
  const auto it = entries_.find(path);
  if (it == entries_.end()) return;
  // The two buttons are tested separately because either may have been destroyed with its view
  // while the other is still shown.
  if (FarsightEntryButton* button = it->listButton.data()) {
    button->setStatus(state);
    button->setIcon(QIcon(stateIcon(state)));
  }
  if (FarsightEntryButton* button = it->gridButton.data()) {
    button->setStatus(state);
    button->setIcon(QIcon(secondStateIcon(state)));
  }
}

void FarsightEntryManager::setText(const QString& path, const QString& text) {
  const auto it = entries_.find(path);
  if (it == entries_.end()) return;
  for (FarsightEntryButton* button : {it->listButton.data(), it->gridButton.data()})
    if (button) button->setText(text);
}

namespace {

// "#duration": whole seconds since the file's analysis was asked for.
EventPropertiesPtr durationProperties(const QString& path) {
  auto properties = makeEventProperties();
  // The start is the stamp set on the click, so time spent waiting in the queue counts too:
  // clicked at second 1000 and finished at 1090 gives 90.
  const int64_t since = AnalyticsSession::instance().fileTimes(path).second;
  properties->addProperty("#duration", static_cast<int>(QDateTime::currentSecsSinceEpoch() - since));
  return properties;
}

}  // namespace

void FarsightEntryManager::recordCanceled(const QString& path) {
  EventTracker::instance().trackWithPropertiesAndData(
      durationProperties(path), AnalyticsSession::instance().fileProperties(path), footage_event::kScenepickCanceled);
}

void FarsightEntryManager::startNextPending() {
  AnalysisTaskManager& analyses = AnalysisTaskManager::instance();
  // Starts at most one task and does nothing while one is unfinished, so it can be called after
  // any change to the queue. Paths leave in the order they were clicked.
  if (pending_.isEmpty() || analyses.hasUnfinishedTask()) return;
  analyses.addAnalysisTask(pending_.takeFirst());
}

void FarsightEntryManager::cancelAnalyses(const QStringList& paths) {
  for (const QString& path : paths) {
    if (!entries_.contains(path)) continue;
    const int current = state(path);
    // Idle and finished files are passed over, so a mixed selection can be handed in whole and no
    // cancel event is recorded for them.
    if (current != Queued && current != Running) continue;
    if (current == Running) AnalysisTaskManager::instance().removeAnalysisTask(path);
    pending_.removeAll(path);
    setState(path, Idle);
    setText(path, QString());
    recordCanceled(path);
  }
}

void FarsightEntryManager::onFarsightEntryClicked() {
  // sender() is null when the slot is called directly instead of through a signal; such a call
  // ends here.
  auto* button = qobject_cast<FarsightEntryButton*>(sender());
  if (!button) return;
  const QString path = button->entryText();
  if (!entries_.contains(path)) return;
  switch (button->status()) {
    case Idle: {
      // Set before the task is handed over. If the start were reported during addAnalysisTask,
      // setting Queued afterwards would overwrite Running.
      setState(path, Queued);
      if (path.isEmpty()) return;
      AnalyticsSession& session = AnalyticsSession::instance();
      EventTracker::instance().trackWithProperties(session.fileProperties(path), footage_event::kScenepickClicked);
      session.markFileTimeSecond(path);
      AnalysisTaskManager& analyses = AnalysisTaskManager::instance();
      if (analyses.hasUnfinishedTask())
        pending_.append(path);
      else
        analyses.addAnalysisTask(path);
      break;
    }
    // Any answer but Ok leaves the file in the queue with its state unchanged.
    case Queued:
      if (CustomMessageBox::warning(button->window(), QCoreApplication::applicationName(),
                                    tr("The analysis task is pending! Are you sure to remove from task queue?"),
                                    CustomMessageBox::Ok | CustomMessageBox::Cancel) != CustomMessageBox::Ok)
        return;
      setState(path, Idle);
      pending_.removeOne(path);
      recordCanceled(path);
      break;
    case Running:
      if (CustomMessageBox::warning(button->window(), QCoreApplication::applicationName(),
                                    tr("The analysis task isn't finished yet! Are you sure to abort immediately?"),
                                    CustomMessageBox::Ok | CustomMessageBox::Cancel) != CustomMessageBox::Ok)
        return;
      button->setStatus(Idle);
      button->setIcon(QIcon(button == entries_[path].listButton.data() ? stateIcon(Idle) : secondStateIcon(Idle)));
      recordCanceled(path);
      AnalysisTaskManager::instance().removeAnalysisTask(path);
      break;
    default:
      break;
  }
}

void FarsightEntryManager::onFarsightAnalysisStarted(QString source_path) {
  if (!entries_.contains(source_path)) return;
  setState(source_path, Running);
  setText(source_path, QStringLiteral("0%"));
}

void FarsightEntryManager::onFarsightAnalysisProgress(QString source_path, float progress) {
  if (!entries_.contains(source_path)) return;
  setState(source_path, Running);
  // The cast drops the fraction: 0.996 gives 99.6 and shows 99%, so 100% does not appear before
  // the progress reaches 1.
  setText(source_path, QString::asprintf("%d%%", static_cast<int>(progress * 100.0f)));
}

void FarsightEntryManager::onFarsightAnalysisFinished(QString source_path, bool succeed) {
  if (!entries_.contains(source_path)) return;
  setText(source_path, QString());
  // A failed analysis returns to Idle, which lets the user click the button to try again.
  setState(source_path, succeed ? Done : Idle);
  if (succeed) {
    const EventPropertiesPtr properties = durationProperties(source_path);
    AnalysisTaskManager& analyses = AnalysisTaskManager::instance();
    // The clip count is left out of the event when the task can no longer be found.
    if (const auto task = analyses.getAnalysisTask(source_path))
      properties->addProperty("analyzed_clips_count", static_cast<int>(analyses.tracksOf(task).size()));
    EventTracker::instance().trackWithPropertiesAndData(
        properties, AnalyticsSession::instance().fileProperties(source_path), footage_event::kScenepickFinished);
    emit farsightAnalysisFinished(source_path);
  }
  // Runs after a failure as well, so one bad file does not hold up those waiting behind it.
  startNextPending();
}

}  // namespace atelier
