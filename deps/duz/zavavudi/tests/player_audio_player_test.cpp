// Preview audio player on a manual clock with a recording output: buffer
// cutting and times, late drops and the tolerance, early buffers, pause,
// flush, status, release, silence, volume and a dead output.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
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
#include "player_test_util.h"

namespace {

using cor::MixedAudioSample;
using cor::PlayClock;
using cor::PreviewAudioPlayer;
using playertest::CaptureLog;
using playertest::Has;

// An output that keeps what it was given.
class Recording : public cor::AudioRender {
 public:
  void Configure(int channels, int rate) override {
    std::lock_guard<std::mutex> lock(mutex_);
    channels_ = channels;
    rate_ = rate;
  }
  void Play() override { ++plays; }
  void Pause() override {}
  void Rewind() override { ++rewinds; }
  void Release() override { ++releases; }
  void Write(const uint8_t* data, int size) override {
    std::lock_guard<std::mutex> lock(mutex_);
    writes_.emplace_back(data, data + size);
    changed_.notify_all();
  }
  int GetLantencyUs() override { return 0; }
  void SetGain(double gain) override { gain_ = gain; }
  double GetGain() override { return gain_; }
  bool IsConfigured() const override { return configured; }

  // Waits for n writes; false when they do not come within the limit.
  bool WaitWrites(size_t n, int limitMs = 3000) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(llog_testing::WaitLimitMs(limitMs)),
                             [&] { return writes_.size() >= n; });
  }
  std::vector<std::vector<uint8_t>> Writes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
  }
  int Channels() {
    std::lock_guard<std::mutex> lock(mutex_);
    return channels_;
  }

  std::atomic<int> plays{0}, rewinds{0}, releases{0};
  std::atomic<bool> configured{true};

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<uint8_t>> writes_;
  int channels_ = 0, rate_ = 0;
  std::atomic<double> gain_{1.0};
};

// A clock that moves only when the test moves it.
struct Clock {
  std::atomic<int64_t> ns{5'000'000'000'000};
  PlayClock clock;
  explicit Clock(double startMs, double rate = 1.0) {
    clock.SetTimeSource([this] { return ns.load(); });
    clock.SetRate(rate);
    clock.Start(startMs);
  }
  void AdvanceMs(double ms) { ns += static_cast<int64_t>(ms * 1e6); }
};

// A mixed sample of n stereo s16 sample frames at media time t; sample k of
// channel c holds (k * 2 + c + seed) & 0x7fff.
std::shared_ptr<MixedAudioSample> Mixed(int n, double t, int seed = 1, bool mute = false) {
  auto frame = cor::NewAudioFrame(AV_CH_LAYOUT_STEREO, 48000, n, AV_SAMPLE_FMT_S16);
  auto* p = reinterpret_cast<int16_t*>(frame->data[0]);
  for (int i = 0; i < n * 2; ++i) p[i] = static_cast<int16_t>((i + seed) & 0x7fff);
  auto mixed = std::make_shared<MixedAudioSample>();
  mixed->sample = cor::NewMediaSampleWithFrame(frame);
  mixed->sample->GetMeta()->sampleTime = t;
  if (mute) mixed->sample->GetMeta()->SetBool("isMuteAudioData", true);
  auto meta = std::make_shared<cor::MediaSampleMeta>();
  meta->trackName = "audio";
  meta->clipIndex = 2;
  meta->srcTime = t + 100;
  mixed->inputMetas = {meta};
  return mixed;
}

struct Rig {
  std::shared_ptr<Recording> out = std::make_shared<Recording>();
  Clock clock;
  std::unique_ptr<PreviewAudioPlayer> player;
  explicit Rig(double startMs, double rate = 1.0) : clock(startMs, rate) {
    player = std::make_unique<PreviewAudioPlayer>(&clock.clock, out);
    player->StartPlay();
  }
};

// No write comes within a short wait.
bool StaysQuiet(Recording& out, size_t writes) { return !out.WaitWrites(writes + 1, 60); }

TEST(PreviewAudioPlayerTest, CutsTwentyMillisecondBuffers) {
  Rig rig(1000);
  EXPECT_EQ(rig.out->Channels(), 2);
  EXPECT_EQ(rig.out->plays.load(), 1);
  EXPECT_EQ(rig.player->GetStatus().audioTime, -1.0);
  EXPECT_TRUE(rig.player->GetStatus().tracks.empty());
  auto first = Mixed(1024, 1000);
  rig.player->EnqueueSample(first);
  ASSERT_TRUE(rig.out->WaitWrites(1));
  // 4096 bytes: one buffer of 3840, 256 bytes wait for the next frame.
  EXPECT_TRUE(rig.player->HasPartialBuffer());
  EXPECT_DOUBLE_EQ(rig.player->PartialBufferTime(), 1020);
  auto w = rig.out->Writes();
  ASSERT_EQ(w[0].size(), 3840u);
  EXPECT_EQ(std::memcmp(w[0].data(), first->sample->GetFrame()->data[0], 3840), 0);
  // The next frame completes that buffer; 512 bytes are left, 20 ms later.
  auto second = Mixed(1024, 1000 + 1024 / 48.0, 7);
  rig.player->EnqueueSample(second);
  ASSERT_TRUE(rig.out->WaitWrites(2));
  EXPECT_DOUBLE_EQ(rig.player->PartialBufferTime(), 1040);
  w = rig.out->Writes();
  EXPECT_EQ(std::memcmp(w[1].data(), first->sample->GetFrame()->data[0] + 3840, 256), 0);
  EXPECT_EQ(std::memcmp(w[1].data() + 256, second->sample->GetFrame()->data[0], 3584), 0);
  // Parking for the flush lets the feeding thread finish its status first.
  rig.player->Flush();
  auto status = rig.player->GetStatus();
  EXPECT_DOUBLE_EQ(status.audioTime, 1020);
  ASSERT_EQ(status.tracks.count("audio"), 1u);
  EXPECT_EQ(status.tracks["audio"].clipIndex, 2);
  EXPECT_DOUBLE_EQ(status.tracks["audio"].srcTime, 1100);  // the first buffer's sample
  // A frame that ends on a buffer boundary leaves nothing behind.
  rig.player->EnqueueSample(Mixed(1920, 1000));
  EXPECT_FALSE(rig.player->HasPartialBuffer());
}

struct LateCase {
  const char* name;
  double rate;
  std::vector<double> buffers;  // times of one-buffer frames, clock frozen at 1000
  std::vector<double> played;
  std::vector<std::string> lines;
};

class PreviewAudioPlayerLateTest : public ::testing::TestWithParam<LateCase> {};

TEST_P(PreviewAudioPlayerLateTest, DropsLateBuffers) {
  const auto& c = GetParam();
  Rig rig(1000, c.rate);
  std::string log = CaptureLog([&] {
    for (double t : c.buffers) rig.player->EnqueueSample(Mixed(960, t, static_cast<int>(t)));
    ASSERT_TRUE(rig.out->WaitWrites(c.played.size()));
    EXPECT_TRUE(StaysQuiet(*rig.out, c.played.size()));
  });
  auto w = rig.out->Writes();
  ASSERT_EQ(w.size(), c.played.size());
  for (size_t i = 0; i < w.size(); ++i) {
    int16_t first;
    std::memcpy(&first, w[i].data(), 2);
    EXPECT_EQ(first, static_cast<int16_t>(static_cast<int>(c.played[i]) & 0x7fff)) << i;
  }
  for (const auto& line : c.lines) EXPECT_TRUE(Has(log, line)) << line << "\n" << log;
  if (c.lines.empty()) {
    EXPECT_FALSE(Has(log, "audio buffer delayed")) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PreviewAudioPlayerLateTest,
    ::testing::Values(
        LateCase{"ToleranceDropsAndComesBack",
                 1.0,
                 {850, 990, 1030, 1010, 950},
                 {1030, 1010, 950},
                 {"audio buffer delayed 150ms, dropped, buffer time: 850",
                  "audio buffer delayed 10ms, dropped, buffer time: 990"}},
        LateCase{"WithinTheTolerance", 1.0, {920, 1000}, {920, 1000}, {}},
        LateCase{"NoLineAboveRateOne", 2.0, {850, 990, 1030}, {1030}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PreviewAudioPlayerTest, MuteBuffersDropQuietly) {
  Rig rig(1000);
  std::string log = CaptureLog([&] {
    rig.player->EnqueueSample(Mixed(960, 700, 1, true));
    rig.player->EnqueueSample(Mixed(960, 1010, 2));
    ASSERT_TRUE(rig.out->WaitWrites(1));
  });
  EXPECT_FALSE(Has(log, "audio buffer delayed")) << log;
}

TEST(PreviewAudioPlayerTest, EarlyBuffersWaitForTheClock) {
  Rig rig(1000);
  rig.player->EnqueueSample(Mixed(960, 1300));
  EXPECT_TRUE(StaysQuiet(*rig.out, 0));  // held in 10 ms waits
  rig.clock.AdvanceMs(150);
  EXPECT_TRUE(StaysQuiet(*rig.out, 0));  // still 150 ms ahead
  rig.clock.AdvanceMs(51);               // 99 ms ahead: played
  ASSERT_TRUE(rig.out->WaitWrites(1));
}

TEST(PreviewAudioPlayerTest, PausedClockPlaysNothingAndTheQueueGrows) {
  Rig rig(1000);
  rig.clock.clock.Pause();
  for (int i = 0; i < 5; ++i) rig.player->EnqueueSample(Mixed(960, 1000 + 20 * i));
  EXPECT_TRUE(StaysQuiet(*rig.out, 0));
  EXPECT_GE(rig.player->QueuedCount(), 4u);  // one may be held by the thread
  rig.clock.clock.Start(0);
  ASSERT_TRUE(rig.out->WaitWrites(5));
}

TEST(PreviewAudioPlayerTest, FlushEmptiesAndKeepsTheStatus) {
  Rig rig(1000);
  rig.player->EnqueueSample(Mixed(960, 1000));
  ASSERT_TRUE(rig.out->WaitWrites(1));
  rig.clock.clock.Pause();
  rig.player->EnqueueSample(Mixed(960 * 3 + 100, 1020));
  EXPECT_TRUE(rig.player->HasPartialBuffer());
  rig.player->Flush();
  EXPECT_TRUE(rig.player->IsEmpty());
  EXPECT_FALSE(rig.player->HasPartialBuffer());
  EXPECT_EQ(rig.out->rewinds.load(), 1);
  EXPECT_DOUBLE_EQ(rig.player->GetStatus().audioTime, 1000);
  // Detached and attached again around a seek.
  rig.player->SetClock(nullptr);
  rig.clock.clock.Start(0);
  rig.player->EnqueueSample(Mixed(960, 1000));
  EXPECT_TRUE(StaysQuiet(*rig.out, 1));
  rig.player->SetClock(&rig.clock.clock);
  rig.player->EnqueueSample(Mixed(960, 1000));
  ASSERT_TRUE(rig.out->WaitWrites(2));
}

TEST(PreviewAudioPlayerTest, SilenceVolumeMuteAndRelease) {
  Rig rig(1000);
  rig.player->silent_ = true;
  rig.player->EnqueueSample(Mixed(960, 1000));
  ASSERT_TRUE(rig.out->WaitWrites(1));
  const auto written = rig.out->Writes();
  for (uint8_t b : written[0]) ASSERT_EQ(b, 0);
  rig.player->SetVolume(0.5);
  EXPECT_DOUBLE_EQ(rig.player->GetVolume(), 0.5);
  rig.player->SetMute(true);
  EXPECT_DOUBLE_EQ(rig.player->GetVolume(), 0.0);
  rig.player->SetMute(false);
  EXPECT_DOUBLE_EQ(rig.player->GetVolume(), 0.5);
  rig.player->Release();
  rig.player->Release();
  EXPECT_EQ(rig.out->releases.load(), 1);
  std::string log = CaptureLog([&] { rig.player->SetMute(true); });
  EXPECT_TRUE(Has(log, "setMute: yes"));
}

// An output that is not open: one E line, the player paces on; it is said
// again once the output has come back and gone again.
TEST(PreviewAudioPlayerTest, DeadOutputIsReportedOncePerOutage) {
  auto out = std::make_shared<Recording>();
  out->configured = false;
  Clock clock(1000);
  std::unique_ptr<PreviewAudioPlayer> player;
  std::string log = CaptureLog([&] {
    player = std::make_unique<PreviewAudioPlayer>(&clock.clock, out);
    player->StartPlay();
    for (int i = 0; i < 4; ++i) player->EnqueueSample(Mixed(960, 1000 + 20 * i));
    ASSERT_TRUE(out->WaitWrites(4));
  });
  auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  };
  const std::string dead = "audio output unavailable";
  EXPECT_EQ(count(log, dead), 1u) << log;
  std::string back = CaptureLog([&] {
    out->configured = true;
    player->EnqueueSample(Mixed(960, 1080));
    ASSERT_TRUE(out->WaitWrites(5));
    player->Flush();  // parks the feeding thread: that write has been looked at
    out->configured = false;
    player->EnqueueSample(Mixed(960, 1090));
    ASSERT_TRUE(out->WaitWrites(6));
    player->Release();
  });
  EXPECT_TRUE(Has(back, "audio output available again")) << back;
  EXPECT_EQ(count(back, dead), 1u) << back;
  EXPECT_DOUBLE_EQ(player->GetStatus().audioTime, 1090);
}

}  // namespace
