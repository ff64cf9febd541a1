#include "knifebase/ThreadPool.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_sync.h"

using knife_test::Gate;

namespace {

TEST(ThreadPoolTest, StartsItsThreadsAtTheFirstSubmission) {
  auto pool = std::make_shared<ThreadPool>(16);
  EXPECT_EQ(pool->StartedThreadCount(), 0u);
  EXPECT_EQ(pool->enqueue([] { return 7; }).get(), 7);
  EXPECT_EQ(pool->StartedThreadCount(), 16u);
  pool->enqueue([] {}).get();
  EXPECT_EQ(pool->StartedThreadCount(), 16u);
}

TEST(ThreadPoolTest, ConcurrentFirstSubmissionsStartThreadsOnce) {
  ThreadPool pool(8, "raw");  // held by value
  Gate go;
  std::vector<std::thread> submitters;
  std::atomic<int> sum{0};
  for (int i = 0; i < 4; ++i) {
    submitters.emplace_back([&, i] {
      go.Wait();
      sum += pool.enqueue([](int v) { return v; }, i + 1).get();
    });
  }
  go.Open();
  for (auto& t : submitters) t.join();
  EXPECT_EQ(sum.load(), 10);
  EXPECT_EQ(pool.StartedThreadCount(), 8u);
}

TEST(ThreadPoolTest, DestructionRunsEveryQueuedTask) {
  std::atomic<int> ran{0};
  Gate gate;
  {
    ThreadPool pool(1);
    pool.enqueue([&] { gate.Wait(); });
    for (int i = 0; i < 20; ++i) pool.enqueue([&] { ++ran; });
    gate.Open();
  }
  EXPECT_EQ(ran.load(), 20);
}

TEST(ThreadPoolTest, ExceptionArrivesThroughTheFutureAndThePoolGoesOn) {
  ThreadPool pool(1);
  auto failing = pool.enqueue([]() -> int { throw std::runtime_error("task failed"); });
  // The one worker goes on with the next task. (Reading the failure after
  // that also keeps ThreadSanitizer away from libstdc++'s exception_ptr
  // reference count, which it cannot see.)
  EXPECT_EQ(pool.enqueue([](int a, int b) { return a * b; }, 6, 7).get(), 42);
  try {
    failing.get();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "task failed");
  }
}

TEST(ThreadPoolTest, PoolWithoutThreadsStillRunsItsTasks) {
  ThreadPool pool(0);
  EXPECT_EQ(pool.enqueue([] { return 3; }).get(), 3);
  EXPECT_EQ(pool.StartedThreadCount(), 1u);
}

}  // namespace
