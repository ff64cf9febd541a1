// Preview sources: the previewer asset reader and its seek policy, the file
// source and asset cache, the source manager and interrupter. Media files are
// made at test time with the ffmpeg program.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "av_toolbox/i_demuxer.h"
#include "av_toolbox/media_asset.h"
#include "editor2/preview2/FileSource.h"
#include "editor2/preview2/PreviewerAssetReader.h"
#include "editor2/preview2/SimpleAssetCache.h"
#include "editor2/preview2/SourceManager.h"
#include "editor2/reader/MediaAssetReaderOutput.h"
#include "media_fixtures.h"
#include "player/RenderTrack.h"
#include "llog_testing/scratch_folder.h"

namespace cor {
namespace {

// Both paths lie inside dir, so removing that one folder cleans up everything the tests generate.
struct PreviewMedia {
  std::string dir;
  std::string av;      // H.264 30 fps, GOP 10, no B-frames + AAC, 3 s
  std::string mjpeg;   // MJPEG 30 fps in MOV, the only track, 2 s
};

// The function-local static runs the ffmpeg commands once per process, on the first call, and
// later callers get the same files. A failed command is recorded against whichever test called
// first, and that test carries on.
const PreviewMedia& Media() {
  static PreviewMedia m = [] {
    PreviewMedia p;
    std::string tmpl_ = llog_testing::ScratchTempDir() + "zavavudi-preview-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer and the X's
    // must stay at the end of the template.
    char* tmpl = tmpl_.data();
    p.dir = mkdtemp(tmpl);
    // atexit takes a plain function pointer, so the lambda cannot capture the path and reads a
    // static instead. This copy is built before the handler is registered, so it is still alive
    // when the handler runs, while m is destroyed earlier.
    static std::string cleanup = p.dir;
    std::atexit([] { std::filesystem::remove_all(cleanup); });
    const std::string ff = "ffmpeg -nostdin -v error -y ";
    p.av = p.dir + "/av.mp4";
    p.mjpeg = p.dir + "/mjpeg30.mov";
    int status = 0;
    // Many expected numbers below rest on these options. A fixed group of 10 with scene cuts
    // disabled puts key frames at 0, 333, 667, 1000 ms and so on, 3 s gives 90 frames, and without
    // B-frames the timestamps rise in packet order.
    zvtest::RunCommand(ff + "-f lavfi -i testsrc=size=64x48:rate=30 -f lavfi -i "
                            "sine=frequency=440:sample_rate=48000 -t 3 -c:v libx264 -g 10 "
                            "-keyint_min 10 -sc_threshold 0 -bf 0 -pix_fmt yuv420p -c:a aac " +
                           p.av,
                       &status);
    EXPECT_EQ(status, 0);
    // Every MJPEG picture is coded on its own, so any of the 60 frames can be a landing point for
    // a skip.
    zvtest::RunCommand(ff + "-f lavfi -i testsrc=size=64x48:rate=30 -t 2 -c:v mjpeg " + p.mjpeg,
                       &status);
    EXPECT_EQ(status, 0);
    return p;
  }();
  return m;
}

// A failed load is a non-fatal failure here: the asset is returned anyway and the calling test
// keeps running.
std::shared_ptr<MediaAsset> Open(const std::string& path) {
  auto asset = std::make_shared<MediaAsset>(path);
  auto error = asset->Load(kNoNetworkId);
  EXPECT_EQ(error, nullptr) << (error ? error->desc : "");
  return asset;
}

// Returns null when the asset has no track of this type, so callers check the result before they
// rely on it.
std::shared_ptr<MediaAssetTrack> FirstTrack(const std::shared_ptr<MediaAsset>& asset, int type) {
  auto tracks = asset->GetTracksWithMediaType(type);
  return tracks.empty() ? nullptr : tracks.front();
}

std::vector<TimeScale> Scales(std::initializer_list<TimeScale> list) { return list; }
// Times are in milliseconds. A factor below 1 means faster playback: the MJPEG cases expect 0.5 to
// read every second frame and 2.0 to read each one.
TimeScale Seg(double start, double end, double factor = 1.0, bool keyOnly = false) {
  TimeScale s;
  s.scaleStartTimeMs = start;
  s.scaleEndTimeMs = end;
  s.factor = factor;
  s.keyFramesOnly = keyOnly;
  return s;
}

// Pulls packets of one track until `count` or the end of the track.
std::vector<std::shared_ptr<MediaSample>> Pull(PreviewerAssetReader& reader, int track,
                                               size_t count) {
  std::vector<std::shared_ptr<MediaSample>> out;
  // One call may append several samples, so the result can be longer than count. After an error
  // the samples gathered so far are still returned.
  while (out.size() < count) {
    size_t before = out.size();
    auto error = reader.AppendOutputSample(track, out);
    EXPECT_EQ(error, nullptr) << (error ? error->desc : "");
    if (error) break;
    // A successful call that adds nothing is not the end by itself, since the reader may just have
    // handled another track's packet. The loop stops only when the track also reports its end.
    if (out.size() == before && reader.IsTrackEnded(track)) break;
  }
  return out;
}

double Ms(const std::shared_ptr<MediaSample>& s, AVRational tb) {
  return PreviewerAssetReader::ToMs(s->GetPacket()->pts, tb);
}
bool Key(const std::shared_ptr<MediaSample>& s) {
  return (s->GetPacket()->flags & AV_PKT_FLAG_KEY) != 0;
}

// googletest builds a new fixture for each test, so each gets a fresh asset and reader. The
// outputs are created but not added, because what the reader caches, drops or seeks depends on
// which outputs are connected and when.
struct AvReader : ::testing::Test {
  void SetUp() override {
    asset = Open(Media().av);
    video = FirstTrack(asset, AVMEDIA_TYPE_VIDEO);
    audio = FirstTrack(asset, AVMEDIA_TYPE_AUDIO);
    // A fatal failure in SetUp keeps the test body from running, which is why the bodies use video
    // and audio without checking them.
    ASSERT_TRUE(video && audio);
    // The reader is told about both streams up front. That alone does not let a stream be read:
    // its output must be added as well.
    reader = std::make_shared<PreviewerAssetReader>(
        asset, std::set<int>{video->stream_index, audio->stream_index});
    videoOut = std::make_shared<MediaAssetReaderOutput>(video);
    audioOut = std::make_shared<MediaAssetReaderOutput>(audio);
  }
  std::shared_ptr<MediaAsset> asset;
  std::shared_ptr<MediaAssetTrack> video, audio;
  std::shared_ptr<PreviewerAssetReader> reader;
  std::shared_ptr<MediaAssetReaderOutput> videoOut, audioOut;
};

TEST_F(AvReader, OutputNotAddedIsAnError) {
  std::vector<std::shared_ptr<MediaSample>> out;
  auto error = reader->AppendOutputSample(video->stream_index, out);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, -1);
  EXPECT_STREQ(error->domain, "com.corvana.duz.PreviewerAssetReader");
  EXPECT_EQ(error->desc, "output not add to reader");
  // Index 99 belongs to no stream of this reader and must also come back as an error.
  EXPECT_NE(reader->AppendOutputSample(99, out), nullptr);
}

TEST_F(AvReader, VideoStartsOnAKeyFrameAndAudioWaitsInItsCache) {
  reader->AddOutput(videoOut, {});
  reader->AddOutput(audioOut, {});
  auto v = Pull(*reader, video->stream_index, 12);
  ASSERT_EQ(v.size(), 12u);
  EXPECT_TRUE(Key(v.front()));
  for (auto& s : v) EXPECT_EQ(s->GetPacket()->stream_index, video->stream_index);
  // Only video was pulled, so these are audio packets met on the way through the interleaved file.
  // They must be kept, as the reader has already moved past them.
  EXPECT_GT(reader->GetCachedPacketCount(audio->stream_index), 0u);
  // Pull stops after the first call that adds something, yet the cache must be empty afterwards.
  // Whatever was waiting therefore has to come out together, even though one packet was asked for.
  auto a = Pull(*reader, audio->stream_index, 1);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(reader->GetCachedPacketCount(audio->stream_index), 0u);
  // With groups of 10, nine out of ten frames are not key frames.
  EXPECT_FALSE(reader->IsAllKeyFrames(video->stream_index));
}

TEST_F(AvReader, UnconnectedVideoIsNotCachedAndConnectedIsBoundedByGroups) {
  reader->AddOutput(audioOut, {});
  // Sixty AAC packets of 1024 samples at 48 kHz cover about 1.28 s. The video packets passed on
  // the way have no output, so they are dropped rather than stored.
  Pull(*reader, audio->stream_index, 60);
  EXPECT_EQ(reader->GetCachedPacketCount(video->stream_index), 0u);

  reader->AddOutput(videoOut, {});
  Pull(*reader, audio->stream_index, 100);  // about 2 s of audio read ahead of video
  // H.264 at 30 fps: at most 31 packets wait, and the cache starts on a key frame.
  size_t cached = reader->GetCachedPacketCount(video->stream_index);
  // Roughly 50 video frames follow the 1.28 s mark, more than the 31 allowed, so reading the audio
  // onwards really puts the limit to work.
  EXPECT_GT(cached, 0u);
  EXPECT_LE(cached, 31u);
  // When the cache drops old packets, what remains must still begin with a key frame, because a
  // decoder cannot start in the middle of a group.
  auto v = Pull(*reader, video->stream_index, 1);
  ASSERT_FALSE(v.empty());
  EXPECT_TRUE(Key(v.front()));
}

TEST_F(AvReader, EndOfFileIsSuccessAndEndsTheTrackOnceItsCacheIsEmpty) {
  reader->AddOutput(videoOut, {});
  reader->AddOutput(audioOut, {});
  // The count is far larger than the file, so Pull runs until the track ends: 3 s at 30 fps gives
  // 90 packets.
  auto v = Pull(*reader, video->stream_index, 10000);
  EXPECT_EQ(v.size(), 90u);
  EXPECT_EQ(reader->GetState(), 2);
  EXPECT_TRUE(reader->IsTrackEnded(video->stream_index));
  EXPECT_FALSE(reader->IsTrackEnded(audio->stream_index));  // its cache still holds packets
  std::vector<std::shared_ptr<MediaSample>> out;
  // Reading past the end is a success without samples, not an error. Pull depends on this to
  // finish quietly.
  EXPECT_EQ(reader->AppendOutputSample(video->stream_index, out), nullptr);
  EXPECT_TRUE(out.empty());
  Pull(*reader, audio->stream_index, 10000);
  EXPECT_TRUE(reader->IsTrackEnded(audio->stream_index));
}

TEST_F(AvReader, TrackStartDiscardsEarlierPacketsOnlyBeforeTheTrackStarted) {
  reader->AddOutput(videoOut, {});
  reader->AddOutput(audioOut, {});
  // Reading audio fills the video cache without starting the video track. Thirty audio packets
  // cover about 0.64 s, so the cache holds packets on both sides of frame 10 at 333 ms.
  Pull(*reader, audio->stream_index, 30);  // video packets cached meanwhile
  ASSERT_GT(reader->GetCachedPacketCount(video->stream_index), 2u);
  // Start at the second key frame (frame 10).
  const int64_t start = video->key_frame_timestamps.at(1);
  reader->SetTrackStartPts(video->stream_index, start);
  auto v = Pull(*reader, video->stream_index, 1);
  ASSERT_FALSE(v.empty());
  EXPECT_GE(v.front()->GetPacket()->pts, start);
  EXPECT_TRUE(Key(v.front()));
  // Started: a later start only logs.
  reader->SetTrackStartPts(video->stream_index, INT64_MAX - 1);
  // If this start were applied, it would discard every remaining packet, so getting one more shows
  // that it had no effect.
  EXPECT_EQ(Pull(*reader, video->stream_index, 1).size(), 1u);
}

TEST_F(AvReader, SeekMarksStartedTracksWithTheDiscontinuity) {
  reader->AddOutput(videoOut, {});
  reader->AddOutput(audioOut, {});
  Pull(*reader, video->stream_index, 3);  // video started, audio not
  // Seeks take the track's own time base, hence the conversion. At 30 fps, 2000 ms is frame 60, a
  // multiple of 10 and so a key frame.
  const int64_t target = av_rescale_q(2000, AVRational{1, 1000}, video->time_base);
  ASSERT_EQ(reader->SeekTo(video->stream_index, target, AVSEEK_FLAG_BACKWARD), nullptr);
  // Cached packets belong to the old position, so a seek on one track has to empty the cache of
  // the other too.
  EXPECT_EQ(reader->GetCachedPacketCount(audio->stream_index), 0u);
  std::vector<std::shared_ptr<MediaSample>> out;
  ASSERT_EQ(reader->AppendOutputSample(video->stream_index, out), nullptr);
  ASSERT_FALSE(out.empty());
  // The marker is one shared object recognised by its pointer. It comes ahead of the first packet
  // from the new position, so the receiver learns of the break before it sees the jump in time.
  EXPECT_EQ(out.front(), DiscontinuityMediaSample());
  auto next = Pull(*reader, video->stream_index, 1);
  ASSERT_FALSE(next.empty());
  // The tolerance is one key frame interval, 10 frames or about 333 ms.
  EXPECT_NEAR(Ms(next.front(), video->time_base), 2000.0, 334.0);
}

TEST_F(AvReader, RemovingTheLastOutputResetsTheReader) {
  reader->AddOutput(videoOut, {});
  reader->AddOutput(audioOut, {});
  Pull(*reader, video->stream_index, 5);
  reader->RemoveOutput(videoOut);
  // The death test runs its statement in a child process, so the reader here is unchanged. While
  // the audio output is still connected, a removed output may not be added again.
  EXPECT_DEATH(reader->AddOutput(videoOut, {}), "is closed");
  reader->RemoveOutput(audioOut);
  // State 0 is the unused state. It returns only when no output is left, and it lifts the ban on
  // adding videoOut.
  EXPECT_EQ(reader->GetState(), 0);
  reader->AddOutput(videoOut, {});  // clean again
  EXPECT_EQ(Pull(*reader, video->stream_index, 1).size(), 1u);
}

TEST_F(AvReader, PacketsOutsideEverySegmentAreNeverSkipped) {
  reader->keyFramesOnly = true;
  // The segment starts at 100 s, far beyond the 3 s file, so its key-frames-only flag covers no
  // packet. Setting the flag on the reader as well must not cause skipping either.
  reader->AddOutput(videoOut, Scales({Seg(100000, 200000, 1.0, true)}));
  auto v = Pull(*reader, video->stream_index, 30);
  EXPECT_EQ(v.size(), 30u);
  EXPECT_TRUE(reader->TakePolicySeeks().empty());
}

TEST_F(AvReader, KeyFramesOnlyStretchJumpsFromKeyToKey) {
  reader->AddOutput(videoOut, Scales({Seg(0, 1000, 1.0, true), Seg(1000, 5000, 1.0, false)}));
  auto v = Pull(*reader, video->stream_index, 40);
  ASSERT_GE(v.size(), 5u);
  // Within the stretch only key frames come; afterwards every frame.
  size_t i = 0;
  // The loop leaves i at the first packet at or after 1000 ms, where the second segment starts.
  for (; i < v.size() && Ms(v[i], video->time_base) < 1000; ++i) EXPECT_TRUE(Key(v[i])) << i;
  EXPECT_EQ(i, 3u);  // key frames at 0, 333 and 667 ms
  // Gaps are compared from i + 1 onwards, because the step into v[i] is still a jump from 667 to
  // 1000 ms. After that each gap must equal the first one, so no frame is missing in between.
  for (size_t j = i + 1; j < v.size(); ++j)
    EXPECT_EQ(v[j]->GetPacket()->pts - v[j - 1]->GetPacket()->pts,
              v[1 + i]->GetPacket()->pts - v[i]->GetPacket()->pts);
  auto seeks = reader->TakePolicySeeks();
  ASSERT_FALSE(seeks.empty());
  for (auto& s : seeks) {
    EXPECT_EQ(s.streamIndex, video->stream_index);
    // Without the backward flag FFmpeg seeks forward, to a key frame at or after the timestamp, so
    // a skip cannot land behind the packet it started from.
    EXPECT_EQ(s.flags, 0);
  }
}

TEST_F(AvReader, NonKeyVideoIsDroppedForAudioReadsButOnlyVideoReadsSeek) {
  std::vector<TimeScale> scales = Scales({Seg(0, 3000, 1.0, true)});
  reader->AddOutput(videoOut, scales);
  reader->AddOutput(audioOut, scales);
  // Eighty audio packets span about 1.7 s and pass several video key frames. A seek made for audio
  // here would move the file position under the connected video output.
  Pull(*reader, audio->stream_index, 80);
  EXPECT_TRUE(reader->TakePolicySeeks().empty());  // video connected: no audio-driven seeks
  auto v = Pull(*reader, video->stream_index, 5);
  ASSERT_FALSE(v.empty());
  // The video packets cached during the audio read were filtered as well, so no non-key frame
  // turns up now.
  for (auto& s : v) EXPECT_TRUE(Key(s));
}

TEST_F(AvReader, AudioDrivesVideoSeeksUntilTheVideoOutputConnects) {
  reader->AddOutput(audioOut, Scales({Seg(0, 3000, 1.0, true)}));
  Pull(*reader, audio->stream_index, 20);
  auto seeks = reader->TakePolicySeeks();
  ASSERT_FALSE(seeks.empty());
  // No earlier seek exists for the first entry, so the distance check is skipped for it.
  int64_t last = -1;
  const double frameMs = 1000.0 / 30;
  for (auto& s : seeks) {
    EXPECT_EQ(s.streamIndex, video->stream_index);
    EXPECT_EQ(s.flags, 0);
    // Always a key frame of the video track, and at least a frame apart.
    EXPECT_NE(std::find(video->key_frame_timestamps.begin(), video->key_frame_timestamps.end(),
                        s.timestamp),
              video->key_frame_timestamps.end());
    // The bound stops audio reads from issuing seeks that gain no more than a single frame. In
    // this file key frames are 333 ms apart, against a frame of 33.3 ms.
    if (last >= 0) { EXPECT_GT(PreviewerAssetReader::ToMs(s.timestamp - last, video->time_base), frameMs); }
    last = s.timestamp;
  }
  EXPECT_NE(reader->GetLastAudioSeekPts(), 0);
  reader->AddOutput(videoOut, Scales({Seg(0, 3000, 1.0, true)}));
  Pull(*reader, audio->stream_index, 5);
  // Once video is connected, its own reads decide the seeks, so the position remembered for
  // audio-driven seeks has to be cleared.
  EXPECT_EQ(reader->GetLastAudioSeekPts(), 0);
  // The earlier seeks were taken above, so anything found here would come from the five packets
  // just read.
  EXPECT_TRUE(reader->TakePolicySeeks().empty());
}

TEST(SeekPolicy, FindNextKeyFrameInRunTable) {
  // With a time base of 1/1000 a pts equals its time in milliseconds, so the table can be read
  // directly.
  const AVRational ms{1, 1000};
  const std::vector<int64_t> keys = {0, 1000, 2500, 4000};
  // segment is the index in scales where the search starts, and target counts only when found is
  // true. For pts 1200 the next key is 2500: it is accepted when the key-frames-only run reaches
  // 3000, and refused when the run stops at 2000.
  struct Case {
    int64_t pts;
    std::vector<TimeScale> scales;
    int segment;
    bool found;
    int64_t target;
  } cases[] = {
      {100, {Seg(0, 2000, 1, true)}, 0, true, 1000},
      // a run of two key-frames-only segments counts as one stretch
      {1200, {Seg(0, 2000, 1, true), Seg(2000, 3000, 1, true)}, 0, true, 2500},
      // the next key frame lies beyond the run
      {1200, {Seg(0, 2000, 1, true), Seg(2000, 3000, 1, false)}, 0, false, 0},
      {4000, {Seg(0, 9000, 1, true)}, 0, false, 0},  // no later key frame
      {100, {Seg(0, 1000, 1, true)}, 0, true, 1000},  // end bound inclusive
  };
  for (const auto& c : cases) {
    int64_t target = 0;
    // Starting from -1 makes the later check for 0 prove that the function writes flags even when
    // it finds nothing.
    int flags = -1;
    bool found =
        PreviewerAssetReader::FindNextKeyFrameInRun(c.pts, ms, c.segment, c.scales, keys, target, flags);
    EXPECT_EQ(found, c.found) << c.pts;
    EXPECT_EQ(flags, 0);
    if (found) { EXPECT_EQ(target, c.target); }
  }
  int64_t target = 0;
  int flags = 0;
  // Without a key frame table there is nowhere to jump, so the answer is no rather than a guess.
  EXPECT_FALSE(PreviewerAssetReader::FindNextKeyFrameInRun(0, ms, 0, {Seg(0, 10, 1, true)}, {},
                                                           target, flags));
}

// expectedStepFrames is the distance between two delivered pictures, counted in source frames. It
// is the inverse of factor, but never below 1, since slow playback still needs each picture once.
struct MjpegCase {
  const char* name;
  double factor;
  int expectedStepFrames;
};

class MjpegSkip : public ::testing::TestWithParam<MjpegCase> {};

TEST_P(MjpegSkip, FastPlaybackReadsOnlyShownPictures) {
  const MjpegCase& c = GetParam();
  auto asset = Open(Media().mjpeg);
  auto track = FirstTrack(asset, AVMEDIA_TYPE_VIDEO);
  ASSERT_TRUE(track);
  ASSERT_EQ(track->codec_id, AV_CODEC_ID_MJPEG);
  auto reader = std::make_shared<PreviewerAssetReader>(asset, std::set<int>{track->stream_index});
  auto out = std::make_shared<MediaAssetReaderOutput>(track);
  // One segment longer than the file keeps the factor the same throughout, so no boundary disturbs
  // the steps.
  reader->AddOutput(out, Scales({Seg(0, 100000, c.factor)}));
  EXPECT_TRUE(reader->IsAllKeyFrames(track->stream_index));
  auto v = Pull(*reader, track->stream_index, 8);
  // At least four pictures give three gaps to compare; fewer would let the loop pass with little
  // or nothing checked.
  ASSERT_GE(v.size(), 4u);
  const double frameMs = 1000.0 / 30;
  for (size_t i = 1; i < v.size(); ++i) {
    double delta = Ms(v[i], track->time_base) - Ms(v[i - 1], track->time_base);
    // For factor 0.5 the gap is 2 * 33.3 = 66.7 ms. The 1 ms margin takes up rounding to the
    // track's time base.
    EXPECT_NEAR(delta, c.expectedStepFrames * frameMs, 1.0) << i;
  }
}

// The lambda turns each name into the test's suffix, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, MjpegSkip,
    ::testing::Values(MjpegCase{"normal", 1.0, 1}, MjpegCase{"double", 0.5, 2},
                      MjpegCase{"triple", 1.0 / 3, 3}, MjpegCase{"slow", 2.0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MjpegSkipBounds, TargetNeverPassesTheSegmentEnd) {
  auto asset = Open(Media().mjpeg);
  auto track = FirstTrack(asset, AVMEDIA_TYPE_VIDEO);
  auto reader = std::make_shared<PreviewerAssetReader>(asset, std::set<int>{track->stream_index});
  auto out = std::make_shared<MediaAssetReaderOutput>(track);
  // Fast up to 500 ms, normal afterwards: the skip stops at the boundary.
  reader->AddOutput(out, Scales({Seg(0, 500, 0.25), Seg(500, 5000, 1.0)}));
  // Factor 0.25 steps four frames, giving 0, 133, 267 and 400 ms. The next step would reach 533
  // ms, so it is cut to 500 ms, where normal playback takes over.
  auto v = Pull(*reader, track->stream_index, 30);
  for (auto& s : reader->TakePolicySeeks())
    EXPECT_LE(PreviewerAssetReader::ToMs(s.timestamp, track->time_base), 500.0 + 0.001);
  bool sawBoundary = false;
  for (size_t i = 1; i < v.size(); ++i) {
    double t = Ms(v[i], track->time_base);
    // The frame at 500 ms is left out because its gap from the previous picture is a shortened
    // skip. Later frames must follow one by one.
    if (t > 520) { EXPECT_NEAR(t - Ms(v[i - 1], track->time_base), 1000.0 / 30, 1.0); }
    // Frames are 33.3 ms apart, so only the one at 500 ms lies within 20 ms of the boundary.
    if (std::fabs(t - 500) < 20) sawBoundary = true;
  }
  EXPECT_TRUE(sawBoundary);
}

// ---- file source and asset cache ----

std::map<int, cor::any> NoOptions() { return {}; }

TEST(FileSourceTest, PrepareOpensOnceAndRepeatsItsResultUntilReset) {
  // The third argument is the clip start in milliseconds, and the two flags say whether audio and
  // video are wanted.
  FileSource source(Media().av, 0, 0.0, true, true, NoOptions());
  // When both types are wanted, video drives: only seek times given for video move the source.
  EXPECT_TRUE(source.IsDrivingMediaType(AVMEDIA_TYPE_VIDEO));
  EXPECT_FALSE(source.IsDrivingMediaType(AVMEDIA_TYPE_AUDIO));
  ASSERT_EQ(source.Prepare(), nullptr);
  auto asset = source.GetAsset();
  auto reader = source.GetReader();
  ASSERT_TRUE(asset && reader);
  EXPECT_EQ(reader->GetState(), 1);
  EXPECT_EQ(source.Prepare(), nullptr);
  // Reset drops the remembered result, so the next Prepare does its work again, but the opened
  // asset and its reader are kept for reuse.
  source.Reset(AVMEDIA_TYPE_VIDEO);
  ASSERT_EQ(source.Prepare(), nullptr);
  EXPECT_EQ(source.GetAsset(), asset);    // not opened again
  EXPECT_EQ(source.GetReader(), reader);
}

TEST(FileSourceTest, SeekTimeOfTheDrivingTypePositionsTheReader) {
  FileSource source(Media().av, 0, 500.0, true, true, NoOptions());
  source.SetSeekTime(1500.0, AVMEDIA_TYPE_AUDIO);  // not the driving type: ignored
  EXPECT_DOUBLE_EQ(source.GetStartTime(), 500.0);
  source.SetSeekTime(1500.0, AVMEDIA_TYPE_VIDEO);
  EXPECT_DOUBLE_EQ(source.GetStartTime(), 1500.0);
  ASSERT_EQ(source.Prepare(), nullptr);
  auto asset = source.GetAsset();
  auto video = FirstTrack(asset, AVMEDIA_TYPE_VIDEO);
  auto reader = source.GetReader();
  reader->AddOutput(std::make_shared<MediaAssetReaderOutput>(video), {});
  auto v = Pull(*reader, video->stream_index, 1);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_TRUE(Key(v.front()));
  double ms = Ms(v.front(), video->time_base);
  EXPECT_LE(ms, 1500.0);  // the key frame at or before the seek time
  // 1500 ms is frame 45, and the key frame before it is frame 40 at 1333 ms, within one interval
  // of 334 ms.
  EXPECT_GT(ms, 1500.0 - 334.0);
  // Reset for the driving type clears the seek time: the clip start again.
  source.Reset(AVMEDIA_TYPE_VIDEO);
  EXPECT_DOUBLE_EQ(source.GetStartTime(), 500.0);
}

TEST(FileSourceTest, AudioOnlySourceSeeksAudioNoEarlierThanTheTrackStart) {
  FileSource source(Media().av, 0, 0.0, false, true, NoOptions());
  // wantAudio false, wantVideo true is the other shape; this one is audio-only:
  FileSource audioOnly(Media().av, 0, 0.0, true, false, NoOptions());
  EXPECT_TRUE(audioOnly.IsDrivingMediaType(AVMEDIA_TYPE_AUDIO));
  // The file has video, the source serves none: a track start must not stop
  // the program; it only holds the seek time back.
  audioOnly.SetTrackStartPts(2000, AVRational{1, 1000});
  ASSERT_EQ(audioOnly.Prepare(), nullptr);
  auto audio = FirstTrack(audioOnly.GetAsset(), AVMEDIA_TYPE_AUDIO);
  auto reader = audioOnly.GetReader();
  // A stream the source does not serve gets no sink in the reader, so a track start for video has
  // nothing to act on.
  EXPECT_FALSE(reader->HasSink(FirstTrack(audioOnly.GetAsset(), AVMEDIA_TYPE_VIDEO)->stream_index));
  reader->AddOutput(std::make_shared<MediaAssetReaderOutput>(audio), {});
  auto a = Pull(*reader, audio->stream_index, 1);
  ASSERT_EQ(a.size(), 1u);
  // wantAudio is true here, so the start does not move the seek time.
  EXPECT_LT(Ms(a.front(), audio->time_base), 100.0);

  // Video-only source: the seek time is at least the track start.
  source.SetTrackStartPts(2000, AVRational{1, 1000});
  ASSERT_EQ(source.Prepare(), nullptr);
  auto video = FirstTrack(source.GetAsset(), AVMEDIA_TYPE_VIDEO);
  auto vreader = source.GetReader();
  vreader->AddOutput(std::make_shared<MediaAssetReaderOutput>(video), {});
  auto v = Pull(*vreader, video->stream_index, 1);
  ASSERT_EQ(v.size(), 1u);
  // 2000 ms is itself a key frame, so the seek lands on it exactly. The small margin covers
  // floating-point rounding.
  EXPECT_GE(Ms(v.front(), video->time_base), 2000.0 - 1e-6);
}

TEST(FileSourceTest, TrackStartAtTheEndReadsNoVideo) {
  FileSource source(Media().av, 0, 1000.0, false, true, NoOptions());
  source.SetTrackStartPtsToEnd();
  ASSERT_EQ(source.Prepare(), nullptr);
  auto video = FirstTrack(source.GetAsset(), AVMEDIA_TYPE_VIDEO);
  auto reader = source.GetReader();
  reader->AddOutput(std::make_shared<MediaAssetReaderOutput>(video), {});
  // Although the clip starts at 1000 ms and two seconds of video follow, every packet lies before
  // the track start. The track ends without a packet and without an error.
  EXPECT_TRUE(Pull(*reader, video->stream_index, 1).empty());
}

TEST(FileSourceTest, InterruptBeforePrepareOpensNothing) {
  FileSource source(Media().av, 0, 0.0, true, true, NoOptions());
  source.Interrupt();
  auto error = source.Prepare();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, -1);
  EXPECT_STREQ(error->domain, "com.corvana.duz.FileSource");
  EXPECT_EQ(error->desc, "prepare interrupted");
  EXPECT_EQ(source.GetAsset(), nullptr);
}

TEST(FileSourceTest, FailedOpenStaysUntilReset) {
  FileSource source(Media().dir + "/missing.mp4", 0, 0.0, true, true, NoOptions());
  auto error = source.Prepare();
  ASSERT_NE(error, nullptr);
  // The pointers are compared, so this must be the stored error object and not an equal one from a
  // second attempt.
  EXPECT_EQ(source.Prepare(), error);
  EXPECT_EQ(source.GetAsset(), nullptr);
  source.Reset(AVMEDIA_TYPE_VIDEO);
  auto again = source.Prepare();
  ASSERT_NE(again, nullptr);
  // The first error is still held by this test, so its address cannot be reused and a different
  // pointer means a different object.
  EXPECT_NE(again, error);  // a new attempt
}

TEST(FileSourceTest, BufferEventsReachTheListenerWithIndices) {
  FileSource source(Media().av, 0, 0.0, true, true, NoOptions());
  std::vector<std::shared_ptr<BufferIOSourceEvent>> events;
  source.SetListener([&](const std::shared_ptr<BufferIOSourceEvent>& e) { events.push_back(e); });
  source.SetClipIndex(3);
  source.SetPartIndex(1);
  // Values 3 and 4 are below the 5 percent threshold, so these events are not throttled and the
  // test needs no clock.
  source.OnBufferIOEvent(kBufferIOProgress, 3, {});
  source.OnBufferIOEvent(kBufferIOProgress, 4, {});
  source.OnBufferIOEvent(kBufferIOEnd, -1, {});
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1]->value, 4);
  EXPECT_EQ(events[2]->type, kBufferIOEnd);
  EXPECT_EQ(events[2]->clipIndex, 3);
  EXPECT_EQ(events[2]->partIndex, 1);
  source.Interrupt();
  // After an interrupt even an event that is exempt from throttling no longer reaches the
  // listener.
  source.OnBufferIOEvent(kBufferIOProgress, 1, {});
  EXPECT_EQ(events.size(), 3u);
}

TEST(FileSourceTest, ProgressAtOrAboveFivePercentIsThrottledTo50Ms) {
  FileSource source(Media().av, 0, 0.0, true, true, NoOptions());
  auto now = std::chrono::steady_clock::time_point() + std::chrono::hours(1);
  // The clock reads now by reference, so advancing the variable moves time without any sleeping.
  source.SetClockForTesting([&] { return now; });
  std::vector<int> values;
  source.SetListener([&](const std::shared_ptr<BufferIOSourceEvent>& e) { values.push_back(e->value); });
  source.OnBufferIOEvent(kBufferIOProgress, 10, {});  // within 50 ms of construction
  now += std::chrono::milliseconds(50);
  source.OnBufferIOEvent(kBufferIOProgress, 20, {});
  now += std::chrono::milliseconds(49);
  source.OnBufferIOEvent(kBufferIOProgress, 30, {});
  source.OnBufferIOEvent(kBufferIOProgress, 4, {});    // below 5: always
  source.OnBufferIOEvent(kBufferIOEnd, -1, {});        // the end: always
  now += std::chrono::milliseconds(1);
  source.OnBufferIOEvent(kBufferIOProgress, 40, {});
  // 20 passes at 50 ms, 30 is dropped at 99 ms, and 40 passes at 100 ms, exactly 50 ms after 20.
  // The exempt events 4 and -1 therefore do not restart the interval.
  EXPECT_EQ(values, (std::vector<int>{20, 4, -1, 40}));
}

TEST(SimpleAssetCacheTest, EachAssetIsHandedOutOnceAndSecondAddReplaces) {
  SimpleAssetCache cache;
  auto a = std::make_shared<MediaAsset>("http://example.invalid/a.mp4");
  auto b = std::make_shared<MediaAsset>("http://example.invalid/a.mp4");
  cache.AddItem(a->GetUrl(), a);
  cache.AddItem(b->GetUrl(), b);
  EXPECT_EQ(cache.Size(), 1u);
  EXPECT_EQ(cache.Take(a->GetUrl()), b);
  // Take removes the entry, so two sources can never be given the same asset.
  EXPECT_EQ(cache.Take(a->GetUrl()), nullptr);
  // The key is whatever string the caller passes; it need not match the asset's own URL.
  cache.AddItem("x", a);
  cache.Clear();
  EXPECT_EQ(cache.Size(), 0u);
  // Cleared assets were cancelled: a load fails at once.
  EXPECT_NE(a->Load(kNoNetworkId), nullptr);
}

TEST(SimpleAssetCacheTest, FileSourceTakesTheCachedAssetInsteadOfOpening) {
  auto cache = std::make_shared<SimpleAssetCache>();
  auto asset = Open(Media().av);
  cache->AddItem(Media().av, asset);
  FileSource source(Media().av, 0, 0.0, true, true, NoOptions());
  // The cache has to be set before Prepare, which is where the source looks for a ready asset.
  source.SetAssetCache(cache);
  ASSERT_EQ(source.Prepare(), nullptr);
  EXPECT_EQ(source.GetAsset(), asset);
  EXPECT_EQ(cache->Size(), 0u);
}

// ---- source manager and interrupter ----

// A one-second clip of the file; clip ids name the sources.
std::shared_ptr<FileClipConfig> MakeClip(const std::string& url, int sourceId, int w = 64,
                                         int h = 48, AVType type = AVType::VIDEO) {
  auto clip = std::make_shared<FileClipConfig>(type);
  clip->urls = {url};
  clip->endTimeMsInSrc = 1000;
  clip->totalSrcDuration = 1000;
  // Clips with the same clipId count as one source and share their FileSource objects, even if
  // their URLs differ.
  clip->clipId = sourceId;
  clip->width = w;
  clip->height = h;
  return clip;
}

std::shared_ptr<RenderTrack> VideoTrack(const std::vector<std::shared_ptr<ClipConfig>>& clips) {
  auto track = std::make_shared<RenderTrack>(MakeVideoTrackConfig(clips));
  // The track must be built before a SourceManager is made from it.
  track->BuildTrack();
  EXPECT_TRUE(track->IsValid()) << track->GetErrorMessage();
  return track;
}

TEST(SourceManagerTest, AssetCacheRule) {
  // The upper-case scheme checks that remote URLs are recognised regardless of case. Building a
  // manager opens nothing, so the host need not exist.
  const std::string remote = "HTTPS://media.example.invalid/clip.mp4";
  // A cache is expected when at least two file clips use the same remote URL and their size is
  // known. Each refused row breaks one of these conditions.
  struct Case {
    const char* name;
    std::vector<std::shared_ptr<ClipConfig>> clips;
    bool cache;
  } cases[] = {
      {"two clips, one remote URL", {MakeClip(remote, 1), MakeClip(remote, 2)}, true},
      {"empty clip between",
       {MakeClip(remote, 1), MakeEmptyClipConfig(0.0, 0.0), MakeClip(remote, 2)},
       true},
      {"one clip", {MakeClip(remote, 1)}, false},
      {"different URLs", {MakeClip(remote, 1), MakeClip(remote + "?b", 2)}, false},
      {"local path", {MakeClip("/tmp/a.mp4", 1), MakeClip("/tmp/a.mp4", 2)}, false},
      {"unknown width", {MakeClip(remote, 1), MakeClip(remote, 2, 0, 48)}, false},
  };
  for (auto& c : cases) {
    SourceManager manager({VideoTrack(c.clips)}, NoOptions(), nullptr);
    EXPECT_EQ(manager.GetAssetCache() != nullptr, c.cache) << c.name;
    if (c.cache) {
      // The sources must hold the manager's own cache, otherwise an asset put in by one clip could
      // not be found by the next.
      EXPECT_EQ(manager.GetSource("video", 0, 0)->GetAssetCache(), manager.GetAssetCache());
    }
  }
  // No video track: no cache.
  auto audioTrack = std::make_shared<RenderTrack>(MakeAudioTrackConfig(
      {MakeClip(remote, 1, 64, 48, AVType::AUDIO), MakeClip(remote, 2, 64, 48, AVType::AUDIO)},
      1.0));
  audioTrack->BuildTrack(VideoTrack({}));
  // Both clips must have survived the build against an empty video track; otherwise the missing
  // cache could be explained by too few clips.
  ASSERT_EQ(audioTrack->GetClipCount(), 2);
  SourceManager manager({audioTrack}, NoOptions(), nullptr);
  EXPECT_EQ(manager.GetAssetCache(), nullptr);
}

TEST(SourceManagerTest, ClipsOfOneSourceShareTheirFileSources) {
  auto a = MakeClip("/tmp/a.mp4", 5);
  a->urls.push_back("/tmp/a2.mp4");
  // The sizes are matched to the URLs by position, so part 0 gets 7 and part 1 gets 9.
  a->mediaSizes = {7, 9};
  a->startTimeMsInSrc = 250;
  auto b = MakeClip("/tmp/other-url-same-source.mp4", 5);
  auto c = MakeClip("/tmp/c.mp4", 6);
  c->hasAudio = false;
  int events = 0;
  SourceManager manager({VideoTrack({a, b, c})}, NoOptions(),
                        [&](const std::shared_ptr<BufferIOSourceEvent>&) { ++events; });
  FileSource* s00 = manager.GetSource("video", 0, 0);
  FileSource* s01 = manager.GetSource("video", 0, 1);
  // Clip b has its own URL but the same id as a, so it must yield the very same objects and no new
  // source.
  EXPECT_EQ(manager.GetSource("video", 1, 0), s00);
  EXPECT_EQ(manager.GetSource("video", 1, 1), s01);
  EXPECT_EQ(s00->GetUrl(), "/tmp/a.mp4");
  EXPECT_EQ(s00->GetMjpegScanLimit(), 7);
  EXPECT_EQ(s01->GetMjpegScanLimit(), 9);
  EXPECT_DOUBLE_EQ(s00->GetClipStartTime(), 250.0);
  EXPECT_TRUE(s00->WantsAudio());
  EXPECT_FALSE(s01->WantsAudio());  // only URL 0 carries audio
  // A shared source keeps the index of the first clip that uses it, so events for clip b carry
  // index 0 as well.
  EXPECT_EQ(s01->GetClipIndex(), 0);
  EXPECT_EQ(s01->GetPartIndex(), 1);
  EXPECT_TRUE(s01->HasListener());
  FileSource* sc = manager.GetSource("video", 2, 0);
  EXPECT_FALSE(sc->WantsAudio());
  // The index is the clip's place in the track, not a count of distinct sources, which would give
  // 1 here.
  EXPECT_EQ(sc->GetClipIndex(), 2);
  EXPECT_DEATH(manager.GetSource("video", 0, 2), "partIndex");
  EXPECT_DEATH(manager.GetSource("nope", 0, 0), "track not found: nope");
}

TEST(SourceManagerTest, BackgroundMusicGetsOneAudioSourcePerFileClip) {
  auto bgm = std::make_shared<RenderTrack>(MakeBgmTrackConfig(
      {MakeClip("/tmp/m.mp3", 1, 0, 0, AVType::AUDIO), MakeEmptyClipConfig(0.0, 0.0)}, 0.5));
  bgm->BuildTrack(VideoTrack({MakeClip("/tmp/v.mp4", 2)}));
  ASSERT_EQ(bgm->GetClipCount(), 2);
  SourceManager manager({bgm}, NoOptions(), nullptr);
  FileSource* source = manager.GetSource("bgm", 0, 0);
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(source->WantsAudio());
  EXPECT_FALSE(source->WantsVideo());
  // The manager was given no callback, so its sources have no listener either.
  EXPECT_FALSE(source->HasListener());
  // Clip 1 exists but is empty, while clip 2 is past the end. Both stop the program with the same
  // kind of message.
  EXPECT_DEATH(manager.GetSource("bgm", 1, 0), "this bgm clip is not file clip: 1");
  EXPECT_DEATH(manager.GetSource("bgm", 2, 0), "this bgm clip is not file clip: 2");
}

TEST(SourceManagerTest, InterruptStopsCallbacksAndEveryLaterOpen) {
  // The clip points to a file that does exist, so the failure at the end can only come from the
  // interrupt.
  SourceManager manager({VideoTrack({MakeClip(Media().av, 1)})}, NoOptions(), nullptr);
  auto interrupter = manager.GetInterrupter();
  int first = 0, second = 0;
  int id1 = interrupter->AddCallback([&] { ++first; });
  int id2 = interrupter->AddCallback([&] { ++second; });
  EXPECT_EQ(id1, 1);
  EXPECT_EQ(id2, 2);
  interrupter->RemoveCallback(id2);
  // Ids start at 1, so 0 names no callback and removing it must do nothing.
  interrupter->RemoveCallback(0);
  manager.Interrupt();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  int late = 0;
  // The id is 3 although id 2 was removed: ids are not reused, so a stale id cannot remove someone
  // else's callback.
  EXPECT_EQ(interrupter->AddCallback([&] { ++late; }), 3);  // runs at once
  EXPECT_EQ(late, 1);
  // The interrupt is permanent for the manager's sources: one that was never opened refuses before
  // it touches the file.
  auto error = manager.GetSource("video", 0, 0)->Prepare();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->desc, "prepare interrupted");
}

// Accepts one connection and never answers it.
class SilentServer {
 public:
  explicit SilentServer(std::function<void()> on_accept) : on_accept_(std::move(on_accept)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, so the system picks a free one, and getsockname
    // below reads it back for the URL.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    // Listening starts before the constructor returns, so a client can connect as soon as it has
    // the URL, even if the thread has not reached accept yet.
    EXPECT_EQ(listen(fd_, 1), 0);
    socklen_t len = sizeof(addr);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    url_ = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/clip.mp4";
    // The thread starts last because it uses fd_ and on_accept_ through this.
    thread_ = std::thread([this] {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      // The callback runs on the server's thread, after a client has connected and while that
      // client waits for its answer.
      on_accept_();
      char buf[512];
      // The request is read and thrown away. The loop ends when the client closes the connection,
      // and until then the client sees an open connection with no reply.
      while (recv(c, buf, sizeof(buf), 0) > 0) {
      }
      close(c);
    });
  }
  ~SilentServer() {
    // Shutting down the listening socket wakes a thread still blocked in accept, so join can
    // return. It does not end an accepted connection: that client must close first. The descriptor
    // is closed only after the join, when the thread no longer uses it.
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  const std::string& url() const { return url_; }

 private:
  std::function<void()> on_accept_;
  int fd_ = -1;
  std::string url_;
  std::thread thread_;
};

TEST(SourceManagerTest, InterruptEndsAnOpenThatIsBlockedOnTheNetwork) {
  // Declared before the server so that it is destroyed after it. The server's destructor joins the
  // thread whose callback uses manager.
  std::unique_ptr<SourceManager> manager;
  SilentServer server([&] { manager->Interrupt(); });  // the open is under way
  // The manager can only be made now, as its clip needs the server's URL. The callback cannot run
  // before this, because nothing connects until Prepare.
  manager = std::make_unique<SourceManager>(
      std::vector<std::shared_ptr<RenderTrack>>{VideoTrack({MakeClip(server.url(), 1)})},
      NoOptions(), nullptr);
  // Prepare blocks this thread on the silent connection until the server thread calls Interrupt.
  // If the interrupt did not reach the running open, the call would be left waiting for a reply.
  auto error = manager->GetSource("video", 0, 0)->Prepare();
  ASSERT_NE(error, nullptr);
  EXPECT_NE(error->desc, "prepare interrupted");  // the asset's own cancellation
  // An open that was cut short must not leave a half-loaded asset behind in the source.
  EXPECT_EQ(manager->GetSource("video", 0, 0)->GetAsset(), nullptr);
}

}  // namespace
}  // namespace cor
