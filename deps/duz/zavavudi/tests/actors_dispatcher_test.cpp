// Event dispatcher: order, delays, cancelling, stop and release, and that a
// caller waiting for its event is always told what became of it.
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "eventloop/EventDispatcher.h"

namespace cor {
namespace {

// Records deliveries; optional per-type actions run inside HandleEvent.
class Recorder : public EventHandler {
 public:
  void HandleEvent(const std::shared_ptr<Event>& event) override {
    std::function<void(const std::shared_ptr<Event>&)> action;
    {
      std::lock_guard<std::mutex> lock(mutex);
      types.push_back(event->type());
      threads.push_back(std::this_thread::get_id());
      auto itr = actions.find(event->type());
      if (itr != actions.end()) action = itr->second;
    }
    if (action) action(event);
    cv.notify_all();
  }
  std::vector<int> Types() {
    std::lock_guard<std::mutex> lock(mutex);
    return types;
  }
  // Blocks until n events were handled (the dispatcher always ends them).
  void WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return types.size() >= n; });
  }

  std::mutex mutex;
  std::condition_variable cv;
  std::vector<int> types;
  std::vector<std::thread::id> threads;
  std::map<int, std::function<void(const std::shared_ptr<Event>&)>> actions;
};

struct DispatcherTest : ::testing::Test {
  void SetUp() override {
    dispatcher = std::make_shared<EventDispatcher>();
    dispatcher->SetName("TestActor");
    recorder = std::make_shared<Recorder>();
  }
  void TearDown() override {
    dispatcher->Stop();
    dispatcher->Release();
  }
  std::shared_ptr<Event> Make(int type) { return Event::Create(type, recorder, dispatcher); }
  // Posts and returns a future that tells whether the event was delivered.
  std::future<bool> PostTracked(const std::shared_ptr<Event>& event, int delay = 0) {
    auto promise = std::make_shared<std::promise<bool>>();
    event->SetCompletion([promise](bool delivered) { promise->set_value(delivered); });
    event->PostWithDelay(delay);
    return promise->get_future();
  }

  std::shared_ptr<EventDispatcher> dispatcher;
  std::shared_ptr<Recorder> recorder;
};

TEST_F(DispatcherTest, ImmediateEventsArriveInPostingOrderOnTheLoopThread) {
  dispatcher->Run();
  auto last = Make(3);
  Make(1)->Post();
  Make(2)->Post();
  auto done = PostTracked(last);
  EXPECT_TRUE(done.get());
  EXPECT_EQ(recorder->Types(), (std::vector<int>{1, 2, 3}));
  for (auto id : recorder->threads) {
    EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(id, recorder->threads.front());
  }
}

TEST_F(DispatcherTest, DataChainsAndCopies) {
  auto event = Make(7)->SetData("a", 5)->SetData("b", std::string("x"))->SetData("a", 6);
  int a = 0;
  EXPECT_TRUE(event->GetDataCopy("a", a));
  EXPECT_EQ(a, 6);
  int untouched = 42;
  EXPECT_FALSE(event->GetDataCopy("missing", untouched));
  EXPECT_EQ(untouched, 42);
  EXPECT_THROW(event->GetDataCopy("b", a), std::bad_cast);
  auto clone = event->Clone(9);
  EXPECT_EQ(clone->type(), 9);
  std::string b;
  EXPECT_TRUE(clone->GetDataCopy("b", b));
  EXPECT_EQ(b, "x");
  EXPECT_EQ(clone->delay(), 0);
}

TEST_F(DispatcherTest, HandlerMayPostToItsOwnDispatcher) {
  // The handler posts only once 2 is queued, so 3 must come after it.
  std::promise<void> second_posted;
  auto second_queued = second_posted.get_future().share();
  recorder->actions[1] = [&, second_queued](const std::shared_ptr<Event>&) {
    second_queued.wait();
    Make(3)->Post();
  };
  dispatcher->Run();
  Make(1)->Post();
  Make(2)->Post();
  second_posted.set_value();
  recorder->WaitFor(3);
  EXPECT_EQ(recorder->Types(), (std::vector<int>{1, 2, 3}));
}

TEST_F(DispatcherTest, TimerWaitIsTakenFromTheDeadlineFixedAtPosting) {
  std::atomic<int64_t> now{1'000'000'000};
  dispatcher->SetClockForTesting([&] { return now.load(); });
  // From inside a handler, so the drain sees the clock we set.
  auto fired = std::make_shared<std::promise<bool>>();
  recorder->actions[1] = [&](const std::shared_ptr<Event>&) {
    Make(50)->SetCompletion([fired](bool d) { fired->set_value(d); })->PostWithDelay(50);
    now += 20'000'000;  // 20 ms spent in the queue
  };
  dispatcher->Run();
  Make(1)->Post();
  // The 30 ms timer is real: wait for the event, never for a time.
  EXPECT_TRUE(fired->get_future().get());
  EXPECT_EQ(dispatcher->LastArmedWaitUsForTesting(), 30000);
}

TEST_F(DispatcherTest, PassedDeadlineFiresOnNextTurnAfterTheQueue) {
  std::atomic<int64_t> now{5'000'000'000};
  dispatcher->SetClockForTesting([&] { return now.load(); });
  recorder->actions[1] = [&](const std::shared_ptr<Event>&) {
    Make(10)->PostWithDelay(50);
    now += 100'000'000;  // deadline passed before the drain reaches it
    Make(11)->Post();
  };
  dispatcher->Run();
  Make(1)->Post();
  recorder->WaitFor(3);
  EXPECT_EQ(recorder->Types(), (std::vector<int>{1, 11, 10}));
  EXPECT_EQ(dispatcher->LastArmedWaitUsForTesting(), 0);
}

TEST_F(DispatcherTest, NegativeDelayIsImmediate) {
  dispatcher->Run();
  auto event = Make(4);
  auto done = PostTracked(event, -5);
  EXPECT_TRUE(done.get());
  EXPECT_EQ(dispatcher->PendingTimerCountForTesting(), 0u);
}

TEST_F(DispatcherTest, CancelQueuedEventBeforeTheDrain) {
  // The handler of event 1 blocks the loop until the cancel is done.
  std::promise<void> release;
  auto released = release.get_future().share();
  recorder->actions[1] = [released](const std::shared_ptr<Event>&) { released.wait(); };
  dispatcher->Run();
  auto first = Make(1);
  auto first_done = PostTracked(first);
  auto victim = Make(2);
  auto victim_done = PostTracked(victim);
  auto after = Make(3);
  auto after_done = PostTracked(after);
  // Event 1 may still be queued too; cancel only the victim.
  victim->Cancel();
  EXPECT_FALSE(victim_done.get());  // the waiter is told at once
  release.set_value();
  EXPECT_TRUE(first_done.get());
  EXPECT_TRUE(after_done.get());
  EXPECT_EQ(recorder->Types(), (std::vector<int>{1, 3}));
}

TEST_F(DispatcherTest, CancelWaitingTimerAndCancelAfterDelivery) {
  dispatcher->Run();
  auto delayed = Make(5);
  auto delayed_done = PostTracked(delayed, 60000);  // a minute: only a cancel ends it
  // Wait until the drain armed it.
  auto marker = Make(6);
  EXPECT_TRUE(PostTracked(marker).get());
  EXPECT_EQ(dispatcher->PendingTimerCountForTesting(), 1u);
  delayed->Cancel();
  EXPECT_FALSE(delayed_done.get());
  EXPECT_EQ(dispatcher->PendingTimerCountForTesting(), 0u);
  // A second cancel and a cancel after delivery change nothing.
  delayed->Cancel();
  marker->Cancel();
  EXPECT_EQ(recorder->Types(), (std::vector<int>{6}));
}

TEST_F(DispatcherTest, TinyDelayIsDeliveredAfterImmediateOnes) {
  auto delayed_done = std::make_shared<std::promise<bool>>();
  // Posted together from a handler, so no timer can fire in between.
  recorder->actions[1] = [&](const std::shared_ptr<Event>&) {
    Make(20)->SetCompletion([delayed_done](bool d) { delayed_done->set_value(d); })->PostWithDelay(1);
    Make(21)->Post();
  };
  dispatcher->Run();
  Make(1)->Post();
  EXPECT_TRUE(delayed_done->get_future().get());
  EXPECT_EQ(recorder->Types(), (std::vector<int>{1, 21, 20}));
}

TEST_F(DispatcherTest, PostBeforeRunAndAfterStopIsDroppedAndWaiterTold) {
  auto early = Make(1);
  EXPECT_FALSE(PostTracked(early).get());
  dispatcher->Run();
  dispatcher->Stop();
  dispatcher->Stop();  // a second stop does nothing
  auto late = Make(2);
  EXPECT_FALSE(PostTracked(late).get());
  dispatcher->Release();
  EXPECT_TRUE(recorder->Types().empty());
}

TEST_F(DispatcherTest, StopFromInsideAHandlerBreaksAtOnceAndQueuedWaitersAreTold) {
  std::promise<void> queued;
  auto queued_future = queued.get_future().share();
  recorder->actions[1] = [&, queued_future](const std::shared_ptr<Event>&) {
    queued_future.wait();  // events 2 and the timer are queued behind us
    dispatcher->Stop();
  };
  dispatcher->Run();
  Make(1)->Post();
  auto second = Make(2);
  auto second_done = PostTracked(second);
  auto timer = Make(3);
  auto timer_done = PostTracked(timer, 60000);
  queued.set_value();
  // Neither is delivered, and neither waiter hangs, before Release is called.
  EXPECT_FALSE(second_done.get());
  EXPECT_FALSE(timer_done.get());
  EXPECT_FALSE(dispatcher->IsRunning());
  dispatcher->Release();
  EXPECT_EQ(recorder->Types(), (std::vector<int>{1}));
}

TEST_F(DispatcherTest, StopFromOutsideEndsTheLoopAndTimersAreDiscarded) {
  dispatcher->Run();
  auto timer = Make(3);
  auto timer_done = PostTracked(timer, 60000);
  EXPECT_TRUE(PostTracked(Make(4)).get());
  dispatcher->Stop();  // returns at once
  EXPECT_FALSE(timer_done.get());
  dispatcher->Release();
  EXPECT_EQ(dispatcher->PendingTimerCountForTesting(), 0u);
  EXPECT_EQ(recorder->Types(), (std::vector<int>{4}));
}

TEST_F(DispatcherTest, ReceiverGoneBeforeDeliveryDropsTheEvent) {
  std::promise<void> gate;
  auto gate_future = gate.get_future().share();
  recorder->actions[1] = [gate_future](const std::shared_ptr<Event>&) { gate_future.wait(); };
  dispatcher->Run();
  Make(1)->Post();
  auto other = std::make_shared<Recorder>();
  auto orphan = Event::Create(2, other, dispatcher);
  auto orphan_done = PostTracked(orphan);
  other.reset();
  gate.set_value();
  EXPECT_FALSE(orphan_done.get());
}

TEST_F(DispatcherTest, DispatcherGoneMakesPostAndCancelNoOps) {
  auto event = Make(1);
  dispatcher->Release();
  dispatcher.reset();
  EXPECT_FALSE(PostTracked(event).get());
  event->Cancel();
  dispatcher = std::make_shared<EventDispatcher>();  // for TearDown
}

TEST_F(DispatcherTest, ManyThreadsPostAndCancelConcurrently) {
  dispatcher->Run();
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        auto event = Make(t * 1000 + i);
        event->SetCompletion([&](bool) { finished++; });
        event->PostWithDelay(i % 3 == 0 ? 1 : 0);
        if (i % 5 == 0) event->Cancel();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  dispatcher->Stop();
  dispatcher->Release();
  EXPECT_EQ(finished.load(), 800);
}

}  // namespace
}  // namespace cor
