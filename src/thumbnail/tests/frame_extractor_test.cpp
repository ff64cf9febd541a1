// The single frame reader and the frame extractor against ffmpeg's own
// decoding of the same files; the thumbnail cache and the square crop.
#include <gtest/gtest.h>

#include <QFile>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>
#include "llog/load_factor.h"
#include "range_server.h"
#include "llog_testing/wait_limit.h"

extern "C" {
#include <libavutil/frame.h>
}

#include "av_toolbox/frame_util.h"
#include "av_toolbox/media_sample.h"
#include "farsight/model/frame_analyzer_manager.h"
#include "player/Clip.h"
#include "thumbnail/async_thumbnail_service.h"
#include "thumbnail/frame_extractor.h"
#include "thumbnail/single_frame_reader.h"
#include "thumbnail/thumbnail_cache_manager.h"
#include "thumbnail_fixtures.h"

namespace atelier {
namespace {

using namespace thumbnail_testing;

std::shared_ptr<cor::FileClip> clipOf(std::vector<std::string> urls, double startMs = 0.0, double endMs = 4000.0) {
  return std::make_shared<cor::FileClip>(std::move(urls), startMs, endMs, endMs, cor::AVType::VIDEO,
                                         std::vector<cor::TimeScale>{}, 0.0, 1.0, 1.0, 0.0, 0.0, false, 0.0, 0.0,
                                         false, 0.0);
}

std::shared_ptr<AVFrame> extractOne(const std::shared_ptr<cor::FileClip>& clip, int64_t ms) {
  SingleFrameReader reader(clip, 0);
  if (!reader.Prepare()) return nullptr;
  std::shared_ptr<cor::MediaSample> sample;
  if (!reader.Extract(sample, ms) || !sample) return nullptr;
  return sample->GetFrame();
}

TEST(SingleFrameReader, AllIntraFramesEqualFfmpegSeeks) {
  const std::string file = h264Clip(1);
  ASSERT_FALSE(file.empty());
  SingleFrameReader reader(clipOf({file}), 0);
  ASSERT_TRUE(reader.Prepare());
  // Forward, backward and repeated requests on one reader.
  for (const int64_t ms : {0, 1000, 2480, 400, 400, 3960}) {
    SCOPED_TRACE(ms);
    std::shared_ptr<cor::MediaSample> sample;
    ASSERT_TRUE(reader.Extract(sample, ms));
    ASSERT_TRUE(sample && sample->GetFrame());
    EXPECT_EQ(frameMd5(*sample->GetFrame()), ffmpegFrameMd5(file, double(ms)));
  }
}

TEST(SingleFrameReader, InterFramesAtGop15MatchFfmpegAboveFloor) {
  const std::string file = h264Clip(15);
  ASSERT_FALSE(file.empty());
  SingleFrameReader reader(clipOf({file}), 0);
  ASSERT_TRUE(reader.Prepare());
  // Times between key frames: decoding forward from the key frame before.
  for (const int64_t ms : {520, 1880, 760, 3000}) {
    SCOPED_TRACE(ms);
    std::shared_ptr<cor::MediaSample> sample;
    ASSERT_TRUE(reader.Extract(sample, ms));
    const auto ours = frameBgr(*sample->GetFrame());
    const auto theirs = ffmpegFrameBgr(file, double(ms), 320, 240);
    ASSERT_FALSE(theirs.empty());
    // The same frame decoded by the same decoder: only the conversion to BGR
    // could differ; a neighbouring frame of testsrc2 scores far below 40 dB.
    EXPECT_GT(psnr(ours, theirs), 40.0);
  }
}

// A strip's requests, later and later, on a file whose one key frame is its
// first: each picture reads on from the one before (one seek in all, not
// one per picture from the file's start) and is the frame ffmpeg decodes
// there. On a file with a key frame every 0.6 s the same requests seek past
// the key frames between them and give the same frames as ffmpeg.
TEST(SingleFrameReader, LaterPicturesReadOnWhereNoKeyFrameLiesBetween) {
  struct Case {
    int gop;
    bool oneSeek;
  };
  for (const Case c : {Case{250, true}, Case{15, false}}) {
    SCOPED_TRACE(c.gop);
    const std::string file = h264Clip(c.gop);
    ASSERT_FALSE(file.empty());
    SingleFrameReader reader(clipOf({file}), 0);
    ASSERT_TRUE(reader.Prepare());
    int requests = 0;
    for (const int64_t ms : {0, 680, 1360, 2040, 2720, 3400}) {
      SCOPED_TRACE(ms);
      std::shared_ptr<cor::MediaSample> sample;
      ASSERT_TRUE(reader.Extract(sample, ms));
      ++requests;
      const auto theirs = ffmpegFrameBgr(file, double(ms), 320, 240);
      ASSERT_FALSE(theirs.empty());
      EXPECT_GT(psnr(frameBgr(*sample->GetFrame()), theirs), 40.0);
    }
    if (c.oneSeek) {
      EXPECT_EQ(reader.seekCount(), 1);
    } else {
      EXPECT_EQ(reader.seekCount(), requests);
    }
  }
}

TEST(SingleFrameReader, SourceRangeStartIsAddedToTheClipTime) {
  const std::string file = h264Clip(1);
  // 500 ms into a range from 2000 ms is 2500 ms of the file, between the
  // frames at 2480 and 2520 ms (25 fps): the frame before it is taken.
  const auto frame = extractOne(clipOf({file}, 2000.0, 4000.0), 500);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frameMd5(*frame), ffmpegFrameMd5(file, 2480.0));
  EXPECT_NE(frameMd5(*frame), ffmpegFrameMd5(file, 480.0));
  // On a frame time the frame itself.
  const auto exact = extractOne(clipOf({file}, 2000.0, 4000.0), 520);
  ASSERT_TRUE(exact);
  EXPECT_EQ(frameMd5(*exact), ffmpegFrameMd5(file, 2520.0));
}

TEST(SingleFrameReader, MotionJpegIsReadThroughItsOwnDemuxer) {
  const std::string file = mjpegClip();
  ASSERT_FALSE(file.empty());
  // The motion-JPEG demuxer counts 30 frames per second and seeks by frame:
  // 1000 ms is frame 30 of the file.
  const auto frame = extractOne(clipOf({file}, 0.0, 2000.0), 1000);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frameMd5(*frame), ffmpegFrameMd5(file, -1.0, 30));
}

TEST(SingleFrameReader, FileWithoutVideoFailsInPrepare) {
  for (const std::string& file : {audioOnly(), std::string("/nonexistent/clip.mp4")}) {
    SCOPED_TRACE(file);
    SingleFrameReader reader(clipOf({file}), 0);
    EXPECT_FALSE(reader.Prepare());
    std::shared_ptr<cor::MediaSample> sample;
    EXPECT_FALSE(reader.Extract(sample, 0));
  }
  // A track index beyond the file's video tracks.
  SingleFrameReader second(clipOf({h264Clip(1)}), 1);
  EXPECT_FALSE(second.Prepare());
}

TEST(FrameExtractor, TwoFileRecordingGivesOneSamplePerFileInOrder) {
  const std::string a = h264Clip(1), b = otherClip();
  FrameExtractor extractor(clipOf({a, b}, 0.0, 2000.0));
  EXPECT_EQ(extractor.readerCount(), 2);
  const auto group = extractor.Extract(1000);
  ASSERT_TRUE(group);
  ASSERT_EQ(group->samples.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const auto meta = group->samples[i]->GetMeta();
    EXPECT_EQ(meta->urlIndex, i);
    EXPECT_EQ(meta->urlCount, 2);
    EXPECT_EQ(meta->clipIndex, 0);
    EXPECT_DOUBLE_EQ(meta->srcTime, 1000.0);
  }
  EXPECT_EQ(frameMd5(*group->samples[0]->GetFrame()), ffmpegFrameMd5(a, 1000.0));
  EXPECT_EQ(frameMd5(*group->samples[1]->GetFrame()), ffmpegFrameMd5(b, 1000.0));
}

TEST(FrameExtractor, MissingSecondFileGivesOneSample) {
  FrameExtractor extractor(clipOf({h264Clip(1), "/nonexistent/second.mp4"}));
  const auto group = extractor.Extract(0);
  ASSERT_TRUE(group);
  ASSERT_EQ(group->samples.size(), 1u);
  EXPECT_EQ(group->samples[0]->GetMeta()->urlCount, 1);
}

TEST(FrameExtractor, FailingFirstReaderGivesNoGroup) {
  const std::string bad = undecodableClip();
  ASSERT_FALSE(bad.empty());
  FrameExtractor extractor(clipOf({bad, h264Clip(1)}));
  ASSERT_EQ(extractor.readerCount(), 2);
  EXPECT_FALSE(extractor.Extract(0));
  // The extractor stays usable.
  EXPECT_FALSE(extractor.Extract(40));
}

TEST(FrameExtractor, ExtractAfterStopGivesAGroupWithoutSamples) {
  FrameExtractor extractor(clipOf({h264Clip(1)}));
  ASSERT_TRUE(extractor.Extract(0));
  extractor.Stop();
  const auto group = extractor.Extract(0);
  ASSERT_TRUE(group);
  EXPECT_TRUE(group->samples.empty());
}

TEST(FrameExtractor, IdleExtractorIsDestroyedWithoutWaiting) {
  auto extractor = std::make_unique<FrameExtractor>(clipOf({h264Clip(1), otherClip()}));
  ASSERT_TRUE(extractor->Extract(0));
  // The reader threads sleep on their conditions; the destructor wakes and
  // joins them (a hang here is the fault).
  auto done = std::async(std::launch::async, [&] { extractor.reset(); });
  EXPECT_EQ(done.wait_for(std::chrono::milliseconds(llog_testing::WaitLimitMs(1000 * 30))), std::future_status::ready);
}

TEST(FrameExtractor, ConcurrentRequestsFromTwoThreadsAreSerialised) {
  const std::string a = h264Clip(1);
  FrameExtractor extractor(clipOf({a}));
  const std::string expected0 = ffmpegFrameMd5(a, 0.0), expected2 = ffmpegFrameMd5(a, 2000.0);
  auto other = std::async(std::launch::async, [&] {
    int good = 0;
    for (int i = 0; i < 5; ++i)
      if (auto g = extractor.Extract(2000); g && frameMd5(*g->samples.at(0)->GetFrame()) == expected2) ++good;
    return good;
  });
  int good = 0;
  for (int i = 0; i < 5; ++i)
    if (auto g = extractor.Extract(0); g && frameMd5(*g->samples.at(0)->GetFrame()) == expected0) ++good;
  EXPECT_EQ(good, 5);
  EXPECT_EQ(other.get(), 5);
}

// ---- a file that stops answering

// The load given to this process through the load source: `times` the
// processors, restored at the end of the scope.
class GivenLoad {
 public:
  explicit GivenLoad(double times) : path_(std::string(THUMBNAIL_FIXTURES) + "/given-load") {
    std::ofstream(path_) << times * std::max(1u, std::thread::hardware_concurrency()) << " 0 0 1/1 1\n";
    ::setenv("COR_LOAD_SOURCE", path_.c_str(), 1);
  }
  ~GivenLoad() { ::unsetenv("COR_LOAD_SOURCE"); }

 private:
  std::string path_;
};

std::vector<uint8_t> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A two-file recording whose second file comes from a server that stops
// sending: at 40 times the processors' load the extraction returns within
// its limit's ceiling, empty; a later request of a new extractor is not held
// by the stuck read; stopping and destroying the stuck one does not wait for
// its read, and its thread is joined once the read has returned.
TEST(FrameExtractor, AnExtractionOverAReaderStuckInAReadReturnsWithinItsLimit) {
  const std::string a = h264Clip(1, 8), b = h264Clip(1, 8);
  ASSERT_FALSE(a.empty());
  orxrender_test::RangeServer server(bytesOf(b));
  // Limits of this test's own waits, from the machine's real load.
  const int slackMs = llog_testing::WaitLimitMs(3000);
  const int joinLimitMs = llog_testing::WaitLimitMs(30000);
  auto stuck = std::make_unique<FrameExtractor>(clipOf({a, server.Url("/stall.corv")}, 0.0, 8000.0));
  ASSERT_EQ(stuck->readerCount(), 2);
  ASSERT_TRUE(stuck->Extract(0));
  server.StallFrom(0);
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kLimit(200);
  {
    GivenLoad load(40.0);
    const Clock::time_point begun = Clock::now();
    EXPECT_FALSE(stuck->Extract(7960, kLimit));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begun);
    EXPECT_LT(took.count(), kLimit.count() * llog::kMaxLoadStretch + slackMs);
  }
  ASSERT_TRUE(server.WaitUntilStalled());
  EXPECT_TRUE(stuck->timedOut());
  // A request after it gets an answer at once: empty, the extractor spent.
  auto again = std::async(std::launch::async, [&] { return stuck->Extract(40, kLimit); });
  EXPECT_EQ(again.wait_for(std::chrono::milliseconds(slackMs)), std::future_status::ready);
  // Its end does not wait for the read still under way.
  auto ended = std::async(std::launch::async, [&] { stuck.reset(); });
  EXPECT_EQ(ended.wait_for(std::chrono::milliseconds(slackMs)), std::future_status::ready);
  // A new extractor of the local file answers meanwhile.
  FrameExtractor fresh(clipOf({a}, 0.0, 8000.0));
  const auto group = fresh.Extract(2000);
  ASSERT_TRUE(group);
  ASSERT_EQ(group->samples.size(), 1u);
  EXPECT_EQ(frameMd5(*group->samples[0]->GetFrame()), ffmpegFrameMd5(a, 2000.0));
  // Once the server lets the read end, the thread left inside it is joined.
  server.Release();
  EXPECT_TRUE(llog_testing::WaitFollowingLoad([] { return JoinAbandonedReaders() == 0; }, joinLimitMs,
                                              [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }));
}

// ---- the square crop

std::shared_ptr<AVFrame> numbered(int w, int h) {
  auto frame = cor::NewVideoFrame(w, h, AV_PIX_FMT_RGBA, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = frame->data[0] + size_t(y) * frame->linesize[0] + 4 * size_t(x);
      p[0] = uint8_t(x & 255), p[1] = uint8_t(x >> 8), p[2] = uint8_t(y & 255), p[3] = uint8_t(1 + (y >> 8));
    }
  return frame;
}

// The source pixel (x, y) a canvas pixel shows, or (-1, -1) for black.
std::pair<int, int> sourceOf(const AVFrame& canvas, int x, int y) {
  const uint8_t* p = canvas.data[0] + size_t(y) * canvas.linesize[0] + 4 * size_t(x);
  if (p[3] == 255 && p[0] == 0 && p[1] == 0 && p[2] == 0) return {-1, -1};
  return {p[0] | (p[1] << 8), p[2] | ((p[3] - 1) << 8)};
}

TEST(ThumbnailSquareCrop, RegionsByViewKindAndSize) {
  struct Case {
    int w, h, viewKind, side;
    int outSide;
    // Expected source of three canvas points (x, y) -> (sx, sy); -1: black.
    std::vector<std::array<int, 4>> points;
  };
  const Case cases[] = {
      // 800 x 450 (16:9 wide angle) with height 400: from column 175.
      {800, 450, 2, 400, 400, {{0, 0, 175, 0}, {399, 399, 574, 399}, {200, 10, 375, 10}}},
      // A portrait render: from row (H - W) / 2.
      {450, 800, 1, 400, 400, {{0, 0, 0, 175}, {399, 399, 399, 574}}},
      // 400 x 300 asked as 400 x 300: a 300 x 300 image from column 50.
      {400, 300, 1, 300, 300, {{0, 0, 50, 0}, {299, 299, 349, 299}}},
      // Stereo 800 x 400: the middle of each eye, from W/8 and 5W/8.
      {800, 400, 3, 400, 400, {{0, 0, 100, 0}, {199, 399, 299, 399}, {200, 0, 500, 0}, {399, 5, 699, 5}}},
      // Taller than the render's shorter side: only the part inside the
      // frame is copied, the rest stays black.
      {800, 450, 1, 600, 600, {{0, 0, 175, 0}, {449, 449, 624, 449}, {10, 450, -1, -1}, {599, 599, -1, -1}}},
      {640, 200, 2, 400, 400, {{0, 0, 220, 0}, {0, 199, 220, 199}, {0, 200, -1, -1}, {399, 0, 619, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " kind " << c.viewKind << " side " << c.side);
    const auto out = AsyncThumbnailService::cropToSquare(numbered(c.w, c.h), c.viewKind, c.side);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->width, c.outSide);
    ASSERT_EQ(out->height, c.outSide);
    ASSERT_EQ(out->format, AV_PIX_FMT_RGBA);
    EXPECT_EQ(out->linesize[0], 4 * c.outSide);
    for (const auto& p : c.points) {
      SCOPED_TRACE(::testing::Message() << "at " << p[0] << "," << p[1]);
      EXPECT_EQ(sourceOf(*out, p[0], p[1]), std::make_pair(p[2], p[3]));
    }
  }
}

TEST(ThumbnailSquareCrop, SquareRenderAndPanoramaAreKept) {
  const auto square = numbered(400, 400);
  EXPECT_EQ(AsyncThumbnailService::cropToSquare(square, 1, 400), square);
  const auto panorama = numbered(800, 400);
  EXPECT_EQ(AsyncThumbnailService::cropToSquare(panorama, 0, 400), panorama);
}

// ---- the cache

std::shared_ptr<AVFrame> tinyFrame() { return cor::NewVideoFrame(2, 2, AV_PIX_FMT_RGBA, 1); }

TEST(ThumbnailCache, FirstEntryOfAClipIdAnswers) {
  ThumbnailCacheManager& cache = ThumbnailCacheManager::instance();
  const auto first = tinyFrame(), second = tinyFrame(), timeline = tinyFrame();
  cache.addThumbnail("/f/a.corv", {0, 40, timeline});
  cache.addThumbnail("/f/a.corv", {0, 0, first});
  cache.addThumbnail("/f/a.corv", {3, 0, second});
  ThumbnailCacheEntry entry{0, 0, nullptr};
  ASSERT_TRUE(cache.getThumbnail("/f/a.corv", entry));
  EXPECT_EQ(entry.image, timeline);  // the time stamp plays no part
  ThumbnailCacheEntry clip{3, 0, nullptr};
  ASSERT_TRUE(cache.getThumbnail("/f/a.corv", clip));
  EXPECT_EQ(clip.image, second);
  ThumbnailCacheEntry other{5, 0, first};
  EXPECT_FALSE(cache.getThumbnail("/f/a.corv", other));
  EXPECT_EQ(other.image, first);  // untouched
  ThumbnailCacheEntry unknown{0, 0, nullptr};
  EXPECT_FALSE(cache.getThumbnail("/f/b.corv", unknown));

  const auto replaced = tinyFrame();
  cache.updateThumbnail("/f/a.corv", {0, 0, replaced});
  ASSERT_TRUE(cache.getThumbnail("/f/a.corv", entry));
  EXPECT_EQ(entry.image, replaced);
  cache.removeThumbnails("/f/a.corv");
  EXPECT_FALSE(cache.getThumbnail("/f/a.corv", entry));
}

TEST(ThumbnailCache, EmptyPathIsNeverStored) {
  ThumbnailCacheManager& cache = ThumbnailCacheManager::instance();
  cache.addThumbnail(QString(), {0, 0, tinyFrame()});
  ThumbnailCacheEntry entry{0, 0, nullptr};
  EXPECT_FALSE(cache.getThumbnail(QString(), entry));
  EXPECT_FALSE(entry.image);
  cache.updateThumbnail(QString(), {0, 0, tinyFrame()});
  cache.removeThumbnails(QString());
}

// ---- the analysis registry's least form

TEST(AnalysisTaskRegistry, SequencesByIdAndTheCloseHandlersQueries) {
  AnalysisTaskManager& manager = AnalysisTaskManager::instance();
  EXPECT_FALSE(AnalysisTaskManager::getSequence("/f/a.corv", 1));
  EXPECT_FALSE(manager.hasUnfinishedTask());
  auto task = std::make_shared<AnalysisTask>();
  for (const int id : {1, 9999, 1}) {
    auto sequence = std::make_shared<DetectedObject>();
    sequence->ti = id;
    sequence->tn = id == 1 && task->tracks.empty() ? "person" : "dog";
    task->tracks.push_back(sequence);
  }
  manager.registerTask("/f/a.corv", task);
  EXPECT_TRUE(manager.hasAnalysisTask("/f/a.corv"));
  EXPECT_TRUE(manager.hasUnfinishedTask());
  EXPECT_FALSE(manager.isAnalysisFinished("/f/a.corv"));
  ASSERT_TRUE(AnalysisTaskManager::getSequence("/f/a.corv", 1));
  EXPECT_EQ(AnalysisTaskManager::getSequence("/f/a.corv", 1)->tn, "person");  // the first match
  EXPECT_TRUE(AnalysisTaskManager::getSequence("/f/a.corv", 9999));
  EXPECT_FALSE(AnalysisTaskManager::getSequence("/f/a.corv", 2));
  EXPECT_FALSE(AnalysisTaskManager::getSequence(QString(), 1));
  manager.abortAllTasks();
  EXPECT_TRUE(task->finished);
  EXPECT_FALSE(manager.hasAnalysisTask("/f/a.corv"));
  EXPECT_FALSE(manager.hasUnfinishedTask());
}

}  // namespace
}  // namespace atelier
