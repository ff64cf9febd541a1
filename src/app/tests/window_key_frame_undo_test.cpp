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
