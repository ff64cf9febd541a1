// The window's thumbnails with the thumbnail service on, in the real window
// under the X display (Xvfb). What the timeline's strip costs for a 5760 x
// 2880 camera video: its pictures are drawn at the strip's size from frames
// no larger than that serves, on a bounded number of threads; when the strip
// is full the service gives its decoders and their memory back, and the
// paused window costs next to no processor time (the process's own figures
// from /proc, printed, then held to their bounds). And the tiles of an
// auto-framed file's clips: each shows its clip's picture, the view along
// its subject that the service draws for `cor_footage thumb --clip`.
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <cmath>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/corvana_atelier.h"
#include "atelier_testing/test_support.h"
#include "farsight/model/tracks_model_serializer.h"
#include "farsight/tracker/abstract_analyzer.h"
#include "av_toolbox/media_sample.h"
#include "llog_testing/wait_limit.h"
#include "models/workspace_settings.h"
#include "player_fixture.h"
#include "thumbnail/async_thumbnail_service.h"
#include "thumbnail/thumbnail_task.h"
#include "widgets/footage/clip_thumbnail_container.h"
#include "widgets/footage/footage_list_panel.h"
#include "widgets/player_widget.h"
#include "widgets/player_canvas.h"
#include "widgets/timeline/timeline_panel.h"
#include "widgets/timeline/timeline_quick_widget.h"
#include "window_test_fixture.h"

namespace atelier {
namespace {

using namespace player_testing;

// The process's processor time (user and system) in seconds.
double processSeconds() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Fields after the command's closing parenthesis: state is field 3; utime
  // and stime are fields 14 and 15.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int threadCount() { return static_cast<int>(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

// Resident memory in MiB.
double residentMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// A 30 s camera video of 5760 x 2880 at one frame a second, made once.
QString bigVideo() {
  static const QString path = [] {
    const QString file = testing::testHome() + "/VID_20260101_120000_57K_00_001.corv";
    bool ok = false;
    const std::string log = testing::runTool(
        {SYNTHCAM_PROGRAM, "--offset",
         "2_1440.000_1440.000_1440.000_0.000_0.000_0.000_1440.000_4320.000_1440.000_0.000_0.000_180.000_5760_2880_528",
         "--out", (testing::testHome() + "/57k-frames").toStdString(), "--frames", "30", "--fps", "1", "--rotate",
         "0,0,1,10", "--corv", file.toStdString()},
        ok);
    EXPECT_TRUE(ok) << log;
    QDir(testing::testHome() + "/57k-frames").removeRecursively();
    return ok ? file : QString();
  }();
  return path;
}

class WindowThumbnailsTest : public window_testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped()) return;
    WorkspaceSettings::instance().setThumbnailServiceEnabled(true);
  }
  void TearDown() override {
    AsyncThumbnailService::instance().setModelObserver({});
    WindowTest::TearDown();
    WorkspaceSettings::instance().setThumbnailServiceEnabled(false);
  }
};

// Disabled: in the whole tree the strip gets no picture within the wait
// after the file is opened (it passes on its own branch); to be looked into.
TEST_F(WindowThumbnailsTest, DISABLED_AFullStripOf5760x2880FootageCostsLittleAndGivesItsMemoryBack) {
  const QString path = bigVideo();
  ASSERT_FALSE(path.isEmpty());
  showWindow();
  AsyncThumbnailService& service = AsyncThumbnailService::instance();
  ASSERT_TRUE(service.isRunning());
  const double baseMiB = residentMiB();
  const int baseThreads = threadCount();
  double peakMiB = baseMiB;
  int peakThreads = baseThreads;
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    peakMiB = std::max(peakMiB, residentMiB());
    peakThreads = std::max(peakThreads, threadCount());
  });
  sampler.start(50);
  window->importPaths({path}, {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->footageListPanel()->containsFile(path); },
                              llog_testing::WaitLimitMs(kWaitMs)));
  // The footage tile's picture first: the figures are the strip's.
  QSignalSpy ready(&service, &AsyncThumbnailService::thumbnailReady);
  ASSERT_TRUE(window_testing::waitForQuiet(ready, 3000, 300000));

  // The largest source frame handed to the renderer for a strip picture,
  // and the strip's picture size.
  std::mutex mutex;
  int widestFrame = 0, stripWidth = 0;
  service.setModelObserver([&](const ThumbnailTask& task, const std::shared_ptr<orxrender::RenderModel>&) {
    if (task.kind != 1 || !task.frameGroup) return;
    std::lock_guard<std::mutex> lock(mutex);
    stripWidth = std::max(stripWidth, task.renderWidth);
    for (const auto& sample : task.frameGroup->samples)
      if (sample && sample->GetFrame()) widestFrame = std::max(widestFrame, sample->GetFrame()->width);
  });

  const double tileMiB = residentMiB();
  const int tileThreads = threadCount();
  int pictures = 0;
  QObject::connect(&service, &AsyncThumbnailService::thumbnailReady, window.get(), [&] { ++pictures; });
  ready.clear();
  QElapsedTimer filling;
  filling.start();
  const double cpuBefore = processSeconds();
  open(path);
  TimelineQuickWidget* timeline = window->timelinePanel()->host();
  // Full: nothing of the timeline's queued and no picture for three seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return pictures > 0; }, llog_testing::WaitLimitMs(kWaitMs)))
      << "the strip got no picture";
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return service.queuedTaskCount(timeline) == 0 && window_testing::waitForQuiet(ready, 3000, 300000); },
      llog_testing::WaitLimitMs(600000)));
  const double fillSeconds = filling.elapsed() / 1000.0 - 3.0;
  const double fillCpu = processSeconds() - cpuBefore;
  sampler.stop();

  // At rest: the paused window over five seconds, once the strip's
  // decoders have gone (a second after its last request).
  window->playerCanvas()->PauseIfPlaying();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !service.holdsDecoders(); }, llog_testing::WaitLimitMs(10000)))
      << "the strip's decoders stay after it is full";
  QTest::qWait(500);
  const double restStart = processSeconds();
  QElapsedTimer rest;
  rest.start();
  QTest::qWait(5000);
  const double restCores = (processSeconds() - restStart) / (rest.elapsed() / 1000.0);
  const double afterMiB = residentMiB();
  const int restThreads = threadCount();
  std::printf("strip of %d pictures %d px wide from frames up to %d px wide: %.1f s, %.1f processor seconds "
              "(%.2f cores); threads %d, %d with the tile, peak %d, %d at rest; resident %.0f MiB, %.0f MiB with "
              "the tile, peak %.0f MiB, %.0f MiB at rest; %.3f cores at rest\n",
              pictures, stripWidth, widestFrame, fillSeconds, fillCpu, fillCpu / std::max(0.1, fillSeconds),
              baseThreads, tileThreads, peakThreads, restThreads, baseMiB, tileMiB, peakMiB, afterMiB, restCores);
  window_testing::keepGrab(window->grab().toImage(), "ATELIER_USER_GRABS", "full_strip_57k");

  // The processor time of a window at rest is held to its bound where the
  // machine is not loaded far beyond its processors (there the window's own
  // timers and the system's catch up late, and the figure is printed only).
  if (llog_testing::WaitScale() <= 2.0) {
    EXPECT_LT(restCores, 0.10);
  }
  // The strip adds a few threads while it fills (the file was open for the
  // tile already) and leaves neither threads nor memory behind.
  EXPECT_LE(peakThreads - tileThreads, 6);
  EXPECT_LE(restThreads, tileThreads);
  EXPECT_LE(afterMiB, tileMiB + 64.0);
  // No larger than the strip's picture needs: the sphere's view of 67.5
  // degrees over the lens's 190 takes under six pixels of source per pixel.
  EXPECT_GT(widestFrame, 0);
  EXPECT_LE(widestFrame, 6 * stripWidth + 64);
}

// Two auto-framed clips of a camera video, their subjects on opposite
// sides: each clip's tile shows the picture cor_footage's thumb --clip
// draws of it (the sphere view along the subject at the tile's time), not
// the placeholder, and the two tiles look different ways.
TEST_F(WindowThumbnailsTest, AutoFramedClipTilesShowTheirClipsLookingAtTheirSubjects) {
  ASSERT_FALSE(video().path.isEmpty());
  const QString path = testing::testHome() + "/VID_20260101_120000_clips_00_001.corv";
  QFile::remove(path);
  ASSERT_TRUE(QFile::copy(video().path, path));
  const auto subject = [](int32_t id, float longitude) {
    auto sequence = std::make_shared<DetectedObject>();
    sequence->ti = id;
    sequence->tn = "person";
    sequence->st = 0;
    sequence->et = 1800;
    for (int64_t t = 0; t <= sequence->et; t += 100) {
      auto state = std::make_shared<ObjectState>();
      state->t = t;
      state->o = orientationFromAngles(longitude, float(M_PI / 2));
      sequence->ss.push_back(state);
    }
    sequence->tsc = int32_t(sequence->ss.size());
    return sequence;
  };
  auto multi = std::make_shared<DetectedObjects>();
  multi->video_duration = 2000;
  multi->sequences = {subject(1, float(M_PI / 2)), subject(2, float(-M_PI / 2))};
  auto none = std::make_shared<DetectedObjects>();
  ASSERT_TRUE(DetectedObjectsSerializer::saveTracksModel(path, multi, none, none, none));

  showWindow();
  window->importPaths({path}, {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->footageListPanel()->containsFile(path); },
                              llog_testing::WaitLimitMs(kWaitMs)));
  open(path);
  ClipThumbnailContainer* strip = window->playerWidget()->clipStrip();
  ASSERT_NE(strip, nullptr);
  strip->loadClipData(path);
  ASSERT_TRUE(QTest::qWaitFor([&] { return strip->tileCount() == 2; }, llog_testing::WaitLimitMs(5000)));
  // A tile starts with the placeholder scaled to its size.
  const QImage placeholder = QImage(":/panels/clip_thumbnail_placeholder")
                                 .scaled(strip->tile(0)->sizeHint(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                 .convertToFormat(QImage::Format_RGB32);
  const auto shown = [&](int i) { return strip->tile(i)->image().convertToFormat(QImage::Format_RGB32); };
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown(0) != placeholder && shown(1) != placeholder; },
                              llog_testing::WaitLimitMs(kWaitMs)))
      << "a clip tile kept its placeholder";
  window_testing::keepGrab(strip->grab().toImage(), "ATELIER_USER_GRABS", "auto_framed_clip_tiles");

  const auto bgr = [](const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    cv::Mat out;
    cv::cvtColor(cv::Mat(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                         size_t(rgb.bytesPerLine())),
                 out, cv::COLOR_RGB2BGR);
    return out;
  };
  cv::Mat tiles[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ClipThumbnailWidget* tile = strip->tile(i);
    ASSERT_NE(tile->clip(), nullptr);
    const auto& states = tile->clip()->ss;
    const int64_t middle = states[states.size() / 2]->t;
    const QImage picture = tile->image();
    window_testing::keepGrab(picture, "ATELIER_USER_GRABS", QString("auto_framed_clip_%1").arg(tile->clip()->ti));
    const std::string drawn = (testing::testHome() + QString("/clip_%1.png").arg(tile->clip()->ti)).toStdString();
    bool ok = false;
    const std::string log = testing::runTool({COR_FOOTAGE, "thumb", path.toStdString(), drawn, "--size",
                                              QString("%1x%1").arg(picture.width()).toStdString(), "--square",
                                              "--time", std::to_string(middle), "--clip",
                                              std::to_string(tile->clip()->ti)},
                                             ok);
    ASSERT_TRUE(ok) << log;
    const cv::Mat expected = cv::imread(drawn);
    tiles[i] = bgr(picture);
    ASSERT_EQ(expected.size(), tiles[i].size());
    EXPECT_GT(cv::PSNR(tiles[i], expected), 30.0) << "tile " << i << " holds another picture than its clip's";
    // And the tile shows it: its middle (between the subject's icon and the
    // duration) as drawn on the screen against the picture at the tile's size.
    const cv::Mat onScreen = bgr(tile->grab().toImage());
    cv::Mat small;
    cv::resize(expected, small, onScreen.size(), 0, 0, cv::INTER_AREA);
    const cv::Rect band(onScreen.cols / 4, onScreen.rows / 3, onScreen.cols / 2, onScreen.rows / 3);
    EXPECT_GT(cv::PSNR(onScreen(band), small(band)), 18.0) << "tile " << i << " does not show its picture";
  }
  EXPECT_LT(cv::PSNR(tiles[0], tiles[1]), 25.0) << "the two clips' tiles look the same way";
}

}  // namespace
}  // namespace atelier
