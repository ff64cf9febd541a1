/*
 * Checks AutoQueue, which calls a producer to read items ahead of Next, up to the queue size. The
 * producer sets its bool argument to announce the last item, and counters captured by reference
 * show how often it was called.
 */
#include "knifebase/AutoQueue.h"

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

#include "test_sync.h"

using knife::AutoQueue;

namespace {

TEST(AutoQueueTest, ReadsAheadAtMostQueueSizeItems) {
  constexpr int32_t kSize = 4;
  std::atomic<int> calls{0};
  std::atomic<size_t> maxReadyAtCall{0};
  std::shared_ptr<AutoQueue<int>> queue;
  // The lambda reads queue, which is assigned only after the constructor returns; this works
  // because the producer isn't called before the first Next.
  queue = std::make_shared<AutoQueue<int>>(kSize, [&](bool* last) {
    // The executor asks for another item only while fewer than kSize wait.
    const size_t ready = queue->ReadyCount();
    if (ready > maxReadyAtCall) maxReadyAtCall = ready;
    const int n = calls++;
    *last = n == 199;
    return n;
  });
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(queue->Next(), i);
    EXPECT_LE(queue->ReadyCount(), static_cast<size_t>(kSize));
  }
  // Strictly less: a call made with 3 items waiting brings the queue to the 4 allowed.
  EXPECT_LT(maxReadyAtCall.load(), static_cast<size_t>(kSize));
  EXPECT_EQ(calls.load(), 200);
}

TEST(AutoQueueTest, StopsAfterTheItemFlaggedLast) {
  int calls = 0;
  {
    AutoQueue<int> queue(8, [&](bool* last) {
      ++calls;
      *last = calls == 3;
      return calls * 10;
    });
    EXPECT_EQ(queue.Next(), 10);
    EXPECT_EQ(queue.Next(), 20);
    EXPECT_EQ(queue.Next(), 30);
  }
  // The queue is gone before this plain int is read, so no call can still be changing it.
  EXPECT_EQ(calls, 3);
}

TEST(AutoQueueTest, UnreadQueueNeverCallsItsProducer) {
  bool called = false;
  {
    AutoQueue<int> queue(2, [&](bool*) {
      called = true;
      return 0;
    });
  }
  EXPECT_FALSE(called);
}

TEST(AutoQueueTest, DestructionStopsAnEndlessProducer) {
  std::atomic<int> calls{0};
  {
    AutoQueue<std::string> queue(3, [&](bool*) {
      ++calls;
      return std::string("frame");
    });
    EXPECT_EQ(queue.Next(), "frame");
  }
  // How far the producer got ahead depends on timing; only the item read is certain.
  EXPECT_GE(calls.load(), 1);
}

TEST(AutoQueueDeathTest, NextAfterTheLastItemIsFatal) {
  knife_test::UseThreadsafeDeathTests();
  EXPECT_DEATH(
      {
        int calls = 0;
        AutoQueue<int> queue(2, [&](bool* last) {
          *last = ++calls == 3;
          // The third call sets last, so the fourth Next has nothing to take.
          return calls;
        });
        for (int i = 0; i < 4; ++i) queue.Next();
      },
      "!lastOneConsumed_");
  EXPECT_DEATH(
      {
        AutoQueue<int> queue(0, [](bool*) { return 1; });
        queue.Next();
      },
      "queueSize_ > 0");
}

}  // namespace
