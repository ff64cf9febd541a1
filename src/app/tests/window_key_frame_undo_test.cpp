// Undo and redo of key-frame edits as a user makes them on the real window
// under the X display (Xvfb): a key frame added with its key and turned by a
// value typed into the dock's Pan field, or by a drag on the preview, or
// deleted from the Edit menu; the Edit menu's entries opened from the menu
// bar, grabbed for a person to look at and clicked. Each state is read in
// the dock, in the preview's camera and in the saved project file (xmllint).
// A value typed right after a drag holds against the drag's late reports; a
// step whose key frames were changed outside the stack is refused with a
// word.
#include <QAction>
#include <QQuickItem>
#include <QListWidget>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QUndoStack>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "../../widgets/player/tests/player_fixture.h"
#include "Core/private/qt/OryolWidget.h"
#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "atelier_testing/test_support.h"
#include "docks/key_frame_pane.h"
#include "docks/key_frame_settings_dock.h"
#include "llog_testing/wait_limit.h"
#include "models/project_settings.h"
#include "models/timeline/key_frame_track.h"
#include "utilities/path_resolver.h"
#include "widgets/player_canvas.h"
#include "widgets/player_switcher.h"
#include "widgets/rendering_widget.h"
#include "widgets/small_controls.h"
#include "widgets/timeline/key_frame_model.h"
#include "widgets/timeline/timeline_panel.h"
#include "widgets/timeline/timeline_quick_widget.h"
#include "widgets/toast_widget.h"
#include "window_test_fixture.h"

namespace atelier {
namespace {

using namespace player_testing;

constexpr double kDegree = M_PI / 180.0;

void keep(const QImage& image, const QString& name) { window_testing::keepGrab(image, "ATELIER_USER_GRABS", name); }

double degrees(const Angle& angle) { return angle.toRadians() / kDegree; }

QStringList toastTexts(const QWidget* window) {
  QStringList texts;
  for (const ToastWidget* toast : window->findChildren<ToastWidget*>()) texts << toast->text();
  return texts;
}

class KeyFrameUndoTest : public window_testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_FALSE(video().path.isEmpty());
    project = video().project;
    project->clearKeyFrames();
    projectFile = util::PathResolver::getProjectFileFor(video().path);
    showWindow();
    open(video().path);
    // Capture Mode, chosen with its switch as the user does.
    PlayerCanvas* canvas = window->playerCanvas();
    auto* switcher = window->findChild<PlayerSwitcher*>();
    ASSERT_NE(switcher, nullptr);
    switcher->onCaptureModeClicked();
    ASSERT_EQ(AtelierApplication::instance()->previewerMode(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isEnabled(); }, llog_testing::WaitLimitMs(kWaitMs)));
    canvas->PauseIfPlaying();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas->isPlaying(); }, llog_testing::WaitLimitMs(kWaitMs)));
  }
  void TearDown() override {
    if (project) project->clearKeyFrames();
    WindowTest::TearDown();
  }

  KeyFrameModel* model() const { return window->timelinePanel()->host()->keyFrameModel(); }
  KeyFrameSettingsDock* dock() const { return window->timelinePanel()->dock(); }
  CustomDoubleSpinBox* panBox() const { return dock()->pane()->eulerForm().pan(); }
  QStringList ids() const { return window_testing::keyFrameIds(*project); }
  double storedPan(const QString& id) const { return degrees(project->keyFrameTrack().keyFrame(id.toStdString()).transform.pan); }
  // The pan the saved project holds, in degrees; NaN when it holds no such key frame.
  double filePan(const QString& id) const {
    bool ok = false;
    const std::string text = testing::runTool(
        {"xmllint", "--xpath", "string(//keyframe[@id='" + id.toStdString() + "']/@pan)", projectFile.toStdString()}, ok);
    return text.empty() ? std::nan("") : std::stod(text) / kDegree;
  }
  std::string fileTime(const QString& id) const {
    bool ok = false;
    return testing::runTool(
        {"xmllint", "--xpath", "string(//keyframe[@id='" + id.toStdString() + "']/@time)", projectFile.toStdString()},
        ok);
  }
  double previewPan() const { return degrees(window->playerCanvas()->currentCameraTransform().pan); }

  // The keys typed into the window as the active one.
  void press(const QKeySequence& keys) {
    ASSERT_TRUE(window_testing::makeActive(window.get(), kWaitMs));
    QApplication::setActiveWindow(window.get());
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window.get();
    const int combined = keys[0];
    QTest::keyClick(target, static_cast<Qt::Key>(combined & ~Qt::KeyboardModifierMask),
                    static_cast<Qt::KeyboardModifiers>(combined & Qt::KeyboardModifierMask));
  }
  // Ctrl+K at the player's time: the new key frame, selected and in the dock.
  QString addKeyFrame(int64_t at) {
    seek(at);
    const QStringList before = ids();
    press(QKeySequence("Ctrl+K"));
    const QStringList after = ids();
    EXPECT_EQ(after.size(), before.size() + 1);
    for (const QString& id : after)
      if (!before.contains(id)) {
        EXPECT_EQ(model()->selectedKeyframes(), QSet<QString>{id});
        return id;
      }
    return QString();
  }
  // A click into the field, its text selected (End, Shift+Home) and the
  // value typed, Enter; the window handles no other event meanwhile.
  void typeInto(QAbstractSpinBox* box, const QString& text) {
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(box->width() / 3, box->height() / 2));
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClick(box, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
  }
  // A press, moves and a release on the preview, as the mouse gives them;
  // the events handled between the moves when `paced`.
  void drag(bool paced) {
    auto* surface = window->playerCanvas()->findChild<RenderingWidget*>();
    ASSERT_NE(surface, nullptr);
    QPoint at(surface->width() / 2 - 100, surface->height() / 2);
    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, at);
    for (int i = 0; i < 20; ++i) {
      at += QPoint(10, 0);
      QMouseEvent move(QEvent::MouseMove, at, surface->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(surface, &move);
      if (paced) QTest::qWait(10);
    }
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, at);
  }
  // Waits until the preview has drawn nothing new for half a second and
  // shows the selected key frame's pan (the camera's reports of a drag and
  // its fling have all come, an edit's view has reached the preview).
  bool settle() {
    auto* gl = static_cast<Oryol::OryolWidget*>(window->playerCanvas()->findChild<RenderingWidget*>());
    QSignalSpy drawn(gl, &Oryol::OryolWidget::contentUpdate);
    return QTest::qWaitFor(
        [&] {
          if (!window_testing::waitForQuiet(drawn, 500, kWaitMs)) return false;
          const QSet<QString> selected = model()->selectedKeyframes();
          return selected.size() != 1 || std::abs(previewPan() - storedPan(*selected.begin())) < 0.1;
        },
        llog_testing::WaitLimitMs(kWaitMs));
  }
  // The Edit menu opened from the menu bar with a click, as a person opens
  // it; grabbed as `grab`.png. The entries' texts (undo, redo) and their
  // states.
  struct Entries {
    QString undo, redo;
    bool undoEnabled = false, redoEnabled = false;
  };
  QMenu* openEditMenu(const QString& grab, Entries* entries) {
    QMenuBar* bar = window->menuBar();
    QMenu* edit = window->findChild<QMenu*>("editMenu");
    EXPECT_NE(edit, nullptr);
    if (edit == nullptr) return nullptr;
    EXPECT_TRUE(window_testing::makeActive(window.get(), kWaitMs));
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(edit->menuAction()).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return edit->isVisible(); }, llog_testing::WaitLimitMs(kWaitMs)));
    QTest::qWait(200);
    keep(edit->grab().toImage(), grab);
    QAction* undo = window->undoAction();
    QAction* redo = window->findChild<QAction*>("action_redo");
    entries->undo = undo->text();
    entries->redo = redo->text();
    entries->undoEnabled = undo->isEnabled();
    entries->redoEnabled = redo->isEnabled();
    return edit;
  }
  // The entry clicked in the open menu.
  void click(QMenu* edit, const char* name) {
    QAction* entry = window->findChild<QAction*>(name);
    ASSERT_NE(entry, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->actionGeometry(entry).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !edit->isVisible(); }, llog_testing::WaitLimitMs(kWaitMs)));
  }
  // The key frame's pan as the dock shows it, the preview turns to it and
  // the saved project holds it, each within a tenth of a degree.
  void expectPanEverywhere(const QString& id, double pan, const char* when) {
    SCOPED_TRACE(when);
    EXPECT_NEAR(storedPan(id), pan, 0.1);
    EXPECT_NEAR(filePan(id), pan, 0.1);
    EXPECT_EQ(model()->selectedKeyframes(), QSet<QString>{id});
    EXPECT_NEAR(panBox()->value(), pan, 0.1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(previewPan() - pan) < 0.1; }, llog_testing::WaitLimitMs(kWaitMs)))
        << "the preview's pan " << previewPan();
  }

  // The key frame's dot on the timeline.
  QQuickItem* dot(const QString& id) const {
    QQuickItem* root = window->timelinePanel()->host()->rootObject();
    return root == nullptr ? nullptr : findItem(root, id);
  }
  static QQuickItem* findItem(QQuickItem* from, const QString& name) {
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
      if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
  }
  // A drag of the key frame's dot as a person's hand gives it: the button
  // pressed on the dot, held `holdMs`, then `moves` moves of `stepPx`
  // `gapMs` apart, the button released; the window handles its events all
  // the while.
  void dragDot(const QString& id, int holdMs, int moves, int stepPx, int gapMs) {
    QQuickItem* item = dot(id);
    ASSERT_NE(item, nullptr) << "no dot " << id.toStdString();
    QWidget* host = window->timelinePanel()->host();
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QPoint at(int(centre.x()), int(centre.y()));
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons, Qt::MouseButton button) {
      QMouseEvent event(type, at, host->mapToGlobal(at), button, buttons, Qt::NoModifier);
      QApplication::sendEvent(host, &event);
    };
    send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    QTest::qWait(holdMs);
    for (int i = 0; i < moves; ++i) {
      at += QPoint(stepPx, 0);
      send(QEvent::MouseMove, Qt::LeftButton, Qt::NoButton);
      QTest::qWait(gapMs);
    }
    send(QEvent::MouseButtonRelease, Qt::NoButton, Qt::LeftButton);
  }
  int64_t storedTime(const QString& id) const { return project->keyFrameTrack().keyFrame(id.toStdString()).time; }

  std::shared_ptr<ProjectSettings> project;
  QString projectFile;
};

TEST_F(KeyFrameUndoTest, APanTypedIntoTheDockIsOneStepThatUndoAndRedoRestore) {
  const QString id = addKeyFrame(1000);
  ASSERT_FALSE(id.isEmpty());
  const double added = storedPan(id);
  ASSERT_TRUE(settle());
  ASSERT_TRUE(window_testing::makeActive(window.get(), kWaitMs));
  typeInto(panBox(), "90");
  ASSERT_TRUE(settle());
  expectPanEverywhere(id, 90.0, "typed");
  // Two digits, one step.
  EXPECT_EQ(window->undoStack()->count(), 2);

  Entries entries;
  QMenu* edit = openEditMenu("key_frame_undo_typed_pan", &entries);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(entries.undo, "Undo Change Keyframe View");
  EXPECT_TRUE(entries.undoEnabled);
  EXPECT_FALSE(entries.redoEnabled);
  click(edit, "action_undo");
  ASSERT_TRUE(settle());
  expectPanEverywhere(id, added, "undone");

  edit = openEditMenu("key_frame_undo_after_undo", &entries);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(entries.undo, "Undo Add Keyframe");
  EXPECT_EQ(entries.redo, "Redo Change Keyframe View");
  click(edit, "action_undo");
  EXPECT_TRUE(ids().isEmpty());
  EXPECT_EQ(fileTime(id), "");

  // Both back by the keys: the key frame, then its typed pan.
  press(QKeySequence("Ctrl+Shift+Z"));
  ASSERT_EQ(ids(), QStringList{id});
  ASSERT_TRUE(settle());
  expectPanEverywhere(id, added, "redone add");
  press(QKeySequence("Ctrl+Shift+Z"));
  ASSERT_TRUE(settle());
  expectPanEverywhere(id, 90.0, "redone turn");
  edit = openEditMenu("key_frame_undo_after_redo", &entries);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(entries.undo, "Undo Change Keyframe View");
  EXPECT_FALSE(entries.redoEnabled);
  edit->close();
}

TEST_F(KeyFrameUndoTest, ADragOnThePreviewIsOneStepThatUndoAndRedoRestore) {
  const QString id = addKeyFrame(1000);
  ASSERT_FALSE(id.isEmpty());
  const double added = storedPan(id);
  ASSERT_TRUE(settle());
  drag(true);
  // The render thread takes the moves in its own time.
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(storedPan(id) - added) > 5.0; }, llog_testing::WaitLimitMs(kWaitMs)))
      << "the drag did not turn the key frame";
  ASSERT_TRUE(settle());
  const double dragged = storedPan(id);
  expectPanEverywhere(id, dragged, "dragged");
  // Twenty moves and the fling after them, one step.
  EXPECT_EQ(window->undoStack()->count(), 2);
  Entries entries;
  QMenu* edit = openEditMenu("key_frame_undo_dragged", &entries);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(entries.undo, "Undo Change Keyframe View");
  click(edit, "action_undo");
  ASSERT_TRUE(settle());
  expectPanEverywhere(id, added, "undone");
  press(QKeySequence("Ctrl+Shift+Z"));
  ASSERT_TRUE(settle());
  expectPanEverywhere(id, dragged, "redone");

  // A second drag is a step of its own.
  drag(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(storedPan(id) - dragged) > 5.0; }, llog_testing::WaitLimitMs(kWaitMs)));
  ASSERT_TRUE(settle());
  EXPECT_EQ(window->undoStack()->count(), 3);
  press(QKeySequence("Ctrl+Z"));
  ASSERT_TRUE(settle());
  expectPanEverywhere(id, dragged, "second drag undone");
}

TEST_F(KeyFrameUndoTest, AValueTypedRightAfterADragHolds) {
  const QString id = addKeyFrame(1000);
  ASSERT_FALSE(id.isEmpty());
  ASSERT_TRUE(settle());
  ASSERT_TRUE(window_testing::makeActive(window.get(), kWaitMs));
  // The render thread turns the view by the drag and queues its reports to
  // the window, which handles no event until the value is typed: the
  // reports, made from the view before the typed value, come after it.
  const double before = previewPan();
  drag(false);
  QElapsedTimer clock;
  clock.start();
  double seen = previewPan();
  qint64 still = 0;  // since when the view stands
  while (clock.elapsed() < llog_testing::WaitLimitMs(kWaitMs)) {
    QThread::msleep(20);
    const double now = previewPan();
    if (now != seen) still = clock.elapsed();
    seen = now;
    if (std::abs(now - before) > 5.0 && clock.elapsed() - still > 300) break;
  }
  ASSERT_GT(std::abs(previewPan() - before), 5.0) << "the drag did not turn the view";
  typeInto(panBox(), "45");
  ASSERT_TRUE(settle());
  expectPanEverywhere(id, 45.0, "typed after the drag");
}

// A preset clicked in the dock's projection strip (the little planet:
// tilt -90, fov 137) turns the key frame, and the dock's fields show its
// view at once, before any other event; undo and redo bring the fields
// back with the key frame.
TEST_F(KeyFrameUndoTest, APresetShowsItsViewInTheDockAtOnce) {
  const QString id = addKeyFrame(1000);
  ASSERT_FALSE(id.isEmpty());
  ASSERT_TRUE(settle());
  const CameraTransform added = project->keyFrameTrack().keyFrame(id.toStdString()).transform;
  EulerForm& form = dock()->pane()->eulerForm();
  auto* strip = dock()->findChild<QListWidget*>("KeyframeProjectionsListWidget");
  ASSERT_NE(strip, nullptr);
  ASSERT_TRUE(strip->isVisible());
  QListWidgetItem* planet = strip->item(1);
  ASSERT_NE(planet, nullptr);
  ASSERT_EQ(planet->data(Qt::UserRole + 2).toString(), "asteroid");
  QTest::mouseClick(strip->viewport(), Qt::LeftButton, Qt::NoModifier, strip->visualItemRect(planet).center());
  const CameraTransform turned = project->keyFrameTrack().keyFrame(id.toStdString()).transform;
  EXPECT_NEAR(degrees(turned.tilt), -90.0, 1e-9);
  EXPECT_NEAR(degrees(turned.fov), 137.0, 1e-9);
  // No event handled since the click.
  EXPECT_NEAR(form.tilt()->value(), -90.0, 0.05);
  EXPECT_NEAR(form.fov()->value(), 137.0, 0.05);
  EXPECT_NEAR(form.distance()->value(), 1.0, 0.005);
  ASSERT_TRUE(settle());
  keep(window->grab().toImage(), "key_frame_preset_in_the_dock");
  EXPECT_NEAR(form.tilt()->value(), -90.0, 0.05);
  EXPECT_NEAR(form.fov()->value(), 137.0, 0.05);
  press(QKeySequence("Ctrl+Z"));
  ASSERT_TRUE(settle());
  EXPECT_NEAR(form.tilt()->value(), degrees(added.tilt), 0.05);
  EXPECT_NEAR(form.fov()->value(), degrees(added.fov), 0.05);
  press(QKeySequence("Ctrl+Shift+Z"));
  ASSERT_TRUE(settle());
  EXPECT_NEAR(form.tilt()->value(), -90.0, 0.05);
  EXPECT_NEAR(form.fov()->value(), 137.0, 0.05);
}

// A key frame's dot under the play head (the player stands at the selected
// key frame's time) dragged as a quick hand drags it: the moves start at
// once after the press, or 0.15 s after it, 15 moves 20 ms apart. The key
// frame follows, stays selected, and the move is one step.
TEST_F(KeyFrameUndoTest, AQuickDragOfADotUnderThePlayHeadMovesTheKeyFrame) {
  const QString id = addKeyFrame(500);
  ASSERT_FALSE(id.isEmpty());
  ASSERT_TRUE(settle());
  for (const int holdMs : {0, 150}) {
    SCOPED_TRACE("moves " + std::to_string(holdMs) + " ms after the press");
    const int64_t before = storedTime(id);
    seek(before);
    QQuickItem* head = findItem(window->timelinePanel()->host()->rootObject(), "cursor_item");
    QQuickItem* item = dot(id);
    ASSERT_NE(head, nullptr);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const QRectF under = head->mapRectToScene(QRectF(0, 0, head->width(), head->height()));
          return under.contains(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
        },
        llog_testing::WaitLimitMs(kWaitMs)))
        << "the play head is not on the dot";
    const int steps = window->undoStack()->count();
    dragDot(id, holdMs, 15, 4, 20);
    EXPECT_GT(storedTime(id), before + 300) << "the dot did not follow the drag";
    EXPECT_EQ(window->undoStack()->count(), steps + 1);
    EXPECT_EQ(window->undoAction()->text(), "Undo Move Keyframe");
    EXPECT_EQ(model()->selectedKeyframes(), QSet<QString>{id});
    EXPECT_EQ(fileTime(id), std::to_string(storedTime(id)));
  }
  keep(window->grab().toImage(), "key_frame_dot_dragged_under_the_play_head");
}

// A person's quick road: a key frame's dot dragged on the timeline, then
// within 0.3 s of the release a key frame added (Ctrl+K) and its view
// dragged on the preview. The stack holds the edits in their order, and
// three undos pass back through the states the project held after each
// edit, three redos forward through them again.
// Kept out of the regular runs: it passes on a window that records a move
// late as well, so it does not yet show that fault, and on a loaded machine
// the preview sometimes does not go quiet after the drag (settle() fails),
// a cause not found yet. Run it with --gtest_also_run_disabled_tests.
TEST_F(KeyFrameUndoTest, DISABLED_AMoveFollowedQuicklyByAnAddAndADragUndoesInTheEditsOrder) {
  const QString first = addKeyFrame(500);
  ASSERT_FALSE(first.isEmpty());
  ASSERT_TRUE(settle());
  seek(1500);
  const auto held = [&] { return project->timelineSettings()->recording.keyFrameTrack; };
  std::vector<KeyFrameTrack> states{held()};
  QElapsedTimer sinceRelease;
  dragDot(first, 0, 15, 4, 20);
  sinceRelease.start();
  ASSERT_GT(storedTime(first), 800) << "the dot did not follow the drag";
  states.push_back(held());
  const int64_t moved = storedTime(first);
  const QString second = addKeyFrame(1500);
  // Within 0.3 s of a quiet machine (stretched by the load of now).
  EXPECT_LT(sinceRelease.elapsed(), llog_testing::WaitLimitMs(300));
  ASSERT_FALSE(second.isEmpty());
  states.push_back(held());
  const double added = storedPan(second);
  drag(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(storedPan(second) - added) > 5.0; }, llog_testing::WaitLimitMs(kWaitMs)))
      << "the drag did not turn the key frame";
  ASSERT_TRUE(settle());
  states.push_back(held());
  QUndoStack* stack = window->undoStack();
  ASSERT_EQ(stack->count(), 4);
  EXPECT_EQ(stack->text(1), "Move Keyframe");
  EXPECT_EQ(stack->text(2), "Add Keyframe");
  EXPECT_EQ(stack->text(3), "Change Keyframe View");
  for (int back = 1; back <= 3; ++back) {
    SCOPED_TRACE("undo " + std::to_string(back));
    press(QKeySequence("Ctrl+Z"));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(KeyFrameModel::sameKeyFrames(held(), states[size_t(3 - back)]));
  }
  EXPECT_EQ(storedTime(first), 500);
  EXPECT_EQ(ids(), QStringList{first});
  for (int forth = 1; forth <= 3; ++forth) {
    SCOPED_TRACE("redo " + std::to_string(forth));
    press(QKeySequence("Ctrl+Shift+Z"));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(KeyFrameModel::sameKeyFrames(held(), states[size_t(forth)]));
  }
  EXPECT_EQ(storedTime(first), moved);
}

TEST_F(KeyFrameUndoTest, ADeletedKeyFrameComesBackWithUndoAndAStaleStepIsRefused) {
  const QString first = addKeyFrame(600);
  const QString second = addKeyFrame(1500);
  ASSERT_FALSE(first.isEmpty());
  ASSERT_FALSE(second.isEmpty());
  ASSERT_TRUE(settle());
  ASSERT_TRUE(window_testing::makeActive(window.get(), kWaitMs));
  typeInto(panBox(), "-30");
  ASSERT_TRUE(settle());
  expectPanEverywhere(second, -30.0, "typed");
  const std::string secondTime = fileTime(second);
  ASSERT_FALSE(secondTime.empty());

  // Deleted from the Edit menu while the timeline has the focus.
  window->timelinePanel()->host()->setFocus(Qt::OtherFocusReason);
  Entries entries;
  QMenu* edit = openEditMenu("key_frame_undo_before_delete", &entries);
  ASSERT_NE(edit, nullptr);
  click(edit, "action_delete_keyframe");
  ASSERT_EQ(ids(), QStringList{first});
  EXPECT_EQ(fileTime(second), "");
  edit = openEditMenu("key_frame_undo_deleted", &entries);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(entries.undo, "Undo Delete Keyframe");
  click(edit, "action_undo");
  ASSERT_TRUE(settle());
  EXPECT_EQ(ids(), (QStringList{first, second}));
  EXPECT_EQ(fileTime(second), secondTime);
  expectPanEverywhere(second, -30.0, "delete undone");
  press(QKeySequence("Ctrl+Shift+Z"));
  EXPECT_EQ(ids(), QStringList{first});
  EXPECT_EQ(fileTime(second), "");

  // The key frames changed outside the stack (as a script changes them):
  // Undo says so and undoes nothing.
  KeyFrame changed = project->keyFrameTrack().keyFrame(first.toStdString());
  changed.transform.pan = Angle::degrees(12);
  project->replaceKeyFrame(changed);
  press(QKeySequence("Ctrl+Z"));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return toastTexts(window.get())
            .contains("\"Delete Keyframe\" was not undone: the keyframes have changed since.");
      },
      llog_testing::WaitLimitMs(kWaitMs)))
      << toastTexts(window.get()).join(" | ").toStdString();
  keep(window->grab().toImage(), "key_frame_undo_refused");
  EXPECT_EQ(ids(), QStringList{first});
  EXPECT_NEAR(storedPan(first), 12.0, 1e-9);
  EXPECT_EQ(window->undoStack()->count(), 0);
  EXPECT_FALSE(window->undoAction()->isEnabled());
}

}  // namespace
}  // namespace atelier

