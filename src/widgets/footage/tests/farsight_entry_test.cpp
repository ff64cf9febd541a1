// The auto-framing entry buttons over real analyses: clicks start, queue and
// cancel runs of the task manager on synthcam camera files with a moving
// disc and short ffmpeg clips; the buttons' states, icons and texts follow
// the manager's signals; the usage events land in the event store, read
// with sqlite3. Under X (Xvfb), from the program folder whose data folder
// holds the generated models.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include "answer_next_box.h"
#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "atelier_testing/test_support.h"
#include "farsight/model/frame_analyzer_manager.h"
#include "farsight_fixtures.h"
#include "footage_fixture.h"
#include "models/analytics/event_storage.h"
#include "models/analytics/event_tracker.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "task_fixtures.h"
#include "widgets/farsight_entry_button.h"
#include "widgets/footage/farsight_entry_manager.h"
#include "widgets/footage/footage_menu_actions.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

using namespace farsight_testing;

// Upper bound for one awaited state, handed through WaitLimitMs in waitState; a run that gets
// there sooner ends the wait sooner.
constexpr int kRunTimeoutMs = 240000;

// The recorded events' names (and whole records), as sqlite3 reads them.
std::string storedEvents() {
  // Returns the rows of the whole table as one text. The store can already hold events of earlier
  // tests, so callers take a snapshot before and after their clicks and compare the counts. A
  // failed sqlite3 is recorded as a failure, but the output still comes back.
  bool ok = false;
  const std::string out =
      testing::runTool({"sqlite3", EventTracker::instance().storage().path(), "SELECT data FROM events;"}, ok);
  EXPECT_TRUE(ok);
  return out;
}

// Counts by searching on from one character after the last match, so overlapping matches count
// too: "aa" is found twice in "aaa". Callers put the closing quote into the searched name, so a
// longer event name with the same beginning does not match.
int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Wires the two singleton managers together and keeps the paths and groups a test made. The
// managers outlive each test, so whatever a test registers through footage() is taken out again in
// TearDown.
class FarsightEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY) for OpenGL";
    ASSERT_TRUE(AnalysisTaskManager::hasDetectorModel()) << "the generated detector is not in the program's data folder";
    // As the footage panel connects them.
    AnalysisTaskManager& analyses = AnalysisTaskManager::instance();
    FarsightEntryManager& entries = FarsightEntryManager::instance();
    // SetUp runs before each test on the same two objects; without UniqueConnection the slots
    // would run once more per signal with each further test.
    QObject::connect(&analyses, &AnalysisTaskManager::analysisStarted, &entries,
                     &FarsightEntryManager::onFarsightAnalysisStarted, Qt::UniqueConnection);
    QObject::connect(&analyses, &AnalysisTaskManager::analysisFinished, &entries,
                     &FarsightEntryManager::onFarsightAnalysisFinished, Qt::UniqueConnection);
    QObject::connect(&analyses, &AnalysisTaskManager::analysisProgress, &entries,
                     &FarsightEntryManager::onFarsightAnalysisProgress, Qt::UniqueConnection);
  }
  void TearDown() override {
    // Runs are aborted before their entries go. This is also reached when SetUp skipped the test;
    // paths_ is empty then.
    AnalysisTaskManager::instance().abortAllTasks();
    for (const QString& path : paths_) FarsightEntryManager::instance().removeEntry(path);
  }

  // Makes a copy of the clip under the given name, with a source group and an entry for it. If the
  // copy fails, the empty path comes back and nothing is registered, so tests assert on the path
  // first. The group of the latest call is groups_.back(), which the menu test relies on.
  QString footage(const std::string& clip, const QString& name) {
    const QString path = footageCopy(clip, name);
    if (path.isEmpty()) return path;
    groups_.push_back(videoGroup(path));
    FarsightEntryManager::instance().addEntry(path);
    paths_ << path;
    return path;
  }
  // A path has two buttons, kind 0 and kind 1, which show the same state. The result is null when
  // the widget is missing or of another type.
  static FarsightEntryButton* button(const QString& path, int kind = 1) {
    return qobject_cast<FarsightEntryButton*>(FarsightEntryManager::instance().entryWidget(path, kind));
  }
  // The numbers the tests compare with: 0 before a run and after a failure or cancel, 1 from the
  // click until the start, 2 while running, 3 after success.
  static int state(const QString& path) { return FarsightEntryManager::instance().state(path); }
  // The macro spins the event loop, so the managers' signals are delivered during the wait. On a
  // timeout it returns from this helper only; the calling test goes on to its next check.
  static void waitState(const QString& path, int expected) {
    QTRY_COMPARE_WITH_TIMEOUT(state(path), expected, llog_testing::WaitLimitMs(kRunTimeoutMs));
  }

  QStringList paths_;
  std::vector<std::shared_ptr<SourceGroup>> groups_;
};

TEST_F(FarsightEntries, TheSlotsSetStatesIconsAndTexts) {
  const QString path = footage(plainClip("15", 15), "slots.mp4");
  ASSERT_FALSE(path.isEmpty());
  FarsightEntryManager& entries = FarsightEntryManager::instance();
  FarsightEntryButton* first = button(path, 1);
  FarsightEntryButton* second = button(path, 0);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->toolTip(), "Auto Framing");
  EXPECT_TRUE(first->isEnabled());
  EXPECT_EQ(second->iconSize(), QSize(28, 18));
  EXPECT_EQ(first->status(), 0);
  // The steps call the slots directly, without any analysis, and build on each other: each starts
  // from the state the one before left.
  struct Step {
    const char* name;
    std::function<void()> act;
    int state;
    // Progress is cut to whole percents, not rounded: 0.999 must read "99%", so "100%" does not
    // show before the run has ended.
    const char* text;
    // The icon and the percentage take turns: while a text is shown there is no icon.
    bool icon;
  } steps[] = {
      {"started", [&] { entries.onFarsightAnalysisStarted(path); }, 2, "0%", false},
      {"half", [&] { entries.onFarsightAnalysisProgress(path, 0.5f); }, 2, "50%", false},
      {"nearly", [&] { entries.onFarsightAnalysisProgress(path, 0.999f); }, 2, "99%", false},
      {"failed", [&] { entries.onFarsightAnalysisFinished(path, false); }, 0, "", true},
      {"unregistered path", [&] { entries.onFarsightAnalysisStarted(path + ".other"); }, 0, "", true},
  };
  // The last step names a path without an entry, so both buttons must keep what the "failed" step
  // left.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    for (FarsightEntryButton* b : {first, second}) {
      EXPECT_EQ(b->status(), step.state);
      EXPECT_EQ(b->text(), step.text);
      EXPECT_EQ(!b->icon().isNull(), step.icon);
    }
  }
}

TEST_F(FarsightEntries, AClickRunsTheAnalysisThroughItsStates) {
  const QString path = footage(discClip(45, 45), "clicked.corv");
  ASSERT_FALSE(path.isEmpty());
  AnalysisTaskManager& analyses = AnalysisTaskManager::instance();
  // What the buttons show right after each signal reached them.
  std::vector<std::pair<int, QString>> seen;
  // Connected after the manager's own slots from SetUp. Qt calls slots in the order of their
  // connection, so the state and text are read when the manager has already handled the signal.
  auto record = [&] { seen.emplace_back(state(path), button(path)->text()); };
  QObject::connect(&analyses, &AnalysisTaskManager::analysisStarted, button(path), record);
  QObject::connect(&analyses, &AnalysisTaskManager::analysisProgress, button(path), record);
  QObject::connect(&analyses, &AnalysisTaskManager::analysisFinished, button(path), record);
  QSignalSpy done(&FarsightEntryManager::instance(), &FarsightEntryManager::farsightAnalysisFinished);
  const std::string before = storedEvents();

  button(path)->click();
  // Read before the event loop runs again: the click alone moves both buttons to 1, and 2 comes
  // with the started signal.
  EXPECT_EQ(state(path), 1);
  EXPECT_EQ(button(path, 0)->status(), 1);
  waitState(path, 3);
  // At least one started, one progress and one finished signal.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), std::make_pair(2, QString("0%")));
  // Leaves out the first and the last record, which are checked on their own: with 5 records it
  // covers 1 to 3.
  for (size_t i = 1; i + 1 < seen.size(); ++i) {
    EXPECT_EQ(seen[i].first, 2);
    EXPECT_TRUE(seen[i].second.endsWith('%')) << seen[i].second.toStdString();
  }
  EXPECT_EQ(seen.back(), std::make_pair(3, QString()));
  EXPECT_FALSE(button(path)->icon().isNull());
  ASSERT_EQ(done.count(), 1);
  EXPECT_EQ(done[0][0].toString(), path);
  EXPECT_FALSE(existingSideFiles(path).empty());
  const auto tracks = analyses.tracksOf(analyses.getAnalysisTask(path));
  EXPECT_EQ(projectClips(path).size(), tracks.size());

  // Done: a click does nothing.
  button(path)->click();
  EXPECT_EQ(state(path), 3);
  EXPECT_FALSE(analyses.hasUnfinishedTask());

  const std::string after = storedEvents();
  // Exactly one, although the button was clicked twice: the click on the finished file must not be
  // recorded as a new start.
  EXPECT_EQ(countOf(after, "\"scenepick_clicked\"") - countOf(before, "\"scenepick_clicked\""), 1);
  EXPECT_EQ(countOf(after, "\"scenepick_finished\"") - countOf(before, "\"scenepick_finished\""), 1);
  EXPECT_NE(after.find("\"analyzed_clips_count\":" + std::to_string(tracks.size())), std::string::npos) << after;
}

TEST_F(FarsightEntries, QueuedFilesRunOneAtATimeInClickOrder) {
  const QString a = footage(plainClip("15", 15), "queue_a.mp4");
  const QString b = footage(plainClip("15", 15), "queue_b.mp4");
  const QString c = footage(plainClip("15", 15), "queue_c.mp4");
  ASSERT_FALSE(a.isEmpty() || b.isEmpty() || c.isEmpty());
  // Created before the clicks so that the first started signal is recorded too.
  AnalysisSignals signals_;
  for (const QString& path : {a, b, c}) button(path)->click();
  // The first file is taken to run within its click, so only the two waiting ones are in the
  // queue.
  EXPECT_EQ(FarsightEntryManager::instance().pendingQueue(), (QStringList{b, c}));
  for (const QString& path : {b, c}) EXPECT_EQ(state(path), 1);
  for (const QString& path : {a, b, c}) waitState(path, 3);
  EXPECT_EQ(signals_.started, (QStringList{a, b, c}));
}

TEST_F(FarsightEntries, CancellingAsksAndRemovesOnlyThatFile) {
  const QString running = footage(discClip(45, 45), "cancel_running.corv");
  const QString b = footage(plainClip("15", 15), "cancel_b.mp4");
  const QString c = footage(plainClip("15", 15), "cancel_c.mp4");
  ASSERT_FALSE(running.isEmpty() || b.isEmpty() || c.isEmpty());
  AnalysisSignals signals_;
  const std::string before = storedEvents();
  for (const QString& path : {running, b, c}) button(path)->click();
  // The later click on this file has to meet a run in progress, not one about to start.
  waitState(running, 2);
  FarsightEntryManager& entries = FarsightEntryManager::instance();

  // Cancel to the question: nothing changes.
  footage_testing::answerNextMessageBox(QMessageBox::Cancel);
  // The answer is set up before the click, because the click returns only when the question is
  // closed; the timer fires inside the box's own event loop.
  button(b)->click();
  EXPECT_EQ(state(b), 1);
  EXPECT_EQ(entries.pendingQueue(), (QStringList{b, c}));
  footage_testing::answerNextMessageBox(QMessageBox::Cancel);
  button(running)->click();
  EXPECT_EQ(state(running), 2);
  EXPECT_TRUE(AnalysisTaskManager::instance().hasUnfinishedTask());

  // OK: only b leaves the queue; the run goes on.
  footage_testing::answerNextMessageBox(QMessageBox::Ok);
  button(b)->click();
  EXPECT_EQ(state(b), 0);
  EXPECT_EQ(entries.pendingQueue(), QStringList{c});
  EXPECT_EQ(state(running), 2);

  // OK on the running one: it ends at once as failed, without side files,
  // and c starts.
  footage_testing::answerNextMessageBox(QMessageBox::Ok);
  QElapsedTimer timer;
  timer.start();
  button(running)->click();
  EXPECT_LT(timer.elapsed(), 2000);  // the answer's timer and the 500 ms wait
  // Nothing is waited for since the click, so the finished signal must have come before click()
  // returned. The queue is empty by then because c was taken out of it to run.
  ASSERT_GE(signals_.finished.size(), 1u);
  EXPECT_EQ(signals_.finished[0], std::make_pair(running, false));
  EXPECT_EQ(state(running), 0);
  EXPECT_TRUE(entries.pendingQueue().isEmpty());
  waitState(c, 3);
  EXPECT_EQ(state(b), 0);
  // Looked at after c's whole run, so files that the aborted run wrote late would show up as well.
  EXPECT_TRUE(existingSideFiles(running).empty());
  const std::string after = storedEvents();
  // Two for the confirmed cancels, of b and of the running file; the two questions answered with
  // Cancel must add none.
  EXPECT_EQ(countOf(after, "\"scenepick_canceled\"") - countOf(before, "\"scenepick_canceled\""), 2);
  EXPECT_NE(after.find("\"#duration\":"), std::string::npos);
}

TEST_F(FarsightEntries, AFailedRunLetsTheNextStartAndCanRunAgain) {
  const QString cut = footage(truncatedClip(), "failing.mp4");
  const QString next = footage(plainClip("15", 15), "after_failure.mp4");
  ASSERT_FALSE(cut.isEmpty() || next.isEmpty());
  AnalysisSignals signals_;
  button(cut)->click();
  button(next)->click();
  EXPECT_EQ(state(next), 1);
  waitState(next, 3);
  EXPECT_EQ(state(cut), 0);
  ASSERT_GE(signals_.finished.size(), 2u);
  EXPECT_EQ(signals_.finished[0], std::make_pair(cut, false));
  // Again: it starts (and fails) once more.
  signals_.clear();
  // The recorded signals are emptied before this click, so the result awaited below belongs to the
  // second run.
  button(cut)->click();
  EXPECT_FALSE(signals_.waitFinished(cut));
  EXPECT_EQ(state(cut), 0);
}


TEST_F(FarsightEntries, TheMenuOffersToStartAndToAbort) {
  // Offered for videos above 10 s: 11 frames at 1 fps.
  const QString path = footage(discClip(11, 11, 0, 0, 1), "menu.corv");
  ASSERT_FALSE(path.isEmpty());
  const auto registry = AtelierApplication::instance()->sourceGroupManager();
  registry->addSourceGroup(path, groups_.back());
  QWidget parent;
  // Builds the menu anew on each call, so the entry reflects the state at that moment. It looks
  // through the menu's actions to prove the entry is really offered; if it is not, the text is
  // empty and start stays as it was.
  auto scenepickEntry = [&](bool& start) {
    FootageMenuActions actions(&parent);
    actions.addSelectionActions({path});
    for (QAction* action : actions.menu->actions())
      if (action == actions.scenepickAction) {
        start = action->data().toBool();
        return action->text();
      }
    return QString();
  };
  // Starts as the opposite of the first expected value, and the first call leaves it opposite to
  // the second, so both checks prove that it was set.
  bool start = false;
  EXPECT_EQ(scenepickEntry(start), "Init Scenepick");
  EXPECT_TRUE(start);
  // Only the entry's state changes here; no analysis runs. The finished call below puts it back.
  FarsightEntryManager::instance().onFarsightAnalysisStarted(path);
  EXPECT_EQ(scenepickEntry(start), "Abort Scenepick");
  EXPECT_FALSE(start);
  FarsightEntryManager::instance().onFarsightAnalysisFinished(path, false);
  registry->removeSourceGroup(path);
}


TEST_F(FarsightEntries, ClosingTheWindowDuringARunAsksAndAbortsIt) {
  const QString path = footage(discClip(45, 45), "closing.corv");
  ASSERT_FALSE(path.isEmpty());
  AnalysisTaskManager& analyses = AnalysisTaskManager::instance();
  auto window = std::make_unique<CorvanaAtelier>();
  window->show();
  AnalysisSignals signals_;
  button(path)->click();
  ASSERT_TRUE(AnalysisSignals::waitFor([&] { return !signals_.started.isEmpty(); }, 60000));
  // Fetched before the window closes: afterwards the manager has no task for the path, but its
  // thread still has to be watched.
  const auto task = analyses.getAnalysisTask(path);
  ASSERT_NE(task, nullptr);
  QString text;
  // Set up before close(), which returns only after the question has been answered.
  testing::answerNextBox(window.get(), "No", &text);
  EXPECT_FALSE(window->close());
  EXPECT_EQ(text, "The project has an unfinished Auto Framing analysis task.\nDo you want to abort?");
  EXPECT_TRUE(analyses.hasUnfinishedTask());
  testing::answerNextBox(window.get(), "Yes", &text);
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(analyses.hasUnfinishedTask());
  EXPECT_FALSE(analyses.hasAnalysisTask(path));
  // The manager forgets the task at once, while the thread may need longer to end. Events still
  // queued are then delivered, so a late finished signal would be caught: unlike a cancel by the
  // button, this abort must send none.
  QTRY_VERIFY_WITH_TIMEOUT(task->thread_.isNull(), llog_testing::WaitLimitMs(60000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(signals_.finished.empty());
  EXPECT_TRUE(existingSideFiles(path).empty());
  window.reset();
}

}  // namespace
}  // namespace atelier
