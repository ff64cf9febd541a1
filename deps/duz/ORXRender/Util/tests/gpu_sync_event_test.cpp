// The GPU sync event across threads (run under TSan as well): signalled
// start, timed and zero waits, one winner per signal, the signal thread and
// the bounded consumption wait. Nothing sleeps to pass: threads meet on
// conditions.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Util/GPUSyncEvent.h"

namespace orxrender {
namespace {

using Clock = std::chrono::steady_clock;

TEST(GPUSyncEvent, SignalledStartIsConsumedOnce) {
  GPUSyncEvent e(true);
  EXPECT_TRUE(e.Wait(-1));
  EXPECT_FALSE(e.Wait(0));  // consumed
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    EXPECT_TRUE(e.Wait(-1));
    done = true;
  });
  e.Signal();
  waiter.join();
  EXPECT_TRUE(done);
  EXPECT_FALSE(e.Wait(0));
}

TEST(GPUSyncEvent, TimedWaitFailsAndLogs) {
  GPUSyncEvent e(false);
  testing::internal::CaptureStdout();
  const auto start = Clock::now();
  const bool result = e.Wait(50);
  const auto waited = Clock::now() - start;
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(result);
  EXPECT_GE(waited, std::chrono::milliseconds(50));
  EXPECT_NE(out.find("wait finish false"), std::string::npos) << out;
  EXPECT_FALSE(e.Wait(0));
}

TEST(GPUSyncEvent, ZeroWaitReturnsAtOnce) {
  GPUSyncEvent e(false);
  EXPECT_FALSE(e.Wait(0));
  e.Set();
  EXPECT_TRUE(e.Wait(0));
  e.Set();
  e.Reset();
  EXPECT_FALSE(e.Wait(0));
}

// Every waiter is woken by a signal, and only one consumes it.
TEST(GPUSyncEvent, OneWinnerPerSignal) {
  constexpr int kWaiters = 4;
  GPUSyncEvent e(false);
  std::mutex m;
  std::condition_variable cv;
  int returned = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < kWaiters; i++) {
    threads.emplace_back([&] {
      const bool ok = e.Wait(-1);
      std::lock_guard<std::mutex> lock(m);
      EXPECT_TRUE(ok);
      returned++;
      cv.notify_all();
    });
  }
  for (int round = 1; round <= kWaiters; round++) {
    e.Signal();
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return returned >= round; });
    EXPECT_EQ(returned, round);
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(e.Wait(0));
}

TEST(GPUSyncEvent, SignalThreadIsTheFirstSignaller) {
  GPUSyncEvent e(false);
  EXPECT_FALSE(e.IsSignalThread());
  // Both threads live at the same time (a finished thread's id may be reused).
  std::mutex m;
  std::condition_variable cv;
  int step = 0;
  bool onA = false, onB = true;
  std::thread a([&] {
    e.Signal();
    std::unique_lock<std::mutex> lock(m);
    step = 1;
    cv.notify_all();
    cv.wait(lock, [&] { return step == 2; });
    onA = e.IsSignalThread();
  });
  std::thread b([&] {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return step == 1; });
    e.Signal();
    onB = e.IsSignalThread();
    step = 2;
    cv.notify_all();
  });
  a.join();
  b.join();
  EXPECT_TRUE(onA);
  EXPECT_FALSE(onB);
  EXPECT_FALSE(e.IsSignalThread());
  e.Set();  // Set records no thread
  EXPECT_FALSE(e.IsSignalThread());
}

// The loader's consumption wait: it waits for the render thread's signal
// within its bound and fails when the signal does not come.
TEST(GPUSyncEvent, ConsumeWaitIsBounded) {
  GPUSyncEvent e(true);
  EXPECT_TRUE(e.ConsumeWait(200));  // created signalled: the first refill goes on
  const auto start = Clock::now();
  EXPECT_FALSE(e.ConsumeWait(30));  // not drawn yet
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
  EXPECT_FALSE(e.ConsumeWait(0));
  std::thread render([&] { e.Signal(); });
  EXPECT_TRUE(e.ConsumeWait(10000));
  render.join();
}

}  // namespace
}  // namespace orxrender
