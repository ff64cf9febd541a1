// The file clip readers on files made by the ffmpeg program, against what
// ffprobe decodes from the same files.
#include "exporter/video/VideoReader.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sched.h>

#include "av_toolbox/hwaccel_util.h"

#include "exporter_testing/LogCapture.h"
#include "exporter_testing/MediaFiles.h"
#include "exporter/util/TimeManager.h"
#include "knifebase/Process.h"
#include "knifebase/Processors.h"

namespace cor {
namespace {

using testing_support::Ffmpeg;
using testing_support::LogCapture;
using testing_support::ProbeFrameTimesMs;
using testing_support::ScratchDir;

struct Unit {
  int32_t type;
  int64_t time;
  size_t samples;
  bool operator==(const Unit&) const = default;
};

std::vector<std::string> Video(int fps, const std::string& size, double seconds) {
  return {"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=" + std::to_string(fps), "-t",
          std::to_string(seconds), "-c:v", "libx264", "-preset", "ultrafast", "-bf", "0",
          "-pix_fmt", "yuv420p"};
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<std::string> kSine = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"};
const std::vector<std::string> kAac = {"-c:a", "aac", "-shortest"};

class VideoReaderTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<ScratchDir>("exporter_readers");
    // Inputs first, then their codecs, then the output.
    const std::vector<std::pair<std::string, std::vector<std::string>>> files = {
        {"av30.mp4", std::vector<std::string>{"-f", "lavfi", "-i", "testsrc2=size=160x96:rate=30"} +
                         kSine +
                         std::vector<std::string>{"-t", "3", "-c:v", "libx264", "-preset",
                                                  "ultrafast", "-bf", "0", "-pix_fmt", "yuv420p"} +
                         kAac},
        {"av25.mp4", std::vector<std::string>{"-f", "lavfi", "-i", "testsrc2=size=160x96:rate=25"} +
                         kSine +
                         std::vector<std::string>{"-t", "3", "-c:v", "libx264", "-preset",
                                                  "ultrafast", "-pix_fmt", "yuv420p"} +
                         kAac},
        {"noaudio.mp4", Video(30, "160x96", 2)},
        {"opus.mp4", std::vector<std::string>{"-f", "lavfi", "-i", "testsrc2=size=160x96:rate=30"} + kSine +
                         std::vector<std::string>{"-t", "3", "-c:v", "libx264", "-preset", "ultrafast", "-bf",
                                                  "0", "-pix_fmt", "yuv420p", "-c:a", "libopus", "-shortest"}},
        {"novideo.m4a", kSine + std::vector<std::string>{"-t", "1"} + kAac},
        {"lens1.mp4", Video(30, "160x96", 1) + std::vector<std::string>{"-video_track_timescale", "1000"}},
        {"lens2.mp4", Video(30, "128x64", 1) + std::vector<std::string>{"-video_track_timescale", "1000"}},
        {"late.mp4", Video(30, "128x64", 1) + std::vector<std::string>{"-video_track_timescale", "1000",
                                                                      "-output_ts_offset", "0.001"}},
    };
    for (const auto& [name, args] : files)
      ASSERT_TRUE(Ffmpeg(args + std::vector<std::string>{dir_->File(name)})) << name;
    // A transport stream whose time stamps start half a second before they
    // wrap around: read back, its first frames lie before 0.
    ASSERT_TRUE(Ffmpeg(Video(30, "160x96", 2) +
                       std::vector<std::string>{"-muxdelay", "0", "-muxpreload", "0",
                                                "-output_ts_offset", "95443.2176888", "-f",
                                                "mpegts", dir_->File("negative.ts")}));
    // A file cut short behind its index (its last 40 % of bytes gone), with
    // B-frames: the demuxer fails part way.
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x96:rate=25", "-frames:v", "50", "-c:v", "libx264",
                        "-g", "10", "-pix_fmt", "yuv420p", "-movflags", "+faststart", dir_->File("whole.mp4")}));
    {
      std::ifstream in(dir_->File("whole.mp4"), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ASSERT_FALSE(bytes.empty());
      std::ofstream(dir_->File("cut_short.mp4"), std::ios::binary) << bytes.substr(0, bytes.size() * 6 / 10);
    }
    // Cut in the middle of a group of pictures: an edit list, and the frames
    // before the cut are demuxed with negative times and marked discarded.
    ASSERT_TRUE(Ffmpeg({"-ss", "0.5", "-i", dir_->File("noaudio.mp4"), "-c", "copy",
                        dir_->File("cut.mp4")}));
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static std::string File(const std::string& name) { return dir_->File(name); }

  static std::vector<Unit> ReadAll(VideoReader& reader, std::vector<std::shared_ptr<MediaUnit>>* kept = nullptr) {
    std::vector<Unit> out;
    for (int guard = 0; guard < 100000; ++guard) {
      std::shared_ptr<MediaUnit> unit;
      auto err = reader.ReadNextUnit(unit);
      EXPECT_EQ(err, nullptr);
      if (err || !unit) break;
      out.push_back({unit->type, unit->timeMs, unit->samples.size()});
      if (kept) kept->push_back(unit);
    }
    return out;
  }

  static std::vector<int64_t> Times(const std::vector<Unit>& units, int32_t type) {
    std::vector<int64_t> t;
    for (const Unit& u : units)
      if (u.type == type) t.push_back(u.time);
    return t;
  }

  static std::unique_ptr<ScratchDir> dir_;
};

std::unique_ptr<ScratchDir> VideoReaderTest::dir_;

VideoReaderOptions Software() {
  VideoReaderOptions o;
  o.softwareDecoder = true;
  return o;
}

// A 4:2:0 frame's picture, plane by plane, without the rows' padding.
std::vector<uint8_t> PictureBytes(const AVFrame& f) {
  std::vector<uint8_t> bytes;
  for (int p = 0; p < 3; ++p) {
    const int w = p ? f.width / 2 : f.width, h = p ? f.height / 2 : f.height;
    for (int y = 0; y < h; ++y) bytes.insert(bytes.end(), f.data[p] + y * f.linesize[p], f.data[p] + y * f.linesize[p] + w);
  }
  return bytes;
}

// The reader's rule, run on ffprobe's frame lists: audio next while its last
// time is below the video's (ties to video), the other side once one ends;
// a side ends at its first time past the range. A range's sound starts at
// its start: the sound frame that holds the start comes cut there.
std::vector<Unit> Interleave(std::vector<int64_t> video, std::vector<int64_t> audio, int64_t start,
                             int64_t end) {
  auto cut = [&](std::vector<int64_t>& v, bool sound) {
    std::vector<int64_t> in;
    bool before = false;
    for (int64_t t : v) {
      if (t > end) break;
      if (t >= start) {
        if (sound && before && in.empty() && t > start) in.push_back(start);
        in.push_back(t);
      } else {
        before = true;
      }
    }
    v = in;
  };
  cut(video, false);
  cut(audio, true);
  std::vector<Unit> out;
  size_t vi = 0, ai = 0;
  int64_t lastV = 0, lastA = 0;
  bool vDone = false, aDone = false;
  while (!(vDone && aDone)) {
    const bool a = lastA < lastV || vDone;
    if (a) {
      if (ai == audio.size()) {
        aDone = true;
        lastA = lastV + 1;
        continue;
      }
      lastA = audio[ai++];
      out.push_back({kMediaUnitAudio, lastA, 1});
    } else {
      if (vi == video.size()) {
        vDone = true;
        lastV = lastA + 1;
        continue;
      }
      lastV = video[vi++];
      out.push_back({kMediaUnitVideo, lastV, 1});
    }
  }
  return out;
}

TEST_F(VideoReaderTest, UnitsAreTheDecodedFramesInterleavedByTime) {
  struct Case {
    const char* file;
    bool withAudio;
    bool range;
    int64_t start, end;
  };
  const Case cases[] = {
      {"av30.mp4", false, false, 0, 0},      {"av30.mp4", true, false, 0, 0},
      {"av25.mp4", true, false, 0, 0},       {"av30.mp4", true, true, 1000, 2000},
      {"av25.mp4", false, true, 1000, 2000}, {"cut.mp4", false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.withAudio ? " with audio" : "") +
                 (c.range ? " range" : ""));
    auto reader = c.range ? std::make_shared<SingleVideoReader>(File(c.file), c.start, c.end,
                                                                nullptr, c.withAudio)
                          : std::make_shared<SingleVideoReader>(File(c.file), nullptr, c.withAudio);
    const VideoReaderOptions options = Software();
    ASSERT_EQ(reader->Init(&options), nullptr);
    const auto units = ReadAll(*reader);
    const std::vector<int64_t> video = ProbeFrameTimesMs(File(c.file), "v");
    const std::vector<int64_t> audio =
        c.withAudio ? ProbeFrameTimesMs(File(c.file), "a") : std::vector<int64_t>{};
    ASSERT_FALSE(video.empty());
    const int64_t end = c.range ? c.end : INT64_MAX;
    EXPECT_EQ(units, Interleave(video, audio, c.start, end));
    if (c.range) {
      // The first frame at or after the start; the frame at the end is kept.
      const auto v = Times(units, kMediaUnitVideo);
      ASSERT_FALSE(v.empty());
      EXPECT_EQ(v.front(), *std::lower_bound(video.begin(), video.end(), c.start));
      EXPECT_EQ(v.back(), 2000);
    }
    for (const Unit& u : units) EXPECT_GE(u.time, 0);
    // After the end: no unit, on every further call.
    for (int i = 0; i < 2; ++i) {
      std::shared_ptr<MediaUnit> unit;
      EXPECT_EQ(reader->ReadNextUnit(unit), nullptr);
      EXPECT_EQ(unit, nullptr);
    }
  }
}

// The export's audio clock steps one source frame at a time: a frame's
// length is what the stream's frames hold as ffprobe decodes them (960
// samples for Opus, whose container leaves the frame size open; 1024 for AAC).
TEST_F(VideoReaderTest, AudioFramesAreTimedByWhatTheyHold) {
  for (const char* name : {"opus.mp4", "av30.mp4"}) {
    SCOPED_TRACE(name);
    const auto probe = testing_support::Ffprobe(
        {"-select_streams", "a:0", "-show_entries", "stream=sample_rate:frame=nb_samples"}, File(name));
    ASSERT_FALSE(probe.is_null());
    std::map<int, int> counts;
    for (const auto& f : probe["frames"]) ++counts[f["nb_samples"].get<int>()];
    ASSERT_FALSE(counts.empty());
    const int held = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                       return a.second < b.second;
                     })->first;
    const int rate = std::stoi(probe["streams"][0]["sample_rate"].get<std::string>());

    SingleVideoReader reader(File(name), nullptr, true);
    ASSERT_EQ(reader.Init(nullptr), nullptr);
    const auto audio = reader.GetAudioTrack();
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(TrackAudioFrameSize(*audio), held);

    // 150 frames of the clock after the first (at 0): as long as 150 of the
    // stream's frames.
    AudioTimeManager clock;
    ASSERT_TRUE(clock.InitNextAudio(TrackAudioFrameSize(*audio), audio->sample_rate, audio->time_base));
    clock.Step();
    const int64_t start = clock.NowMs();
    for (int i = 0; i < 150; ++i) clock.Step();
    EXPECT_NEAR(clock.NowMs() - start, 150.0 * held * 1000.0 / rate, 1.0);
  }
}

TEST_F(VideoReaderTest, NegativeTimesAreDroppedWithoutARange) {
  const auto probed = ProbeFrameTimesMs(File("negative.ts"), "v");
  ASSERT_FALSE(probed.empty());
  ASSERT_EQ(probed.front(), -500);
  // The raw samples start before 0 ...
  const VideoReaderOptions options = Software();
  SingleVideoReader raw(File("negative.ts"), nullptr, false);
  ASSERT_EQ(raw.Init(&options), nullptr);
  std::vector<int64_t> rawTimes;
  for (std::shared_ptr<MediaSample> s; raw.ReadVideoSample(s) == nullptr && s;)
    rawTimes.push_back(SingleVideoReader::SampleTimeMs(*s, raw.GetVideoTrack()->time_base));
  EXPECT_EQ(rawTimes, probed);
  // ... and the units are the frames from 0 on.
  std::vector<int64_t> kept;
  for (int64_t t : probed)
    if (t >= 0) kept.push_back(t);
  SingleVideoReader reader(File("negative.ts"), nullptr, false);
  ASSERT_EQ(reader.Init(&options), nullptr);
  EXPECT_EQ(Times(ReadAll(reader), kMediaUnitVideo), kept);
  EXPECT_EQ(kept.size() + 15, probed.size());
}

TEST_F(VideoReaderTest, MissingTracks) {
  auto noVideo = std::make_shared<SingleVideoReader>(File("novideo.m4a"), nullptr, true);
  LogCapture log;
  const auto err = noVideo->Init(nullptr);
  const std::string text = log.text();
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->code, 222);
  EXPECT_STREQ(err->domain, "SingleVideoReader");
  EXPECT_EQ(err->desc, "no video tracks");
  EXPECT_NE(text.find("asset can not find video track ~~~~"), std::string::npos) << text;

  auto noAudio = std::make_shared<SingleVideoReader>(File("noaudio.mp4"), nullptr, true);
  const VideoReaderOptions options = Software();
  ASSERT_EQ(noAudio->Init(&options), nullptr);
  EXPECT_EQ(noAudio->GetAudioTrack(), nullptr);
  ASSERT_NE(noAudio->GetVideoTrack(), nullptr);
  const auto units = ReadAll(*noAudio);
  EXPECT_EQ(units.size(), 60u);
  EXPECT_TRUE(std::all_of(units.begin(), units.end(), [](const Unit& u) { return u.type == kMediaUnitVideo; }));

  auto missing = std::make_shared<SingleVideoReader>(File("missing.mp4"), nullptr, false);
  EXPECT_NE(missing->Init(nullptr), nullptr);
}

TEST_F(VideoReaderTest, DecoderInfoCallbackAndSettingsHook) {
  struct Case {
    bool hookSwitchesHardwareOff;
    int calls;
  };
  for (const Case& c : {Case{true, 0}, Case{false, 1}}) {
    auto reader = std::make_shared<SingleVideoReader>(File("noaudio.mp4"), nullptr, false);
    int calls = 0;
    bool hardware = true;
    reader->SetDecoderInfoCallback([&](const VideoDecoderInfo& info) {
      ++calls;
      hardware = info.hwaccelEnabled;
    });
    if (c.hookSwitchesHardwareOff)
      reader->SetOutputSettingsHook([](std::map<OutputSettingKey, any>& settings) {
        SetSetting<OutputSettingKey::kEnableVideoHwaccel>(settings, false);
      });
    VideoReaderOptions options;  // hardware decoding asked for
    ASSERT_EQ(reader->Init(&options), nullptr);
    EXPECT_EQ(ReadAll(*reader).size(), 60u);
    EXPECT_EQ(calls, c.calls) << c.hookSwitchesHardwareOff;
    // No hardware decoder here: the software decoder is reported.
    if (calls) {
      EXPECT_FALSE(hardware);
    }
  }
}

// A quarter of p processors, rounded up, from 1 to 8.
int QuarterOfTheProcessors(int p) { return std::clamp((p + 3) / 4, 1, 8); }

// The software decoder's threads follow the processors the reading thread
// may run on (a program kept to P processors sees P), so that on fewer
// processors it holds fewer frames: a table of the first P processors.
TEST_F(VideoReaderTest, ASoftwareDecodersThreadsFollowTheProcessorsItMayUse) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  const int all = CPU_COUNT(&allowed);
  for (int p : {1, 4, 5, 8, 15, all}) {
    if (p > all) continue;
    cpu_set_t kept;
    CPU_ZERO(&kept);
    for (int c = 0, n = 0; c < CPU_SETSIZE && n < p; ++c)
      if (CPU_ISSET(c, &allowed)) {
        CPU_SET(c, &kept);
        ++n;
      }
    ASSERT_EQ(sched_setaffinity(0, sizeof kept, &kept), 0);
    SingleVideoReader reader(File("av25.mp4"), nullptr, false);
    const VideoReaderOptions options = Software();
    const bool opened = reader.Init(&options) == nullptr;
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    ASSERT_TRUE(opened) << p << " processors";
    const auto threads = reader.DecoderSettings().find(OutputSettingKey::kDecodeThreads);
    ASSERT_NE(threads, reader.DecoderSettings().end()) << p << " processors";
    EXPECT_EQ(SettingCast<OutputSettingKey::kDecodeThreads>(threads->second), QuarterOfTheProcessors(p))
        << p << " processors";
  }
}

// A software decoder runs on a quarter of the processors it may use, at most 8
// (the codec's own count, up to 16, holds 16 frames and more of a 5760 x
// 2880 file) unless the settings hook gives a count; so does the software
// decoder that opens where hardware decoding is asked and the machine has
// none for the file (it had one thread); a hardware decoder is left as it
// is. The threaded
// decoder hands out the same frames, byte for byte, as one thread does (a
// file with B-frames, which a threaded decoder holds longest).
TEST_F(VideoReaderTest, SoftwareDecoderTakesBoundedThreadsAndTheSameFrames) {
  struct Case {
    bool software;
    int hookThreads;  // 0: no hook
    int expected;     // -1: no count in the settings
  };
  const bool noHardwareDecoder = ChooseBestHWVideoDecoderAccelImpl(AV_CODEC_ID_H264, 320, 240, false) == kHWDeviceNone;
  const int own = QuarterOfTheProcessors(knife::ProcessorsInUse());
  const Case cases[] = {{true, 0, own}, {true, 1, 1}, {true, 3, 3}, {false, 0, noHardwareDecoder ? own : -1}};
  std::vector<std::vector<std::vector<uint8_t>>> pictures;
  for (const Case& c : cases) {
    SingleVideoReader reader(File("av25.mp4"), nullptr, false);
    if (c.hookThreads > 0)
      reader.SetOutputSettingsHook([n = c.hookThreads](std::map<OutputSettingKey, any>& settings) {
        SetSetting<OutputSettingKey::kDecodeThreads>(settings, n);
      });
    const VideoReaderOptions options = c.software ? Software() : VideoReaderOptions{};
    ASSERT_EQ(reader.Init(&options), nullptr);
    const auto& settings = reader.DecoderSettings();
    const auto threads = settings.find(OutputSettingKey::kDecodeThreads);
    if (c.expected < 0) {
      EXPECT_EQ(threads, settings.end()) << c.software << " " << c.hookThreads;
      continue;
    }
    ASSERT_NE(threads, settings.end()) << c.software << " " << c.hookThreads;
    EXPECT_EQ(SettingCast<OutputSettingKey::kDecodeThreads>(threads->second), c.expected);
    std::vector<std::shared_ptr<MediaUnit>> kept;
    const auto units = ReadAll(reader, &kept);
    EXPECT_EQ(Times(units, kMediaUnitVideo), ProbeFrameTimesMs(File("av25.mp4"), "v")) << c.hookThreads;
    std::vector<std::vector<uint8_t>> frames;
    for (const auto& unit : kept) {
      const AVFrame* f = unit->samples[0]->GetFrame().get();
      ASSERT_NE(f, nullptr);
      frames.push_back(PictureBytes(*f));
    }
    pictures.push_back(std::move(frames));
  }
  ASSERT_EQ(pictures.size(), noHardwareDecoder ? 4u : 3u);
  ASSERT_EQ(pictures[0].size(), 75u);
  EXPECT_TRUE(pictures[0] == pictures[1]) << "the threaded decoder's frames differ from one thread's";
  EXPECT_TRUE(pictures[2] == pictures[1]) << "three threads' frames differ from one thread's";
  if (noHardwareDecoder) {
    EXPECT_TRUE(pictures[3] == pictures[1]) << "the fallen-back decoder's frames differ from one thread's";
  }
}

// Frames the caller does not need are left out of decoding where no other
// picture refers to them (the B-frames of a default libx264 file): every
// unit still comes, at its time; each needed one holds the picture a whole
// decode gives, on one thread and on several. The need may change with what
// the caller has read: a caller that, having read frame 20, takes every
// frame after it (as the saliency pass does once it follows a region) gets
// them all, though the decoder was fed some of them before.
// Whether frame i is used, given how many frames were read before it is
// asked (the frames between may change the answer: read decides).
struct NeedCase {
  const char* name;
  int threads;
  std::function<bool(int64_t i, int64_t read)> need;
  std::function<bool(int64_t i)> used;
  int leavesOut;
};

// The first pass's rule at 30 fps: every second frame.
const NeedCase kEverySecond = {"every second", 1, [](int64_t i, int64_t) { return i % 2 == 0; },
                               [](int64_t i) { return i % 2 == 0; }, 1};
// The saliency pass's rule: once it has read frame 20 (where it starts to
// follow a region), every frame; before, any frame from the next fifth on
// (a region found there may be followed).
const NeedCase kFifthsThenAll = {"every fifth, then all from 20", 1,
                                 [](int64_t i, int64_t read) { return read > 20 || i >= (read + 4) / 5 * 5; },
                                 [](int64_t i) { return i % 5 == 0 || i >= 20; }, 1};
// The saliency pass searching the whole clip: every fifth frame.
const NeedCase kEveryFifth = {"every fifth", 1, [](int64_t i, int64_t read) { return i >= (read + 4) / 5 * 5; },
                              [](int64_t i) { return i % 5 == 0; }, 1};

NeedCase OnThreads(NeedCase c, int threads) {
  c.threads = threads;
  return c;
}

// A reader of the whole file, or of [0, endMs) where endMs > 0 (as auto
// framing reads), on `threads` decoding threads (0: the decoder's own).
std::unique_ptr<SingleVideoReader> SoftwareReader(const std::string& file, int64_t endMs, int threads) {
  auto reader = endMs > 0 ? std::make_unique<SingleVideoReader>(file, 0, endMs, nullptr, false)
                          : std::make_unique<SingleVideoReader>(file, nullptr, false);
  if (threads > 0)
    reader->SetOutputSettingsHook([threads](std::map<OutputSettingKey, any>& settings) {
      SetSetting<OutputSettingKey::kDecodeThreads>(settings, threads);
    });
  return reader;
}

// Reads `file` with the case's need and holds it to a whole decode's
// pictures and times: every unit comes at its time, each used one with the
// whole decode's picture, only unused ones without a sample. The frames
// left out.
int64_t ExpectNeededFramesAsDecoded(const std::string& file, int64_t endMs, const NeedCase& c,
                                    const std::vector<std::vector<uint8_t>>& whole,
                                    const std::vector<int64_t>& times) {
  SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.threads) + " thread(s)");
  auto reader = SoftwareReader(file, endMs, c.threads);
  int64_t read = 0;
  reader->SetFrameNeed([&](int64_t i) { return c.need(i, read); });
  const VideoReaderOptions options = Software();
  EXPECT_EQ(reader->Init(&options), nullptr);
  std::vector<std::shared_ptr<MediaUnit>> kept;
  for (;;) {
    std::shared_ptr<MediaUnit> unit;
    const auto err = reader->ReadNextUnit(unit);
    EXPECT_EQ(err, nullptr) << "after " << read << " frames: " << (err ? err->desc : "");
    if (err || !unit) break;
    if (unit->type != kMediaUnitVideo) continue;
    kept.push_back(unit);
    ++read;
  }
  EXPECT_EQ(kept.size(), whole.size());
  int64_t leftOut = 0;
  for (size_t i = 0; i < std::min(kept.size(), whole.size()); ++i) {
    EXPECT_EQ(kept[i]->timeMs, times[i]) << i;
    if (kept[i]->samples.empty()) {
      ++leftOut;
      EXPECT_FALSE(c.used(static_cast<int64_t>(i))) << "frame " << i << " is used but was left out";
      continue;
    }
    EXPECT_EQ(kept[i]->samples.size(), 1u);
    EXPECT_TRUE(PictureBytes(*kept[i]->samples[0]->GetFrame()) == whole[i]) << "frame " << i;
  }
  EXPECT_EQ(leftOut, reader->LeftOutFrames());
  if (c.leavesOut >= 0) {
    EXPECT_EQ(leftOut > 0, c.leavesOut == 1) << leftOut << " frames left out";
  }
  return leftOut;
}

// A whole decode's video pictures and times.
void WholeDecode(const std::string& file, int64_t endMs, std::vector<std::vector<uint8_t>>& whole,
                 std::vector<int64_t>& times) {
  auto reader = SoftwareReader(file, endMs, 0);
  const VideoReaderOptions options = Software();
  ASSERT_EQ(reader->Init(&options), nullptr);
  for (;;) {
    std::shared_ptr<MediaUnit> unit;
    ASSERT_EQ(reader->ReadNextUnit(unit), nullptr);
    if (!unit) break;
    if (unit->type != kMediaUnitVideo) continue;
    ASSERT_EQ(unit->samples.size(), 1u);
    times.push_back(unit->timeMs);
    whole.push_back(PictureBytes(*unit->samples[0]->GetFrame()));
  }
}

// Frames the caller does not need are left out of decoding where no other
// picture refers to them (the B-frames of a default libx264 file): every
// unit still comes, at its time; each needed one holds the picture a whole
// decode gives, on one thread and on several. The need may change with what
// the caller has read: a caller that, having read frame 20, takes every
// frame after it (as the saliency pass does once it follows a region) gets
// them all, though the decoder was fed some of them before.
TEST_F(VideoReaderTest, FramesNotNeededAreLeftOutAndTheNeededOnesAreAsDecoded) {
  const std::string file = File("whole.mp4");
  std::vector<std::vector<uint8_t>> whole;
  std::vector<int64_t> times;
  WholeDecode(file, 0, whole, times);
  ASSERT_EQ(whole.size(), 50u);
  // leavesOut: 1 some frames are left out, 0 none, -1 either (the decoder's
  // threads hold frames back, and the rule asks for frames ahead).
  NeedCase fifthsOnThree = OnThreads(kFifthsThenAll, 3);
  fifthsOnThree.leavesOut = -1;
  const NeedCase cases[] = {
      kEverySecond,
      OnThreads(kEverySecond, 3),
      kFifthsThenAll,
      fifthsOnThree,
      {"all", 3, [](int64_t, int64_t) { return true; }, [](int64_t) { return true; }, 0},
  };
  for (const NeedCase& c : cases) ExpectNeededFramesAsDecoded(file, 0, c, whole, times);
}

// Files other programs write, made by ffmpeg from a synthcam camera file
// (H.264 with B-frames, sound): remuxes, edit lists, B-frame pyramids, open
// groups of pictures, HEVC, a variable frame rate, a file that begins with
// frames that are not key frames.
class OtherWritersFiles : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<ScratchDir>("exporter_other_writers");
    const std::string camera = dir_->File("camera.corv");
    const auto made = knife::RunProcess(
        {SYNTHCAM_PROGRAM, "--offset",
         "2_240.000_240.000_240.000_0.000_0.000_0.000_240.000_720.000_240.000_0.000_0.000_180.000_960_480_528",
         "--out", dir_->File("frames"), "--frames", "48", "--fps", "30", "--rotate", "0,0,1,30", "--corv", camera});
    ASSERT_TRUE(made.Succeeded()) << made.output;
    const std::vector<std::string> x264 = {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"};
    const std::vector<std::string> x265 = {"-c:v", "libx265", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    // Each made from the camera file, or from an earlier one (`from`).
    struct Made {
      std::string name, from;
      std::vector<std::string> before, after;
    };
    const std::vector<Made> files = {
        {"remux.mp4", "", {}, {"-map", "0", "-c", "copy"}},
        {"remux.mov", "", {}, {"-map", "0", "-c", "copy"}},
        {"cut.mp4", "", {"-ss", "0.4"}, {"-c", "copy"}},
        {"offset.mp4", "", {}, {"-c", "copy", "-output_ts_offset", "0.25"}},
        {"pyramid.mp4", "", {}, x264 + std::vector<std::string>{"-x264-params", "keyint=12:bframes=3:b-pyramid=normal"}},
        {"strict.mov", "", {}, x264 + std::vector<std::string>{"-x264-params", "keyint=16:bframes=5:b-pyramid=strict"}},
        {"open_gop.mp4", "", {}, x264 + std::vector<std::string>{"-x264-params", "keyint=10:bframes=3:open-gop=1"}},
        {"hevc.mp4", "", {}, x265 + std::vector<std::string>{"-x265-params", "keyint=12:bframes=4:log-level=error"}},
        {"hevc_layers.mp4", "", {}, x265 + std::vector<std::string>{"-x265-params",
                                                                    "keyint=16:bframes=4:temporal-layers=1:log-level=error"}},
        {"hevc_no_b.mp4", "", {}, x265 + std::vector<std::string>{"-x265-params", "keyint=12:bframes=0:log-level=error"}},
        {"vfr.mp4", "", {}, std::vector<std::string>{"-vf", "select='not(between(n,9,13))*not(eq(mod(n,7),3))'",
                                                    "-fps_mode", "vfr"} + x264},
        {"cut_pyramid.mp4", "pyramid.mp4", {"-ss", "0.3"}, {"-c", "copy"}},
        {"not_key_first.mp4", "pyramid.mp4", {}, {"-ss", "0.3", "-c", "copy", "-copyinkf"}},
        {"not_key_first.ts", "pyramid.mp4", {}, {"-ss", "0.3", "-c", "copy", "-copyinkf", "-f", "mpegts"}},
    };
    for (const Made& m : files) {
      const std::string input = m.from.empty() ? camera : dir_->File(m.from);
      ASSERT_TRUE(Ffmpeg(m.before + std::vector<std::string>{"-i", input} + m.after +
                         std::vector<std::string>{dir_->File(m.name)}))
          << m.name;
      names_.push_back(m.name);
    }
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static std::unique_ptr<ScratchDir> dir_;
  static std::vector<std::string> names_;
};

std::unique_ptr<ScratchDir> OtherWritersFiles::dir_;
std::vector<std::string> OtherWritersFiles::names_;

// Both passes' rules of auto framing, read as it reads (from 0 to the end),
// on one decoding thread and on the decoder's own: every needed frame comes
// with a whole decode's picture at its time, and no read fails.
TEST_F(OtherWritersFiles, EveryNeededFrameComesAsAWholeDecodeGivesIt) {
  constexpr int64_t kEndMs = 60000;
  for (const std::string& name : names_) {
    SCOPED_TRACE(name);
    const std::string file = dir_->File(name);
    std::vector<std::vector<uint8_t>> whole;
    std::vector<int64_t> times;
    WholeDecode(file, kEndMs, whole, times);
    ASSERT_GT(whole.size(), 20u);
    for (const NeedCase& rule : {kEverySecond, kFifthsThenAll, kEveryFifth})
      for (int threads : {1, 0}) {
        NeedCase c = OnThreads(rule, threads);
        c.leavesOut = -1;
        const int64_t leftOut = ExpectNeededFramesAsDecoded(file, kEndMs, c, whole, times);
        std::printf("%s, %s, %d thread(s): %lld of %zu frames left out\n", name.c_str(), c.name, threads,
                    static_cast<long long>(leftOut), whole.size());
      }
  }
}

// A file that fails part way: every frame whose packets were read comes out
// before the error, on one decoding thread and on the codec's threads alike
// (which hold a frame a thread: without a drain they would be lost).
TEST_F(VideoReaderTest, AFileCutShortGivesItsFramesBeforeTheError) {
  std::vector<int> counts;
  for (int threads : {1, 0}) {
    SingleVideoReader reader(File("cut_short.mp4"), nullptr, false);
    if (threads > 0)
      reader.SetOutputSettingsHook([threads](std::map<OutputSettingKey, any>& settings) {
        SetSetting<OutputSettingKey::kDecodeThreads>(settings, threads);
      });
    const VideoReaderOptions options = Software();
    ASSERT_EQ(reader.Init(&options), nullptr);
    int frames = 0;
    std::shared_ptr<Error> error;
    for (int guard = 0; guard < 1000 && !error; ++guard) {
      std::shared_ptr<MediaUnit> unit;
      error = reader.ReadNextUnit(unit);
      if (!error && !unit) break;
      if (unit && unit->type == kMediaUnitVideo) ++frames;
    }
    EXPECT_NE(error, nullptr) << "a file cut short ended as if whole (" << threads << " threads)";
    counts.push_back(frames);
  }
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_GT(counts[0], 0);
  EXPECT_LT(counts[0], 50);
  EXPECT_EQ(counts[1], counts[0]) << "the threaded decoder lost frames at the failed read";
}

TEST_F(VideoReaderTest, CoupleReaderPairsTheLensesOfOneInstant) {
  auto couple = std::make_shared<CoupleVideoReader>(File("lens1.mp4"), File("lens2.mp4"), nullptr, false);
  int hookCalls = 0;
  couple->SetOutputSettingsHook([&](std::map<OutputSettingKey, any>& settings) {
    ++hookCalls;
    SetSetting<OutputSettingKey::kDecodeThreads>(settings, 2);
  });
  const VideoReaderOptions options = Software();
  ASSERT_EQ(couple->Init(&options), nullptr);
  std::vector<std::shared_ptr<MediaUnit>> kept;
  const auto units = ReadAll(*couple, &kept);
  const auto lens1 = ProbeFrameTimesMs(File("lens1.mp4"), "v");
  ASSERT_EQ(units.size(), lens1.size());
  for (size_t i = 0; i < units.size(); ++i) {
    EXPECT_EQ(units[i], (Unit{kMediaUnitVideo, lens1[i], 2}));
    EXPECT_EQ(kept[i]->samples[0]->GetFrame()->width, 160);  // lens 1 first
    EXPECT_EQ(kept[i]->samples[1]->GetFrame()->width, 128);
    // Each lens in its own stream, as the render reads it.
    EXPECT_EQ(kept[i]->samples[0]->GetMeta()->imageLayout, 2);
    EXPECT_EQ(kept[i]->samples[1]->GetMeta()->imageLayout, 2);
  }
  // Both lens decoders got the settings of the first one, the hook ran once.
  EXPECT_EQ(hookCalls, 1);
  const auto& s1 = couple->LensReader(1)->DecoderSettings();
  const auto& s2 = couple->LensReader(2)->DecoderSettings();
  ASSERT_EQ(s1.size(), s2.size());
  ASSERT_TRUE(s2.count(OutputSettingKey::kDecodeThreads));
  EXPECT_EQ(SettingCast<OutputSettingKey::kDecodeThreads>(s2.at(OutputSettingKey::kDecodeThreads)), 2);
  EXPECT_EQ(SettingCast<OutputSettingKey::kEnableVideoHwaccel>(s2.at(OutputSettingKey::kEnableVideoHwaccel)),
            false);

  // Lens 2 runs 1 ms late: no pair ever matches, and reading ends.
  auto late = std::make_shared<CoupleVideoReader>(File("lens1.mp4"), File("late.mp4"), nullptr, false);
  ASSERT_EQ(late->Init(&options), nullptr);
  EXPECT_TRUE(ReadAll(*late).empty());
}

TEST_F(VideoReaderTest, CoupleReaderRangeAndAudioOfTheFirstLens) {
  auto couple = std::make_shared<CoupleVideoReader>(File("av30.mp4"), File("av30.mp4"), 1000, 2000,
                                                    nullptr, true);
  const VideoReaderOptions options = Software();
  ASSERT_EQ(couple->Init(&options), nullptr);
  ASSERT_NE(couple->GetAudioTrack(), nullptr);
  const auto units = ReadAll(*couple);
  const auto video = Times(units, kMediaUnitVideo);
  ASSERT_FALSE(video.empty());
  EXPECT_EQ(video.front(), 1000);
  EXPECT_EQ(video.back(), 2000);
  const auto audio = Times(units, kMediaUnitAudio);
  ASSERT_FALSE(audio.empty());
  EXPECT_GE(audio.front(), 979);  // the audio frame holding 1000 ms or the next
  EXPECT_LE(audio.back(), 2000);
  for (const Unit& u : units) EXPECT_EQ(u.samples, u.type == kMediaUnitVideo ? 2u : 1u);
}

}  // namespace
}  // namespace cor
