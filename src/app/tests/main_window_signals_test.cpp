// The main window's reactions that follow a signal or an event: the whole
// window repainted on a language change, the key-frame selection told to the
// preview's render delegate (connection row 13) and the export task list's
// closing flashing the export-progress button (row 54). The real window and
// panels on the X display (Xvfb), with a synthcam video previewed for the
// render delegate.
#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QRect>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVector>
#include <memory>

#include <gtest/gtest.h>

#include "../../widgets/player/tests/player_fixture.h"
#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "docks/stitching_control_panel.h"
#include "models/project_settings.h"
#include "models/timeline/camera_transform.h"
#include "models/timeline/key_frame.h"
#include "models/workspace_settings.h"
#include "project/rendering/project_render_delegate.h"
#include "widgets/export_tasks_list.h"
#include "widgets/player_canvas.h"
#include "widgets/timeline/key_frame_model.h"
#include "widgets/timeline/timeline_panel.h"
#include "widgets/timeline/timeline_quick_widget.h"
#include "widgets/toast_widget.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

using namespace player_testing;

// The window's own change handler, reachable from the test.
class ProbeWindow : public CorvanaAtelier {
 public:
  using CorvanaAtelier::changeEvent;
};

// The rectangles of the paint events a widget receives.
class PaintRecorder : public QObject {
 public:
  explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) rects << static_cast<QPaintEvent*>(event)->rect();
    return false;
  }
  QVector<QRect> rects;
};

class WindowSignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveDisplay()) GTEST_SKIP() << "no X display for the window";
    WorkspaceSettings::instance().setCheckUpdatesOnStartup(false);
    AtelierApplication::instance()->setPluginMarketingAllowed(false);
  }
  void TearDown() override {
    AtelierApplication::instance()->setPreviewerMode(0);
    AtelierApplication::instance()->setCurrentPreviewType(0);
    removeFixtures();
  }
};

TEST_F(WindowSignalsTest, ALanguageChangeRepaintsTheWholeWindow) {
  ProbeWindow window;
  window.resize(1200, 800);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(5000)));
  PaintRecorder painted(&window);
  auto repaintedWhole = [&] {
    for (const QRect& r : painted.rects)
      if (r == window.rect()) return true;
    return false;
  };
  // The handler itself asks for the repaint.
  QCoreApplication::processEvents();
  painted.rects.clear();
  QEvent change(QEvent::LanguageChange);
  window.changeEvent(&change);
  EXPECT_TRUE(QTest::qWaitFor(repaintedWhole, llog_testing::WaitLimitMs(kWaitMs)));
  // And so does the event as the application sends it.
  painted.rects.clear();
  QEvent sent(QEvent::LanguageChange);
  QCoreApplication::sendEvent(&window, &sent);
  EXPECT_TRUE(QTest::qWaitFor(repaintedWhole, llog_testing::WaitLimitMs(kWaitMs)));
}

TEST_F(WindowSignalsTest, ClosingTheTaskListFlashesTheExportProgressButton) {
  CorvanaAtelier window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(5000)));
  ExportTasksList* tasks = window.exportTasksList();
  ASSERT_NE(tasks, nullptr);
  ProgressButton* button = window.stitchingControlPanel()->progressButton();
  const QString idle = button->idleStyleSheet();
  ASSERT_NE(idle, ProgressButton::busyStyleSheet());
  QSignalSpy closed(tasks, &ExportTasksList::dlgClosed);
  // The list opened from the window (never shown before) and closed by the
  // user.
  bool shown = false;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, tasks, [tasks, &shown] {
    if (!tasks->isVisible()) return;
    shown = true;
    tasks->reject();
  });
  closer.start(20);
  window.OnViewTaskLists();
  closer.stop();
  EXPECT_TRUE(shown);
  ASSERT_EQ(closed.count(), 1);
  EXPECT_EQ(button->styleSheet(), ProgressButton::busyStyleSheet());
  EXPECT_TRUE(QTest::qWaitFor([&] { return button->styleSheet() == idle; }, llog_testing::WaitLimitMs(kWaitMs)));
  // The row listens to the list's own signal.
  emit tasks->dlgClosed();
  EXPECT_EQ(button->styleSheet(), ProgressButton::busyStyleSheet());
  EXPECT_TRUE(QTest::qWaitFor([&] { return button->styleSheet() == idle; }, llog_testing::WaitLimitMs(kWaitMs)));
}

TEST_F(WindowSignalsTest, TheKeyFrameSelectionIsToldToThePreviewsRenderDelegate) {
  ASSERT_FALSE(video().path.isEmpty());
  const auto project = video().project;
  project->clearKeyFrames();
  project->addKeyFrame(KeyFrame("point0", 400, defaultCameraTransform()));
  project->addKeyFrame(KeyFrame("point1", 1200, defaultCameraTransform()));
  AtelierApplication::instance()->setCurrentPreviewType(0);
  CorvanaAtelier window;
  window.resize(1400, 900);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(5000)));
  PlayerCanvas* canvas = window.playerCanvas();
  QSignalSpy prepared(canvas, &PlayerCanvas::playerPrepareFinished);
  window.OnPreviewFile(previewOf(video().path));
  ASSERT_TRUE(QTest::qWaitFor([&] { return prepared.count() == 1 && window.isEnabled(); }, llog_testing::WaitLimitMs(kWaitMs)));
  canvas->PauseIfPlaying();
  AtelierApplication::instance()->setPreviewerMode(1);
  const auto delegate = canvas->projectRenderDelegate();
  ASSERT_NE(delegate, nullptr);
  KeyFrameModel* keyFrames = window.timelinePanel()->host()->keyFrameModel();
  keyFrames->resetFromProject();
  keyFrames->clearSelected();
  EXPECT_FALSE(delegate->cameraReportEnabled());
  QSignalSpy posted(delegate.get(), &ProjectRenderDelegate::commandPosted);
  keyFrames->setSelected("point1");
  EXPECT_TRUE(delegate->cameraReportEnabled());
  bool keyFramesPosted = false;
  for (const QList<QVariant>& args : posted) keyFramesPosted |= args.at(0).toInt() == ProjectRenderDelegate::kKeyFrames;
  EXPECT_TRUE(keyFramesPosted);
  keyFrames->addSelected("point0");
  EXPECT_TRUE(delegate->cameraReportEnabled());
  keyFrames->clearSelected();
  EXPECT_FALSE(delegate->cameraReportEnabled());
  project->clearKeyFrames();
}

}  // namespace
}  // namespace atelier
