// File clip frame reader, frame output adapter, sample cache and the clip
// time maps, on fixtures made by the ffmpeg program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixfmt.h>
}

#include "av_toolbox/frame_util.h"
#include "av_toolbox/media_asset.h"
#include "editor2/preview2/FileClipFrameReader.h"
#include "editor2/preview2/FileSource.h"
#include "editor2/preview2/FrameOutputAdapter.h"
#include "editor2/preview2/SampleCache.h"
#include "editor2/reader/MediaAssetReader.h"
#include "editor2/reader/MediaAssetReaderOutput.h"
#include "media_fixtures.h"
#include "player/Clip.h"
#include "editor2/preview2/SourceManager.h"
#include "player/DecoderPool.h"
#include "llog_testing/scratch_folder.h"

namespace {

using cor::AVType;
using cor::FileClip;
using cor::MediaSample;
using cor::TimeScale;

// Checks how a clip of a media file becomes a row of timed samples, from the time maps up to the
// frame reader, the output adapter and the sample cache. F() has ffmpeg encode the shared fixtures
// on first use, and ffprobe supplies expected frame times. MakeClip builds a clip, and Rig joins
// it to a source, a decoder pool and a reader. A reader test may prepare caches, then connects and
// reads until an empty sample without an error marks the end. AdapterRig does the same one layer
// lower, and two fake outputs imitate a failing decoder and Android surfaces.
struct Files {
  std::string dir;
  std::string video;     // testsrc2 320x240, 30 fps, 3 s, H.264, GOP 15
  std::string video10;   // the same at 10 fps, 1 s
  std::string a48;       // sine, AAC, 48 kHz mono, 2 s
  std::string a44;       // sine, AAC, 44.1 kHz mono, 2 s
  std::string a51;       // sine, AAC, 48 kHz 5.1, 1 s
};

// The static local runs the lambda once, on the first call, so tests share one set of files and
// must not change them.
const Files& F() {
  static Files f = [] {
    Files m;
    // mkdtemp overwrites the six X in place, so it needs a writable buffer that lives through the
    // call.
    std::string tmpl_ = llog_testing::ScratchTempDir() + "zv_clips_XXXXXX";
    char* tmpl = tmpl_.data();
    m.dir = mkdtemp(tmpl);
    // A lambda given to atexit can't capture, so the path is kept in a static. It is constructed
    // before the handler is registered, and is therefore destroyed after the handler has run.
    static std::string cleanup = m.dir;
    std::atexit([] { std::filesystem::remove_all(cleanup); });
    const std::string ff = "ffmpeg -v error -y ";
    // A keyframe comes every 15 frames (every 500 ms at 30 fps) and none is added at scene cuts,
    // so seek points are predictable. Without B-frames, decode order equals display order.
    const std::string x264 = " -c:v libx264 -pix_fmt yuv420p -g 15 -bf 0 -sc_threshold 0 ";
    m.video = m.dir + "/v30.mp4";
    zvtest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=30 -t 3" + x264 + m.video);
    m.video10 = m.dir + "/v10.mp4";
    zvtest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=10 -t 1" + x264 + m.video10);
    auto sine = [&](const std::string& out, int rate, const std::string& layout, int secs) {
      zvtest::Run(ff + "-f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(rate) +
                  " -t " + std::to_string(secs) + " -af aformat=channel_layouts=" + layout +
                  " -c:a aac " + out);
    };
    m.a48 = m.dir + "/a48.mp4";
    sine(m.a48, 48000, "mono", 2);
    m.a44 = m.dir + "/a44.mp4";
    sine(m.a44, 44100, "mono", 2);
    m.a51 = m.dir + "/a51.mp4";
    sine(m.a51, 48000, "5.1", 1);
    return m;
  }();
  return f;
}

// Sine with a hole of `gap` samples after the first second.
std::string GapFile(int rate, int gap) {
  // Rate and gap are both in the name, so two cases can't pick up each other's file, and a
  // repeated case reuses the one already encoded.
  const std::string out =
      F().dir + "/gap_" + std::to_string(rate) + "_" + std::to_string(gap) + ".mp4";
  if (!std::filesystem::exists(out)) {
    // N counts the samples before the current frame, so timestamps move by `gap` samples from
    // sample 24 * 1024 = 24576 on: 512 ms at 48 kHz, about 557 ms at 44.1 kHz. The inner single
    // quotes keep the comma in gte() from splitting the filter chain.
    zvtest::Run("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=" +
                std::to_string(rate) + " -t 2 -af \"asetpts='PTS+gte(N," +
                std::to_string(1024 * 24) + ")*" + std::to_string(gap) + "'\" -c:a aac " + out);
  }
  return out;
}

// Frame times (ms) of the first stream of a kind, from ffprobe.
std::vector<double> ProbeTimes(const std::string& file, const char* stream) {
  // ffprobe gives pts_time as a string in seconds; it is parsed and scaled to the milliseconds
  // that clips use.
  auto j = zvtest::FfprobeJson(
      std::string("-select_streams ") + stream + " -show_frames -show_entries frame=pts_time",
      file);
  std::vector<double> t;
  for (const auto& fr : j["frames"]) t.push_back(std::stod(fr["pts_time"].get<std::string>()) * 1000);
  return t;
}

std::shared_ptr<FileClip> MakeClip(const std::string& url, AVType type, double start, double end,
                                   double total, std::vector<TimeScale> scales = {},
                                   double fps = 30, double mediaStart = 1000, double S = 0,
                                   double E = 0) {
  // The default mediaStart of 1000 keeps timeline times apart from source times, so a test that
  // mixes up the two fails. Tests that pass 0 can compare them directly when the clip also starts
  // at source time 0.
  auto clip = std::make_shared<FileClip>(url, start, end, total, type, std::move(scales), E, 0.0,
                                         1.0, 0.0, 0.0, false, 0.0, 1.0, false, fps);
  // The track name and index given here come back in the metadata of the samples, where the video
  // tests check them.
  clip->Build(type == AVType::VIDEO ? "video" : "audio", 0, mediaStart, S, E);
  return clip;
}

struct Rig {
  std::shared_ptr<FileClip> clip;
  std::unique_ptr<cor::FileSource> source;
  std::shared_ptr<cor::DecoderPool> pool = std::make_shared<cor::DecoderPool>();
  // The reader gets raw pointers to the source and the pool. As the last member it is destroyed
  // first, while both still exist; keep this order.
  std::unique_ptr<cor::FileClipFrameReader> reader;

  explicit Rig(std::shared_ptr<FileClip> c, bool usePool = true) : clip(std::move(c)) {
    const bool video = clip->GetAVType() == AVType::VIDEO;
    source = std::make_unique<cor::FileSource>(clip->GetUrl(), 0, clip->GetReadStart().first,
                                               !video, video, std::map<int, cor::any>{});
    // With usePool false the reader gets a null pool.
    reader = std::make_unique<cor::FileClipFrameReader>(clip, source.get(),
                                                        usePool ? pool.get() : nullptr,
                                                        std::map<int, cor::any>{});
    reader->cacheText_ = F().dir;
    reader->interrupter_ = std::make_shared<cor::Interrupter>();
  }
  int MediaType() const { return clip->GetAVType() == AVType::VIDEO ? 0 : 1; }

  // Reads to the end; fails the test on an error.
  std::vector<std::shared_ptr<MediaSample>> ReadAll(size_t limit = 100000) {
    // An empty sample without an error is the normal end. The limit stops a reader that would
    // never end, and a small limit leaves the reader connected in mid-clip, as the seek test
    // needs.
    std::vector<std::shared_ptr<MediaSample>> out;
    while (out.size() < limit) {
      std::shared_ptr<MediaSample> s;
      auto err = reader->NextSample(s);
      if (err) {
        ADD_FAILURE() << "NextSample: " << *err;
        break;
      }
      if (!s) break;
      out.push_back(s);
    }
    return out;
  }

  // Disconnect, then a new connection at media time t.
  void SeekTo(double t) {
    // The order matters: the old connection is closed before the source is reset, and the clip is
    // moved before GetReadStart is asked, since the source's seek time is taken from the clip's
    // new position.
    reader->Disconnect();
    reader->ReportSourceStopped();
    source->Reset(MediaType());
    clip->SeekToMediaTime(t);
    source->SetSeekTime(clip->GetReadStart().first, MediaType());
    // A failed ASSERT returns from SeekTo alone; the calling test goes on.
    ASSERT_EQ(reader->Connect(), nullptr);
  }
};

// A decoded sample has a negative offset. A repeated video sample holds its distance in ms from
// the original, and generated silent audio blocks are recognised by the same field.
bool Repeat(const std::shared_ptr<MediaSample>& s) { return s->GetMeta()->repeatOffsetMs >= 0; }

// ---------------------------------------------------------------------------
// Clip time maps (closed forms of the timeline model).

TEST(ClipTimeMapTest, BuildFillsScalesAndMaps) {
  // Source 2000 to 4000 at factor 2 takes 4000 ms of timeline, so 10000 ms of source last 12000.
  // The parts before, inside and after the stretch make the three scales.
  auto clip = MakeClip("x.mp4", AVType::VIDEO, 0, 10000, 20000, {{2000, 4000, 2.0, 30, false}}, 0,
                       0);
  ASSERT_TRUE(clip->IsValid());
  ASSERT_EQ(clip->fullTimeScales.size(), 3u);
  EXPECT_DOUBLE_EQ(clip->duration, 12000);
  double src = 0, ext = 0;
  // Timeline 3000 is 1000 ms into the stretch, which is 500 ms of source: 2000 + 500 = 2500.
  ASSERT_TRUE(clip->MapMediaTimeToSrcTime(3000, &src, &ext));
  EXPECT_DOUBLE_EQ(src, 2500);
  // The span crosses the end of the stretch: 500 ms inside count double and 500 ms after it count
  // once, 1500 in all.
  EXPECT_DOUBLE_EQ(clip->MapSrcSpanToMediaDuration(3500, 1000), 1500);
  // The stretch is half open: its start belongs to it, its end does not.
  EXPECT_TRUE(clip->IsInScaledTimeScale(2000));
  EXPECT_FALSE(clip->IsInScaledTimeScale(4000));

  // With 1000 and 2000 as the last arguments, source time 0 falls on timeline 5500, and the
  // extended source range runs from 500 ms before the clip's 0 to 1000 ms after its 10000.
  auto ext5000 = MakeClip("x.mp4", AVType::VIDEO, 0, 10000, 20000, {}, 0, 5000, 1000, 2000);
  EXPECT_DOUBLE_EQ(ext5000->GetMediaEnd(), 14500);
  EXPECT_DOUBLE_EQ(ext5000->srcStartExtend, -500);
  EXPECT_DOUBLE_EQ(ext5000->srcEndExtend, 11000);
  struct Case {
    double media, src, ext;
  } cases[] = {{5000, 0, -500}, {5600, 100, 100}, {16500, 11000, 11000}};
  for (const auto& c : cases) {
    ASSERT_TRUE(ext5000->MapMediaTimeToSrcTime(c.media, &src, &ext));
    EXPECT_DOUBLE_EQ(src, c.src) << c.media;
    EXPECT_DOUBLE_EQ(ext, c.ext) << c.media;
  }
  // Timeline 4850 lies before the clip's start, so it has no source time.
  EXPECT_FALSE(ext5000->MapMediaTimeToSrcTime(5000 - 150, &src, &ext));
}

TEST(ClipTimeMapTest, RepeatTimes) {
  auto clip = MakeClip("x.mp4", AVType::VIDEO, 0, 10000, 10000, {{0, 5000, 2.0, 30, false}}, 0, 0);
  double r = 0;
  // The frames at 1000 and 1120 on the timeline are 120 ms apart. Steps of 33.3 ms give 1033 and
  // 1067; a third at 1100 would be less than one step before the next frame and is left out.
  EXPECT_EQ(clip->GetRepeatedSamplesMediaTime(500, 500, 1000, 560, 1120, &r),
            (std::vector<double>{1033, 1067}));
  // With the next frame at 1060, even the first step (1033) comes less than one step before it, so
  // there is no repeat.
  EXPECT_TRUE(clip->GetRepeatedSamplesMediaTime(500, 500, 1000, 530, 1060, &r).empty());
  EXPECT_TRUE(clip->GetRepeatedSamplesMediaTime(500, 560, 1000, 560, 1120, &r).empty());
  auto tail = MakeClip("x.mp4", AVType::VIDEO, 0, 2000, 2000, {}, 0, 0);
  // The clip ends at 2000. Steps from 1900 give 1933 and 1967, and the next would fall on the end
  // itself. From 1970 the first step already passes the end.
  EXPECT_EQ(tail->GetEndRepeatedSamplesMediaTime(1900), (std::vector<double>{1933, 1967}));
  EXPECT_TRUE(tail->GetEndRepeatedSamplesMediaTime(1970).empty());
}

// ---------------------------------------------------------------------------
// Video: sources, start and end rules.

struct VideoCase {
  const char* name;
  bool head, tail;
  double start, end;
  // Whether reading must make the source load its asset, which is not needed when the caches hold
  // the whole clip.
  bool opensDecoder;
};

class VideoSourcesTest : public ::testing::TestWithParam<VideoCase> {};

TEST_P(VideoSourcesTest, DeliversProbedFramesThroughTheTimeMap) {
  const VideoCase& c = GetParam();
  auto clip = MakeClip(F().video, AVType::VIDEO, c.start, c.end, 3000);
  clip->cacheHead = c.head;
  clip->cacheTail = c.tail;
  Rig rig(clip);
  // The caches are filled before Connect. The call also succeeds when the clip has both caches
  // switched off.
  ASSERT_EQ(rig.reader->PrepareCache(nullptr), nullptr);
  ASSERT_EQ(rig.reader->Connect(), nullptr);
  auto samples = rig.ReadAll();
  std::vector<double> expected;
  // Both clip ends are inclusive, with a small tolerance for rounding. For 500 to 2500 these are
  // frames 15 to 75, 61 in all, and source 500 lands on timeline 1000.
  for (double t : ProbeTimes(F().video, "v:0"))
    if (t >= c.start - 1e-3 && t <= c.end + 1e-3) expected.push_back(1000 + (t - c.start));
  ASSERT_EQ(samples.size(), expected.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    EXPECT_NEAR(samples[i]->GetMeta()->sampleTime, expected[i], 0.01) << i;
    // The frame's pts is restamped to the timeline time in whole ms: 1033.33 becomes 1033.
    EXPECT_EQ(samples[i]->GetFrame()->pts, std::llround(samples[i]->GetMeta()->sampleTime));
    EXPECT_EQ(samples[i]->GetMeta()->clipIndex, 0);
    EXPECT_EQ(samples[i]->GetMeta()->trackName, "video");
  }
  if (c.tail) {
    EXPECT_TRUE(samples.back()->GetMeta()->GetBool(cor::kFromEndCacher, false));
  }
  EXPECT_EQ(rig.source->GetAsset() != nullptr, c.opensDecoder);
  // The end repeats.
  std::shared_ptr<MediaSample> s;
  EXPECT_EQ(rig.reader->NextSample(s), nullptr);
  EXPECT_EQ(s, nullptr);
  rig.reader->Disconnect();
}

// The 2000 ms cases leave a middle part that neither cache holds, so the decoder is needed even
// with both on. The last case is 600 ms long and the two caches cover it together.
INSTANTIATE_TEST_SUITE_P(
    Cases, VideoSourcesTest,
    ::testing::Values(VideoCase{"DecoderOnly", false, false, 500, 2500, true},
                      VideoCase{"FrontThenDecoder", true, false, 500, 2500, true},
                      VideoCase{"FrontDecoderEnd", true, true, 500, 2500, true},
                      VideoCase{"DecoderThenEnd", false, true, 500, 2500, true},
                      VideoCase{"CachesCoverClip", true, true, 500, 1100, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileClipFrameReaderTest, StartInEndCacheOpensNoDecoderOutput) {
  auto clip = MakeClip(F().video, AVType::VIDEO, 500, 2500, 3000);
  Rig rig(clip);
  ASSERT_EQ(rig.reader->PrepareCache(nullptr), nullptr);
  // An idle output of this clip waits in the pool; a start in the end cache
  // must leave it there.
  auto asset = std::make_shared<cor::MediaAsset>(F().video);
  ASSERT_EQ(asset->Load(cor::kNoNetworkId), nullptr);
  auto track = asset->GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO).front();
  // The output is added after PrepareCache, so the idle counts below speak of Connect, reading and
  // Disconnect alone.
  rig.pool->AddDecoder(clip->GetUrl(), "v:0",
                     std::make_shared<cor::MediaAssetReaderFrameOutput>(
                         track, std::map<cor::OutputSettingKey, cor::any>{}, nullptr));
  // Timeline 2900 is source 500 + 1900 = 2400, 100 ms before the clip's end and inside the end
  // cache.
  clip->SeekToMediaTime(1000 + 1900);
  ASSERT_EQ(rig.reader->Connect(), nullptr);
  auto samples = rig.ReadAll();
  ASSERT_FALSE(samples.empty());
  EXPECT_NEAR(samples.front()->GetMeta()->srcTimeMs, 2400, 1e-6);
  EXPECT_NEAR(samples.back()->GetMeta()->srcTime, 2500, 0.01);
  for (const auto& s : samples) EXPECT_TRUE(s->GetMeta()->GetBool(cor::kFromEndCacher, false));
  EXPECT_EQ(rig.source->GetAsset(), nullptr);
  EXPECT_EQ(rig.pool->IdleCount(), 1u);
  rig.reader->Disconnect();
  // Still one: nothing was taken from the pool and nothing was added to it.
  EXPECT_EQ(rig.pool->IdleCount(), 1u);
}

TEST(FileClipFrameReaderTest, SeekReconnectsAndTheOutputReturnsToThePool) {
  auto clip = MakeClip(F().video, AVType::VIDEO, 0, 3000, 3000);
  // Without caches the samples come from the decoder output, so the pool counts show its whole
  // path.
  clip->cacheHead = clip->cacheTail = false;
  Rig rig(clip);
  ASSERT_EQ(rig.reader->Connect(), nullptr);
  EXPECT_EQ(rig.reader->Connect(), nullptr);  // a second Connect changes nothing
  auto head = rig.ReadAll(5);
  ASSERT_EQ(head.size(), 5u);
  EXPECT_NEAR(head[4]->GetMeta()->sampleTime, 1000 + 4 * 1000.0 / 30, 0.01);
  // Timeline 3000 is source 2000, frame 60 of 90, which leaves frames 60 to 89 to read.
  rig.SeekTo(1000 + 2000);
  // The first connection ended without errors: its output went to the pool,
  // and the new connection took it again.
  EXPECT_EQ(rig.pool->IdleCount(), 0u);
  auto rest = rig.ReadAll();
  ASSERT_EQ(rest.size(), 30u);
  EXPECT_NEAR(rest.front()->GetMeta()->srcTime, 2000, 0.01);
  EXPECT_NEAR(rest.back()->GetMeta()->srcTime, 2966.67, 0.01);
  // Reading past the end is allowed and gives the same empty answer each time.
  for (int i = 0; i < 3; ++i) {
    std::shared_ptr<MediaSample> s;
    EXPECT_EQ(rig.reader->NextSample(s), nullptr);
    EXPECT_EQ(s, nullptr);
  }
  rig.reader->Disconnect();
  EXPECT_EQ(rig.pool->IdleCount(), 1u);
  rig.reader->Disconnect();  // not connected: nothing
}

// An output whose decoding fails after `okSamples` samples.
class FailingOutput : public cor::MediaAssetReaderFrameOutput {
 public:
  FailingOutput(std::shared_ptr<cor::MediaAssetTrack> track, int okSamples)
      : MediaAssetReaderFrameOutput(std::move(track), {}, nullptr), left_(okSamples) {}
  std::shared_ptr<cor::Error> NextSample(std::shared_ptr<MediaSample>& sample) override {
    // With okSamples 3 the counter lets three calls through (3, 2, 1) and fails from the fourth
    // on.
    if (left_-- <= 0) {
      sample.reset();
      // A new error object is made per failing call. A caller that returns the same pointer twice
      // has therefore kept its first error and not asked again.
      return cor::MakeError(-5, "test.decoder", "broken");
    }
    return MediaAssetReaderFrameOutput::NextSample(sample);
  }

 private:
  int left_;
};

// Frames of the output presented as Android hardware surfaces.
class MediacodecOutput : public cor::MediaAssetReaderFrameOutput {
 public:
  explicit MediacodecOutput(std::shared_ptr<cor::MediaAssetTrack> track)
      : MediaAssetReaderFrameOutput(std::move(track), {}, nullptr) {}
  std::shared_ptr<cor::Error> NextSample(std::shared_ptr<MediaSample>& sample) override {
    auto err = MediaAssetReaderFrameOutput::NextSample(sample);
    // The format label alone changes; the frame still holds the software planes, so code that
    // treats it as a surface can be tested without a device.
    if (sample && sample->GetFrame()) sample->GetFrame()->format = AV_PIX_FMT_MEDIACODEC;
    return err;
  }
};

std::shared_ptr<cor::MediaAssetTrack> LoadTrack(const std::string& url, int type,
                                                std::shared_ptr<cor::MediaAsset>* keep) {
  *keep = std::make_shared<cor::MediaAsset>(url);
  // EXPECT is used because ASSERT can't return from a function with a result.
  EXPECT_EQ((*keep)->Load(cor::kNoNetworkId), nullptr);
  return (*keep)->GetTracksWithMediaType(type).front();
}

TEST(FileClipFrameReaderTest, ErrorsAreStickyAndKeepTheOutputFromThePool) {
  auto clip = MakeClip(F().video, AVType::VIDEO, 0, 3000, 3000);
  clip->cacheHead = clip->cacheTail = false;
  Rig rig(clip);
  std::shared_ptr<cor::MediaAsset> keep;
  auto track = LoadTrack(F().video, AVMEDIA_TYPE_VIDEO, &keep);
  // The key is the clip's URL and stream, so Connect takes this output instead of opening its own;
  // the idle count of 0 after Connect confirms it.
  rig.pool->AddDecoder(clip->GetUrl(), "v:0", std::make_shared<FailingOutput>(track, 3));
  ASSERT_EQ(rig.reader->Connect(), nullptr);
  EXPECT_EQ(rig.pool->IdleCount(), 0u);
  std::shared_ptr<MediaSample> s;
  std::shared_ptr<cor::Error> err;
  int delivered = 0;
  while (!(err = rig.reader->NextSample(s)) && s) ++delivered;
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->desc, "broken");
  EXPECT_GT(delivered, 0);
  // Pointers are compared: the reader must hand back the stored error, not a new one with the same
  // text.
  EXPECT_EQ(rig.reader->NextSample(s), err);
  EXPECT_EQ(rig.reader->Connect(), err);  // connected: the last error
  rig.reader->Disconnect();
  // An output that failed must not be reused by another reader, so Disconnect drops it instead of
  // returning it to the pool.
  EXPECT_EQ(rig.pool->IdleCount(), 0u);
}

TEST(FileClipFrameReaderTest, MissingFileAndFailedCaches) {
  auto clip = MakeClip(F().dir + "/missing.mp4", AVType::VIDEO, 0, 1000, 1000);
  Rig rig(clip);
  auto err = rig.reader->PrepareCache(nullptr);
  ASSERT_NE(err, nullptr);
  // rfind with position 0 matches at the very start, so this is a prefix test.
  EXPECT_EQ(err->desc.rfind("cache_clip[0:0]", 0), 0u) << err->desc;
  EXPECT_EQ(rig.reader->GetFrontCacher(), nullptr);
  EXPECT_EQ(rig.reader->GetEndCacher(), nullptr);  // not attempted
  clip->cacheHead = clip->cacheTail = false;
  Rig plain(clip);
  // Connect succeeds even though the file doesn't exist; the error appears on the first read and
  // then stays.
  ASSERT_EQ(plain.reader->Connect(), nullptr);
  std::shared_ptr<MediaSample> s;
  auto first = plain.reader->NextSample(s);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(plain.reader->NextSample(s), first);
  plain.reader->Disconnect();
}

// ---------------------------------------------------------------------------
// Stamping: repeats in slowed stretches and at the tail.

TEST(FileClipFrameReaderTest, SlowedStretchRepeatsShareTheFrame) {
  // Source 200 to 400 at factor 2.5 fills timeline 200 to 700. Frames 33.3 ms apart in the source
  // end up 83.3 ms apart there, with room for one repeat at +33.3, while +66.7 is too close to the
  // next frame.
  auto clip = MakeClip(F().video, AVType::VIDEO, 0, 1000, 3000, {{200, 400, 2.5, 30, false}}, 30, 0);
  clip->cacheHead = clip->cacheTail = false;
  Rig rig(clip);
  ASSERT_EQ(rig.reader->Connect(), nullptr);
  auto samples = rig.ReadAll();
  int repeats = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    EXPECT_GT(samples[i]->GetMeta()->sampleTime, samples[i - 1]->GetMeta()->sampleTime);
    if (!Repeat(samples[i])) continue;
    ++repeats;
    const auto& orig = samples[i - 1];
    // The sample before a repeat must be an original, so two repeats in a row fail the test.
    ASSERT_FALSE(Repeat(orig));
    // A repeat is a new sample around the same frame, so whatever is written into that frame shows
    // in both.
    EXPECT_EQ(samples[i]->GetFrame(), orig->GetFrame());
    const double w = samples[i]->GetMeta()->sampleTime;
    EXPECT_GE(w, 200);
    EXPECT_LT(w, 700);
    // Repeat times are whole ms: after an original at 283.33 the repeat comes at 317, not 316.67.
    EXPECT_NEAR(w, std::round(orig->GetMeta()->sampleTime + 1000.0 / 30), 0.5);
    EXPECT_DOUBLE_EQ(samples[i]->GetMeta()->repeatOffsetMs, w - orig->GetMeta()->sampleTime);
  }
  // Six frames lie in the stretch, 83.3 ms apart on the timeline: one
  // repeat each.
  EXPECT_EQ(repeats, 6);
  // Source 0 to 1000 with both ends included holds frames 0 to 30, hence 31 originals.
  EXPECT_EQ(samples.size(), 31u + repeats);
}

TEST(FileClipFrameReaderTest, TailRepeatsUpToTheClipEnd) {
  // The clip runs 500 ms past the file's last frame (2966.67 ms).
  auto clip = MakeClip(F().video, AVType::VIDEO, 2000, 3500, 3500, {}, 30, 0);
  clip->cacheHead = clip->cacheTail = false;
  Rig rig(clip);
  ASSERT_EQ(rig.reader->Connect(), nullptr);
  auto samples = rig.ReadAll();
  size_t first = 0;
  while (first < samples.size() && !Repeat(samples[first])) ++first;
  // The originals are frames 60 to 89, source 2000 to 2966.67; after them the reader has nothing
  // but the last frame to show.
  ASSERT_EQ(first, 30u);
  ASSERT_GT(samples.size(), first + 10);
  const double end = clip->GetExtendedMediaEnd();
  for (size_t i = first; i < samples.size(); ++i) {
    EXPECT_TRUE(Repeat(samples[i]));
    EXPECT_EQ(samples[i]->GetFrame(), samples[first - 1]->GetFrame());
    const double step = samples[i]->GetMeta()->sampleTime - samples[i - 1]->GetMeta()->sampleTime;
    // Rounded times make steps of 33 or 34 ms, up to 0.67 away from 33.33.
    EXPECT_NEAR(step, 1000.0 / 30, 0.67) << i;
  }
  // The last repeat stays at least 1 ms before the end, and one more step would break that limit:
  // with the end at 1500, about 1467 fits and 1500 does not.
  EXPECT_LE(samples.back()->GetMeta()->sampleTime, end - 1);
  EXPECT_GT(samples.back()->GetMeta()->sampleTime + 1000.0 / 30, end - 1);
}

// ---------------------------------------------------------------------------
// Audio.

struct GapCase {
  int rate;
  int gapSamples;
  // Length of a silent block in whole ms: 1024 samples are 21.33 ms at 48 kHz, taken as 21, and
  // 23.22 ms at 44.1 kHz, taken as 23.
  int block;
  // Blocks expected in the hole: 2520 samples at 48 kHz are 52.5 ms, 2.5 blocks, and give two;
  // 1512 samples are 31.5 ms, 1.5 blocks, and give none.
  int inserted;
};

class AudioGapTest : public ::testing::TestWithParam<GapCase> {};

TEST_P(AudioGapTest, FillsGapsWithSilentBlocks) {
  const GapCase& c = GetParam();
  auto clip = MakeClip(GapFile(c.rate, c.gapSamples), AVType::AUDIO, 0, 1500, 2100, {}, 0, 0);
  Rig rig(clip);
  ASSERT_EQ(rig.reader->PrepareCache(nullptr), nullptr);
  ASSERT_EQ(rig.reader->Connect(), nullptr);
  auto samples = rig.ReadAll();
  std::vector<size_t> generated;
  for (size_t i = 0; i < samples.size(); ++i)
    if (Repeat(samples[i])) generated.push_back(i);
  ASSERT_EQ(generated.size(), static_cast<size_t>(c.inserted));
  // Without generated blocks the front() calls below would have no element to read.
  if (c.inserted == 0) return;
  const auto& prev = samples[generated.front() - 1];
  const double prevEnd =
      prev->GetMeta()->sampleTime + prev->GetFrame()->nb_samples * 1000.0 / c.rate;
  for (size_t k = 0; k < generated.size(); ++k) {
    const auto& g = samples[generated[k]];
    // The blocks must follow one another directly, with no decoded sample between them.
    EXPECT_EQ(generated[k], generated.front() + k);
    // Blocks are spaced by the whole-ms length, counted from the exact end of the last decoded
    // sample, though each holds the full 1024 samples.
    EXPECT_NEAR(g->GetMeta()->sampleTime, prevEnd + k * c.block, 1e-6);
    EXPECT_EQ(g->GetFrame()->nb_samples, 1024);
    EXPECT_EQ(g->GetFrame()->pts, std::llround(g->GetMeta()->sampleTime));
    EXPECT_EQ(g->GetFrame()->ch_layout.nb_channels, prev->GetFrame()->ch_layout.nb_channels);
    EXPECT_EQ(g->GetFrame()->sample_rate, c.rate);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, AudioGapTest,
                         ::testing::Values(GapCase{48000, 1512, 21, 0},   // 1.5 blocks
                                           GapCase{48000, 2520, 21, 2},   // 2.5 blocks
                                           GapCase{44100, 1521, 23, 0},   // 1.5 blocks
                                           GapCase{44100, 2536, 23, 2}),  // 2.5 blocks
                         [](const auto& info) {
                           // Test names may hold just letters, digits and underscores, and must
                           // differ; rate and gap together give both.
                           return std::to_string(info.param.rate) + "Hz_" +
                                  std::to_string(info.param.gapSamples);
                         });

class AudioScaledTest : public ::testing::TestWithParam<const char*> {};

TEST_P(AudioScaledTest, ScaledStretchBecomesMarkedSilence) {
  const std::string file = std::string(GetParam()) == "5.1" ? F().a51 : F().a48;
  auto clip = MakeClip(file, AVType::AUDIO, 0, 900, 1000, {{200, 600, 2.0, 30, false}}, 0, 0);
  Rig rig(clip);
  // For audio the call succeeds but makes no cache, so both cachers stay null.
  ASSERT_EQ(rig.reader->PrepareCache(nullptr), nullptr);
  EXPECT_EQ(rig.reader->GetFrontCacher(), nullptr);
  EXPECT_EQ(rig.reader->GetEndCacher(), nullptr);
  ASSERT_EQ(rig.reader->Connect(), nullptr);
  auto samples = rig.ReadAll();
  ASSERT_FALSE(samples.empty());
  int muted = 0;
  for (const auto& s : samples) {
    const auto& m = *s->GetMeta();
    const bool scaled = m.srcTime >= 200 && m.srcTime < 600;
    // Checked in both directions: samples in the stretch are marked, and those outside it must not
    // be.
    EXPECT_EQ(m.GetBool(cor::kIsMuteAudioData, false), scaled) << m.srcTime;
    if (!scaled) continue;
    ++muted;
    const AVFrame* f = s->GetFrame().get();
    // The silence lasts as long as the source span does on the timeline. Inside the stretch 21.33
    // ms become 42.67 ms, 2048 samples; a frame at 597.33 crosses the end and gets 2.67 * 2 +
    // 18.67 = 24 ms, 1152 samples.
    const double length = clip->MapSrcSpanToMediaDuration(m.srcTime, 1024 * 1000.0 / 48000);
    EXPECT_EQ(f->nb_samples, std::lround(48000 * length / 1000));
    const int bytes = av_get_bytes_per_sample(static_cast<AVSampleFormat>(f->format));
    for (int ch = 0; ch < f->ch_layout.nb_channels; ++ch) {
      // Planar formats have one buffer per channel, packed ones put all channels into buffer 0.
      const uint8_t* p = f->extended_data[av_sample_fmt_is_planar(
                                              static_cast<AVSampleFormat>(f->format))
                                              ? ch
                                              : 0];
      bool silent = true;
      for (int i = 0; i < f->nb_samples * bytes; ++i) silent = silent && p[i] == 0;
      EXPECT_TRUE(silent);
    }
  }
  // The stretch is 400 ms of source, 18.75 frames of 21.33 ms, so at least 18 frames start in it
  // wherever the first one falls.
  EXPECT_GE(muted, 18);
  // Audio ends at the end pts.
  EXPECT_LE(samples.back()->GetMeta()->srcTime, 900 + 1e-3);
  // The last sample starts less than one frame before the end, so none was dropped early.
  EXPECT_GT(samples.back()->GetMeta()->srcTime, 900 - 1024 * 1000.0 / 48000);
}

INSTANTIATE_TEST_SUITE_P(Layouts, AudioScaledTest, ::testing::Values("mono", "5.1"),
                         [](const auto& info) {
                           return std::string(info.param) == "5.1" ? "Surround51" : "Mono";
                         });

TEST(FileClipFrameReaderTest, AudioCountsMatchProbe) {
  for (const std::string& file : {F().a48, F().a44}) {
    auto clip = MakeClip(file, AVType::AUDIO, 0, 1500, 2000, {}, 0, 0);
    Rig rig(clip);
    ASSERT_EQ(rig.reader->Connect(), nullptr);
    auto samples = rig.ReadAll();
    std::vector<double> expected;
    // The clip starts at 0 in both source and timeline, so probed times are used as they are;
    // frames with a negative time are left out.
    for (double t : ProbeTimes(file, "a:0"))
      if (t >= -1e-3 && t <= 1500 + 1e-3) expected.push_back(t);
    ASSERT_EQ(samples.size(), expected.size()) << file;
    for (size_t i = 1; i < samples.size(); ++i)
      EXPECT_NEAR(samples[i]->GetMeta()->sampleTime, expected[i], 0.01) << i;
    rig.reader->Disconnect();
  }
}

// ---------------------------------------------------------------------------
// Frame output adapter.

struct AdapterRig {
  std::shared_ptr<cor::MediaAsset> asset;
  std::shared_ptr<cor::MediaAssetTrack> track;
  std::shared_ptr<cor::MediaAssetReader> reader;
  std::shared_ptr<FileClip> clip;

  explicit AdapterRig(const std::string& url) {
    track = LoadTrack(url, AVMEDIA_TYPE_VIDEO, &asset);
    reader = std::make_shared<cor::MediaAssetReader>(asset);
    clip = MakeClip(url, AVType::VIDEO, 0, 3000, 3000);
  }
  std::unique_ptr<cor::FrameOutputAdapter> Make(
      std::shared_ptr<cor::MediaAssetReaderFrameOutput> output) {
    // The output must be registered before reading starts, and the adapter receives it already
    // running. The adapter also holds a raw pointer to the clip, so the rig has to outlive it.
    reader->AddOutput(output);
    reader->StartReading();
    // A default-made future has no shared state, so it gives the adapter nothing to wait for.
    return std::make_unique<cor::FrameOutputAdapter>(output, clip.get(), false,
                                                     std::future<void>());
  }
  std::shared_ptr<cor::MediaAssetReaderFrameOutput> Plain() {
    return std::make_shared<cor::MediaAssetReaderFrameOutput>(
        track, std::map<cor::OutputSettingKey, cor::any>{}, nullptr);
  }
};

TEST(FrameOutputAdapterTest, FirstSampleAndReadBeforeStart) {
  AdapterRig rig(F().video);
  // Ticks per frame at 30 fps, for a time base with numerator 1: a den of 15360 would give 512.
  const int64_t frame = rig.track->time_base.den / 30;
  {
    auto adapter = rig.Make(rig.Plain());
    // Set before Start, which then skips to this pts: frames 0 to 19 are not delivered and frame
    // 20 comes first.
    adapter->startPts_ = 20 * frame;
    adapter->Start();
    std::shared_ptr<MediaSample> s;
    ASSERT_EQ(adapter->NextSample(s), nullptr);
    EXPECT_EQ(s->GetFrame()->pts, 20 * frame);
    ASSERT_EQ(adapter->NextSample(s), nullptr);
    EXPECT_EQ(s->GetFrame()->pts, 21 * frame);
    EXPECT_NE(adapter->TakeOutput(), nullptr);
  }
  // A second rig gives an unread file and a reader that hasn't started yet.
  AdapterRig fresh(F().video);
  auto adapter = fresh.Make(fresh.Plain());
  adapter->startPts_ = 20 * frame;
  std::shared_ptr<MediaSample> s;
  ASSERT_EQ(adapter->NextSample(s), nullptr);  // not started: read directly
  EXPECT_EQ(s->GetFrame()->pts, 0);
}

TEST(FrameOutputAdapterTest, ErrorIsSticky) {
  AdapterRig rig(F().video);
  auto adapter = rig.Make(std::make_shared<FailingOutput>(rig.track, 2));
  adapter->Start();
  std::shared_ptr<MediaSample> s;
  std::shared_ptr<cor::Error> err;
  int n = 0;
  while (!(err = adapter->NextSample(s)) && s && n < 100) ++n;
  ASSERT_NE(err, nullptr);
  // The failing output would make a new error here, so equal pointers show that the adapter kept
  // the first.
  EXPECT_EQ(adapter->NextSample(s), err);
}

struct LastFrameCase {
  const char* name;
  bool zeroRate;        // the track gives no frame rate: 30 per second
  bool lastFlagged;     // the last frame (at 900 ms of 1000) is recognised
};

class LastFrameTest : public ::testing::TestWithParam<LastFrameCase> {};

TEST_P(LastFrameTest, MediacodecLastFrame) {
  const LastFrameCase& c = GetParam();
  AdapterRig rig(F().video10);
  // A frame counts as last when it reaches the end of the track. At 10 fps the frame at 900 lasts
  // 100 ms and ends at 1000; with the fallback of 30 per second it would end at 933 and goes
  // unmarked.
  if (c.zeroRate) rig.track->frame_rate = AVRational{0, 1};
  auto adapter = rig.Make(std::make_shared<MediacodecOutput>(rig.track));
  adapter->Start();
  std::vector<std::shared_ptr<MediaSample>> got;
  // The bound keeps a missing end from hanging the test.
  for (int i = 0; i < 100; ++i) {
    std::shared_ptr<MediaSample> s;
    ASSERT_EQ(adapter->NextSample(s), nullptr);
    if (!s) break;
    got.push_back(s);
  }
  ASSERT_EQ(got.size(), 10u);
  for (size_t i = 0; i + 1 < got.size(); ++i)
    EXPECT_FALSE(got[i]->GetMeta()->GetBool(cor::kIsLastFrameFromDecoder, false));
  EXPECT_EQ(got.back()->GetMeta()->GetBool(cor::kIsLastFrameFromDecoder, false), c.lastFlagged);
}

INSTANTIATE_TEST_SUITE_P(Rates, LastFrameTest,
                         ::testing::Values(LastFrameCase{"TrackRate", false, true},
                                           LastFrameCase{"Fallback30", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Sample cache.

TEST(SampleCacheTest, MediacodecFramesAreHeldWeakly) {
  struct Case {
    int format;
    bool last;
    bool weak;
  } cases[] = {{AV_PIX_FMT_YUV420P, false, false},
               {AV_PIX_FMT_MEDIACODEC, false, true},
               {AV_PIX_FMT_MEDIACODEC, true, false}};
  for (const auto& c : cases) {
    // The frame is made with real planes and relabelled afterwards, so a null plane later can't
    // come from the way it was made.
    auto frame = cor::NewVideoFrame(16, 16, AV_PIX_FMT_YUV420P, 32);
    frame->format = c.format;
    frame->pts = 77;
    auto sample = cor::NewMediaSampleWithFrame(frame);
    sample->GetMeta()->sampleTime = 5;
    if (c.last) sample->GetMeta()->SetBool(cor::kIsLastFrameFromDecoder, true);
    cor::SampleCache cache;
    cache.Put(sample);
    EXPECT_EQ(cache.IsWeak(), c.weak);
    // While the caller still holds the sample, both kinds of cache return that very object.
    EXPECT_EQ(cache.Get(), sample);
    auto meta = sample->GetMeta();
    // Dropping sample and frame leaves the cache as the sole possible owner; meta is kept so that
    // its address can still be compared.
    sample.reset();
    frame.reset();
    auto again = cache.Get();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetMeta(), meta);  // the same record
    EXPECT_EQ(again->GetFrame()->pts, 77);
    EXPECT_EQ(again->GetFrame()->width, 16);
    // After a weak frame is gone, Get still gives a sample with the old metadata, pts and size,
    // but without picture data. Users of a weak cache must expect null planes.
    EXPECT_EQ(again->GetFrame()->data[0] == nullptr, c.weak);
  }
}

}  // namespace
