/*
 * Checks DispatchQueue: one worker runs the tasks in order, a positive limit makes Dispatch wait
 * for room, and stopping drops the tasks not yet begun. Gates fix the timing: a task opens started
 * once the worker has picked it up, then waits on gate until the test lets it finish. Results are
 * read after WaitUntilIdle, Stop, a join or destruction, when the task concerned has returned.
 */
#include "jobweaver/DispatchQueue.h"

#include <atomic>
#include <climits>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_sync.h"

using knife::DispatchQueue;
using knife_test::Counter;
using knife_test::Gate;

namespace {

TEST(DispatchQueueTest, RunsTasksInOrderOneAtATime) {
  DispatchQueue queue(0, "DispatchQueue");
  std::vector<int> order;  // touched only by the worker until WaitUntilIdle
  for (int i = 0; i < 100; ++i) queue.Dispatch([&order, i] { order.push_back(i); });
  queue.WaitUntilIdle();
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(DispatchQueueTest, WithoutALimitDispatchNeverWaits) {
  // Zero, a negative number and INT_MAX set no limit in practice; 12 is a real one, but the
  // blocked task and the 10 after it make 11, which still fits.
  for (int32_t maxPending : {0, -1, INT_MAX, 12}) {
    Gate gate;
    DispatchQueue queue(maxPending, "DispatchQueue");
    std::atomic<int> ran{0};
    queue.Dispatch([&] { gate.Wait(); });
    // The first task blocks; all of these must still be accepted at once.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(queue.Dispatch([&] { ++ran; }));
    gate.Open();
    // ran is declared after queue and so is destroyed before it; waiting here keeps a late task
    // from touching it.
    queue.WaitUntilIdle();
    EXPECT_EQ(ran.load(), 10) << "max " << maxPending;
  }
}

TEST(DispatchQueueTest, FullQueueHoldsTheProducerUntilTheTaskReturned) {
  DispatchQueue queue(1, "DispatchQueue");
  Gate started, gate;
  std::atomic<bool> firstReturned{false};
  queue.Dispatch([&] {
    started.Open();
    gate.Wait();
    firstReturned = true;
  });
  started.Wait();
  std::atomic<bool> sawFirstDone{false};
  std::thread producer([&] {
    // The running task counts towards the limit of 1, so this call gets its room only after that
    // task has returned and firstReturned is set.
    queue.Dispatch([] {});
    sawFirstDone = firstReturned.load();
  });
  gate.Open();
  producer.join();
  EXPECT_TRUE(sawFirstDone.load());
  queue.WaitUntilIdle();
}

TEST(DispatchQueueTest, IdleOnlyAfterTheLastTaskReturned) {
  DispatchQueue queue(2147483647, "DispatchQueue");
  EXPECT_TRUE(queue.IsIdle());
  Gate started, gate;
  std::atomic<bool> done{false};
  queue.Dispatch([&] {
    started.Open();
    gate.Wait();
    done = true;
  });
  started.Wait();
  EXPECT_FALSE(queue.IsIdle());  // running, nothing else queued
  gate.Open();
  queue.WaitUntilIdle();
  EXPECT_TRUE(done.load());
  EXPECT_TRUE(queue.IsIdle());
}

TEST(DispatchQueueTest, WaitersAndBlockedProducerAllReturnWhenItDrains) {
  DispatchQueue queue(1, "DispatchQueue");
  Gate started, gate;
  queue.Dispatch([&] {
    started.Open();
    gate.Wait();
  });
  started.Wait();
  std::thread waiter1([&] { queue.WaitUntilIdle(); });
  std::thread waiter2([&] { queue.WaitUntilIdle(); });
  std::thread producer([&] { EXPECT_TRUE(queue.Dispatch([] {})); });
  // The three threads may reach their calls before or after this; they must return in either
  // order.
  gate.Open();
  waiter1.join();
  waiter2.join();
  producer.join();
  queue.WaitUntilIdle();
}

TEST(DispatchQueueTest, TaskMayDispatchToItsOwnQueue) {
  DispatchQueue queue(0, "DispatchQueue");
  Counter ran;
  queue.Dispatch([&] {
    ran.Add();
    // Queued before the outer task returns, so the queue is never idle between the two.
    queue.Dispatch([&] { ran.Add(); });
  });
  ran.WaitFor(2);
  queue.WaitUntilIdle();
}

TEST(DispatchQueueTest, DestructionRunsOnlyTheRunningTaskAndReportsTheRest) {
  auto queue = std::make_unique<DispatchQueue>(0, "DispatchQueue");
  // The task needs its own pointer, since reset() clears the unique_ptr before it destroys the
  // queue.
  DispatchQueue* raw = queue.get();
  Gate started;
  std::atomic<int> ran{0};
  queue->Dispatch([&] {
    started.Open();
    // Hold the worker until destruction has begun.
    while (!raw->IsStopping()) std::this_thread::yield();
    ++ran;
  });
  for (int i = 0; i < 9; ++i) queue->Dispatch([&] { ++ran; });
  // Without this wait the worker might not have taken the first task yet, and 10 tasks instead of
  // 9 could be left over.
  started.Wait();
  testing::internal::CaptureStderr();
  queue.reset();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ran.load(), 1);
  EXPECT_NE(err.find("DispatchQueue stopped with 9 queued task(s) not run"), std::string::npos)
      << err;
}

TEST(DispatchQueueTest, StoppedQueueRefusesTasksAndReleasesBlockedProducers) {
  DispatchQueue queue(1, "DispatchQueue");
  Gate started;
  queue.Dispatch([&] {
    started.Open();
    while (!queue.IsStopping()) std::this_thread::yield();
  });
  started.Wait();
  std::atomic<bool> accepted{true};
  // The first task holds the only place until stopping has begun, so this is refused whether it
  // arrives before Stop and waits or comes after it.
  std::thread producer([&] { accepted = queue.Dispatch([] {}); });
  queue.Stop();
  producer.join();
  EXPECT_FALSE(accepted.load());  // refused, and said so, instead of lost
  EXPECT_FALSE(queue.Dispatch([] {}));
  queue.WaitUntilIdle();  // nothing left to wait for
  queue.Stop();           // a second stop does nothing
}

TEST(DispatchQueueTest, StopReleasesATaskBlockedOnItsOwnFullQueue) {
  DispatchQueue queue(1, "DispatchQueue");
  Gate started;
  std::atomic<bool> accepted{true};
  queue.Dispatch([&] {
    started.Open();
    accepted = queue.Dispatch([] {});  // would wait forever for room
  });
  started.Wait();
  // Stop returns after the running task has, so accepted then holds its final value.
  queue.Stop();
  EXPECT_FALSE(accepted.load());
}

// Stop waits for the running task, which here is the caller itself; ending the process takes the
// place of a wait without end.
TEST(DispatchQueueDeathTest, StopFromItsOwnTaskIsFatal) {
  knife_test::UseThreadsafeDeathTests();
  EXPECT_DEATH(
      {
        auto* queue = new DispatchQueue(0, "DispatchQueue");
        queue->Dispatch([queue] { queue->Stop(); });
        queue->WaitUntilIdle();
      },
      "DispatchQueue stopped from its own task");
}

}  // namespace
