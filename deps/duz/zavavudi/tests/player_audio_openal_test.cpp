// The preview audio player through OpenAL Soft's wave-file back end, which
// writes the mixed output to a file in real time, with a running play clock.
// Built twice: with a file name (the output is checked with the ffmpeg
// program), and without one, so that the back end opens nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>
#include "llog_testing/wait_limit.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include "av_toolbox/audio_render.h"
#include "av_toolbox/frame_util.h"
#include "editor2/preview2/PreviewAudioPlayer.h"
#include "editor2/preview2/VideoQueue.h"
#include "editor2/utils/AudioMixer.h"
#include "media_fixtures.h"
#include "openal_wave.h"
#include "player_test_util.h"
#include "llog_testing/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using cor::MixedAudioSample;
using cor::PreviewAudioPlayer;

std::string& Dir() {
  static std::string dir;
  return dir;
}
[[maybe_unused]] std::string WavPath() { return Dir() + "/out.wav"; }

// Writes this process's OpenAL Soft configuration before the library first reads it.
class WaveBackEnd : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string templ_ = llog_testing::ScratchTempDir() + "zv_alwave_XXXXXX";
    char* templ = templ_.data();
    Dir() = mkdtemp(templ);
#ifdef COR_WAVE_WITHOUT_FILE
    zvtest::UseOpenALWaveBackEnd(Dir(), "");
#else
    zvtest::UseOpenALWaveBackEnd(Dir(), WavPath());
#endif
  }
  void TearDown() override { fs::remove_all(Dir()); }
};
const auto* kWave = ::testing::AddGlobalTestEnvironment(new WaveBackEnd);

// The OpenAL output, telling the test about every write.
class CountingRender : public cor::ALAudioRender {
 public:
  void Write(const uint8_t* data, int size) override {
    cor::ALAudioRender::Write(data, size);
    std::lock_guard<std::mutex> lock(mutex_);
    ++writes_;
    changed_.notify_all();
  }
  bool WaitWrites(int n, int limitMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(llog_testing::WaitLimitMs(limitMs)), [&] { return writes_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int writes_ = 0;
};

// A 1 kHz stereo tone of `ms` milliseconds from media time `start`, in
// mixed samples of 960 sample frames (one buffer each).
std::vector<std::shared_ptr<MixedAudioSample>> Tone(double start, int ms, double amplitude = 0.5) {
  std::vector<std::shared_ptr<MixedAudioSample>> out;
  for (int b = 0; b < ms / 20; ++b) {
    auto frame = cor::NewAudioFrame(AV_CH_LAYOUT_STEREO, 48000, 960, AV_SAMPLE_FMT_S16);
    auto* p = reinterpret_cast<int16_t*>(frame->data[0]);
    for (int i = 0; i < 960; ++i) {
      const double t = (b * 960 + i) / 48000.0;
      const auto v = static_cast<int16_t>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * 1000 * t)));
      p[2 * i] = p[2 * i + 1] = v;
    }
    auto mixed = std::make_shared<MixedAudioSample>();
    mixed->sample = cor::NewMediaSampleWithFrame(frame);
    mixed->sample->GetMeta()->sampleTime = start + b * 20;
    out.push_back(mixed);
  }
  return out;
}

// RMS levels (dB) of stretches of the written file, from astats.
[[maybe_unused]] double RmsDb(const std::string& file, double fromS, double toS) {
  char args[256];
  std::snprintf(args, sizeof(args),
                " -af atrim=start=%.3f:end=%.3f,astats=metadata=0 -f null - 2>&1", fromS, toS);
  const std::string text =
      zvtest::RunCommand("ffmpeg -hide_banner -nostdin -i " + file + args);
  const size_t overall = text.rfind("Overall");
  if (overall == std::string::npos) return -1000;
  const std::string key = "RMS level dB: ";
  const size_t at = text.find(key, overall);
  if (at == std::string::npos) return -1000;
  const std::string value = text.substr(at + key.size(), 12);
  return value.rfind("-inf", 0) == 0 ? -1000 : std::stod(value);
}

// Start times (s) of the tone in the file: the first sample above silence.
[[maybe_unused]] double ToneStart(const std::string& file) {
  const std::string text = zvtest::RunCommand(
      "ffmpeg -hide_banner -nostdin -i " + file +
      " -af silencedetect=n=-50dB:d=0.001 -f null - 2>&1");
  std::smatch m;
  if (std::regex_search(text, m, std::regex("silence_end: ([0-9.]+)"))) return std::stod(m[1]);
  return 0;
}

struct Player {
  std::shared_ptr<CountingRender> out = std::make_shared<CountingRender>();
  cor::PlayClock clock;
  std::unique_ptr<PreviewAudioPlayer> player;
  Player() {
    clock.Start(0);
    player = std::make_unique<PreviewAudioPlayer>(&clock, out);
    player->StartPlay();
  }
  void Play(const std::vector<std::shared_ptr<MixedAudioSample>>& samples) {
    for (const auto& s : samples) player->EnqueueSample(s);
  }
};

#ifndef COR_WAVE_WITHOUT_FILE

// A starved feeding thread on a heavily loaded machine leaves a gap now and
// then: a run with a gap is repeated, up to three times, and each gap is printed.
TEST(PreviewAudioPlayerOpenAL, ToneIsWrittenWithoutGapsAtItsLevel) {
  const std::string wav = WavPath();
  bool gapless = false;
  double start = 0;
  for (int attempt = 0; attempt < 3 && !gapless; ++attempt) {
    {
      Player p;
      p.Play(Tone(0, 5000));
      ASSERT_TRUE(p.out->WaitWrites(250, 15000));
      p.player->Release();
    }
    ASSERT_TRUE(fs::exists(wav));
    start = ToneStart(wav);
    // No gap longer than one period (240 samples, 5 ms) inside the tone; its
    // last buffers may still sit in the output when it is closed.
    char trim[128];
    std::snprintf(trim, sizeof(trim),
                  " -af atrim=start=%.4f:end=%.4f,silencedetect=n=-50dB:d=0.005", start + 0.001,
                  start + 4.8);
    const std::string text =
        zvtest::RunCommand("ffmpeg -hide_banner -nostdin -i " + wav + trim + " -f null - 2>&1");
    const size_t gap = text.find("silence_start");
    gapless = gap == std::string::npos;
    if (!gapless) std::printf("attempt %d: %s\n", attempt, text.substr(gap, 40).c_str());
  }
  EXPECT_TRUE(gapless);
  // The level of the input tone: a 0.5 sine, -9.03 dB RMS.
  const double level = RmsDb(wav, start + 0.5, start + 4.5);
  EXPECT_NEAR(level, 20 * std::log10(0.5 / std::sqrt(2.0)), 0.1);
}

// Levels on the wall clock; a starved machine may drop a late buffer and
// spoil a window, so a spoilt run is repeated, up to three times.
TEST(PreviewAudioPlayerOpenAL, VolumeAndMute) {
  double full = 0, half = 0, muted = 0, back = 0;
  bool ok = false;
  for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
    {
      Player p;
      p.Play(Tone(0, 5000));
      ASSERT_TRUE(p.out->WaitWrites(50, 10000));  // 1 s at full volume
      p.player->SetVolume(0.5);
      ASSERT_TRUE(p.out->WaitWrites(95, 10000));  // about 1 s at half
      p.player->SetMute(true);
      ASSERT_TRUE(p.out->WaitWrites(140, 10000));  // about 1 s muted
      p.player->SetMute(false);
      ASSERT_TRUE(p.out->WaitWrites(185, 10000));  // back at half
      p.player->Release();
    }
    const std::string wav = WavPath();
    const double s0 = ToneStart(wav);
    // Away from the switches (about 80 ms of audio sit in the output).
    full = RmsDb(wav, s0 + 0.2, s0 + 0.8);
    half = RmsDb(wav, s0 + 1.3, s0 + 1.7);
    muted = RmsDb(wav, s0 + 2.3, s0 + 2.6);
    back = RmsDb(wav, s0 + 3.2, s0 + 3.5);
    ok = std::fabs(full - half - 6.02) <= 0.1 && muted < -80 && std::fabs(back - half) <= 0.1;
    if (!ok)
      std::printf("attempt %d: %.3f %.3f %.3f %.3f dB\n", attempt, full, half, muted, back);
  }
  EXPECT_NEAR(full - half, 6.02, 0.1);
  EXPECT_LT(muted, -80);
  EXPECT_NEAR(back, half, 0.1);
}

// The flushed buffers are the only ones of amplitude 0.9: none of them may
// reach the file.
TEST(PreviewAudioPlayerOpenAL, FlushedBuffersAreNeverPlayed) {
  {
    Player p;
    p.Play(Tone(0, 1000, 0.5));
    ASSERT_TRUE(p.out->WaitWrites(20, 5000));
    p.clock.Pause();
    // Due exactly when playing goes on after the seek: only a flush keeps them out.
    p.Play(Tone(2000, 500, 0.9));
    p.player->Flush();
    p.player->SetClock(nullptr);
    p.clock.Reset();
    p.clock.Start(2000);
    p.player->SetClock(&p.clock);
    p.Play(Tone(2000, 1000, 0.25));  // more than waited for: a late one may drop
    ASSERT_TRUE(p.out->WaitWrites(20 + 25, 5000));
    p.player->Release();
  }
  const std::string text = zvtest::RunCommand("ffmpeg -hide_banner -nostdin -i " + WavPath() +
                                              " -af astats=metadata=0 -f null - 2>&1");
  const size_t overall = text.rfind("Overall");
  ASSERT_NE(overall, std::string::npos) << text;
  const std::string key = "Peak level dB: ";
  const size_t at = text.find(key, overall);
  ASSERT_NE(at, std::string::npos) << text;
  const double peak = std::stod(text.substr(at + key.size(), 12));
  EXPECT_LE(peak, 20 * std::log10(0.5) + 0.1) << text.substr(overall, 600);
  EXPECT_GE(peak, 20 * std::log10(0.5) - 0.1);
}

#else

TEST(PreviewAudioPlayerOpenAL, WithoutADeviceThePlayerPacesOnAndSaysSoOnce) {
  bool written = false;
  double audioTime = -1;
  std::string log = playertest::CaptureLog([&] {
    Player p;
    p.Play(Tone(0, 1000));  // more than waited for: a late one may drop
    written = p.out->WaitWrites(25, 5000);
    p.player->Release();
    audioTime = p.player->GetStatus().audioTime;
  });
  EXPECT_TRUE(written) << log;
  EXPECT_GE(audioTime, 480) << log;
  size_t n = 0;
  for (size_t at = log.find("audio output unavailable"); at != std::string::npos;
       at = log.find("audio output unavailable", at + 1))
    ++n;
  EXPECT_EQ(n, 1u) << log;
}

#endif

}  // namespace
