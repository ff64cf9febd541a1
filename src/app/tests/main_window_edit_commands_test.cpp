// The main window's key-frame, trim, snapshot and Seekline commands on the
// real window and panels with a synthcam video previewed: the refusals from
// the window's refusal table, the edits in the project file on disk
// (xmllint), the usage events in the event store (sqlite3), the snapshot's
// JPEG (ffprobe) and its toasts (the writer's result: success, or the
// failure with its cause), and the Seekline mode.
#include "app/corvana_atelier.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "../../widgets/player/tests/player_fixture.h"
#include "app/atelier_application.h"
#include "app/edit_command_refusals.h"
#include "answer_save_dialog.h"
#include "app/main_window_form.h"
#include "atelier_testing/test_support.h"
#include "models/analytics/event_storage.h"
#include "models/analytics/event_tracker.h"
#include "models/farsight_settings.h"
#include "models/project_settings.h"
#include "models/stitching_prefs.h"
#include "models/timeline/key_frame_track.h"
#include "models/timeline/play_rate_track.h"
#include "models/timeline_settings.h"
#include "models/workspace_settings.h"
#include "seekline/seekline_area.h"
#include "utilities/path_resolver.h"
#include "docks/stitching_control_panel.h"
#include "widgets/footage/footage_list_panel.h"
#include "window_test_fixture.h"
#include "widgets/player_canvas.h"
#include "widgets/player_tool_bar.h"
#include "widgets/player_widget.h"
#include "widgets/timeline/key_frame_model.h"
#include "widgets/timeline/timeline_panel.h"
#include "widgets/timeline/timeline_quick_widget.h"
#include "widgets/timeline/timeline_tracks_model.h"
#include "widgets/toast_widget.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

using namespace player_testing;
using testing::answerSaveDialog;

// Translates the row's text in the same context the window uses, so the expected string matches
// the box whatever language is installed. The tests compare against the table and not against
// copies of its wording.
QString refusalText(EditRefusal refusal) {
  return QCoreApplication::translate(kEditRefusalContext, editRefusal(refusal).text);
}

// What a command showed: the texts and titles of the boxes it opened (each
// answered with the button of `answer`).
struct Shown {
  // The four lists run in parallel: index i of each describes the i-th box answered, in the order
  // the boxes opened.
  QStringList texts;
  QStringList titles;
  QList<QMessageBox::Icon> icons;
  QList<int> buttonCounts;
};

// A modal box holds command() in a nested event loop, so the answer has to come from inside that
// loop: the timer is started before the command and fires while the box is open. A command that
// opens no message box gives empty lists, which is how the tests assert that nothing was said.
Shown runAnswering(const std::function<void()>& command, const QString& answer = QStringLiteral("OK")) {
  Shown shown;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    // The cast lets only message boxes through. Another kind of modal window is not answered here
    // and needs a helper of its own, as the save dialog has.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    shown.texts << box->text();
    shown.titles << box->windowTitle();
    shown.icons << box->icon();
    shown.buttonCounts << box->buttons().size();
    QAbstractButton* pressed = nullptr;
    for (QAbstractButton* b : box->buttons())
      if (b->text() == answer) pressed = b;
    // With no button of that text the first one is pressed, since an unanswered box would keep
    // command() from returning.
    if (pressed == nullptr) pressed = box->buttons().first();
    // The click ends the box's loop and the command goes on. If it opens a second box, a later
    // tick answers that one and appends it to the lists.
    pressed->click();
  });
  timer.start();
  command();
  timer.stop();
  return shown;
}

// Reads the file through a separate process, so the result is what was really written to disk and
// not the project in memory. The tool's ok flag is not passed on; callers compare the text.
std::string xpath(const QString& file, const std::string& expression) {
  bool ok = false;
  return testing::runTool({"xmllint", "--xpath", expression, file.toStdString()}, ok);
}

// Returns the data of the row with the highest id. Call it straight after the command under test,
// before another event is stored. The separate sqlite3 process sees only committed rows, so a
// match also shows that the event was written.
std::string lastEvent() {
  bool ok = false;
  return testing::runTool({"sqlite3", EventTracker::instance().storage().path(),
                           "SELECT data FROM events ORDER BY id DESC LIMIT 1;"},
                          ok);
}

class EditCommandsTest : public ::testing::Test {
 protected:
  // The project and the application object outlive a single test, so whatever a former test may
  // have left in them is reset before the window is built. The video is then previewed, and the
  // reframing mode is switched on last.
  void SetUp() override {
    if (!haveDisplay()) GTEST_SKIP() << "no X display for the player";
    ASSERT_FALSE(video().path.isEmpty());
    // Qt then builds its file dialogs from its own widgets, which a test can find and answer. A
    // dialog of the platform would be out of its reach.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // Several tests count and read stored usage events, so the collection has to be on whatever
    // the settings held before.
    WorkspaceSettings::instance().setCollectUserData(true);
    // No update check against the network from a window that lives long.
    WorkspaceSettings::instance().setCheckUpdatesOnStartup(false);
    // This is the fixture's own project and not a copy: key frames, areas, trim points and speed
    // ramps set by one test would still be there in the next.
    project = video().project;
    project->clearKeyFrames();
    project->timelineSettings()->recording.seeklineAreaTrack = SeeklineAreaTrack();
    project->timelineSettings()->trim_start = 0;
    project->timelineSettings()->trim_end = 2000;
    // A project as the import makes it: with its speed-ramp track.
    if (!project->stitchingPrefs()->playRateTrack())
      project->stitchingPrefs()->setPlayRateTrack(std::make_shared<play_rate::SrcTimePlayRateTrack>());
    project->stitchingPrefs()->playRateTrack()->clearItems();
    projectFile = util::PathResolver::getProjectFileFor(video().path);
    AtelierApplication* app = AtelierApplication::instance();
    app->setCurrentPreviewType(0);
    app->setCopiedKeyFrame(QString());
    // The plug-in advertisement of a first preview is another test's.
    app->setPluginMarketingAllowed(false);
    window = std::make_unique<CorvanaAtelier>();
    window->resize(1400, 900);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), llog_testing::WaitLimitMs(5000)));
    open(video().path);
    // Key frames are edited in the reframing mode.
    app->setPreviewerMode(1);
  }
  void TearDown() override {
    // The window goes first, so it no longer exists when the modes are set back and the fixtures
    // removed. After a skipped or failed SetUp the pointer may still be null, which reset()
    // accepts, since TearDown runs in those cases too.
    window.reset();
    AtelierApplication::instance()->setPreviewerMode(0);
    AtelierApplication::instance()->setCurrentPreviewType(0);
    removeFixtures();
  }

  // The file previewed through the window: the timeline bound to its
  // project, the player prepared and paused.
  void open(const QString& path) {
    PlayerCanvas* canvas = window->playerCanvas();
    // The spy is connected before the preview starts; a signal emitted during OnPreviewFile would
    // otherwise be missed and the wait would run to its limit.
    QSignalSpy prepared(canvas, &PlayerCanvas::playerPrepareFinished);
    // A failed prepare is told in a modal box that would hold the wait
    // below until the test's hang guard: the box is closed and the failure
    // named at once instead.
    int failure = 0;
    QMetaObject::Connection failed =
        QObject::connect(canvas, &PlayerCanvas::playerPrepareErrorOccured, canvas, [&failure](int code) {
          // Zero means "no failure so far" in the wait below, so an error reported with code 0 is
          // stored as -1; a code of 7 stays 7.
          failure = code != 0 ? code : -1;
          // The close is posted to the event loop because the box may not be open yet when this
          // slot runs. The box's own loop then carries it out.
          QTimer::singleShot(0, [] {
            if (QWidget* box = QApplication::activeModalWidget()) box->close();
          });
        });
    window->OnPreviewFile(previewOf(path));
    // Ends on whichever comes first, a failure or a finished prepare. The window must also be
    // enabled again, or the commands would be tried on a disabled window.
    const bool ready = QTest::qWaitFor([&] { return failure != 0 || (prepared.count() == 1 && window->isEnabled()); },
                                       llog_testing::WaitLimitMs(kWaitMs));
    // The slot writes to a local variable while the canvas lives on, so the connection must not
    // outlast this function.
    QObject::disconnect(failed);
    ASSERT_EQ(failure, 0) << "the player's prepare of " << path.toStdString() << " failed";
    ASSERT_TRUE(ready);
    // A playing video would move the current time between a seek and the command that uses it.
    canvas->PauseIfPlaying();
  }
  // Seeks and waits for the seek; the player's time afterwards.
  int64_t seek(int64_t ms) {
    // The returned time is the one the player reports, which may differ from the one asked for.
    // Tests that need an exact meeting with a key frame or a trim point therefore build on the
    // returned value.
    PlayerCanvas* canvas = window->playerCanvas();
    QSignalSpy done(canvas, &PlayerCanvas::playerSeekCompleted);
    canvas->OnSeekPlayer(ms);
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.count() >= 1; }, llog_testing::WaitLimitMs(kWaitMs))) << ms;
    return canvas->getCurrentTimeInMs();
  }
  KeyFrameModel* model() const { return window->timelinePanel()->host()->keyFrameModel(); }
  TimelineTracksModel* tracks() const { return window->timelinePanel()->host()->tracksModel(); }
  QStringList keyFrameIds() const { return window_testing::keyFrameIds(*project); }
  // A key frame stored at t without the window (as a project file read from
  // disk holds it).
  void storeKeyFrame(const std::string& id, int64_t t) {
    // Goes past the window's commands, so no undo step arises: the delete test stores two key
    // frames, deletes one and expects a single step. The model must be reset afterwards because it
    // is not the one that made the change.
    project->addKeyFrame(KeyFrame(id, t, defaultCameraTransform()));
    model()->resetFromProject();
  }
  void addArea(int64_t start, int64_t end) {
    SeeklineArea area;
    // The plain and the mapped times get the same values, so the area covers the same range
    // whichever pair a check reads.
    area.start_time = area.mapped_start_time = start;
    area.end_time = area.mapped_end_time = end;
    project->timelineSettings()->recording.seeklineAreaTrack.AddArea(area);
  }
  // Key-frame and trim edits are committed at once; every edit of the key
  // frames is offered for undo, trims never.
  void expectUndoSteps(int steps) const {
    // The null checks come first because the lines after them use both pointers. The action has to
    // be enabled exactly when the stack holds a step.
    ASSERT_NE(window->undoStack(), nullptr);
    ASSERT_NE(window->undoAction(), nullptr);
    EXPECT_EQ(window->undoStack()->count(), steps);
    EXPECT_EQ(window->undoAction()->isEnabled(), steps > 0);
  }
  std::string storedTimeOf(const QString& id) const {
    // XPath's string() of an empty node set is the empty text, so "" means that the file holds no
    // key frame of this id. Otherwise the text can be compared with std::to_string of the time in
    // the project.
    return xpath(projectFile, "string(//keyframe[@id='" + id.toStdString() + "']/@time)");
  }

  std::shared_ptr<ProjectSettings> project;
  QString projectFile;
  // Held by pointer so that TearDown can destroy the window at a chosen point, before the fixtures
  // go.
  std::unique_ptr<CorvanaAtelier> window;
};

TEST_F(EditCommandsTest, TheRefusalsAreWarningBoxesWithTheApplicationNameAndOk) {
  Shown shown = runAnswering([&] { window->OnCopyKeyframe(); });
  ASSERT_EQ(shown.texts, QStringList{"No keyframe has been selected."});
  EXPECT_EQ(shown.titles, QStringList{QCoreApplication::applicationName()});
  EXPECT_EQ(shown.icons, QList<QMessageBox::Icon>{QMessageBox::Warning});
  EXPECT_EQ(shown.buttonCounts, QList<int>{1});
  // Each row is shown as the table says and under the window's context.
  for (const EditRefusalRow& row : kEditRefusals) {
    EXPECT_FALSE(QString(row.text).isEmpty());
    // An equality of two conditions: the missing snapshot must be a toast, and every other row
    // must not be one.
    EXPECT_EQ(row.shown == EditRefusalShown::kToast, row.id == EditRefusal::kSnapshotMissing) << row.text;
  }
  // Qt's tr() looks a text up under the class name. Under a different context the table's texts
  // would not find the window's translations.
  EXPECT_STREQ(kEditRefusalContext, CorvanaAtelier::staticMetaObject.className());
}

TEST_F(EditCommandsTest, CopyTakesExactlyOneKeyFrameAndNoTransition) {
  storeKeyFrame("point0", 400);
  storeKeyFrame("point1", 1200);
  struct Case {
    QStringList select;  // the first plainly, the others with Ctrl
    QString refusal;
  };
  // The accepted case stands last: the refused ones also check that nothing has been copied and
  // that paste is disabled, which would no longer hold after a successful copy. A transition is
  // named by its two key frames, as in "point0-point1".
  const Case cases[] = {
      {{}, refusalText(EditRefusal::kCopyNothingSelected)},
      {{"point0", "point1"}, refusalText(EditRefusal::kCopySeveralSelected)},
      {{"point0-point1"}, refusalText(EditRefusal::kCopyTransition)},
      {{"point1"}, QString()},
  };
  for (const Case& c : cases) {
    model()->clearSelected();
    for (int i = 0; i < c.select.size(); ++i) {
      if (i == 0)
        model()->setSelected(c.select[i]);
      else
        model()->addSelected(c.select[i]);
    }
    // Guards the case itself: an id the model did not take would lead to the "nothing selected"
    // refusal and hide the real cause. A transition counts as one selected entry.
    ASSERT_EQ(model()->selectedKeyframes().size(), c.select.size()) << c.select.join(",").toStdString();
    const Shown shown = runAnswering([&] { window->OnCopyKeyframe(); });
    if (c.refusal.isEmpty()) {
      EXPECT_TRUE(shown.texts.isEmpty()) << shown.texts.join("|").toStdString();
      EXPECT_EQ(AtelierApplication::instance()->copiedKeyFrame(), "point1");
      // The Edit menu offers the paste at once.
      EXPECT_TRUE(window->form().action("action_paste_keyframe")->isEnabled());
    } else {
      EXPECT_EQ(shown.texts, QStringList{c.refusal}) << c.select.join(",").toStdString();
      EXPECT_TRUE(AtelierApplication::instance()->copiedKeyFrame().isEmpty());
      EXPECT_FALSE(window->form().action("action_paste_keyframe")->isEnabled());
    }
  }
}

TEST_F(EditCommandsTest, PasteTestsTheAreasFirstAndAddTheTimePointFirst) {
  addArea(900, 1300);
  // The key frame is stored at the time the player reported, so that a later seek there meets it
  // exactly. It lies inside the area from 900 to 1300, the one spot where both refusals apply and
  // the order of the checks shows.
  const int64_t onKeyFrameInArea = seek(1100);
  storeKeyFrame("point0", onKeyFrameInArea);
  const int64_t inArea = seek(1000);
  const int64_t onKeyFrame = seek(400);
  storeKeyFrame("point1", onKeyFrame);
  // Set directly, so that the paste has a source without a selection or a run of the copy command.
  AtelierApplication::instance()->setCopiedKeyFrame("point1");
  struct Case {
    int64_t at;
    QString paste, add;
  };
  const Case cases[] = {
      {inArea, refusalText(EditRefusal::kPasteInSeeklineArea), refusalText(EditRefusal::kAddInSeeklineArea)},
      {onKeyFrameInArea, refusalText(EditRefusal::kPasteInSeeklineArea), refusalText(EditRefusal::kSameTimePoint)},
      {onKeyFrame, refusalText(EditRefusal::kSameTimePoint), refusalText(EditRefusal::kSameTimePoint)},
  };
  const QStringList before = keyFrameIds();
  for (const Case& c : cases) {
    // A time the player once reported must be reached again to the millisecond; otherwise the
    // "same time point" cases would test a place beside the key frame.
    ASSERT_EQ(seek(c.at), c.at);
    EXPECT_EQ(runAnswering([&] { window->OnPasteKeyframe(); }).texts, QStringList{c.paste}) << c.at;
    EXPECT_EQ(runAnswering([&] { window->OnAddKeyFrame(); }).texts, QStringList{c.add}) << c.at;
  }
  EXPECT_EQ(keyFrameIds(), before);

  // Away from the area and the key frames both are taken and saved at once.
  const int64_t pasteAt = seek(1600);
  EXPECT_TRUE(runAnswering([&] { window->OnPasteKeyframe(); }).texts.isEmpty());
  ASSERT_EQ(keyFrameIds().size(), 3);
  // The new key frame is left selected, which is how the test learns its generated id.
  const QString pasted = *model()->selectedKeyframes().begin();
  const KeyFrame stored = project->keyFrameTrack().keyFrame(pasted.toStdString());
  // The stored time may lie up to 40 ms from the player's time, but the file and the project must
  // then agree exactly.
  EXPECT_NEAR(static_cast<double>(stored.time), static_cast<double>(pasteAt), 40.0);
  EXPECT_EQ(storedTimeOf(pasted), std::to_string(stored.time));
  EXPECT_EQ(window->windowTitle(), video().path + " - Corvana Atelier 2020");
  expectUndoSteps(1);

  // 200 lies outside the area and away from the key frames near 400, 1100 and 1600, so neither
  // refusal applies.
  seek(200);
  EXPECT_TRUE(runAnswering([&] { window->OnAddKeyFrame(); }).texts.isEmpty());
  ASSERT_EQ(keyFrameIds().size(), 4);
  const QString added = *model()->selectedKeyframes().begin();
  EXPECT_EQ(storedTimeOf(added), std::to_string(project->keyFrameTrack().keyFrame(added.toStdString()).time));
  // The key-frame view is the window's focus widget again.
  EXPECT_EQ(window->focusWidget(), static_cast<QWidget*>(window->timelinePanel()->host()));
  expectUndoSteps(2);
  // The same pixel again is refused.
  EXPECT_EQ(runAnswering([&] { window->OnAddKeyFrame(); }).texts,
            QStringList{refusalText(EditRefusal::kSameTimePoint)});
}

TEST_F(EditCommandsTest, DeleteNeedsAModeASelectionAndNoTransition) {
  storeKeyFrame("point0", 400);
  storeKeyFrame("point1", 1200);
  // The key frame stays selected while the mode is 0, so only the mode can explain that nothing is
  // deleted.
  model()->setSelected("point0");
  // Mode 0: neither entry deletes, nothing is said.
  AtelierApplication::instance()->setPreviewerMode(0);
  EXPECT_TRUE(runAnswering([&] { window->OnDeleteKeyframe(); }).texts.isEmpty());
  EXPECT_EQ(keyFrameIds().size(), 2);
  AtelierApplication::instance()->setPreviewerMode(1);
  struct Case {
    QString select;
    QString refusal;
  };
  const Case cases[] = {
      {QString(), refusalText(EditRefusal::kDeleteNothingSelected)},
      {"point0-point1", refusalText(EditRefusal::kDeleteTransition)},
  };
  for (const Case& c : cases) {
    model()->clearSelected();
    if (!c.select.isEmpty()) model()->setSelected(c.select);
    EXPECT_EQ(runAnswering([&] { window->OnDeleteKeyframe(); }).texts, QStringList{c.refusal});
    EXPECT_EQ(keyFrameIds().size(), 2);
  }
  // The menu entry acts only while the key-frame view has the focus.
  model()->setSelected("point0");
  // "point0" is selected, so the focus in the footage list is the one thing that holds the menu
  // entry back.
  window->footageListPanel()->setFocus(Qt::OtherFocusReason);
  EXPECT_TRUE(runAnswering([&] { window->OnDelete(); }).texts.isEmpty());
  EXPECT_EQ(keyFrameIds().size(), 2);
  TimelineQuickWidget* view = window->timelinePanel()->host();
  // A widget gets the keyboard focus only in an active window, and activation comes later through
  // the event loop. Hence the wait for hasFocus() before the command.
  window->activateWindow();
  view->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }, llog_testing::WaitLimitMs(kWaitMs)));
  EXPECT_TRUE(runAnswering([&] { window->OnDelete(); }).texts.isEmpty());
  EXPECT_EQ(keyFrameIds(), QStringList{"point1"});
  EXPECT_EQ(storedTimeOf("point0"), "");
  EXPECT_NE(storedTimeOf("point1"), "");
  // Two key frames were stored and several deletions refused or ignored; only the one that
  // succeeded left a step.
  expectUndoSteps(1);
  // The timeline's button needs no focus.
  model()->setSelected("point1");
  window->footageListPanel()->setFocus(Qt::OtherFocusReason);
  window->OnDeleteKeyframe();
  EXPECT_TRUE(keyFrameIds().isEmpty());
  EXPECT_EQ(storedTimeOf("point1"), "");
}

TEST_F(EditCommandsTest, ClearAllAsksAndRecordsTheCount) {
  EXPECT_EQ(runAnswering([&] { window->OnClearAllKeyframes(); }).texts,
            QStringList{refusalText(EditRefusal::kClearNoKeyFrames)});
  storeKeyFrame("point0", 300);
  storeKeyFrame("point1", 900);
  storeKeyFrame("point2", 1500);
  // The copied key frame is one of those about to go, so that the test can see the clipboard
  // emptied with them.
  AtelierApplication::instance()->setCopiedKeyFrame("point1");
  // Cancel keeps them.
  EXPECT_EQ(runAnswering([&] { window->OnClearAllKeyframes(); }, "Cancel").texts,
            QStringList{"Are you sure to clear all keyframes?"});
  EXPECT_EQ(keyFrameIds().size(), 3);
  // Counted after the cancelled run, so the one event expected below belongs to the confirmed run
  // alone.
  const int events = EventTracker::instance().storage().count();
  EXPECT_EQ(runAnswering([&] { window->OnClearAllKeyframes(); }, "OK").texts,
            QStringList{"Are you sure to clear all keyframes?"});
  EXPECT_TRUE(keyFrameIds().isEmpty());
  EXPECT_EQ(model()->nodeCount(), 0);
  EXPECT_TRUE(AtelierApplication::instance()->copiedKeyFrame().isEmpty());
  EXPECT_EQ(EventTracker::instance().storage().count(), events + 1);
  const std::string record = lastEvent();
  EXPECT_NE(record.find("\"#event_name\":\"clear_all_keyframes\""), std::string::npos) << record;
  // The event carries the number of key frames removed, 3, although none is left by the time the
  // record is read.
  EXPECT_NE(record.find("\"keyframes_count\":3"), std::string::npos) << record;
  // The count leaves out the entry with the id "default", which is not one of the key frames the
  // user sets.
  EXPECT_EQ(xpath(projectFile, "count(//keyframe[@id!='default'])"), "0");
  expectUndoSteps(1);
  // Undo brings the three back as they were saved.
  window->OnUndo();
  EXPECT_EQ(keyFrameIds(), (QStringList{"point0", "point1", "point2"}));
  EXPECT_EQ(xpath(projectFile, "count(//keyframe[@id!='default'])"), "3");
  // Undo has to write the project file as well: the stored time is compared with the project's
  // after the step back.
  EXPECT_EQ(storedTimeOf("point1"), std::to_string(project->keyFrameTrack().keyFrame("point1").time));
}

TEST_F(EditCommandsTest, ATrimPointMayMeetTheOtherButNotCrossIt) {
  // The player may stop at another time than 1001, so the limits below are built from t: t itself
  // is accepted, and one millisecond across is refused.
  const int64_t t = seek(1001);
  ASSERT_GT(t, 0);
  // The trim end exactly at the player's time: accepted.
  tracks()->setTrimOut(t / 1000.0);
  // Trim points are set in seconds and kept in milliseconds. This makes sure the conversion gives
  // t back, for example 1001 to 1.001 and back to 1001; an error of one would turn the accepted
  // case into the refused one.
  ASSERT_EQ(project->timelineSettings()->trim_end, t);
  EXPECT_TRUE(runAnswering([&] { window->OnMarkAsTrimStart(); }).texts.isEmpty());
  EXPECT_EQ(project->timelineSettings()->trim_start, t);
  EXPECT_EQ(xpath(projectFile, "string(//trim/@start)"), std::to_string(t));
  std::string record = lastEvent();
  EXPECT_NE(record.find("\"#event_name\":\"set_trimin\""), std::string::npos) << record;
  EXPECT_NE(record.find("\"trim_start_timestamp\":"), std::string::npos) << record;
  expectUndoSteps(0);

  // One millisecond before the player's time: the start would cross it.
  tracks()->setTrimIn(0.0);
  tracks()->setTrimOut((t - 1) / 1000.0);
  // The capture has to exist before the command, whose log line is checked below.
  testing::LogCapture log;
  EXPECT_EQ(runAnswering([&] { window->OnMarkAsTrimStart(); }).texts,
            QStringList{refusalText(EditRefusal::kTrimCrossing)});
  EXPECT_EQ(project->timelineSettings()->trim_start, 0);
  // The line names both times. With t at 1001 it reads "Trim end: 1000 current: 1001".
  EXPECT_NE(log.text().find("Trim end: " + std::to_string(t - 1) + " current: " + std::to_string(t)),
            std::string::npos)
      << log.text();

  // The end mirrors it.
  tracks()->setTrimOut(2.0);
  // The end was moved out to 2.0 s first. The case before left it at t - 1, and a start at t would
  // have lain beyond it.
  tracks()->setTrimIn(t / 1000.0);
  EXPECT_TRUE(runAnswering([&] { window->OnMarkAsTrimEnd(); }).texts.isEmpty());
  EXPECT_EQ(project->timelineSettings()->trim_end, t);
  EXPECT_EQ(xpath(projectFile, "string(//trim/@end)"), std::to_string(t));
  tracks()->setTrimOut(2.0);
  tracks()->setTrimIn((t + 1) / 1000.0);
  EXPECT_EQ(runAnswering([&] { window->OnMarkAsTrimEnd(); }).texts,
            QStringList{refusalText(EditRefusal::kTrimCrossing)});
  // The refused command leaves the end at the 2.0 s set just before, that is 2000 ms.
  EXPECT_EQ(project->timelineSettings()->trim_end, 2000);
  expectUndoSteps(0);
}

TEST_F(EditCommandsTest, JumpsGoToTheTrimPointsOrToZeroForAClipWithoutConfiguration) {
  project->timelineSettings()->trim_start = 500;
  project->timelineSettings()->trim_end = 1500;
  storeKeyFrame("point0", 300);
  // Selected so that the jump can be seen to clear the selection.
  model()->setSelected("point0");
  QSignalSpy done(window->playerCanvas(), &PlayerCanvas::playerSeekCompleted);
  window->OnJumpToTrimStart();
  ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() >= 1; }, llog_testing::WaitLimitMs(kWaitMs)));
  EXPECT_NEAR(static_cast<double>(window->playerCanvas()->getCurrentTimeInMs()), 500.0, 34.0);
  EXPECT_TRUE(model()->selectedKeyframes().isEmpty());
  EXPECT_NE(lastEvent().find("\"#event_name\":\"jump_trimin\""), std::string::npos);
  // Without this the count from the first jump would satisfy the next wait at once, and the time
  // would be read too early.
  done.clear();
  window->OnJumpToTrimEnd();
  ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() >= 1; }, llog_testing::WaitLimitMs(kWaitMs)));
  EXPECT_NEAR(static_cast<double>(window->playerCanvas()->getCurrentTimeInMs()), 1500.0, 34.0);
  EXPECT_NE(lastEvent().find("\"#event_name\":\"jump_trimout\""), std::string::npos);
  // An auto-framed clip whose configuration is missing: the start of it.
  AtelierApplication::instance()->setCurrentPreviewType(PlayerPreviewType::kFarsightClip);
  done.clear();
  window->OnJumpToTrimStart();
  ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() >= 1; }, llog_testing::WaitLimitMs(kWaitMs)));
  // The project's trim start is still 500, so a time below 34 shows that the jump went to zero and
  // did not use the trim point.
  EXPECT_LT(window->playerCanvas()->getCurrentTimeInMs(), 34);
}

TEST_F(EditCommandsTest, ResetPlayRateClearsTheSpeedRamps) {
  // The pointer is shared with the project, so the count read after the command is that of the
  // project's own track.
  const auto track = project->stitchingPrefs()->playRateTrack();
  track->addItem({200, 600}, play_rate::RateEntry::fromRate(2.0));
  track->addItem({1000, 1400}, play_rate::RateEntry::fromRate(0.5));
  ASSERT_EQ(track->itemCount(), 2u);
  // Checked before the command, so that a timeline not bound to the speed ramps shows up here and
  // not as a puzzling item count.
  ASSERT_NE(window->timelinePanel()->host()->playRateSection().session, nullptr);
  window->OnResetPlayRate();
  EXPECT_EQ(track->itemCount(), 0u);
}

TEST_F(EditCommandsTest, TheAudioEntriesFollowTheKindOfFile) {
  QAction* mute = window->form().action("action_mute");
  ASSERT_NE(mute, nullptr);
  ASSERT_FALSE(photo().path.isEmpty());
  previewOf(photo().path);
  // The entries are brought up to date when the menu is about to open, so this slot is called by
  // hand after each change of file.
  window->OnPlayAboutToShow();
  for (const char* name : {"action_level_up", "action_level_down", "action_mute"})
    EXPECT_FALSE(window->form().action(name)->isEnabled()) << name;
  previewOf(video().path);
  window->OnPlayAboutToShow();
  for (const char* name : {"action_level_up", "action_level_down", "action_mute"})
    EXPECT_TRUE(window->form().action(name)->isEnabled()) << name;
}

// Searches the whole tree below the window and counts toasts that exist, whether or not they are
// visible at the moment.
QStringList toastTexts(const QWidget* window) {
  QStringList texts;
  for (const ToastWidget* toast : window->findChildren<ToastWidget*>()) texts << toast->text();
  return texts;
}

// Knows the timer by its interval of 1000 ms and its being a direct child of the window; timers
// that belong to the panels are left out of the search.
bool pollRunning(const QWidget* window) {
  for (const QTimer* timer : window->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
    if (timer->interval() == 1000 && timer->isActive()) return true;
  return false;
}

TEST_F(EditCommandsTest, TheSnapshotIsAJpegAndItsToastShowsOnce) {
  const QString path = QDir(testing::testHome()).filePath("snapshot.jpg");
  // A file left by an earlier run could otherwise pass the ffprobe check below.
  QFile::remove(path);
  QString proposed;
  // Arranged beforehand, because the command does not return while its save dialog is open. The
  // name the dialog offered is handed back in `proposed`.
  answerSaveDialog(window.get(), path, &proposed);
  const int events = EventTracker::instance().storage().count();
  window->OnTakeSnapshot();
  EXPECT_EQ(EventTracker::instance().storage().count(), events + 1);
  EXPECT_NE(lastEvent().find("\"#event_name\":\"take_screenshot\""), std::string::npos);
  // Beside the source, with the time and the suffix.
  const QString stem = util::PathResolver::removeSuffix(video().path);
  EXPECT_TRUE(proposed.startsWith(stem + "_")) << proposed.toStdString();
  EXPECT_TRUE(proposed.endsWith("_screenshot.jpg")) << proposed.toStdString();
  // Checks the time stamp by its length, as the exact second is not known: "_yyyy-MM-dd_HH-mm-ss"
  // has 20 characters and "_screenshot.jpg" 15, so the name is 35 longer than the stem.
  EXPECT_EQ(proposed.size(), stem.size() + QString("_yyyy-MM-dd_HH-mm-ss_screenshot.jpg").size());
  // The result is told after the command has returned, so the event loop has to run until the
  // toast appears.
  ASSERT_TRUE(QTest::qWaitFor([&] { return toastTexts(window.get()).contains("Screen shot saved successfully"); },llog_testing::WaitLimitMs(kWaitMs)));
  EXPECT_FALSE(pollRunning(window.get()));
  EXPECT_EQ(toastTexts(window.get()).count("Screen shot saved successfully"), 1);
  bool ok = false;
  // ffprobe gives a JPEG still the codec name "mjpeg", so the content is tested and not just the
  // file's suffix.
  EXPECT_EQ(testing::runTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0",
                              path.toStdString()},
                             ok),
            "mjpeg");
  EXPECT_TRUE(ok);
  QFile::remove(path);
}

TEST_F(EditCommandsTest, ASnapshotItsWriterCannotSaveFailsWithTheWritersCause) {
  // Nobody can make files in /proc, not even the super-user.
  const QString path = "/proc/snapshot.jpg";
  QString proposed;
  answerSaveDialog(window.get(), path, &proposed);
  testing::LogCapture log;
  window->OnTakeSnapshot();
  const QString failed = refusalText(EditRefusal::kSnapshotMissing);
  // Finds the toast by its beginning, the refusal text, and returns it whole so that the path and
  // the cause after it can be checked.
  const auto failure = [&] {
    for (const QString& text : toastTexts(window.get()))
      if (text.startsWith(failed)) return text;
    return QString();
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return !failure().isEmpty(); }, llog_testing::WaitLimitMs(kWaitMs)));
  // The file and the writer's cause, beside the failure; an error line.
  EXPECT_TRUE(failure().contains(path + ": ")) << failure().toStdString();
  // Allows three characters for separators beside the refusal text and the path; anything longer
  // means that a cause was added, whatever the system's wording.
  EXPECT_GT(failure().size(), failed.size() + path.size() + 3) << failure().toStdString();
  EXPECT_FALSE(pollRunning(window.get()));
  EXPECT_FALSE(toastTexts(window.get()).contains("Screen shot saved successfully"));
  EXPECT_EQ(testing::occurrences(log.text(), "Failed to save screen shot: " + path.toStdString() + ": "), 1u)
      << log.text();
}

TEST_F(EditCommandsTest, SeeklineIsRefusedOnAKeyFrameAndInAnAreaAndOtherwiseTakesTheWindow) {
  addArea(900, 1300);
  // The key frame near 400 lies outside the area and 1000 lies in the area without a key frame, so
  // each case has just one reason to be refused.
  const int64_t onKeyFrame = seek(400);
  storeKeyFrame("point0", onKeyFrame);
  QSignalSpy entered(window.get(), &CorvanaAtelier::enterSeekline);
  const struct {
    int64_t at;
    QString refusal;
  } cases[] = {{onKeyFrame, refusalText(EditRefusal::kSeeklineOnKeyFrame)},
               {1000, refusalText(EditRefusal::kSeeklineInArea)}};
  for (const auto& c : cases) {
    seek(c.at);
    EXPECT_EQ(runAnswering([&] { window->OnEnterSeekline(); }).texts, QStringList{c.refusal}) << c.at;
    EXPECT_FALSE(window->seeklineMode());
    EXPECT_TRUE(window->menuBar()->isEnabled());
  }
  EXPECT_EQ(entered.count(), 0);
  seek(1600);
  // Started on purpose, to show that entering the mode pauses the player.
  window->playerCanvas()->PlayIfPaused();
  EXPECT_TRUE(runAnswering([&] { window->OnEnterSeekline(); }).texts.isEmpty());
  EXPECT_FALSE(window->playerCanvas()->isPlaying());
  EXPECT_TRUE(window->seeklineMode());
  EXPECT_FALSE(window->menuBar()->isEnabled());
  EXPECT_EQ(entered.count(), 1);
  window->OnExitSeekline();
  EXPECT_FALSE(window->seeklineMode());
  EXPECT_TRUE(window->menuBar()->isEnabled());
}

// Which part of the window reacted first to a change of the Seekline mode:
// the first shown, hidden or enabled-changed widget of each part, in order.
class ReactionOrder : public QObject {
 public:
  // A filter on the application object sees the events of every widget in the GUI thread before
  // the widget does, so no part needs a hook of its own.
  explicit ReactionOrder(const CorvanaAtelier& window) : window_(window) { qApp->installEventFilter(this); }
  ~ReactionOrder() override { qApp->removeEventFilter(this); }
  QStringList order;

  // Returns false on every path, so the events still reach their widgets and the watching changes
  // nothing.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::EnabledChange) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr) return false;
    const QString part = partOf(widget);
    // A part is noted once, at its first event; the many child widgets that follow would blur the
    // order.
    if (!part.isEmpty() && !order.contains(part)) order << part;
    return false;
  }

 private:
  // A widget that lies in several parts is counted for the first one tested, so the canvas has to
  // be asked before the player widget. The menu bar stands for the window's own reaction. A widget
  // in none of the parts gives an empty name and is ignored.
  QString partOf(const QWidget* widget) const {
    const auto within = [widget](const QWidget* part) {
      return part != nullptr && (part == widget || part->isAncestorOf(widget));
    };
    if (within(window_.menuBar())) return "window";
    if (within(window_.playerCanvas())) return "canvas";
    if (within(window_.playerWidget())) return "player";
    if (within(window_.footageListPanel())) return "footage";
    if (within(window_.stitchingControlPanel())) return "stitching";
    if (within(window_.timelinePanel())) return "timeline";
    return QString();
  }
  const CorvanaAtelier& window_;
};

TEST_F(EditCommandsTest, EnteringSeeklineReachesTheSixReceiversInOrderAndCancelUndoesIt) {
  seek(1600);
  {
    // Lives only in this block, so the reactions to entering and to cancelling are collected
    // separately.
    ReactionOrder entered(*window);
    window->OnEnterSeekline();
    EXPECT_EQ(entered.order, QStringList({"window", "player", "footage", "stitching", "canvas", "timeline"}));
  }
  EXPECT_FALSE(window->menuBar()->isEnabled());
  EXPECT_TRUE(window->playerCanvas()->seeklineMode());
  EXPECT_FALSE(window->playerWidget()->toolBar()->isEnabled());
  EXPECT_TRUE(window->playerCanvas()->cancelTrackButton()->isVisible());
  {
    ReactionOrder cancelled(*window);
    // Emitting the canvas's signal stands in for the user's cancel, so the whole chain of
    // receivers runs without a mouse click.
    emit window->playerCanvas()->cancelSeekline();
    // This is not the reverse of entering: the window, first to react on the way in, comes last
    // here, after the five panels.
    EXPECT_EQ(cancelled.order, QStringList({"player", "timeline", "footage", "stitching", "canvas", "window"}));
  }
  EXPECT_TRUE(window->menuBar()->isEnabled());
  EXPECT_FALSE(window->seeklineMode());
  EXPECT_FALSE(window->playerCanvas()->seeklineMode());
  EXPECT_TRUE(window->playerWidget()->toolBar()->isEnabled());
  EXPECT_FALSE(window->playerCanvas()->cancelTrackButton()->isVisible());
}

}  // namespace
}  // namespace atelier
