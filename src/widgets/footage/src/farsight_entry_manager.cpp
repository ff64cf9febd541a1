#include "widgets/footage/farsight_entry_manager.h"

#include <QCoreApplication>
#include <QVariant>

#include "farsight/model/frame_analyzer_manager.h"
#include "footage_events.h"
#include "llog/llog.h"
#include "models/analytics/event_tracker.h"
#include "models/analytics/track_event.h"
#include "utilities/path_resolver.h"
#include "widgets/custom_message_box.h"
#include "widgets/farsight_entry_button.h"

namespace atelier {

FarsightEntryManager& FarsightEntryManager::instance() {
  static FarsightEntryManager manager;
  return manager;
}

QString FarsightEntryManager::stateIcon(int state) {
  switch (state) {
    case Queued:
      return ":/panels/farsight_queued";
    case Running:
      return ":/panels/farsight_running";
    case Done:
      return ":/panels/farsight_finished";
    default:
      return ":/panels/farsight_unfinished";
  }
}

QWidget* FarsightEntryManager::entryWidget(const QString& path, int kind) const {
  if (path.isEmpty()) return nullptr;
  const auto it = entries_.constFind(path);
  if (it == entries_.constEnd()) return nullptr;
  return kind == 1 ? it->listButton.data() : it->gridButton.data();
}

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
  const int initial = util::PathResolver::hasAnalysisResults(path) ? Done : Idle;
  Entry entry;
  for (QPointer<FarsightEntryButton>* slot : {&entry.listButton, &entry.gridButton}) {
    auto* button = new FarsightEntryButton(tr("Auto Framing"), nullptr);
    button->setProperty("footage_path", path);
    button->setStatus(initial);
    button->setIcon(QIcon(stateIcon(initial)));
    connect(button, &QAbstractButton::clicked, this, &FarsightEntryManager::onEntryClicked);
    *slot = button;
  }
  entries_.insert(path, entry);
}

void FarsightEntryManager::removeEntry(const QString& path) {
  if (path.isEmpty()) return;
  const auto it = entries_.find(path);
  if (it == entries_.end()) return;
  for (FarsightEntryButton* button : {it->listButton.data(), it->gridButton.data()}) {
    if (!button) continue;
    button->disconnect(this);
    if (!button->parent()) delete button;
  }
  entries_.erase(it);
}

void FarsightEntryManager::setState(const QString& path, int state) {
  const auto it = entries_.find(path);
  if (it == entries_.end()) return;
  for (FarsightEntryButton* button : {it->listButton.data(), it->gridButton.data()}) {
    if (!button) continue;
    button->setStatus(state);
    button->setIcon(QIcon(stateIcon(state)));
  }
  if (state == Queued || state == Running) {
    if (!it->started.isValid()) it->started.start();
  } else {
    it->started.invalidate();
  }
}

void FarsightEntryManager::cancelAnalyses(const QStringList& paths) {
  for (const QString& path : paths) {
    const auto it = entries_.constFind(path);
    if (it == entries_.constEnd()) continue;
    const int current = state(path);
    if (current != Queued && current != Running) continue;
    const int seconds = it->started.isValid() ? static_cast<int>(it->started.elapsed() / 1000) : 0;
    AnalysisTaskManager::instance().removeAnalysisTask(path);
    setState(path, Idle);
    auto properties = makeEventProperties();
    properties->addProperty("#duration", seconds);
    EventTracker::instance().trackWithPropertiesAndData(properties, AnalyticsSession::instance().fileProperties(path),
                                                        footage_event::kScenepickCanceled);
  }
}

void FarsightEntryManager::queueAnalysis(const QString& path) {
  setState(path, Queued);
  LLOG(ERROR) << "auto framing analysis is not available in this build: " << path.toLocal8Bit().constData();
  emit AnalysisTaskManager::instance().analysisFinished(path, false);
  // Without a listener of the registry (no footage panel) the entry still ends.
  if (state(path) != Idle) onFarsightAnalysisFinished(path, false);
}

void FarsightEntryManager::onEntryClicked() {
  auto* button = qobject_cast<FarsightEntryButton*>(sender());
  if (!button) return;
  const QString path = button->property("footage_path").toString();
  if (!entries_.contains(path)) return;
  switch (button->status()) {
    case Idle:
      queueAnalysis(path);
      break;
    case Queued:
    case Running:
      if (CustomMessageBox::question(button->window(), QCoreApplication::applicationName(),
                                     tr("Do you want to abort the auto framing analysis of this footage?"),
                                     CustomMessageBox::Ok | CustomMessageBox::Cancel) == CustomMessageBox::Ok)
        cancelAnalyses({path});
      break;
    default:
      break;
  }
}

void FarsightEntryManager::onFarsightAnalysisStarted(QString source_path) { setState(source_path, Running); }

void FarsightEntryManager::onFarsightAnalysisFinished(QString source_path, bool succeed) {
  setState(source_path, succeed ? Done : Idle);
}

void FarsightEntryManager::onFarsightAnalysisProgress(QString source_path, float progress) {
  if (state(source_path) != Running) setState(source_path, Running);
  const auto it = entries_.constFind(source_path);
  if (it == entries_.constEnd()) return;
  const QString tip = tr("Auto Framing %1%").arg(static_cast<int>(progress * 100.0f));
  for (FarsightEntryButton* button : {it->listButton.data(), it->gridButton.data()})
    if (button) button->setToolTip(tip);
}

}  // namespace atelier
