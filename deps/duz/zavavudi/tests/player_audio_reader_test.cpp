// Audio track reader: the mixed stream against the ffmpeg program's graph
// with the same filters, weights and formats, the music weight, the channel
// options, the mute flag, sticky errors and the end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include "audio_test_util.h"
#include "editor2/preview2/AudioTrackReader.h"
#include "editor2/preview2/SampleCache.h"
#include "editor2/preview2/SourceManager.h"
#include "editor2/utils/AudioMixer.h"
#include "player/ClipConfig.h"
#include "player/RenderTrack.h"
#include "player_test_util.h"

namespace {

using cor::AudioTrackReader;
using cor::MixedAudioSample;
using playertest::CaptureLog;
using playertest::Has;

// dir ends with a slash, so tests append a bare file name to it for their own scratch files.
struct Wavs {
  std::string dir, a440, b1k, mono;
};

// The static local is filled on the first call, so ffmpeg makes the three files once per process
// and later calls return the same paths. A failed ffmpeg run is recorded as a non-fatal failure of
// whichever test called first; the paths are returned all the same.
const Wavs& W() {
  static const Wavs w = [] {
    Wavs f;
    f.dir = cor::test::AudioTempDir() + "/";
    f.a440 = f.dir + "a440.wav";
    f.b1k = f.dir + "b1k.wav";
    f.mono = f.dir + "mono.wav";
    EXPECT_TRUE(cor::test::RunFfmpeg("-f lavfi -i \"sine=frequency=440:sample_rate=48000:duration=3\" "
                                     "-ac 2 -c:a pcm_s16le " + f.a440));
    EXPECT_TRUE(cor::test::RunFfmpeg("-f lavfi -i \"sine=frequency=1000:sample_rate=48000:duration=3\" "
                                     "-ac 2 -c:a pcm_s16le " + f.b1k));
    EXPECT_TRUE(cor::test::RunFfmpeg("-f lavfi -i \"sine=frequency=700:sample_rate=48000:duration=1\" "
                                     "-ac 1 -c:a pcm_s16le " + f.mono));
    return f;
  }();
  return w;
}

// Makes an audio clip from one URL. start and end are milliseconds in the source, and the fades
// are lengths in milliseconds, so fadeOut 1000 on a 0 to 3000 clip begins at 2000.
std::shared_ptr<cor::FileClipConfig> Clip(const std::string& url, double start, double end,
                                          int id, double volume = 1, double fadeIn = 0,
                                          double fadeOut = 0) {
  auto c = std::make_shared<cor::FileClipConfig>(cor::AVType::AUDIO);
  c->urls = {url};
  c->startTimeMsInSrc = start;
  c->endTimeMsInSrc = end;
  // This stays 3000 whatever end is: the two stereo tones last 3 s, and the shorter files in these
  // tests are given the same figure.
  c->totalSrcDuration = 3000;
  c->volume = volume;
  c->afadeIn = fadeIn;
  c->afadeOut = fadeOut;
  c->hasVideo = false;
  c->clipId = id;
  return c;
}

// weight is the configured share in the mix. With a music track present the reader may use another
// value, as the weight tests below show.
std::shared_ptr<cor::RenderTrackConfig> Track(const std::string& name,
                                              std::vector<std::shared_ptr<cor::ClipConfig>> clips,
                                              double weight, bool bgm = false) {
  auto t = std::make_shared<cor::RenderTrackConfig>(cor::AVType::AUDIO, name, std::move(clips),
                                                    weight, false);
  t->isBgm = bgm;
  return t;
}

// Builds the chain a reader needs: configurations become built tracks, the tracks feed a source
// manager, and the reader pulls from that. The log of the whole construction is kept, because the
// channel options are reported there and not while reading.
struct Rig {
  std::shared_ptr<cor::RenderTrack> video;
  std::vector<std::shared_ptr<cor::RenderTrack>> tracks;
  std::unique_ptr<cor::SourceManager> sources;
  std::unique_ptr<AudioTrackReader> reader;
  std::string log;
  Rig(const std::vector<std::shared_ptr<cor::RenderTrackConfig>>& configs,
      std::map<int, cor::any> options = {}) {
    log = CaptureLog([&] {
      // Audio tracks are laid out against the video track: 3 s of blank video here.
      video = std::make_shared<cor::RenderTrack>(
          cor::MakeVideoTrackConfig({cor::MakeEmptyClipConfig(3000, 0)}));
      // The video track has to be built before the loop, since each audio track is handed it when
      // it is built itself.
      video->BuildTrack();
      for (const auto& c : configs) {
        tracks.push_back(std::make_shared<cor::RenderTrack>(c));
        tracks.back()->BuildTrack(video);
      }
      // The source manager gets the audio tracks and the video track; the reader gets the audio
      // tracks alone, so track indexes in the tests match the order of configs.
      auto all = tracks;
      all.push_back(video);
      sources = std::make_unique<cor::SourceManager>(all, options, nullptr);
      reader = std::make_unique<AudioTrackReader>(sources.get(), tracks, options);
    });
  }
  ~Rig() {
    // The reader was given a raw pointer to the source manager, so it has to go first.
    reader.reset();
    sources.reset();
  }
  // Reads from the current position to the end. An error fails the test but still returns the
  // samples read so far, so callers that index into the result check that it is not empty.
  std::vector<std::shared_ptr<MixedAudioSample>> ReadAll() {
    std::vector<std::shared_ptr<MixedAudioSample>> out;
    for (;;) {
      std::shared_ptr<MixedAudioSample> m;
      auto err = reader->NextSample(m);
      if (err) {
        ADD_FAILURE() << *err;
        break;
      }
      // No error and no sample together mean the end of the stream.
      if (!m) break;
      out.push_back(m);
    }
    return out;
  }
};

// Joins the frames into one list of interleaved values: left at even indexes, right at odd ones.
// Tests therefore divide an index by 2 to get a sample position, and by 48 more to get
// milliseconds.
std::vector<int16_t> Pcm(const std::vector<std::shared_ptr<MixedAudioSample>>& mixed) {
  std::vector<int16_t> out;
  for (const auto& m : mixed) {
    const AVFrame* f = m->sample->GetFrame().get();
    EXPECT_EQ(f->format, AV_SAMPLE_FMT_S16);
    EXPECT_EQ(f->sample_rate, 48000);
    EXPECT_EQ(f->ch_layout.nb_channels, 2);
    // Packed 16-bit audio keeps both channels in data[0]. nb_samples counts per channel, so a
    // frame of 1024 samples gives 2048 values.
    const auto* p = reinterpret_cast<const int16_t*>(f->data[0]);
    out.insert(out.end(), p, p + f->nb_samples * 2);
  }
  return out;
}

// Reads raw little-endian 16-bit values as the host's own, which needs a little-endian host. A
// file that cannot be opened gives an empty list, and an odd last byte is dropped: 5 bytes give 2
// values.
std::vector<int16_t> ReadS16(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

// The reader's stream equals ffmpeg's graph of the same filters, formats
// and weights, within one step of 16 bits; after a seek, the same graph on
// inputs trimmed there. Each filter of a clip's chain gives its samples back
// in the clip's own format (16-bit here), as the graph's aformat steps do.
TEST(AudioTrackReaderTest, MixEqualsTheFfmpegGraph) {
  for (double seek : {0.0, 1250.0}) {
    SCOPED_TRACE(seek);
    // The first clip has volume, both fades and a track weight, the second a weight alone. The
    // weights add up to 1, so amix's division by their sum leaves them as they are.
    Rig rig({Track("audio0", {Clip(W().a440, 0, 3000, 0, 0.5, 1000, 1000)}, 0.7),
             Track("audio1", {Clip(W().b1k, 0, 3000, 1)}, 0.3)});
    // The first round makes no Seek call at all, so it also covers the state a reader has straight
    // after construction.
    if (seek > 0) rig.reader->Seek(seek);
    auto mixed = rig.ReadAll();
    const auto got = Pcm(mixed);
    char trim[128];
    // The trim is placed after the fades in the graph, so fades keep counting from the clip's
    // start. For 1250 the text is start=1.250: the fade-in is already over, and the fade-out at 2
    // s comes 750 ms into the trimmed stream.
    std::snprintf(trim, sizeof(trim), "atrim=start=%.3f,asetpts=PTS-STARTPTS,", seek / 1000);
    const std::string ref = W().dir + "ref" + std::to_string(static_cast<int>(seek)) + ".raw";
    ASSERT_TRUE(cor::test::RunFfmpeg(
        "-i " + W().a440 + " -i " + W().b1k + " -filter_complex \"[0:a]volume=0.5," +
        "aformat=sample_fmts=s16,afade=t=in:st=0:d=1,afade=t=out:st=2:d=1,aformat=sample_fmts=s16," +
        (seek > 0 ? trim : std::string()) +
        "aformat=sample_fmts=fltp:channel_layouts=stereo[x];[1:a]volume=1,aformat=sample_fmts=s16," +
        (seek > 0 ? trim : std::string()) +
        "aformat=sample_fmts=fltp:channel_layouts=stereo[y];[x][y]amix=inputs=2:duration=longest:"
        "weights=0.7 0.3,aformat=sample_fmts=s16:sample_rates=48000:channel_layouts=stereo\" "
        "-f s16le " + ref));
    const auto want = ReadS16(ref);
    // The two ends may differ by up to 1024 samples of two channels; the comparison then covers
    // the common part.
    ASSERT_NEAR(static_cast<double>(got.size()), static_cast<double>(want.size()), 2 * 1024.0);
    const size_t n = std::min(got.size(), want.size());
    int worst = 0;
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
      // Both values are promoted to int before the subtraction, so opposite extremes such as 32767
      // and -32768 do not overflow.
      const int d = std::abs(got[i] - want[i]);
      if (d > worst) {
        worst = d;
        at = i;
      }
    }
    EXPECT_LE(worst, 1) << "at sample " << at / 2 << " of " << n / 2;
    // Time stamps: the first mixed sample is at the seek time.
    ASSERT_FALSE(mixed.empty());
    // pts of a mixed frame is in milliseconds of media time, which is why it compares directly
    // with the seek time.
    EXPECT_NEAR(mixed.front()->sample->GetFrame()->pts, seek, 1.0);
  }
}

}  // namespace

namespace {

// One row of the table below: the second track is flagged as music or not, with all else equal.
struct WeightCase {
  const char* name;
  bool withMusic;
  std::vector<double> weights;  // of the mixer inputs, in track order
};

class AudioTrackReaderWeightTest : public ::testing::TestWithParam<WeightCase> {};

// With a music track of weight 0.2, the other track gets 1 - 0.2 = 0.8 and its own 0.6 is not
// used. Without the flag both tracks keep their configured 0.6 and 0.2, although these do not add
// up to 1.
TEST_P(AudioTrackReaderWeightTest, InputWeights) {
  const auto& c = GetParam();
  Rig rig({Track("audio0", {Clip(W().a440, 0, 3000, 0)}, 0.6),
           Track("bgm", {Clip(W().b1k, 0, 3000, 1)}, 0.2, c.withMusic)});
  EXPECT_EQ(rig.reader->GetWeights(), c.weights);
  // Setting 0.5 moves both inputs, to 0.5 and 1 - 0.5. Without a music track the call changes
  // nothing and leaves a log line.
  std::string log = CaptureLog([&] { rig.reader->SetBgmWeight(0.5); });
  if (c.withMusic) {
    EXPECT_EQ(rig.reader->GetWeights(), (std::vector<double>{0.5, 0.5}));
    rig.reader->Seek(100);  // the new mixer keeps the weight
    EXPECT_EQ(rig.reader->GetWeights(), (std::vector<double>{0.5, 0.5}));
  } else {
    EXPECT_TRUE(Has(log, "Ignore SetBgmWeight, AudioTrackReader has no bgm track")) << log;
    EXPECT_EQ(rig.reader->GetWeights(), c.weights);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, AudioTrackReaderWeightTest,
                         ::testing::Values(WeightCase{"Music", true, {0.8, 0.2}},
                                           WeightCase{"NoMusic", false, {0.6, 0.2}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A new music weight mid-stream: later frames are (w0 a + w1 b) / (w0 + w1).
TEST(AudioTrackReaderTest, MusicWeightChangesTheRunningMix) {
  // The first track's configured weight of 1 gives way to 1 - 0.2, so the frames before the change
  // are checked against 0.8 and 0.2.
  Rig rig({Track("audio0", {Clip(W().a440, 0, 3000, 0)}, 1),
           Track("bgm", {Clip(W().b1k, 0, 3000, 1)}, 0.2, true)});
  const std::string dir = W().dir;
  // The tones are dumped as floats with both channels interleaved, the same layout as the mixed
  // frames, so one index serves all three.
  ASSERT_TRUE(cor::test::RunFfmpeg("-i " + W().a440 + " -f f32le " + dir + "a.raw"));
  ASSERT_TRUE(cor::test::RunFfmpeg("-i " + W().b1k + " -f f32le " + dir + "b.raw"));
  const auto a = cor::test::ReadF32(dir + "a.raw");
  const auto b = cor::test::ReadF32(dir + "b.raw");
  // Worst distance of each mixed frame from the weighted mean of the inputs,
  // placed by the samples mixed before it.
  size_t position = 0;
  // Reads one frame and moves position past it. Each frame must go through this lambda: one read
  // elsewhere would shift the comparison for all later frames.
  auto next = [&](double w0, double w1) {
    std::shared_ptr<MixedAudioSample> m;
    EXPECT_EQ(rig.reader->NextSample(m), nullptr);
    const AVFrame* f = m->sample->GetFrame().get();
    const auto* p = reinterpret_cast<const int16_t*>(f->data[0]);
    double worst = 0;
    for (int i = 0; i < f->nb_samples * 2; ++i) {
      // An example: inputs 0.1 and -0.05 with weights 0.8 and 0.2 give (0.08 - 0.01) / 1 = 0.07.
      const double want = (w0 * a[position + i] + w1 * b[position + i]) / (w0 + w1);
      worst = std::max(worst, std::fabs(p[i] / 32768.0 - want));
    }
    position += static_cast<size_t>(f->nb_samples) * 2;
    return worst;
  };
  // The bound is two 16-bit steps, as values in the -1 to 1 range are compared with rounded 16-bit
  // output.
  for (int i = 0; i < 20; ++i) EXPECT_LE(next(0.8, 0.2), 2.0 / 32768) << i;
  rig.reader->SetBgmWeight(0.5);
  double last = 0;
  // Frames just after the change may still lie between the old and the new weights, so 40 are read
  // and the last one alone is held to the bound. With frames of 1024 samples, all 60 take 1.28 s
  // of the 3 s tones.
  for (int i = 0; i < 40; ++i) last = next(0.5, 0.5);
  EXPECT_LE(last, 2.0 / 32768);
}

// The options go to the reader's constructor. leftKept and rightKept say which channels must come
// through unchanged; logLine must appear while the reader is made.
struct ChannelCase {
  const char* name;
  std::map<int, cor::any> options;
  bool leftKept, rightKept;
  const char* logLine;
};

class AudioTrackReaderChannelTest : public ::testing::TestWithParam<ChannelCase> {};

// Reads the same clip with and without the options. A kept channel must match the plain stream
// value for value, and a silenced one must be zero throughout.
TEST_P(AudioTrackReaderChannelTest, SilencesTheChosenChannel) {
  const auto& c = GetParam();
  Rig plain({Track("audio0", {Clip(W().a440, 0, 1000, 0)}, 1)});
  Rig chosen({Track("audio0", {Clip(W().a440, 0, 1000, 0)}, 1)}, c.options);
  EXPECT_TRUE(Has(chosen.log, c.logLine)) << chosen.log;
  const auto want = Pcm(plain.ReadAll());
  const auto got = Pcm(chosen.ReadAll());
  ASSERT_EQ(got.size(), want.size());
  int leftDiff = 0, rightDiff = 0, leftNonZero = 0, rightNonZero = 0;
  for (size_t i = 0; i < got.size(); i += 2) {
    leftDiff = std::max(leftDiff, std::abs(got[i] - want[i]));
    rightDiff = std::max(rightDiff, std::abs(got[i + 1] - want[i + 1]));
    // The zero counts are needed beside the differences: a channel that was merely altered would
    // also differ from the plain stream, but would not be all zeros.
    leftNonZero += got[i] != 0;
    rightNonZero += got[i + 1] != 0;
  }
  EXPECT_EQ(leftDiff == 0, c.leftKept);
  EXPECT_EQ(rightDiff == 0, c.rightKept);
  EXPECT_EQ(leftNonZero == 0, !c.leftKept);
  EXPECT_EQ(rightNonZero == 0, !c.rightKept);
}

// Key 4 silences the left channel and key 5 the right. With both set neither is silenced, though
// the log still answers yes for the right one. An explicit false behaves like an absent key.
INSTANTIATE_TEST_SUITE_P(
    Table, AudioTrackReaderChannelTest,
    ::testing::Values(
        ChannelCase{"Left", {{4, cor::any(true)}}, false, true, "disable left channel? yes"},
        ChannelCase{"Right", {{5, cor::any(true)}}, true, false, "disable right channel? yes"},
        ChannelCase{"BothFlagsKeepBoth", {{4, cor::any(true)}, {5, cor::any(true)}}, true, true,
                    "disable right channel? yes"},
        ChannelCase{"Off", {{4, cor::any(false)}}, true, true, "disable left channel? no"}),
    [](const auto& info) { return std::string(info.param.name); });

// The left-channel option is on, but the clip has one channel, so there is nothing to choose from:
// a sample still comes out and the reader logs a warning instead of failing.
TEST(AudioTrackReaderTest, MonoPassesWithAWarning) {
  Rig rig({Track("audio0", {Clip(W().mono, 0, 1000, 0)}, 1)}, {{4, cor::any(true)}});
  std::string log = CaptureLog([&] {
    std::shared_ptr<MixedAudioSample> m;
    // ASSERT leaves the lambda, not the test, so the log check below still runs after a failure
    // here.
    ASSERT_EQ(rig.reader->NextSample(m), nullptr);
    ASSERT_NE(m, nullptr);
  });
  EXPECT_TRUE(Has(log, "source has only one channel, can't disalbe any channel")) << log;
}

// Two 1 s clips lie end to end. A border belongs to the later clip, so 999 picks clip 0 and 1000
// picks clip 1. Times at or past the end, such as 2000 and 1e6, stay on the last clip.
TEST(AudioTrackReaderTest, ClipChoiceAtBordersAndTheEnd) {
  Rig rig({Track("audio0", {Clip(W().a440, 0, 1000, 0), Clip(W().b1k, 0, 1000, 1)}, 1)});
  struct Case {
    double t;
    int clip;
  } cases[] = {{0, 0}, {999, 0}, {1000, 1}, {1999, 1}, {2000, 1}, {1e6, 1}};
  for (const auto& c : cases) {
    rig.reader->Seek(c.t);
    EXPECT_EQ(rig.reader->GetTracks()[0]->currentClip, c.clip) << c.t;
  }
  // The last seek of the loop went far past the end; this one shows that reading can go on from an
  // earlier time afterwards, across the border between the clips.
  rig.reader->Seek(500);
  auto mixed = rig.ReadAll();
  ASSERT_FALSE(mixed.empty());
  EXPECT_NEAR(mixed.front()->sample->GetFrame()->pts, 500, 1);
  const AVFrame* last = mixed.back()->sample->GetFrame().get();
  // A frame ends at its pts plus its samples over 48 per millisecond, so 960 samples at 1980 end
  // at 2000. The 22 ms of slack is just over one frame of 1024 samples, 21.3 ms.
  EXPECT_NEAR(last->pts + last->nb_samples / 48.0, 2000, 22);
  // The end repeats.
  for (int i = 0; i < 2; ++i) {
    std::shared_ptr<MixedAudioSample> m;
    EXPECT_EQ(rig.reader->NextSample(m), nullptr);
    EXPECT_EQ(m, nullptr);
  }
}

// A missing file does not stop the construction of the reader; the error comes with the first
// read.
TEST(AudioTrackReaderTest, ReaderErrorsStickWithTheClipsLabel) {
  Rig rig({Track("audio0", {Clip(W().dir + "missing.wav", 0, 1000, 0)}, 1)});
  std::shared_ptr<MixedAudioSample> m;
  auto err = rig.reader->NextSample(m);
  ASSERT_NE(err, nullptr);
  const std::string label = rig.tracks[0]->GetClip(0)->GetLabel();
  // rfind with position 0 can match at the very start alone, so this demands that the text begins
  // with the label.
  EXPECT_EQ(err->desc.rfind(label, 0), 0u) << err->desc;
  // The very same error object comes back, not just an equal text, and the seek below does not
  // clear it.
  EXPECT_EQ(rig.reader->NextSample(m), err);
  rig.reader->Seek(0);
  EXPECT_EQ(rig.reader->NextSample(m), err);
  EXPECT_EQ(m, nullptr);
}

}  // namespace

namespace {

// Fades that round to 0 ms give no fade filter; 0.5 ms rounds to 1 ms.
TEST(AudioTrackReaderTest, FadeRounding) {
  // Each call makes its own reader with the same length for fade-in and fade-out. The values are
  // copied out before the rig is gone.
  auto read = [](double fade) {
    Rig rig({Track("audio0", {Clip(W().a440, 0, 1000, 0, 1, fade, fade)}, 1)});
    return Pcm(rig.ReadAll());
  };
  const auto none = read(0);
  const auto small = read(0.4);
  const auto half = read(0.5);
  ASSERT_EQ(small.size(), none.size());
  ASSERT_EQ(half.size(), none.size());
  EXPECT_EQ(small, none);
  // Starting at the size means that streams without a difference leave firstDiff there, which the
  // assertion after the loop catches.
  size_t firstDiff = none.size(), lastDiff = 0;
  for (size_t i = 0; i < none.size(); ++i) {
    if (half[i] == none[i]) continue;
    firstDiff = std::min(firstDiff, i);
    lastDiff = i;
  }
  ASSERT_LT(firstDiff, none.size());
  EXPECT_LT(firstDiff / 2, 48u);                  // inside the first millisecond
  // The clip has 48000 samples and the last millisecond begins at 999 * 48 = 47952; one sample
  // earlier is still accepted.
  EXPECT_GE(lastDiff / 2, (1000 - 1) * 48u - 1);  // and the last one
}

// A mixed sample is mute only when the last samples of all tracks were.
TEST(AudioTrackReaderTest, MuteFlagNeedsEveryTrackMute) {
  // Source 500 to 1000 is stretched by factor 2 and so fills media 500 to 1500, which makes the
  // clip 2500 ms long.
  auto slowed = [](int id) {
    auto c = Clip(W().a440, 0, 2000, id);
    c->timescales = {{500, 1000, 2.0, 30, false}};  // speed-changed audio is muted
    return c;
  };
  for (bool second : {false, true}) {
    SCOPED_TRACE(second);
    std::vector<std::shared_ptr<cor::RenderTrackConfig>> tracks = {Track("audio0", {slowed(0)}, 1)};
    if (second) tracks.push_back(Track("audio1", {Clip(W().b1k, 0, 3000, 1)}, 1));
    Rig rig(tracks);
    int mute = 0;
    for (const auto& m : rig.ReadAll()) {
      // A sample without the key counts as not mute, because false is the default passed here.
      if (!m->sample->GetMeta()->GetBool(cor::kIsMuteAudioData, false)) continue;
      ++mute;
      const double t = m->sample->GetFrame()->pts;
      // The 30 ms on both sides is more than a frame of 1024 samples, so a frame that straddles a
      // border of the slowed part is accepted.
      EXPECT_GE(t, 500 - 30);
      EXPECT_LE(t, 1500 + 30);
    }
    if (second) {
      EXPECT_EQ(mute, 0);
    } else {
      // A second of audio is about 47 frames of 1024 samples, so more than 20 is a loose lower
      // bound.
      EXPECT_GT(mute, 20);
    }
  }
}

// A burst at 1.000 s of an AAC file lies at the media time where the ffmpeg
// program decodes it (its priming samples dropped).
TEST(AudioTrackReaderTest, AacBurstKeepsItsTime) {
  // The source is silent but for a 20 ms tone at 1 s, so the first loud value marks one moment in
  // time.
  const std::string aac = W().dir + "burst.m4a";
  ASSERT_TRUE(cor::test::RunFfmpeg(
      "-f lavfi -i \"aevalsrc='if(between(t,1,1.02),0.8*sin(2*PI*1000*t),0)':s=48000:d=2\" "
      "-ac 2 -c:a aac " + aac));
  ASSERT_TRUE(cor::test::RunFfmpeg("-i " + aac + " -ac 2 -ar 48000 -f s16le " + W().dir + "burst.raw"));
  const auto ref = ReadS16(W().dir + "burst.raw");
  // Gives the first sample position with a value above 3000 in size, or -1 if there is none. The
  // burst peaks near 0.8 * 32767 = 26200, while faint encoder noise before it stays under the
  // limit.
  auto firstLoud = [](const int16_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
      if (std::abs(p[i]) > 3000) return static_cast<long>(i / 2);
    return -1L;
  };
  const long refAt = firstLoud(ref.data(), ref.size());
  ASSERT_GT(refAt, 0);
  Rig rig({Track("audio0", {Clip(aac, 0, 2000, 0)}, 1)});
  double gotMs = -1;
  for (const auto& m : rig.ReadAll()) {
    const AVFrame* f = m->sample->GetFrame().get();
    const long at = firstLoud(reinterpret_cast<const int16_t*>(f->data[0]),
                              static_cast<size_t>(f->nb_samples) * 2);
    if (at >= 0) {
      // at counts within this frame, so the time is the frame's pts plus at / 48. If no frame is
      // loud, gotMs stays -1 and the check below fails.
      gotMs = f->pts + at / 48.0;
      break;
    }
  }
  EXPECT_NEAR(gotMs, refAt / 48.0, 1.0);
}

// A music clip shorter than the video loops; the mix gives it 0.2.
TEST(AudioTrackReaderTest, LoopingMusicIsMixedAtItsWeight) {
  // The 1 s music has to fill 3 s of video, so its track is built with three clips from one
  // configuration.
  auto music = Clip(W().b1k, 0, 1000, 1);
  music->loop = true;
  Rig rig({Track("audio0", {Clip(W().a440, 0, 3000, 0)}, 1), Track("bgm", {music}, 0.2, true)});
  EXPECT_EQ(rig.tracks[1]->GetClipCount(), 3);
  EXPECT_EQ(rig.reader->GetWeights(), (std::vector<double>{0.8, 0.2}));
  auto mixed = rig.ReadAll();
  ASSERT_FALSE(mixed.empty());
  const AVFrame* last = mixed.back()->sample->GetFrame().get();
  // The music repeats up to the end of the video and not beyond it, so the mix ends at 3000 as
  // well.
  EXPECT_NEAR(last->pts + last->nb_samples / 48.0, 3000, 22);
}

}  // namespace

namespace {

// After a seek every track's time is the smallest positive double: track 0
// is read first, and again (its first sample at 0.0 is below that) before
// track 1's first sample.
TEST(AudioTrackReaderTest, ReadOrderAfterASeek) {
  Rig rig({Track("audio0", {Clip(W().a440, 0, 3000, 0)}, 1),
           Track("audio1", {Clip(W().b1k, 0, 3000, 1)}, 1)});
  // This is a reference to the reader's own tracks, so the values read after NextSample are the
  // updated ones.
  const auto& tracks = rig.reader->GetTracks();
  for (const auto& t : tracks) EXPECT_EQ(t->nextTime, AudioTrackReader::kFirstTime);
  std::shared_ptr<MixedAudioSample> m;
  ASSERT_EQ(rig.reader->NextSample(m), nullptr);
  ASSERT_NE(m, nullptr);
  // The mixer answered once both inputs had a frame: track 1 has given its
  // first (at 0), track 0 already its second.
  EXPECT_EQ(tracks[1]->nextTime, 0.0);
  EXPECT_GT(tracks[0]->nextTime, 0.0);
  // Track 0's time is now that of its second sample, one frame length after 0: about 21.3 ms for
  // 1024 samples.
  EXPECT_NEAR(tracks[0]->nextTime, m->sample->GetFrame()->nb_samples / 48.0, 1e-3);
}

}  // namespace

namespace {

// A seek after playing gives the same stream as a seek straight after the
// reader was made: the first frame after it at full strength (a 44.1 kHz AAC
// clip resampled beside a 48 kHz WAV).
TEST(AudioTrackReaderTest, SeekAfterPlayingGivesTheSameStream) {
  const std::string aac = W().dir + "a440.m4a";
  ASSERT_TRUE(cor::test::RunFfmpeg("-i " + W().a440 + " -ar 44100 -c:a aac " + aac));
  // Makes new configurations on each call, so the two readers share no clip or track objects.
  const auto tracks = [&] {
    return std::vector<std::shared_ptr<cor::RenderTrackConfig>>{
        Track("audio0", {Clip(aac, 0, 3000, 0, 0.8)}, 0.6), Track("audio1", {Clip(W().b1k, 0, 3000, 1)}, 0.4)};
  };
  Rig fresh(tracks());
  fresh.reader->Seek(1250);
  const auto want = Pcm(fresh.ReadAll());
  Rig played(tracks());
  // Twenty reads leave decoders, the resampler and the mixer in mid-stream, the state a seek must
  // not let through into the new stream.
  for (int i = 0; i < 20; ++i) {
    std::shared_ptr<MixedAudioSample> m;
    ASSERT_EQ(played.reader->NextSample(m), nullptr);
  }
  played.reader->Seek(1250);
  const auto got = Pcm(played.ReadAll());
  ASSERT_FALSE(want.empty());
  // Lengths must match exactly, since both streams start at 1250 and run to the same end; the
  // values may differ by one 16-bit step.
  ASSERT_EQ(got.size(), want.size());
  int worst = 0;
  size_t at = 0;
  for (size_t i = 0; i < got.size(); ++i)
    if (std::abs(got[i] - want[i]) > worst) worst = std::abs(got[i] - want[i]), at = i;
  EXPECT_LE(worst, 1) << "at sample " << at / 2;
}

}  // namespace
