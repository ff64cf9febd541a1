// The window's memory over a session as a person has it: five camera files
// imported (one of them four times the pixels of the others), each previewed
// and played a little, two exports, the files closed; the process's resident
// memory (VmRSS of /proc/self/status) at the end comes back near where it
// was before the session, once the first preview made what every preview
// shares (GL contexts, shaders, pools). The real window under the X display
// (Xvfb), camera files of the synthetic camera.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGLWidget>
#include <QMouseEvent>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "app/main_window_form.h"
#include "atelier_testing/test_support.h"
#include "export_dialog_driver.h"
#include "llog_testing/wait_limit.h"
#include "models/timeline/key_frame.h"
#include "models/workspace_settings.h"
#include "player_fixture.h"
#include "utilities/helpers.h"
#include "project/rendering/previewer_base.h"
#include "widgets/export_tasks_list.h"
#include "widgets/footage/footage_list_panel.h"
#include "widgets/player_canvas.h"
#include "widgets/player_tool_bar.h"
#include "widgets/player_widget.h"
#include "widgets/rendering_widget.h"
#include "window_memory_support.h"

namespace atelier {
namespace {

using namespace player_testing;
using testing::peakMiB;
using testing::PlayingWindow;
using testing::resetPeak;
using testing::residentMiB;
using testing::setUpSession;
using testing::shown;
using testing::showPlayingFile;

// Two lenses side by side in a frame of width x width/2.
std::string offsetFor(int width) {
  const int r = width / 4;
  return "2_" + std::to_string(r) + "_" + std::to_string(r) + "_" + std::to_string(r) + "_0_0_0_" + std::to_string(r) +
         "_" + std::to_string(3 * r) + "_" + std::to_string(r) + "_0_0_180_" + std::to_string(width) + "_" +
         std::to_string(width / 2) + "_528";
}

// Under ThreadSanitizer every block the program touches has shadow memory
// beside it that stays resident after the block is freed, so the resident
// size no longer tells what the program holds: such a build runs the
// sessions (for their races) and prints their figures, with no bound.
constexpr bool kResidentSizeIsTheProgramsOwn =
#if defined(__SANITIZE_THREAD__)
    false;
#else
    true;
#endif
constexpr double bounded(double mib) {
  return kResidentSizeIsTheProgramsOwn ? mib : std::numeric_limits<double>::infinity();
}

// What the session may leave above its start: about what one shown file of
// the session's largest kind holds (its decoded frames, textures, tiles).
constexpr double kBoundMiB = bounded(300.0);

// What an export may leave behind once it has ended: its encoder, frames
// and pipeline are gone; the exporter's few tables stay.
constexpr double kExportBoundMiB = bounded(150.0);

// Camera files of the synthetic camera, made once per test program.
QString cameraFile(const char* name, int width, int frames) {
  const QString path = QDir(testing::testHome()).filePath(name);
  if (QFileInfo::exists(path)) return path;
  bool ok = false;
  const std::string said = testing::runTool(
      {SYNTHCAM_PROGRAM, "--offset", offsetFor(width), "--out", (path + "-frames").toStdString(), "--frames",
       std::to_string(frames), "--fps", "30", "--rotate", "0,0,1,30", "--audio", "--corv", path.toStdString()},
      ok);
  EXPECT_TRUE(ok) << said;
  return ok ? path : QString();
}

// An export through the window of a file shown: when it has ended, the
// memory is back near where it was before it began (before the mend an
// export left its freed frames with the allocator: 360 MiB after a
// 1920 x 960 export).
TEST(WindowMemory, AnExportGivesBackWhatItTook) {
  if (!haveDisplay()) GTEST_SKIP() << "no X display for the window";
  const QString out = QDir(testing::testHome()).filePath("memory-exports");
  ASSERT_TRUE(QDir().mkpath(out));
  setUpSession(out);
  struct Case {
    const char* name;
    int width;
    int frames;
  } cases[] = {{"VID_EXP_00_001.corv", 1920, 30}};
  auto window = std::make_unique<CorvanaAtelier>();
  ASSERT_TRUE(shown(*window));
  PlayerCanvas* canvas = window->playerCanvas();
  QSignalSpy prepared(canvas, &PlayerCanvas::playerPrepareFinished);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = cameraFile(c.name, c.width, c.frames);
    ASSERT_FALSE(path.isEmpty());
    const int before = prepared.count();
    window->importPaths({path}, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->footageListPanel()->containsFile(path); }, llog_testing::WaitLimitMs(kWaitMs)));
    window->OnPreviewFile(previewOf(path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return prepared.count() > before && window->isEnabled(); }, llog_testing::WaitLimitMs(kWaitMs)));
    canvas->PauseIfPlaying();
    QApplication::processEvents();
    const double start = residentMiB();
    resetPeak();
    testing::ExportDialogDriver driver(out, QFileInfo(path).baseName());
    window->OnExportClicked();
    const QString dest = QDir(out).filePath(QFileInfo(path).baseName() + ".mp4");
    ASSERT_EQ(testing::waitForExportEnd(*window->exportTasksList(), dest), "Done") << driver.seen.join(" | ").toStdString();
    QApplication::processEvents();
    const double end = residentMiB();
    std::printf("memory: export of %s: %.1f MiB before, %.1f MiB at most, %.1f MiB after\n", c.name, start,
                peakMiB(), end);
    EXPECT_LE(end - start, kExportBoundMiB) << "from " << start << " MiB to " << end << " MiB";
  }
  window.reset();
}

// A session exporting into `folder` of the test home, and the window showing
// the held-preview tests' file, playing from `playedMs` on.
void showPlaying(const char* folder, qlonglong playedMs, PlayingWindow& s) {
  s.out = QDir(testing::testHome()).filePath(folder);
  ASSERT_TRUE(QDir().mkpath(s.out));
  setUpSession(s.out);
  s.path = cameraFile("VID_HELD_00_001.corv", 1920, 60);
  ASSERT_FALSE(s.path.isEmpty());
  showPlayingFile(playedMs, s);
}

// The picture's mean difference between two grabs, in levels (255: sizes
// differ).
double meanDifference(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.empty()) return 255.0;
  return cv::norm(a, b, cv::NORM_L1) / double(a.total() * a.channels());
}

// The rendering widget's picture once it has stopped changing (a drag's
// fling ended): two grabs a moment apart the same within half a level.
cv::Mat settledPicture(RenderingWidget& widget) {
  cv::Mat last;
  cv::Mat settled;
  static_cast<void>(QTest::qWaitFor(
      [&] {
        QTest::qWait(200);
        const cv::Mat now = bgr(widget.grabFramebuffer());
        if (meanDifference(now, last) < 0.5) settled = now;
        last = now;
        return !settled.empty();
      },
      llog_testing::WaitLimitMs(kWaitMs)));
  return settled;
}

// A press, moves and a release across the picture, as the mouse gives them.
void dragAcross(RenderingWidget& widget) {
  const QPoint from(widget.width() / 2 - 100, widget.height() / 2);
  QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, from);
  QPoint at = from;
  for (int i = 0; i < 20; ++i) {
    at += QPoint(10, 2);
    QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
    QApplication::processEvents();
  }
  QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, at);
}

// While the window exports, a paused preview lets its player go (its
// decoders and their frames: 0.9 to 1.2 GB of a 5760 x 2880 file) and its
// renderer (render thread, GL context, compiled programs, frame textures)
// and shows the picture it drew last; once the export has ended both are
// back, paused at the same time, the same frame drawn in the view the user
// had turned to, and a drag turns it; played while held, it comes back and
// plays. Before the mends the paused preview kept its player, and then its
// renderer, (and that memory) through the export.
TEST(WindowMemory, APausedPreviewLetsItsPlayerGoWhileTheWindowExports) {
  if (!haveDisplay()) GTEST_SKIP() << "no X display for the window";
  PlayingWindow session;
  showPlaying("held-exports", 500, session);
  if (HasFatalFailure()) return;
  const QString& out = session.out;
  const QString& path = session.path;
  std::unique_ptr<CorvanaAtelier>& window = session.window;
  PlayerCanvas* canvas = window->playerCanvas();
  QSignalSpy& prepared = *session.prepared;
  canvas->PauseIfPlaying();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas->isPlaying(); }, llog_testing::WaitLimitMs(kWaitMs)));
  const qlonglong pausedAt = canvas->getCurrentTimeInMs();
  const std::shared_ptr<PreviewerBase> previewer = canvas->previewer();
  ASSERT_TRUE(previewer && previewer->player());
  // A view with a camera (the flat panorama has none), turned away from
  // where it starts: the renderer that comes back shows it turned so.
  const int panoMode = WorkspaceSettings::instance().lastPreviewPanoMode();
  canvas->OnPanoModeChanged(KeyFrame::Perspective);
  RenderingWidget& surface = *canvas->renderingWidget();
  const cv::Mat unturned = settledPicture(surface);
  dragAcross(surface);
  ASSERT_TRUE(QTest::qWaitFor([&] { return meanDifference(bgr(surface.grabFramebuffer()), unturned) > 2.0; },
                              llog_testing::WaitLimitMs(kWaitMs)))
      << "the drag did not turn the view";
  const cv::Mat turned = settledPicture(surface);
  ASSERT_FALSE(turned.empty());

  testing::ExportDialogDriver driver(out, QFileInfo(path).baseName());
  window->OnExportClicked();
  const QString dest = QDir(out).filePath(QFileInfo(path).baseName() + ".mp4");
  ExportTasksList& tasks = *window->exportTasksList();
  // The picture the window keeps while its player is gone.
  bool letGo = false;
  cv::Mat heldFrame;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QString status = testing::exportTaskStatus(tasks, dest);
        if (status == "Done" || status == "Failed") return true;
        if (previewer->player() || previewer->render()) return false;
        letGo = true;
        heldFrame = bgr(canvas->renderingWidget()->grabFramebuffer());
        return true;
      },
      llog_testing::WaitLimitMs(kWaitMs)));
  EXPECT_TRUE(letGo) << "the paused preview kept its player or its renderer while the export ran ("
                     << (previewer->player() ? "player kept" : "player let go") << ")";
  // With no renderer the widget shows the picture it drew last.
  EXPECT_LT(meanDifference(heldFrame, turned), 0.5) << "the preview does not show its picture while it is let go";
  // Frames drawn from here on come from the player that comes back.
  QSignalSpy drawn(canvas, &PlayerCanvas::timeCodeChanged);
  QSignalSpy restored(canvas, &PlayerCanvas::previewRestored);
  ASSERT_EQ(testing::waitForExportEnd(tasks, dest), "Done") << driver.seen.join(" | ").toStdString();

  // Back, paused, at the same time and the same picture.
  ASSERT_TRUE(QTest::qWaitFor([&] { return previewer->player() && restored.count() > 0; }, llog_testing::WaitLimitMs(kWaitMs)));
  ASSERT_EQ(canvas->previewer(), previewer);
  // Drawn by the renderer made again: its first frame drops the held picture.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !surface.holdsPicture(); }, llog_testing::WaitLimitMs(kWaitMs)))
      << "the preview's renderer made again does not draw";
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        if (drawn.count() == 0) return false;
        const cv::Mat now = bgr(canvas->renderingWidget()->grabFramebuffer());
        // The player prepared again starts its seam and the lenses' colour
        // evening afresh at that frame, as after any seek: the same frame,
        // drawn within a few levels.
        return now.size() == heldFrame.size() && cv::PSNR(now, heldFrame) >= 30.0;
      },
      llog_testing::WaitLimitMs(20000)))
      << "the preview does not show its paused frame again (" << drawn.count() << " frames drawn)";
  // Not prepared as a new file is (which would start it playing).
  EXPECT_EQ(prepared.count(), 1);
  EXPECT_FALSE(canvas->isPlaying());
  EXPECT_EQ(canvas->getCurrentTimeInMs(), pausedAt);
  EXPECT_TRUE(window->isEnabled());
  // The renderer made again turns the view when dragged.
  const cv::Mat back = settledPicture(surface);
  dragAcross(surface);
  EXPECT_TRUE(QTest::qWaitFor([&] { return meanDifference(bgr(surface.grabFramebuffer()), back) > 2.0; },
                              llog_testing::WaitLimitMs(kWaitMs)))
      << "the preview's view does not turn after the export";
  // Played while held, it comes back and plays on from there.
  canvas->holdPausedPreview();
  ASSERT_TRUE(canvas->previewHeld());
  EXPECT_FALSE(previewer->player());
  canvas->OnPlayClicked();
  EXPECT_TRUE(QTest::qWaitFor([&] { return canvas->isPlaying() && canvas->getCurrentTimeInMs() >= pausedAt + 300; },
                              llog_testing::WaitLimitMs(kWaitMs)));
  canvas->PauseIfPlaying();
  WorkspaceSettings::instance().setLastPreviewPanoMode(panoMode);
  window.reset();
}

// Footage closed while its paused preview is held for an export takes the
// held picture (and its texture) with it: the preview is left black, as
// after any close. Before the mend the closed file's picture stayed in the
// empty preview until another file was drawn.
TEST(WindowMemory, ClosingHeldFootageTakesItsPictureAlong) {
  if (!haveDisplay()) GTEST_SKIP() << "no X display for the window";
  PlayingWindow session;
  showPlaying("closed-held-exports", 300, session);
  if (HasFatalFailure()) return;
  std::unique_ptr<CorvanaAtelier>& window = session.window;
  PlayerCanvas* canvas = window->playerCanvas();
  RenderingWidget& surface = *canvas->renderingWidget();
  canvas->PauseIfPlaying();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas->isPlaying(); }, llog_testing::WaitLimitMs(kWaitMs)));
  const cv::Mat shownBefore = settledPicture(surface);
  ASSERT_GT(cv::mean(shownBefore)[1], 10.0) << "the paused preview shows no picture";

  testing::ExportDialogDriver driver(session.out, QFileInfo(session.path).baseName());
  window->OnExportClicked();
  const QString dest = QDir(session.out).filePath(QFileInfo(session.path).baseName() + ".mp4");
  ExportTasksList& tasks = *window->exportTasksList();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->runningExport(dest) != nullptr; }, llog_testing::WaitLimitMs(kWaitMs)))
      << driver.seen.join(" | ").toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->previewHeld() || !window->runningExport(dest); },
                              llog_testing::WaitLimitMs(kWaitMs)));
  if (!canvas->previewHeld()) GTEST_SKIP() << "the export ended before the preview was held";
  ASSERT_TRUE(surface.holdsPicture());

  FootageListPanel* list = window->footageListPanel();
  list->clearSelection();
  window->form().action("action_close_file")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !list->containsFile(session.path); }, llog_testing::WaitLimitMs(kWaitMs)));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const cv::Mat now = bgr(surface.grabFramebuffer());
        return !surface.holdsPicture() && !now.empty() && cv::mean(now)[1] < 2.0;
      },
      llog_testing::WaitLimitMs(kWaitMs)))
      << "the closed footage's picture stays in the preview";
  const QString status = testing::waitForExportEnd(tasks, dest);
  EXPECT_FALSE(status.startsWith("Error")) << status.toStdString() << " | " << driver.seen.join(" | ").toStdString();
  window.reset();
}

// The window holds no GL context it does not draw with: the OpenGL probe
// goes once it has looked (its context is about 3 MiB of the window's
// resident memory on llvmpipe, from the empty window to an export's peak).
// Before the mend the probe and its context stayed for the window's life.
TEST(WindowMemory, TheOpenGLProbeGoesOnceItHasLooked) {
  if (!haveDisplay()) GTEST_SKIP() << "no X display for the window";
  auto window = std::make_unique<CorvanaAtelier>();
  ASSERT_TRUE(shown(*window));
  EXPECT_TRUE(window->findChildren<QGLWidget*>().isEmpty()) << "the OpenGL probe stays after it has looked";
  window.reset();
}

// A paused preview asked to let its player go while it still settles a seek
// (at 5.7K the frame after a seek takes a while to decode) lets it go once
// the seek has ended, and comes back at the sought time after the export.
// Before the mend it kept its player (1 GiB of a 5760 x 2880 file's decoders)
// to the export's end. The export keeps the window from resuming the preview
// while the test drives it.
TEST(WindowMemory, APausedPreviewStillSeekingLetsItsPlayerGoOnceTheSeekEnds) {
  if (!haveDisplay()) GTEST_SKIP() << "no X display for the window";
  PlayingWindow session;
  showPlaying("seek-exports", 100, session);
  if (HasFatalFailure()) return;
  const QString& out = session.out;
  const QString& path = session.path;
  std::unique_ptr<CorvanaAtelier>& window = session.window;
  PlayerCanvas* canvas = window->playerCanvas();
  const std::shared_ptr<PreviewerBase> previewer = canvas->previewer();

  testing::ExportDialogDriver driver(out, QFileInfo(path).baseName());
  window->OnExportClicked();
  const QString dest = QDir(out).filePath(QFileInfo(path).baseName() + ".mp4");
  ExportTasksList& tasks = *window->exportTasksList();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->runningExport(dest) != nullptr; }, llog_testing::WaitLimitMs(kWaitMs)))
      << driver.seen.join(" | ").toStdString();
  // The Export command paused the preview, which let its player go; played,
  // it comes back and plays.
  canvas->PlayIfPaused();
  ASSERT_TRUE(QTest::qWaitFor([&] { return previewer->player() && canvas->isPlaying(); }, llog_testing::WaitLimitMs(kWaitMs)));
  canvas->PauseIfPlaying();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas->isPlaying(); }, llog_testing::WaitLimitMs(kWaitMs)));
  if (!window->runningExport(dest)) GTEST_SKIP() << "the export ended before the preview was paused";
  // Sought and asked at once, as an export that starts while the seek runs.
  canvas->OnSeekPlayer(1000);
  ASSERT_TRUE(previewer->player() && previewer->player()->IsSeeking());
  canvas->holdPausedPreview();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !previewer->player() || !window->runningExport(dest); },
                              llog_testing::WaitLimitMs(kWaitMs)));
  ASSERT_TRUE(canvas->previewHeld()) << "the paused preview kept its player after its seek ended";
  // Held where the seek went (within a frame).
  const qlonglong heldAt = canvas->getCurrentTimeInMs();
  EXPECT_NEAR(double(heldAt), 1000.0, 34.0);

  ASSERT_EQ(testing::waitForExportEnd(tasks, dest), "Done") << driver.seen.join(" | ").toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return previewer->player() && !canvas->previewHeld(); }, llog_testing::WaitLimitMs(kWaitMs)));
  EXPECT_FALSE(canvas->isPlaying());
  EXPECT_EQ(canvas->getCurrentTimeInMs(), heldAt);
  window.reset();
}

// The whole session. Before the allocator kept its threshold for mapping
// large blocks fixed, each file previewed and each export left its frames
// resident in the threads' arenas: 387 MiB at the start, 1273 MiB after the
// session's closes.
TEST(WindowMemory, ASessionOfImportsPreviewsAndExportsEndsNearItsStart) {
  if (!haveDisplay()) GTEST_SKIP() << "no X display for the window";
  const QString out = QDir(testing::testHome()).filePath("memory-exports");
  ASSERT_TRUE(QDir().mkpath(out));
  setUpSession(out);
  // The warm-up file, then the session's five; the fourth is the large one.
  struct Made {
    const char* name;
    int width;
    int frames;
  } made[] = {{"VID_WARM_00_001.corv", 1920, 20}, {"VID_MEM_00_001.corv", 1920, 30},
              {"VID_MEM_00_002.corv", 1920, 30},  {"VID_MEM_00_003.corv", 1920, 30},
              {"VID_MEM_00_004.corv", 3840, 16},  {"VID_MEM_00_005.corv", 1920, 30}};
  QStringList files;
  for (const Made& m : made) {
    files << cameraFile(m.name, m.width, m.frames);
    ASSERT_FALSE(files.back().isEmpty());
  }
  const QString warm = files.takeFirst();

  auto window = std::make_unique<CorvanaAtelier>();
  ASSERT_TRUE(shown(*window));
  PlayerCanvas* canvas = window->playerCanvas();
  FootageListPanel* list = window->footageListPanel();
  QSignalSpy prepared(canvas, &PlayerCanvas::playerPrepareFinished);
  std::vector<std::pair<std::string, double>> seen;
  const auto note = [&](const std::string& what) {
    QApplication::processEvents();
    seen.emplace_back(what, residentMiB());
    std::printf("memory: %-28s %8.1f MiB\n", what.c_str(), seen.back().second);
    std::fflush(stdout);
  };
  const auto preview = [&](const QString& path) {
    const int before = prepared.count();
    window->OnPreviewFile(previewOf(path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return prepared.count() > before && window->isEnabled(); }, llog_testing::WaitLimitMs(kWaitMs))) << path.toStdString();
    // A little of it played, as a person looks at a file.
    if (!canvas->isPlaying()) canvas->OnPlayClicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->getCurrentTimeInMs() >= 300; }, llog_testing::WaitLimitMs(kWaitMs))) << path.toStdString();
    canvas->PauseIfPlaying();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas->isPlaying(); }, llog_testing::WaitLimitMs(kWaitMs)));
  };
  // The window's Close closes the current file when nothing is selected.
  const auto close = [&](const QString& path) {
    previewOf(path);
    window->form().action("action_close_file")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->containsFile(path); }, llog_testing::WaitLimitMs(kWaitMs))) << path.toStdString();
  };
  const auto exportOnce = [&](const QString& name) {
    const double before = residentMiB();
    resetPeak();
    testing::ExportDialogDriver driver(out, name);
    window->OnExportClicked();
    const QString dest = QDir(out).filePath(name + ".mp4");
    EXPECT_EQ(testing::waitForExportEnd(*window->exportTasksList(), dest), "Done") << driver.seen.join(" | ").toStdString();
    std::printf("memory: export %s: %.1f MiB before, %.1f MiB at most\n", name.toStdString().c_str(), before, peakMiB());
  };

  // What every preview shares is made by the first one.
  window->importPaths({warm}, {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->containsFile(warm); }, llog_testing::WaitLimitMs(kWaitMs)));
  preview(warm);
  close(warm);
  note("warm file closed");
  const double start = seen.back().second;

  window->importPaths(files, {});
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (const QString& f : files)
      if (!list->containsFile(f)) return false;
    return true;
  }, llog_testing::WaitLimitMs(kWaitMs)));
  note("five imported");
  for (const QString& f : files) {
    preview(f);
    if (HasFatalFailure()) return;
    note("previewed " + QFileInfo(f).fileName().toStdString());
  }
  preview(files[0]);
  exportOnce("memory-first");
  note("exported the first");
  preview(files[3]);
  exportOnce("memory-large");
  note("exported the large one");
  for (const QString& f : files) close(f);
  note("all closed");
  // Whatever is let go on other threads has time to go; the wait ends as
  // soon as the memory is back within the bound.
  static_cast<void>(QTest::qWaitFor([&] { return residentMiB() - start <= kBoundMiB; }, llog_testing::WaitLimitMs(20000)));
  note("end");
  EXPECT_LE(seen.back().second - start, kBoundMiB) << "from " << start << " MiB to " << seen.back().second << " MiB";
  window.reset();
}

// Message boxes that come up while a test drives the window: each one's text
// is kept and the box is closed, so a box the window should not show fails
// the test instead of stopping it.
class BoxWatch : public QObject {
 public:
  BoxWatch() {
    connect(&timer_, &QTimer::timeout, this, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      texts << box->text();
      box->done(QMessageBox::Ok);
    });
    timer_.start(20);
  }
  QStringList texts;

 private:
  QTimer timer_;
};

// A person goes through files faster than they prepare: each file is closed
// (the window's Close, which shows the next one) as soon as its preview has
// begun, rounds over, the last close emptying the list while the last file
// prepares. Before the mend the dropped previewer's preparation went on
// reading the file list the next preview refilled: a crash now and then, or
// its "unsupported video render track count: 0" (code -2) taken for the shown
// file's error: a box saying the file is corrupt, and the shown file removed.
// Each round ends with a file previewed, played and drawn (before the mend a
// dropped previewer's last release, on the pool thread, took the renderer
// of the file shown next from the widget).
TEST(WindowPreviewRoad, FilesClosedWhileTheyPrepareLeaveTheWindowWorking) {
  if (!haveDisplay()) GTEST_SKIP() << "no X display for the window";
  const QString out = QDir(testing::testHome()).filePath("road-exports");
  ASSERT_TRUE(QDir().mkpath(out));
  setUpSession(out);
  QStringList files;
  for (const char* name : {"VID_ROAD_00_001.corv", "VID_ROAD_00_002.corv", "VID_ROAD_00_003.corv"}) {
    files << cameraFile(name, 1920, 12);
    ASSERT_FALSE(files.back().isEmpty());
  }
  auto window = std::make_unique<CorvanaAtelier>();
  ASSERT_TRUE(shown(*window));
  PlayerCanvas* canvas = window->playerCanvas();
  FootageListPanel* list = window->footageListPanel();
  QSignalSpy prepared(canvas, &PlayerCanvas::playerPrepareFinished);
  BoxWatch boxes;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    window->importPaths(files, {});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (const QString& f : files)
            if (!list->containsFile(f)) return false;
          return true;
        },
        llog_testing::WaitLimitMs(60000)));
    window->OnPreviewFile(previewOf(files[round % 3]));
    // Closed as soon as the window takes the command (it is disabled from
    // the moment the player says it prepares until the file is shown), the
    // next file shown, and so on to an empty list.
    QAction* close = window->form().action("action_close_file");
    for (int closed = 0; closed < files.size(); ++closed) {
      const QString shown = AtelierApplication::instance()->currentPreview().name;
      ASSERT_FALSE(shown.isEmpty()) << closed << " closed";
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            if (!list->containsFile(shown)) return true;
            if (!window->isEnabled() || !close->isEnabled()) return false;
            // Close closes the shown file when no row is selected.
            list->clearSelection();
            close->trigger();
            return !list->containsFile(shown);
          },
          llog_testing::WaitLimitMs(60000)))
          << shown.toStdString();
    }
    // Whatever the dropped previewers still had to say has been said.
    QApplication::processEvents();
    EXPECT_EQ(boxes.texts, QStringList()) << "a box came up while files were closed";
    // The window still shows a file and plays it.
    window->importPaths({files[0]}, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->containsFile(files[0]); }, llog_testing::WaitLimitMs(60000)));
    const int before = prepared.count();
    window->OnPreviewFile(previewOf(files[0]));
    ASSERT_TRUE(QTest::qWaitFor([&] { return prepared.count() > before && window->isEnabled(); },
                                llog_testing::WaitLimitMs(60000)));
    // Drawn by its own renderer: the picture moves as it plays.
    const cv::Mat first = bgr(canvas->renderingWidget()->grabFramebuffer());
    if (!canvas->isPlaying()) canvas->OnPlayClicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->getCurrentTimeInMs() >= 100; }, llog_testing::WaitLimitMs(60000)));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          const cv::Mat now = bgr(canvas->renderingWidget()->grabFramebuffer());
          return now.size() == first.size() && cv::norm(now, first, cv::NORM_INF) > 0;
        },
        llog_testing::WaitLimitMs(20000)))
        << "the file shown is not drawn";
    canvas->PauseIfPlaying();
    EXPECT_EQ(boxes.texts, QStringList());
    EXPECT_TRUE(list->containsFile(files[0]));
    list->clearSelection();
    close->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->containsFile(files[0]); }, llog_testing::WaitLimitMs(60000)));
  }
  window.reset();
}

}  // namespace
}  // namespace atelier
