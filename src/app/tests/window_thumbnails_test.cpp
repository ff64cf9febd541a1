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
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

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

double loadAverage() {
  std::ifstream loadavg("/proc/loadavg");
  double load = 0;
  loadavg >> load;
  return load;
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

// The strip's requests and answers, counted on the window's thread, and the
// strip called full once every picture it asked for has come (or failed)
// and nothing of it is queued.
struct StripCount {
  int asked = 0, pictures = 0, failed = 0;
  QElapsedTimer sinceLast;
  StripCount(TimelineQuickWidget* timeline, QObject* context) {
    sinceLast.start();
    AsyncThumbnailService& service = AsyncThumbnailService::instance();
    QObject::connect(timeline, &TimelineQuickWidget::requestThumbnailImage, context, [this] { ++asked; });
    QObject::connect(&service, &AsyncThumbnailService::thumbnailReady, context,
                     [this, timeline](QString, int, QObject* owner) {
                       if (owner != timeline) return;
                       ++pictures;
                       sinceLast.restart();
                     });
    QObject::connect(&service, &AsyncThumbnailService::thumbnailFailed, context,
                     [this, timeline](QString, int, QObject* owner) {
                       if (owner == timeline) ++failed;
                     });
  }
  bool full(const TimelineQuickWidget* timeline) const {
    return asked > 0 && pictures + failed >= asked &&
           AsyncThumbnailService::instance().queuedTaskCount(timeline) == 0;
  }
};

// The processor time of each of the process's threads (ticks), by thread id,
// with its name: what burns a window that should be at rest.
std::map<int, std::pair<std::string, long>> threadTicks() {
  std::map<int, std::pair<std::string, long>> ticks;
  for (const QString& id : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    std::ifstream stat(("/proc/self/task/" + id + "/stat").toStdString());
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long sum = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i)
      if (i == 14 || i == 15) sum += std::stol(field);
    ticks[id.toInt()] = {text.substr(open + 1, close - open - 1), sum};
  }
  return ticks;
}

// The threads that took processor time between two readings, most first.
std::string busiestThreads(const std::map<int, std::pair<std::string, long>>& before,
                           const std::map<int, std::pair<std::string, long>>& after) {
  std::vector<std::pair<long, std::string>> used;
  for (const auto& [id, entry] : after) {
    const auto it = before.find(id);
    const long spent = entry.second - (it == before.end() ? 0 : it->second.second);
    if (spent > 0) used.push_back({spent, entry.first + " (" + std::to_string(id) + ")"});
  }
  std::sort(used.rbegin(), used.rend());
  std::ostringstream out;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (size_t i = 0; i < used.size() && i < 8; ++i) out << "  " << used[i].second << ": " << used[i].first / tick << " s\n";
  return out.str();
}

// The paused window's processor use over a window of time: the process's
// own processor seconds (which a loaded machine does not inflate: a late
// timer costs no more when it fires late) per second of wall time, and the
// threads that used it.
double coresAtRest(int ms, std::string* busiest) {
  const auto before = threadTicks();
  const double start = processSeconds();
  QElapsedTimer rest;
  rest.start();
  QTest::qWait(ms);
  const double cores = (processSeconds() - start) / (rest.elapsed() / 1000.0);
  *busiest = busiestThreads(before, threadTicks());
  return cores;
}

// The user's road with a 5760 x 2880 camera video: the import previews the
// file and the timeline's strip fills from there; the window is paused. The
// strip's pictures all come, then its decoders go, and the window at rest
// costs next to nothing. A zoom afterwards asks the strip for pictures at
// new times from that rest: what the strip itself adds in threads and
// memory and gives back, and the size of the frames it draws from.
TEST_F(WindowThumbnailsTest, AFullStripOf5760x2880FootageCostsLittleAndGivesItsMemoryBack) {
  const QString path = bigVideo();
  ASSERT_FALSE(path.isEmpty());
  showWindow();
  AsyncThumbnailService& service = AsyncThumbnailService::instance();
  ASSERT_TRUE(service.isRunning());
  TimelineQuickWidget* timeline = window->timelinePanel()->host();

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

  StripCount strip(timeline, window.get());
  QElapsedTimer filling;
  filling.start();
  const double cpuBefore = processSeconds();
  window->importPaths({path}, {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->footageListPanel()->containsFile(path); },
                              llog_testing::WaitLimitMs(kWaitMs)));
  open(path);
  ASSERT_TRUE(QTest::qWaitFor([&] { return strip.full(timeline); }, llog_testing::WaitLimitMs(600000)))
      << "the strip asked for " << strip.asked << " pictures and got " << strip.pictures << " (" << strip.failed
      << " failed)";
  const double fillSeconds = (filling.elapsed() - strip.sinceLast.elapsed()) / 1000.0;
  const double fillCpu = processSeconds() - cpuBefore;
  EXPECT_EQ(strip.failed, 0);
  EXPECT_GE(strip.pictures, 10) << "a 30 s video's strip holds more pictures";

  // At rest: the paused window, once the strip's decoders have gone (a
  // second after its last request).
  window->playerCanvas()->PauseIfPlaying();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !service.holdsDecoders(); }, llog_testing::WaitLimitMs(10000)))
      << "the strip's decoders stay after it is full";
  QTest::qWait(500);
  std::string busiest;
  const double restCores = coresAtRest(10000, &busiest);
  std::printf("strip of %d pictures %d px wide from frames up to %d px wide, from the import: %.1f s, %.1f "
              "processor seconds with the preview's; %.3f cores at rest; load %.0f\n%s",
              strip.pictures, stripWidth, widestFrame, fillSeconds, fillCpu, restCores, loadAverage(),
              busiest.c_str());
  EXPECT_LT(restCores, 0.10) << "the paused window works at rest; its busiest threads:\n" << busiest;
  window_testing::keepGrab(window->grab().toImage(), "ATELIER_USER_GRABS", "full_strip_57k");

  // A zoom from rest: the strip asks for the pictures of the new times.
  const double restMiB = residentMiB();
  const int restThreads = threadCount();
  double peakMiB = restMiB;
  int peakThreads = restThreads;
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    peakMiB = std::max(peakMiB, residentMiB());
    peakThreads = std::max(peakThreads, threadCount());
  });
  sampler.start(50);
  const int askedBefore = strip.asked;
  const int picturesBefore = strip.pictures;
  window->timelinePanel()->zoomer()->onZoomInClicked();
  ASSERT_TRUE(QTest::qWaitFor([&] { return strip.asked > askedBefore; }, llog_testing::WaitLimitMs(10000)))
      << "the zoomed strip asks for no picture";
  ASSERT_TRUE(QTest::qWaitFor([&] { return strip.full(timeline); }, llog_testing::WaitLimitMs(600000)));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !service.holdsDecoders(); }, llog_testing::WaitLimitMs(10000)))
      << "the strip's decoders stay after it is full again";
  sampler.stop();
  QTest::qWait(500);
  const double afterMiB = residentMiB();
  const int afterThreads = threadCount();
  std::printf("zoomed strip: %d more pictures; threads %d at rest, peak %d, %d after; resident %.0f MiB at rest, "
              "peak %.0f MiB, %.0f MiB after\n",
              strip.pictures - picturesBefore, restThreads, peakThreads, afterThreads, restMiB, peakMiB, afterMiB);
  EXPECT_EQ(strip.failed, 0);
  // A few threads while it fills (a reader and its two decoding threads),
  // and neither threads nor memory left behind.
  EXPECT_LE(peakThreads - restThreads, 6);
  EXPECT_LE(afterThreads, restThreads);
  EXPECT_LE(afterMiB, restMiB + 64.0);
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
