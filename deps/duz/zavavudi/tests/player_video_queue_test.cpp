// Play clock on a replaced time source, and the video queue's presentation on
// the steady clock: first group, early and late groups, flushes, steps, stop
// and clear, frame intervals, slow callbacks and pacing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>
#include "llog_testing/wait_limit.h"

extern "C" {
#include <libavutil/frame.h>
}

#include "av_toolbox/media_sample.h"
#include "editor2/preview2/VideoQueue.h"
#include "player_test_util.h"

namespace {

using cor::PlayClock;
using cor::VideoQueue;
using cor::VideoSampleGroup;
using playertest::CaptureLog;
using playertest::Has;

// ---------------------------------------------------------------------------
// The clock, stepped by hand.

struct ManualTime {
  std::atomic<int64_t> ns{1'000'000'000'000};
  std::atomic<int> reads{0};
  PlayClock::TimeSource Source() {
    return [this] {
      ++reads;
      return ns.load();
    };
  }
  void AdvanceMs(double ms) { ns += static_cast<int64_t>(std::llround(ms * 1e6)); }
};

enum class Op { kStart, kPause, kSetTime, kSetRate, kReset, kNone };

struct ClockStep {
  double advanceMs;  // steady time that passes before the operation
  Op op;
  double value;
  double expectMs;  // the clock after the operation
  bool running;
};

struct ClockCase {
  const char* name;
  std::vector<ClockStep> steps;
};

class PlayClockTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(PlayClockTest, FollowsTheSteadyTime) {
  ManualTime time;
  PlayClock clock;
  clock.SetTimeSource(time.Source());
  int n = 0;
  for (const auto& s : GetParam().steps) {
    time.AdvanceMs(s.advanceMs);
    switch (s.op) {
      case Op::kStart: clock.Start(s.value); break;
      case Op::kPause: clock.Pause(); break;
      case Op::kSetTime: clock.SetTime(s.value); break;
      case Op::kSetRate: clock.SetRate(s.value); break;
      case Op::kReset: clock.Reset(); break;
      case Op::kNone: break;
    }
    EXPECT_DOUBLE_EQ(clock.GetTime(), s.expectMs) << "step " << n;
    EXPECT_EQ(clock.IsRunning(), s.running) << "step " << n;
    ++n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayClockTest,
    ::testing::Values(
        ClockCase{"RateChangeWithoutJump",
                  {{0, Op::kStart, 1000, 1000, true},
                   {250, Op::kNone, 0, 1250, true},
                   {0, Op::kSetRate, 2, 1250, true},
                   {100, Op::kNone, 0, 1450, true},
                   {0, Op::kSetRate, 0.5, 1450, true},
                   {100, Op::kNone, 0, 1500, true}}},
        ClockCase{"PauseAndResume",
                  {{0, Op::kStart, 1000, 1000, true},
                   {250, Op::kPause, 0, 1250, false},
                   {5000, Op::kNone, 0, 1250, false},
                   {0, Op::kPause, 0, 1250, false},
                   {0, Op::kStart, 77, 1250, true},  // resumes; the argument is ignored
                   {100, Op::kNone, 0, 1350, true},
                   {0, Op::kStart, 500, 1350, true},  // running: nothing
                   {0, Op::kPause, 0, 1350, false},
                   {0, Op::kSetRate, 3, 1350, false},  // paused rate change
                   {40, Op::kStart, 0, 1350, true},
                   {10, Op::kNone, 0, 1380, true}}},
        ClockCase{"SetTimeWhilePaused",
                  {{0, Op::kStart, 0, 0, true},
                   {10, Op::kPause, 0, 10, false},
                   {0, Op::kSetTime, 3000, 3000, false},
                   {1000, Op::kNone, 0, 3000, false},
                   {0, Op::kStart, 0, 3000, true},
                   {10, Op::kNone, 0, 3010, true},
                   {0, Op::kSetTime, 20, 20, true},
                   {5, Op::kNone, 0, 25, true}}},
        ClockCase{"CallsBeforeStart",
                  {{0, Op::kNone, 0, 0, false},
                   {10, Op::kSetTime, 500, 0, false},
                   {10, Op::kPause, 0, 0, false},
                   {10, Op::kSetRate, 2, 0, false},
                   {10, Op::kStart, 500, 500, true},
                   {10, Op::kNone, 0, 520, true}}},
        ClockCase{"Reset",
                  {{0, Op::kStart, 700, 700, true},
                   {30, Op::kReset, 0, 0, false},
                   {30, Op::kNone, 0, 0, false},
                   {0, Op::kStart, 100, 100, true},
                   {30, Op::kNone, 0, 130, true},
                   {0, Op::kPause, 0, 130, false},
                   {0, Op::kReset, 0, 0, false},
                   {0, Op::kStart, 5, 5, true}}},
        ClockCase{"WholeMicroseconds",
                  {{0, Op::kStart, 0, 0, true},
                   {0, Op::kSetTime, 1.0004, 1.0, true},
                   {0.0006, Op::kNone, 0, 1.0, true},  // 0.6 us: still 1.000
                   {0.0004, Op::kNone, 0, 1.001, true},
                   {0, Op::kSetTime, 2.0005, 2.001, true},  // to the nearest microsecond
                   {0, Op::kSetRate, 1.0 / 3, 2.001, true},
                   {0.01, Op::kNone, 0, 2.004, true}}}),  // 3.33 us: 2.004333 cut to 2.004
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The queue.

std::shared_ptr<VideoSampleGroup> Group(double mediaMs, double frameInterval = -1.0,
                                        int clip = 0) {
  std::shared_ptr<AVFrame> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
  frame->format = AV_PIX_FMT_NV12;
  auto sample = cor::NewMediaSampleWithFrame(frame);
  auto meta = sample->GetMeta();
  meta->sampleTime = mediaMs;
  meta->trackName = "video";
  meta->clipIndex = clip;
  meta->srcTime = mediaMs + 500;
  meta->srcTimeMs = mediaMs + 501;
  meta->repeatOffsetMs = 7;
  meta->frameIntervalMs = frameInterval;
  return std::make_shared<VideoSampleGroup>(std::vector<std::shared_ptr<cor::MediaSample>>{sample},
                                            std::vector<std::shared_ptr<cor::MediaSample>>{});
}

// What the render callback saw: each group's time, the steady time and the
// clock time when it was shown.
class Shown {
 public:
  struct Entry {
    double mediaMs;
    int64_t steadyNs;
    double clockMs;
  };
  VideoQueue::RenderCallback Callback(VideoQueue** queue) {
    return [this, queue](const std::shared_ptr<VideoSampleGroup>& g) {
      Entry e{g->samples.front()->GetMeta()->sampleTime, PlayClock::SteadyNowNs(),
              (*queue)->GetTime()};
      if (hold_.valid()) hold_.wait_for(std::chrono::milliseconds(150));
      std::lock_guard<std::mutex> lock(mutex_);
      entries_.push_back(e);
      changed_.notify_all();
    };
  }
  // Waits for n entries; false when they do not come within the limit.
  bool WaitFor(size_t n, int limitMs = 5000) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(llog_testing::WaitLimitMs(limitMs)),
                             [&] { return entries_.size() >= n; });
  }
  std::vector<Entry> Entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }
  size_t Count() { return Entries().size(); }
  // Makes every render take 150 ms.
  void Slow() { hold_ = never_.get_future().share(); }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Entry> entries_;
  std::promise<void> never_;
  std::shared_future<void> hold_;
};

// A queue on the steady clock or on a manual time source, with its recorder.
struct Rig {
  Shown shown;
  VideoQueue* raw = nullptr;
  std::unique_ptr<VideoQueue> queue;
  Rig(double startMs, double rate, ManualTime* manual = nullptr) {
    queue = std::make_unique<VideoQueue>(shown.Callback(&raw), startMs, rate, 1);
    raw = queue.get();
    if (manual) {
      queue->SetTimeSource(manual->Source());
      queue->Reset();
      queue->Start(startMs);
    }
  }
  double ShownMsAgo(int64_t sinceNs) { return (PlayClock::SteadyNowNs() - sinceNs) / 1e6; }
};

TEST(VideoQueueTest, FirstGroupIsShownAtOnce) {
  for (bool paused : {false, true}) {
    Rig rig(1000, 1.0);
    if (paused) rig.queue->Pause();
    const double pausedAt = rig.queue->GetTime();
    EXPECT_EQ(rig.queue->GetLastPresented().mediaTimeMs, -1.0);
    rig.queue->QueueSampleGroup(Group(60000), false);  // a minute ahead
    ASSERT_TRUE(rig.shown.WaitFor(1));
    EXPECT_TRUE(rig.queue->IsRenderStarted());
    rig.queue->WaitUntilIdle();
    const auto last = rig.queue->GetLastPresented();
    EXPECT_EQ(last.mediaTimeMs, 60000);
    EXPECT_EQ(last.trackId, "video");
    EXPECT_EQ(last.srcTimeMs, 60500);
    EXPECT_EQ(last.time2Ms, 60501);
    EXPECT_EQ(last.time3Ms, 7);
    // The clock was not touched.
    if (paused) {
      EXPECT_DOUBLE_EQ(rig.queue->GetTime(), pausedAt);
    }
  }
}

// On a frozen clock a group that is not early is shown at once and corrects
// the clock as the sync mode says.
struct LateCase {
  double groupMs;
  bool logged;
  double clockAfter;
};

class VideoQueueLateTest : public ::testing::TestWithParam<LateCase> {};

TEST_P(VideoQueueLateTest, LateGroupsPullTheClockBack) {
  const auto& c = GetParam();
  ManualTime time;
  Rig rig(1000, 1.0, &time);
  rig.queue->QueueSampleGroup(Group(1000), false);
  ASSERT_TRUE(rig.shown.WaitFor(1));
  std::string log = CaptureLog([&] {
    rig.queue->QueueSampleGroup(Group(c.groupMs), false);
    ASSERT_TRUE(rig.shown.WaitFor(2));
    rig.queue->WaitUntilIdle();
  });
  EXPECT_EQ(Has(log, "VideoQueue queue sample, sample too late: "), c.logged) << log;
  if (c.logged) {
    char line[200];
    std::snprintf(line, sizeof(line),
                  "sample too late: %.6fms, sample time: %.6fms, media time: 1000.000000ms",
                  1000 - c.groupMs, c.groupMs);
    EXPECT_TRUE(Has(log, line)) << log;
  }
  EXPECT_DOUBLE_EQ(rig.queue->GetTime(), c.clockAfter);
}

INSTANTIATE_TEST_SUITE_P(Table, VideoQueueLateTest,
                         ::testing::Values(LateCase{899, true, 899},     // 101 ms late
                                           LateCase{985, false, 985},    // pulled back quietly
                                           LateCase{995, false, 1000},   // within 10 ms
                                           LateCase{1003, false, 1000}),  // due within 5 ms
                         [](const auto& info) {
                           return "At" + std::to_string(static_cast<int>(info.param.groupMs));
                         });

TEST(VideoQueueTest, EarlyGroupWaitsForItsTimeAtTheRate) {
  Rig rig(1000, 2.0);
  rig.queue->QueueSampleGroup(Group(1000), false);
  ASSERT_TRUE(rig.shown.WaitFor(1));
  const double clockAtQueue = rig.queue->GetTime();
  const int64_t queued = PlayClock::SteadyNowNs();
  rig.queue->QueueSampleGroup(Group(1200), false);
  ASSERT_TRUE(rig.shown.WaitFor(2));
  const auto e = rig.shown.Entries().back();
  // Due 5 ms before its time, at twice the speed: (1200 - 5 - clock) / 2.
  const double expected = (1195 - clockAtQueue) / 2;
  const double waited = (e.steadyNs - queued) / 1e6;
  EXPECT_GE(waited, expected - 1) << "expected about " << expected;
  EXPECT_LE(waited, expected + 20);
  EXPECT_GE(e.clockMs, 1195 - 2);
}

TEST(VideoQueueTest, FarEarlyGroupIsLoggedAndAFlushEndsItsWait) {
  for (bool force : {false, true}) {
    ManualTime time;
    Rig rig(1000, 1.0, &time);
    rig.queue->QueueSampleGroup(Group(1000), false);
    ASSERT_TRUE(rig.shown.WaitFor(1));
    std::string log = CaptureLog([&] {
      const int reads = time.reads.load();
      rig.queue->QueueSampleGroup(Group(8000), force);
      if (!force) {
        // The task has read the clock for its lead: it logs, then waits.
        while (time.reads.load() < reads + 1) std::this_thread::yield();
        const int64_t flushed = PlayClock::SteadyNowNs();
        rig.queue->BeginFlush();
        rig.queue->WaitUntilIdle();
        EXPECT_LT((PlayClock::SteadyNowNs() - flushed) / 1e6, 1000);
      } else {
        ASSERT_TRUE(rig.shown.WaitFor(2));
      }
    });
    if (!force) {
      EXPECT_TRUE(Has(log, "VideoQueue queue sample, sample too early: 6995ms, sample time: "
                           "8000ms, media time: 1000ms"))
          << log;
      EXPECT_EQ(rig.shown.Count(), 1u);  // dropped
      rig.queue->EndFlush();
    } else {
      EXPECT_FALSE(Has(log, "sample too early"));  // a forced group does not wait
      EXPECT_EQ(rig.shown.Count(), 2u);
    }
  }
}

TEST(VideoQueueTest, FlushDropsUnforcedGroupsWithoutCorrectingTheClock) {
  ManualTime time;
  Rig rig(1000, 1.0, &time);
  rig.queue->QueueSampleGroup(Group(1000), false);
  ASSERT_TRUE(rig.shown.WaitFor(1));
  rig.queue->BeginFlush();
  rig.queue->QueueSampleGroup(Group(899), false);  // late, but dropped
  rig.queue->QueueSampleGroup(Group(700), false);
  rig.queue->WaitUntilIdle();
  EXPECT_EQ(rig.shown.Count(), 1u);
  EXPECT_DOUBLE_EQ(rig.queue->GetTime(), 1000);
  rig.queue->QueueSampleGroup(Group(5000), true);  // the seek's first group
  ASSERT_TRUE(rig.shown.WaitFor(2));
  rig.queue->EndFlush();
  EXPECT_EQ(rig.queue->GetLastPresented().mediaTimeMs, 5000);
  // Accepting again: a late group corrects the clock.
  rig.queue->QueueSampleGroup(Group(899), false);
  ASSERT_TRUE(rig.shown.WaitFor(3));
  rig.queue->WaitUntilIdle();
  EXPECT_DOUBLE_EQ(rig.queue->GetTime(), 899);
}

TEST(VideoQueueTest, StepsWhilePaused) {
  Rig rig(0, 1.0);
  rig.queue->QueueSampleGroup(Group(0), false);
  ASSERT_TRUE(rig.shown.WaitFor(1));
  rig.queue->Pause();
  rig.queue->AddSteps(2);
  EXPECT_EQ(rig.queue->GetStepCount(), 2);
  rig.queue->QueueSampleGroup(Group(40000), false);
  ASSERT_TRUE(rig.shown.WaitFor(2));
  rig.queue->WaitUntilIdle();
  EXPECT_EQ(rig.queue->GetStepCount(), 1);
  rig.queue->QueueSampleGroup(Group(40033), false);
  ASSERT_TRUE(rig.shown.WaitFor(3));
  rig.queue->WaitUntilIdle();
  EXPECT_EQ(rig.queue->GetStepCount(), 0);
  // The third waits, polling, while nothing lets it go.
  rig.queue->QueueSampleGroup(Group(40067), false);
  EXPECT_FALSE(rig.shown.WaitFor(4, 100));
  EXPECT_FALSE(rig.queue->IsIdle());
  rig.queue->AddSteps(-5);  // never below 0
  EXPECT_EQ(rig.queue->GetStepCount(), 0);
  rig.queue->AddSteps(1);
  ASSERT_TRUE(rig.shown.WaitFor(4));
  rig.queue->WaitUntilIdle();
  EXPECT_EQ(rig.queue->GetStepCount(), 0);
  // Paused, a forced group waits too, until a flush begins.
  rig.queue->QueueSampleGroup(Group(40100), true);
  EXPECT_FALSE(rig.shown.WaitFor(5, 50));
  rig.queue->BeginFlush();
  ASSERT_TRUE(rig.shown.WaitFor(5));
  rig.queue->EndFlush();
}

// The queue holds at most two groups, the one being presented among them: a
// third QueueSampleGroup waits until the first has been shown.
TEST(VideoQueueTest, HoldsAtMostTwoGroups) {
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  std::atomic<int> rendered{0};
  VideoQueue queue([&](const std::shared_ptr<VideoSampleGroup>&) {
    gate.wait();
    ++rendered;
  }, 1000, 1.0, 1);
  queue.QueueSampleGroup(Group(1000), true);  // shown at once: blocks in the callback
  queue.QueueSampleGroup(Group(1000), true);  // pending
  std::atomic<bool> third{false};
  std::thread feeder([&] {
    queue.QueueSampleGroup(Group(1000), true);
    third = true;
  });
  std::promise<void> never;
  never.get_future().wait_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(third.load());
  EXPECT_EQ(rendered.load(), 0);
  open.set_value();
  feeder.join();
  EXPECT_TRUE(third.load());
  queue.WaitUntilIdle();
  EXPECT_EQ(rendered.load(), 3);
}

TEST(VideoQueueTest, StopDropsUntilClear) {
  Rig rig(1000, 1.0);
  rig.queue->QueueSampleGroup(Group(1000), false);
  ASSERT_TRUE(rig.shown.WaitFor(1));
  rig.queue->QueueSampleGroup(Group(60000), false);  // waits a minute
  rig.queue->Stop();                                 // ends the wait
  rig.queue->WaitUntilIdle();
  rig.queue->QueueSampleGroup(Group(1000), true);
  rig.queue->WaitUntilIdle();
  EXPECT_TRUE(rig.queue->IsIdle());
  EXPECT_EQ(rig.shown.Count(), 1u);
  rig.queue->AddSteps(3);
  rig.queue->Clear();
  EXPECT_EQ(rig.queue->GetLastPresented().mediaTimeMs, -1.0);
  EXPECT_FALSE(rig.queue->IsRenderStarted());
  EXPECT_FALSE(rig.queue->IsRunning());  // the clock is reset
  EXPECT_EQ(rig.queue->GetTime(), 0.0);
  EXPECT_EQ(rig.queue->GetStepCount(), 3);  // kept
  rig.queue->QueueSampleGroup(Group(9000), false);  // the first after Clear: at once
  ASSERT_TRUE(rig.shown.WaitFor(2));
}

TEST(VideoQueueTest, FrameIntervalSetsTheNextDueTime) {
  ManualTime time;  // frozen at 1000
  Rig rig(1000, 1.0, &time);
  rig.queue->QueueSampleGroup(Group(1000), false);
  ASSERT_TRUE(rig.shown.WaitFor(1));
  rig.queue->QueueSampleGroup(Group(1000, 40), false);  // on time; next due at 1040
  ASSERT_TRUE(rig.shown.WaitFor(2));
  const int64_t queued = PlayClock::SteadyNowNs();
  rig.queue->QueueSampleGroup(Group(1000), false);  // on time by itself, due at 1040
  ASSERT_TRUE(rig.shown.WaitFor(3));
  // The frozen clock never reaches 1035: the group waited out its lead of
  // 35 ms and was shown.
  EXPECT_GE((rig.shown.Entries()[2].steadyNs - queued) / 1e6, 34.0);
  const int64_t again = PlayClock::SteadyNowNs();
  rig.queue->QueueSampleGroup(Group(1000), false);  // no interval before: at once
  ASSERT_TRUE(rig.shown.WaitFor(4));
  EXPECT_LT((rig.shown.Entries()[3].steadyNs - again) / 1e6, 30.0);
}

TEST(VideoQueueTest, SlowCallbackIsLogged) {
  Rig rig(1000, 1.0);
  rig.shown.Slow();
  std::string log = CaptureLog([&] {
    rig.queue->QueueSampleGroup(Group(1000), false);
    rig.queue->WaitUntilIdle();
  });
  // The render held for 150 ms; a loaded machine adds to it.
  std::smatch took;
  ASSERT_TRUE(std::regex_search(log, took, std::regex("render video sample group cost too much time: ([0-9]+)ms")))
      << log;
  EXPECT_GE(std::stoi(took[1].str()), 150) << log;
  EXPECT_TRUE(Has(log, "ms, sample desc: sample time: 1000.000000, clip: 0, src: 1500.000000, "
                       "format: nv12, part count: 1"))
      << log;
}

// 60 groups 33.3 ms apart are shown within 5 ms of their time on the steady
// clock; at rate 2 the same run takes half the wall time. Wake-up latency on a
// loaded machine can pass 5 ms now and then: a run with a miss is repeated,
// up to five times, and every miss is printed.
// Under the thread or address sanitizer every wake-up and the first group's
// start run late by several milliseconds.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kTimingIsMeaningful = false;
#else
constexpr bool kTimingIsMeaningful = true;
#endif

TEST(VideoQueueTest, PacingOnTheSteadyClock) {
  if (!kTimingIsMeaningful) {
    std::printf("timing not checked under a sanitizer; the run still goes through\n");
  }
  const double rates[2] = {1.0, 2.0};
  double wall[2] = {0, 0};
  for (int r = 0; r < 2; ++r) {
    bool onTime = false;
    for (int attempt = 0; attempt < (kTimingIsMeaningful ? 5 : 1) && !onTime; ++attempt) {
      Rig rig(0, rates[r]);
      const int64_t t0 = PlayClock::SteadyNowNs() -
                         static_cast<int64_t>(rig.queue->GetTime() * 1e6 / rates[r]);
      for (int i = 0; i < 60; ++i) rig.queue->QueueSampleGroup(Group(i * 1000.0 / 30), false);
      ASSERT_TRUE(rig.shown.WaitFor(60, 10000));
      auto entries = rig.shown.Entries();
      onTime = true;
      for (int i = 1; i < 60; ++i) {
        const double due = i * 1000.0 / 30 / rates[r];
        const double at = (entries[i].steadyNs - t0) / 1e6;
        if (std::fabs(at - due) > 5.0) {
          onTime = false;
          std::printf("rate %.0f, attempt %d: group %d shown at %.3f ms, due %.3f ms\n", rates[r],
                      attempt, i, at, due);
        }
      }
      wall[r] = (entries.back().steadyNs - entries.front().steadyNs) / 1e6;
    }
    if (kTimingIsMeaningful) {
      EXPECT_TRUE(onTime) << "rate " << rates[r];
    }
  }
  if (kTimingIsMeaningful) {
    EXPECT_NEAR(wall[1] / wall[0], 0.5, 0.02) << wall[0] << " ms and " << wall[1] << " ms";
  }
}

}  // namespace
