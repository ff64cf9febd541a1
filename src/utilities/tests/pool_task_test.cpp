// Work on the global thread pool: what the caller set up before a task is
// what the task sees, and what the tasks left is what the caller reads after
// waiting, in plain memory (no atomics) that ThreadSanitizer builds check for
// unordered accesses; the work's exceptions reach the caller.
#include <gtest/gtest.h>

#include <QThreadPool>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "utilities/pool_task.h"

namespace atelier::util {
namespace {

// More tasks than the pool has threads: some wait in its queue.
int taskCount() { return 4 * std::max(2, QThreadPool::globalInstance()->maxThreadCount()); }

TEST(PoolTaskTest, TasksSeeTheCallersSetUpAndTheCallerTheirResults) {
  const int n = taskCount();
  std::vector<int> input(n);
  std::iota(input.begin(), input.end(), 1);
  std::vector<long> output(n, -1);
  std::vector<PoolTask<long>> withResults;
  std::vector<PoolTask<void>> withoutResults;
  for (int i = 0; i < n; ++i) {
    input[i] *= 3;  // after the vector was made, before the task starts
    withResults.emplace_back([&input, i] { return static_cast<long>(input[i]) * input[i]; });
    withoutResults.emplace_back([&input, &output, i] { output[i] = input[i] + 1; });
  }
  // Work whose end is told by the work itself.
  std::mutex mutex;
  std::condition_variable ended;
  int endedCount = 0;
  std::vector<std::string> names(n);
  for (int i = 0; i < n; ++i) {
    names[i] = "task " + std::to_string(input[i]);
    RunOnPool([&, i] {
      const std::string seen = names[i];
      std::lock_guard<std::mutex> lock(mutex);
      names[i] = seen + " ran";
      ++endedCount;
      ended.notify_all();
    });
  }
  for (int i = 0; i < n; ++i) {
    const long v = 3L * (i + 1);
    EXPECT_EQ(withResults[i].result(), v * v) << i;
    withoutResults[i].wait();
    EXPECT_EQ(output[i], v + 1) << i;
  }
  std::unique_lock<std::mutex> lock(mutex);
  ended.wait(lock, [&] { return endedCount == n; });
  for (int i = 0; i < n; ++i) EXPECT_EQ(names[i], "task " + std::to_string(3 * (i + 1)) + " ran");
}

TEST(PoolTaskTest, WhatTheWorkThrowsComesOutOfTheResult) {
  PoolTask<int> failing([]() -> int { throw std::runtime_error("no footage here"); });
  PoolTask<void> failingVoid([] { throw std::invalid_argument("bad unit"); });
  try {
    failing.result();
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "no footage here");
  }
  EXPECT_THROW(failingVoid.result(), std::invalid_argument);
}

TEST(PoolTaskTest, ATaskLeftWithoutWaitingStillRunsToItsEnd) {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  {
    PoolTask<void> dropped([&] {
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
      ended.notify_all();
    });
  }
  std::unique_lock<std::mutex> lock(mutex);
  ended.wait(lock, [&] { return done; });
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace atelier::util
