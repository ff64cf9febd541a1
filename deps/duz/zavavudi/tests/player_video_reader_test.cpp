// Video track reader on files made by the ffmpeg program: groups per frame
// time across files and clips, cut scenes, seeks, pre-connection, the clip
// flags, cache preparation and sticky errors; frames checked against
// `ffmpeg -f framemd5` and ffprobe.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include "av_toolbox/media_asset.h"
#include "editor2/preview2/FileSource.h"
#include "editor2/preview2/SampleCache.h"
#include "editor2/preview2/SourceManager.h"
#include "editor2/preview2/VideoTrackReader.h"
#include "editor2/reader/MediaAssetReaderOutput.h"
#include "media_fixtures.h"
#include "player/Clip.h"
#include "player/ClipConfig.h"
#include "player/DecoderPool.h"
#include "player/RenderTrack.h"
#include "player_test_util.h"
#include "llog_testing/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using cor::MediaSample;
using cor::VideoSampleGroup;
using cor::VideoTrackReader;
using playertest::CaptureLog;
using playertest::Has;

// Paths of the shared fixtures; dir is the scratch folder that holds them and the cache folder of
// each Rig.
struct Files {
  std::string dir;
  std::string a;      // testsrc2 320x240, 30 fps, 3 s, H.264, GOP 15
  std::string lens2;  // another pattern, same form
  std::string late;   // a's pictures, starting one frame later
  std::string png;    // one picture
};

// The files are made on the first call, inside the initializer of a static, so the ffmpeg runs
// happen once per process and the tests share the result. Treat the fixtures as read-only.
const Files& F() {
  static const Files files = [] {
    Files f;
    // mkdtemp replaces the six X in place, so it needs a writable buffer. templ points into
    // templ_, and f.dir copies the finished name before that string goes.
    std::string templ_ = llog_testing::ScratchTempDir() + "zv_vreader_XXXXXX";
    char* templ = templ_.data();
    f.dir = mkdtemp(templ);
    // atexit takes a plain function pointer, so the lambda cannot capture the path and reads a
    // static instead. This static is complete before the handler is registered and so outlives it;
    // files finishes construction after that and is already destroyed when the handler runs, so
    // its dir could not be used there.
    static std::string cleanup = f.dir;
    std::atexit([] { fs::remove_all(cleanup); });
    // At 30 fps a GOP of 15 puts a key frame every 500 ms. Scene cuts add no extra key frames, and
    // without B-frames decode order equals display order. With a time scale of 15360 one frame
    // lasts 15360 / 30 = 512 ticks exactly, so frame times carry no rounding from the container.
    const std::string h264 =
        " -c:v libx264 -pix_fmt yuv420p -g 15 -bf 0 -sc_threshold 0"
        " -video_track_timescale 15360 -movie_timescale 15360 ";
    const std::string src = "ffmpeg -v error -y -f lavfi -i ";
    f.a = f.dir + "/a.mp4";
    zvtest::Run(src + "testsrc2=size=320x240:rate=30 -t 3" + h264 + f.a);
    f.lens2 = f.dir + "/lens2.mp4";
    zvtest::Run(src + "testsrc=size=320x240:rate=30 -t 3" + h264 + f.lens2);
    f.late = f.dir + "/late.mp4";
    zvtest::Run(src + "testsrc2=size=320x240:rate=30 -t 3 -vf setpts=PTS+1" + h264 + f.late);
    f.png = f.dir + "/still.png";
    zvtest::Run(src + "testsrc2=size=320x240:rate=1 -frames:v 1 " + f.png);
    return f;
  }();
  return files;
}

// Source time (ms, from ffprobe) -> framemd5 of the decoded frame.
std::map<int64_t, std::string> Truth(const std::string& file) {
  // Kept per file for the whole process, so ffmpeg and ffprobe run once for a file however many
  // tests compare against it. An empty inner map means not computed yet.
  static std::map<std::string, std::map<int64_t, std::string>> cache;
  auto& truth = cache[file];
  if (!truth.empty()) return truth;
  auto md5 = zvtest::FfmpegFrameMd5("-i " + file + " -map 0:v:0");
  auto j = zvtest::FfprobeJson("-select_streams v:0 -show_frames -show_entries frame=pts_time", file);
  // The two lists are paired by position, so a differing count would leave hashes attached to
  // wrong times. It is reported here, and the loop stops at the shorter list.
  EXPECT_EQ(md5.size(), j["frames"].size());
  for (size_t i = 0; i < md5.size() && i < j["frames"].size(); ++i) {
    const double ms = std::stod(j["frames"][i]["pts_time"].get<std::string>()) * 1000;
    // Keys are whole microseconds, because doubles would not compare equal after the trip through
    // text: a pts_time of 0.033333 becomes 33.333 ms and then the key 33333.
    truth[std::llround(ms * 1000)] = md5[i].md5;
  }
  return truth;
}

// Must round exactly as the keys in Truth do. A sample at 1000.0 / 30 = 33.3333... ms gives 33333,
// which equals the key built from ffprobe's six decimals.
int64_t Key(double ms) { return std::llround(ms * 1000); }

// More than one url makes a clip that reads several files side by side. E is the cut scene at the
// clip's end, in ms, and the total duration of 3000 matches the 3 s fixtures. A clipId left at -1
// is filled in by Rig.
std::shared_ptr<cor::FileClipConfig> FileConfig(std::vector<std::string> urls, double start,
                                                double end, double E = 0, int clipId = -1) {
  auto c = std::make_shared<cor::FileClipConfig>(cor::AVType::VIDEO);
  c->urls = std::move(urls);
  c->startTimeMsInSrc = start;
  c->endTimeMsInSrc = end;
  c->totalSrcDuration = 3000;
  c->endCutscenesDuration = E;
  c->width = 320;
  c->height = 240;
  c->hasAudio = false;
  c->clipId = clipId;
  return c;
}

// A built video track, its sources and the reader over them.
struct Rig {
  std::string cacheDir;
  std::shared_ptr<cor::RenderTrack> track;
  std::unique_ptr<cor::SourceManager> sources;
  std::unique_ptr<VideoTrackReader> reader;
  // What was logged while the track, the sources and the reader were built; the clip flag test
  // searches it.
  std::string log;

  explicit Rig(const std::vector<std::shared_ptr<cor::ClipConfig>>& clips) {
    // A running number gives each rig its own cache folder, so cached frames of one test cannot be
    // picked up by another.
    static int n = 0;
    cacheDir = F().dir + "/cache" + std::to_string(n++);
    int id = 0;
    for (const auto& c : clips) {
      // Numbers the file clips that have no id yet, in track order from 0. This writes into the
      // caller's config; clips of other types are skipped and use up no number.
      if (auto f = std::dynamic_pointer_cast<cor::FileClipConfig>(c); f && f->clipId < 0)
        f->clipId = id++;
    }
    track = std::make_shared<cor::RenderTrack>(cor::MakeVideoTrackConfig(clips));
    // The order matters: the track is built before the sources are made from it, and the reader
    // takes a raw pointer to the sources. All three steps run inside the capture so that none of
    // their log lines are lost.
    log = CaptureLog([&] {
      track->BuildTrack();
      sources = std::make_unique<cor::SourceManager>(
          std::vector<std::shared_ptr<cor::RenderTrack>>{track}, std::map<int, cor::any>{},
          nullptr);
      reader = std::make_unique<VideoTrackReader>(sources.get(), track, std::map<int, cor::any>{},
                                                  cacheDir, nullptr);
    });
  }
  // The reader goes first because it holds a raw pointer to the source manager.
  ~Rig() {
    reader.reset();
    sources.reset();
  }
  // Every group to the end; fails the test on an error.
  std::vector<std::shared_ptr<VideoSampleGroup>> ReadAll(size_t limit = 10000) {
    std::vector<std::shared_ptr<VideoSampleGroup>> out;
    // The limit keeps a reader that never reports its end from looping forever. After an error the
    // groups read so far are still returned, so callers may go on with a partial list.
    while (out.size() < limit) {
      std::shared_ptr<VideoSampleGroup> g;
      auto err = reader->NextSampleGroup(g);
      if (err) {
        ADD_FAILURE() << *err;
        break;
      }
      // No error together with a null group is how the reader reports the end of the track.
      if (!g) break;
      out.push_back(g);
    }
    return out;
  }
};

// Time inside the source file, in ms; this is the one to look up in Truth.
double Src(const std::shared_ptr<MediaSample>& s) { return s->GetMeta()->srcTime; }
// Time on the track, in ms, after the clip's time map; it is compared with mediaStart and
// GetMediaEnd.
double Media(const std::shared_ptr<MediaSample>& s) { return s->GetMeta()->sampleTime; }
// A repeat offset of 0 or more marks a repeated frame, a negative one a frame taken from the file
// as it is.
bool Repeat(const std::shared_ptr<MediaSample>& s) { return s->GetMeta()->repeatOffsetMs >= 0; }

// Every sample is the file's frame at its source time.
void ExpectFrames(const std::vector<std::shared_ptr<MediaSample>>& samples,
                  const std::string& file) {
  // Every lookup goes by source time, so the samples may come in any order and need not cover the
  // whole file.
  const auto truth = Truth(file);
  for (const auto& s : samples) {
    auto itr = truth.find(Key(Src(s)));
    // The assertion leaves only this helper; the calling test is marked as failed but carries on.
    ASSERT_NE(itr, truth.end()) << file << " has no frame at " << Src(s);
    EXPECT_EQ(zvtest::DecodedFrameMd5(s->GetFrame().get()), itr->second)
        << file << " at " << Src(s);
  }
}

TEST(VideoTrackReaderTest, OneClipToItsEndThenAnEmptyGroup) {
  Rig rig({FileConfig({F().a}, 0, 3000)});
  auto clip = std::static_pointer_cast<cor::FileClip>(rig.track->GetClip(0));
  EXPECT_FALSE(clip->cacheHead || clip->cacheTail || clip->backgroundDecoding);
  ASSERT_EQ(rig.reader->PrepareCache(nullptr), nullptr);
  auto groups = rig.ReadAll();
  const auto truth = Truth(F().a);
  ASSERT_EQ(groups.size(), truth.size());
  std::vector<std::shared_ptr<MediaSample>> samples;
  size_t i = 0;
  for (auto itr = truth.begin(); itr != truth.end(); ++itr, ++i) {
    ASSERT_EQ(groups[i]->samples.size(), 1u);
    EXPECT_TRUE(groups[i]->csSamples.empty());
    EXPECT_EQ(groups[i]->index, -1);
    EXPECT_EQ(Key(Src(groups[i]->samples[0])), itr->first);
    // Media time through the clip's time map: the clip starts at 0.
    EXPECT_NEAR(Media(groups[i]->samples[0]), itr->first / 1000.0, 1e-3);
    samples.push_back(groups[i]->samples[0]);
  }
  ExpectFrames(samples, F().a);
  // Reading past the end must be repeatable: both calls give a null group and no error.
  for (int k = 0; k < 2; ++k) {
    std::shared_ptr<VideoSampleGroup> g;
    EXPECT_EQ(rig.reader->NextSampleGroup(g), nullptr);
    EXPECT_EQ(g, nullptr);
  }
}

TEST(VideoTrackReaderTest, TwoFileClipGivesOneSamplePerFileAtOneTime) {
  Rig rig({FileConfig({F().a, F().lens2}, 0, 2000)});
  auto groups = rig.ReadAll();
  // The end time is inclusive: frames 0 to 60 lie at k * 1000 / 30 ms, and frame 60 falls exactly
  // on 2000, hence 61 and not 60.
  ASSERT_EQ(groups.size(), 61u);  // 0 to 2000 ms
  std::vector<std::shared_ptr<MediaSample>> first, second;
  for (const auto& g : groups) {
    ASSERT_EQ(g->samples.size(), 2u);
    EXPECT_EQ(Src(g->samples[0]), Src(g->samples[1]));
    first.push_back(g->samples[0]);
    second.push_back(g->samples[1]);
  }
  ExpectFrames(first, F().a);
  ExpectFrames(second, F().lens2);
}

TEST(VideoTrackReaderTest, FileAheadMakesTheOtherSkipAndTheFirstToEndEndsTheClip) {
  Rig rig({FileConfig({F().a, F().late}, 0, 3000)});
  std::vector<std::shared_ptr<VideoSampleGroup>> groups;
  std::string log = CaptureLog([&] { groups = rig.ReadAll(); });
  // Frame 0 exists only in a.mp4. The second file's first frame is at 33.3333 ms, so the group
  // expected at 0 cannot be completed and the first file has to move on to that time.
  EXPECT_TRUE(Has(log, "sample group, sample may lost, expect: 0, got: 33.3333")) << log;
  ASSERT_FALSE(groups.empty());
  std::vector<std::shared_ptr<MediaSample>> a, late;
  double prev = -1;
  for (const auto& g : groups) {
    ASSERT_EQ(g->samples.size(), 2u);
    EXPECT_EQ(Src(g->samples[0]), Src(g->samples[1]));
    // Skipping must never step back or hand out the same time twice; -1 lies below the first
    // possible time.
    EXPECT_GT(Src(g->samples[0]), prev);
    prev = Src(g->samples[0]);
    a.push_back(g->samples[0]);
    late.push_back(g->samples[1]);
  }
  EXPECT_NEAR(Src(groups.front()->samples[0]), 1000.0 / 30, 1e-3);  // a skipped its frame 0
  // a ends at 2966.67 ms; late has one more frame, which is dropped.
  EXPECT_NEAR(Src(groups.back()->samples[0]), 89 * 1000.0 / 30, 1e-3);
  ExpectFrames(a, F().a);
  ExpectFrames(late, F().late);
}

// Clip A (a.mp4, 500 ms cut scene at its end) then clip B (lens2.mp4).
struct CutCase {
  // The start and end are A's range in its 3000 ms file. aRunsOut tells whether that file is
  // expected to end before the 500 ms cut scene does.
  const char* name;
  double aStart, aEnd;
  bool aRunsOut;
};

class VideoTrackReaderCutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(VideoTrackReaderCutTest, CutSceneGroupsCarryTheOutgoingClip) {
  const auto& c = GetParam();
  Rig rig({FileConfig({F().a}, c.aStart, c.aEnd, 500), FileConfig({F().lens2}, 0, 2000)});
  auto A = rig.track->GetClip(0);
  auto B = rig.track->GetClip(1);
  // The cut scene is configured only on A, as its end duration; building the track must have given
  // B the same length at its start.
  ASSERT_DOUBLE_EQ(B->startCutscenesDuration, 500);
  const double cutEnd = B->mediaStart + 500;
  // A reference to the reader's live state, not a snapshot, so the connection of clip 0 can be
  // watched while groups are read.
  const auto& states = rig.reader->GetClipStates();
  std::vector<std::shared_ptr<VideoSampleGroup>> groups;
  bool aDisconnectedAfterCut = false;
  for (;;) {
    std::shared_ptr<VideoSampleGroup> g;
    ASSERT_EQ(rig.reader->NextSampleGroup(g), nullptr);
    if (!g) break;
    groups.push_back(g);
    // Has to be looked at during reading, since it concerns the moment: once B is current and past
    // the cut scene, A must have been disconnected.
    if (Media(g->samples[0]) >= cutEnd && rig.reader->currentClip_ == 1 && !states[0]->connected)
      aDisconnectedAfterCut = true;
  }
  int withCut = 0, bInCut = 0;
  std::vector<std::shared_ptr<MediaSample>> aSamples, bSamples, csSamples;
  // Starts below any media time. Later values may be equal to it but not smaller, because one
  // outgoing group can serve two neighbouring groups of B.
  double lastCs = -1;
  for (const auto& g : groups) {
    const double t = Media(g->samples[0]);
    const bool ofB = g->samples[0]->GetMeta()->clipIndex == 1;
    (ofB ? bSamples : aSamples).push_back(g->samples[0]);
    // Counts B's groups inside the cut scene whether or not they carry a sample of A, which is the
    // number withCut is measured against below.
    if (ofB && t < cutEnd) ++bInCut;
    if (g->csSamples.empty()) continue;
    ++withCut;
    ASSERT_TRUE(ofB);
    EXPECT_LT(t, cutEnd);
    ASSERT_EQ(g->csSamples.size(), 1u);
    const auto& cs = g->csSamples[0];
    EXPECT_EQ(cs->GetMeta()->clipIndex, 0);
    // The outgoing clip's group whose time is not less than this one's.
    EXPECT_GE(Media(cs), t - 1e-6);
    EXPECT_LT(Media(cs), t + 1000.0 / 30 + 1);  // repeated frames sit on whole ms
    EXPECT_GE(Media(cs), lastCs);
    lastCs = Media(cs);
    csSamples.push_back(cs);
  }
  // 500 ms at 30 fps is about 15 groups. The bound is loose, but it keeps the comparisons below
  // from passing on an empty cut scene.
  EXPECT_GT(bInCut, 10);
  if (c.aRunsOut) {
    EXPECT_GT(withCut, 0);
    EXPECT_LT(withCut, bInCut);  // the later cut-scene groups come alone
  } else {
    EXPECT_EQ(withCut, bInCut);
  }
  EXPECT_TRUE(aDisconnectedAfterCut);
  // A's own groups end at its media end; B's begin at its media start.
  for (const auto& s : aSamples) EXPECT_LE(Media(s), A->GetMediaEnd() + 1e-6);
  EXPECT_GE(Media(bSamples.front()), B->mediaStart - 1e-6);
  // Repeated frames do not sit on the times of real frames, so a lookup in Truth would fail for
  // them. They are left out for A; B's samples are all expected to be real frames and go in
  // unfiltered.
  std::vector<std::shared_ptr<MediaSample>> aReal, csReal;
  for (const auto& s : aSamples)
    if (!Repeat(s)) aReal.push_back(s);
  for (const auto& s : csSamples)
    if (!Repeat(s)) csReal.push_back(s);
  ExpectFrames(aReal, F().a);
  ExpectFrames(csReal, F().a);
  ExpectFrames(bSamples, F().lens2);
}

// With an end at 1500 the 3000 ms file has 1500 ms left, more than the 500 ms cut scene. With an
// end at 2900 only 100 ms are left, so A gives out partway.
INSTANTIATE_TEST_SUITE_P(Cuts, VideoTrackReaderCutTest,
                         ::testing::Values(CutCase{"AThroughTheCut", 0, 1500, false},
                                           CutCase{"ARunsOutInTheCut", 2000, 2900, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VideoTrackReaderTest, SeeksPositionTheClips) {
  auto image = std::make_shared<cor::ImageClipConfig>();
  image->path = F().png;
  image->durationMs = 1000;
  image->fps = 30;
  // The first two clips overlap in a 500 ms cut scene and the third is a still picture, so the
  // seeks below meet a cut scene, a plain file clip and an image clip.
  Rig rig({FileConfig({F().a}, 0, 1500, 500), FileConfig({F().lens2}, 0, 1000), image});
  auto B = rig.track->GetClip(1);
  // Into B's start cut scene: A is positioned too.
  const double t = B->mediaStart + 200;
  // Seek returns the index of the clip it landed in. Inside a cut scene that is the incoming clip,
  // although the outgoing one must deliver frames as well.
  EXPECT_EQ(rig.reader->Seek(t), 1);
  std::shared_ptr<VideoSampleGroup> g;
  ASSERT_EQ(rig.reader->NextSampleGroup(g), nullptr);
  ASSERT_NE(g, nullptr);
  EXPECT_NEAR(Media(g->samples[0]), t, 1000.0 / 30);
  ASSERT_EQ(g->csSamples.size(), 1u);
  EXPECT_EQ(g->csSamples[0]->GetMeta()->clipIndex, 0);
  EXPECT_NEAR(Media(g->csSamples[0]), Media(g->samples[0]), 1000.0 / 30);
  // Into clip 0 and into the image clip.
  EXPECT_EQ(rig.reader->Seek(100), 0);
  ASSERT_EQ(rig.reader->NextSampleGroup(g), nullptr);
  EXPECT_NEAR(Media(g->samples[0]), 100, 1000.0 / 30);
  const auto image2 = rig.track->GetClip(2);
  EXPECT_EQ(rig.reader->Seek(image2->mediaStart + 500), 2);
  ASSERT_EQ(rig.reader->NextSampleGroup(g), nullptr);
  EXPECT_NEAR(Media(g->samples[0]), image2->mediaStart + 500, 1000.0 / 30);
  // Past the end: the last clip, at its last frame.
  EXPECT_EQ(rig.reader->Seek(1e6), 2);
  ASSERT_EQ(rig.reader->NextSampleGroup(g), nullptr);
  ASSERT_NE(g, nullptr);
  // Allows two frame lengths before the media end, since the last frame starts ahead of the end
  // and not on it.
  EXPECT_GT(Media(g->samples[0]), image2->GetMediaEnd() - 2 * 1000.0 / 30);
  // The seek landed on the last group, so the next read already meets the end.
  ASSERT_EQ(rig.reader->NextSampleGroup(g), nullptr);
  EXPECT_EQ(g, nullptr);
}

// After a seek, the sources of every clip but the current one and the one
// after it are told that their reader stopped, so they may close their files.
TEST(VideoTrackReaderTest, SeekTellsTheSourcesOutsideTheCurrentAndNextClipToStop) {
  Rig rig({FileConfig({F().a}, 0, 400), FileConfig({F().lens2}, 0, 400),
           FileConfig({F().a}, 1000, 1400)});
  const std::string name = rig.track->GetName();
  // Reads the stop counter of each clip's first source. A missing source is recorded as -1, so the
  // failure shows up without a null dereference.
  auto stops = [&] {
    std::vector<int> n;
    for (int i = 0; i < 3; ++i) {
      cor::FileSource* source = rig.sources->GetSource(name, i, 0);
      EXPECT_NE(source, nullptr) << i;
      n.push_back(source ? source->GetStoppedReportCount() : -1);
    }
    return n;
  };
  // Worked through for three clips: a seek into clip 0 spares 0 and 1 and stops 2; into clip 1 it
  // spares 1 and 2 and stops 0; clip 2 has no successor, so 0 and 1 are stopped. The seek past the
  // end lands in clip 2 again and reports the same stops once more.
  const struct {
    double time;
    int clip;
    std::vector<int> added;  // stop reports per clip by this seek
  } seeks[] = {
      {100, 0, {0, 0, 1}},
      {rig.track->GetClip(1)->mediaStart + 100, 1, {1, 0, 0}},
      {rig.track->GetClip(2)->mediaStart + 100, 2, {1, 1, 0}},
      {1e6, 2, {1, 1, 0}},
  };
  for (const auto& s : seeks) {
    SCOPED_TRACE(s.time);
    // The counters only add up, so each seek is judged by the difference around it and not by the
    // totals.
    const std::vector<int> before = stops();
    EXPECT_EQ(rig.reader->Seek(s.time), s.clip);
    const std::vector<int> after = stops();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(after[i] - before[i], s.added[i]) << "clip " << i;
    std::shared_ptr<VideoSampleGroup> g;
    // Reads one group so that the next seek leaves a clip that is really in use.
    ASSERT_EQ(rig.reader->NextSampleGroup(g), nullptr);
  }
}

TEST(VideoTrackReaderTest, SecondClipIsPreConnectedOnce) {
  Rig rig({FileConfig({F().a}, 0, 400), FileConfig({F().lens2}, 0, 400),
           FileConfig({F().a}, 1000, 1400)});
  std::vector<std::shared_ptr<VideoSampleGroup>> groups;
  std::string log = CaptureLog([&] { groups = rig.ReadAll(); });
  size_t count = 0;
  // The line break is part of the search text, so an index such as 10 could not be counted as 1.
  for (size_t p = log.find("pre-connect next clip, index: 1\n"); p != std::string::npos;
       p = log.find("pre-connect next clip, index: 1\n", p + 1))
    ++count;
  EXPECT_EQ(count, 1u) << log;
  EXPECT_TRUE(Has(log, "pre-connect next clip, index: 2\n"));
  // 400 ms is exactly frame 12 and the end is inclusive, so each clip gives frames 0 to 12, which
  // is 13 groups. Dividing a group's position by 13 therefore gives its clip.
  ASSERT_EQ(groups.size(), 3u * 13u);  // 0 to 400 ms of each
  for (size_t i = 0; i < groups.size(); ++i)
    EXPECT_EQ(groups[i]->samples[0]->GetMeta()->clipIndex, static_cast<int>(i / 13));
}

// One clip: nothing cached, no background decoding. Several: every later
// clip decodes in the background; a head is cached only when the clip before
// leaves at most 1300 ms.
struct FlagCase {
  const char* name;
  std::vector<double> lengths;  // ms of each clip
  // Expected cacheHead and backgroundDecoding, one entry per clip, in the order of lengths.
  std::vector<bool> head, background;
};

class VideoTrackReaderFlagTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(VideoTrackReaderFlagTest, SetsTheClipFlags) {
  const auto& c = GetParam();
  std::vector<std::shared_ptr<cor::ClipConfig>> clips;
  for (double length : c.lengths) clips.push_back(FileConfig({F().a}, 0, length));
  Rig rig(clips);
  for (size_t i = 0; i < c.lengths.size(); ++i) {
    auto clip = std::static_pointer_cast<cor::FileClip>(rig.track->GetClip(static_cast<int>(i)));
    EXPECT_EQ(clip->cacheHead, c.head[i]) << i;
    EXPECT_FALSE(clip->cacheTail) << i;
    EXPECT_EQ(clip->backgroundDecoding, c.background[i]) << i;
  }
  // Starts at 1 because the first clip has no clip before it. The message about the front cache
  // must appear exactly when the head is not cached.
  for (size_t i = 1; i < c.lengths.size(); ++i) {
    EXPECT_TRUE(Has(rig.log, "video clip " + std::to_string(i) + " enable background decoding"));
    EXPECT_EQ(Has(rig.log, "video clip " + std::to_string(i) + " disable front cache"),
              !c.head[i]);
  }
}

// The limit is inclusive: 1300 ms before a clip still caches its head, 1400 does not. In Mixed,
// clip 1 follows 1400 ms and gets no head cache, while clip 2 follows 800 ms and gets one.
INSTANTIATE_TEST_SUITE_P(
    Table, VideoTrackReaderFlagTest,
    ::testing::Values(FlagCase{"OneClip", {2000}, {false}, {false}},
                      FlagCase{"ShortBefore", {1200, 1000}, {false, true}, {false, true}},
                      FlagCase{"JustAtTheLimit", {1300, 1000}, {false, true}, {false, true}},
                      FlagCase{"LongBefore", {1400, 1000}, {false, false}, {false, true}},
                      FlagCase{"Mixed", {1400, 800, 1000}, {false, false, true},
                               {false, true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VideoTrackReaderTest, PrepareCacheReportsProgressAndStopsAtAnError) {
  Rig rig({FileConfig({F().a}, 0, 1000), FileConfig({F().lens2}, 0, 1000),
           FileConfig({F().a}, 1000, 2000)});
  std::vector<std::pair<int, double>> progress;
  ASSERT_EQ(rig.reader->PrepareCache([&](int i, double f) { progress.push_back({i, f}); }),
            nullptr);
  ASSERT_EQ(progress.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // One call per finished clip, in track order, with the share done so far: 1/3, 2/3, then 1.
    EXPECT_EQ(progress[i].first, i);
    EXPECT_DOUBLE_EQ(progress[i].second, (i + 1) / 3.0);
  }
  // Clip 1 is the only one with a head cache here; it was made.
  auto head = rig.reader->GetClipStates()[1]->frameReaders[0]->GetFrontCacher();
  EXPECT_NE(head, nullptr);

  Rig broken({FileConfig({F().a}, 0, 1000), FileConfig({F().dir + "/missing.mp4"}, 0, 1000),
              FileConfig({F().a}, 1000, 2000)});
  progress.clear();
  auto err = broken.reader->PrepareCache([&](int i, double f) { progress.push_back({i, f}); });
  ASSERT_NE(err, nullptr);
  // Finding the text at position 0 is a starts-with test. The label names clip 1 and its reader 0.
  EXPECT_EQ(err->desc.rfind("cache_clip[1:0]", 0), 0u) << err->desc;
  ASSERT_EQ(progress.size(), 1u);  // clip 0 only
  std::shared_ptr<VideoSampleGroup> g;
  // Compares pointers, so the reader must return the very same error object. Clip 0 is readable,
  // so this also shows that the failure in clip 1 blocks reading from the start.
  EXPECT_EQ(broken.reader->NextSampleGroup(g), err);
}

TEST(VideoTrackReaderTest, ReaderErrorsStickWithTheClipsLabel) {
  Rig rig({FileConfig({F().dir + "/missing.mp4"}, 0, 1000)});
  std::shared_ptr<VideoSampleGroup> g;
  auto err = rig.reader->NextSampleGroup(g);
  ASSERT_NE(err, nullptr);
  const std::string label = rig.track->GetClip(0)->GetLabel();
  ASSERT_EQ(err->desc.rfind(label, 0), 0u) << err->desc;
  // There must be some text behind the label, not the label alone.
  EXPECT_NE(err->desc.size(), label.size());
  EXPECT_EQ(rig.reader->NextSampleGroup(g), err);
  // Seek still returns the clip's index but does not clear the error, as the next read shows.
  EXPECT_EQ(rig.reader->Seek(500), 0);
  EXPECT_EQ(rig.reader->NextSampleGroup(g), err);
}

// Connecting a clip keeps one parked decoder per reader that is not yet
// connected (the oldest of its file) and releases every other; finishing the
// clips empties the pool.
TEST(VideoTrackReaderTest, ConnectKeepsTheClipsDecodersAndReleasesTheRest) {
  Rig rig({FileConfig({F().a, F().lens2}, 0, 300), FileConfig({F().late}, 0, 300)});
  auto* pool = rig.reader->GetDecoderPool();
  // Opens a file and wraps its first video track as a decoder output that can be parked. The asset
  // is handed back through keep, so it lives as long as the test's array.
  auto output = [](const std::string& file, std::shared_ptr<cor::MediaAsset>* keep) {
    *keep = std::make_shared<cor::MediaAsset>(file);
    EXPECT_EQ((*keep)->Load(cor::kNoNetworkId), nullptr);
    return std::make_shared<cor::MediaAssetReaderFrameOutput>(
        (*keep)->GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO).front(),
        std::map<cor::OutputSettingKey, cor::any>{}, nullptr);
  };
  std::shared_ptr<cor::MediaAsset> assets[4];
  auto lens2 = output(F().lens2, &assets[0]);
  auto a1 = output(F().a, &assets[1]);
  auto a2 = output(F().a, &assets[2]);
  // This path leads back to the same a.mp4, but its text differs. The pool goes by the url text,
  // so no reader of the clip may claim this decoder.
  auto other = output(F().dir + "/../" + fs::path(F().dir).filename().string() + "/a.mp4",
                      &assets[3]);  // the same file under another url
  // Taken before the moves below, which leave the local pointers empty. From then on the pool
  // holds the outputs, and an expired entry tells that one was released.
  std::weak_ptr<cor::MediaAssetReaderFrameOutput> w[4] = {lens2, a1, a2, other};
  pool->AddDecoder(F().lens2, "v:0", std::move(lens2));
  // a1 goes in before a2, which makes it the oldest of its file and the one the reader must take.
  pool->AddDecoder(F().a, "v:0", std::move(a1));
  pool->AddDecoder(F().a, "v:0", std::move(a2));
  pool->AddDecoder(F().dir + "/../" + fs::path(F().dir).filename().string() + "/a.mp4", "v:0",
                   std::move(other));
  std::shared_ptr<VideoSampleGroup> g;
  ASSERT_EQ(rig.reader->NextSampleGroup(g), nullptr);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->samples.size(), 2u);
  // Decoders are released by jobs, so the weak pointers can be judged only after those have
  // finished.
  pool->WaitReleaseJobs();
  // The clip's two readers took a1 and lens2; a2 and the other url were released.
  EXPECT_FALSE(w[0].expired());
  EXPECT_FALSE(w[1].expired());
  EXPECT_TRUE(w[2].expired());
  EXPECT_TRUE(w[3].expired());
  EXPECT_EQ(pool->IdleCount(), 0u);
  auto groups = rig.ReadAll();
  // The one added is the group already read above, before ReadAll took over.
  EXPECT_EQ(groups.size() + 1, 20u);  // 10 frames of each clip
  pool->WaitReleaseJobs();
  // Finishing clip 0 released its decoders; the last clip parked its own at
  // its end, until the reader goes.
  ASSERT_EQ(pool->IdleCount(), 1u);
  EXPECT_EQ(pool->Items().front()->url, F().late);
  EXPECT_TRUE(w[0].expired());
  EXPECT_TRUE(w[1].expired());
}

TEST(VideoTrackReaderTest, ParseVideoInfoMatchesFfprobe) {
  auto j = zvtest::FfprobeJson("-select_streams v:0 -show_entries stream=width,height,duration",
                               F().a);
  int32_t w = 0, h = 0;
  int64_t ms = 0;
  ASSERT_TRUE(cor::ParseVideoInfo(F().a, &w, &h, &ms));
  EXPECT_EQ(w, j["streams"][0]["width"].get<int>());
  EXPECT_EQ(h, j["streams"][0]["height"].get<int>());
  // ffprobe prints seconds as text, so the value is scaled to ms and rounded before the
  // comparison.
  EXPECT_EQ(ms, std::llround(std::stod(j["streams"][0]["duration"].get<std::string>()) * 1000));
  // A file that does not exist must give false and a log line.
  std::string log = CaptureLog([&] { EXPECT_FALSE(cor::ParseVideoInfo(F().dir + "/none.mp4", &w, &h, &ms)); });
  EXPECT_TRUE(Has(log, "failed parse video: "));
}

TEST(VideoTrackReaderTest, TrackWithoutClipsIsAnError) {
  // Made without Rig, so that the reader gets a track on which BuildTrack was not called.
  auto track = std::make_shared<cor::RenderTrack>(cor::MakeVideoTrackConfig({}));
  cor::SourceManager sources({track}, {}, nullptr);
  VideoTrackReader reader(&sources, track, {}, F().dir, nullptr);
  std::shared_ptr<VideoSampleGroup> g;
  auto err = reader.NextSampleGroup(g);
  ASSERT_NE(err, nullptr);
  // The first failure is kept: PrepareCache returns the same error object, and Seek answers 0
  // although there is no clip 0.
  EXPECT_EQ(reader.PrepareCache(nullptr), err);
  EXPECT_EQ(reader.Seek(0), 0);
}

}  // namespace
