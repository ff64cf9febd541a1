/*
 * Runs the message loop through a handler whose dispatch is a lambda. A test obtains messages from
 * the handler, sends them with a delay in milliseconds, and calls loop(), which comes back after
 * some dispatch has called quit(); a test that enters the loop therefore needs a message that
 * quits. Apart from the first test, loop() runs on the test's own thread, so results need no
 * locking. The later tests cover refused sends, the death of handler or looper, and the typed
 * values a message carries.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "Core/Looper/Looper.h"

using namespace Oryol;

namespace {

// The lambdas passed in capture the test's locals by reference, so no dispatch may happen once
// those locals are gone.
class FnHandler : public Handler {
 public:
  using Fn = std::function<void(const std::shared_ptr<Message>&)>;
  FnHandler(std::weak_ptr<Looper> looper, Fn fn) : Handler(std::move(looper)), fn_(std::move(fn)) {}
  void HandleMessage(const std::shared_ptr<Message>& msg) override { fn_(msg); }

 private:
  Fn fn_;
};

}  // namespace

// How the two senders' messages interleave is left open; what must hold is the order within one
// sender.
TEST(Looper, ImmediateMessagesKeepEachSendersOrder) {
  auto looper = std::make_shared<Looper>();
  std::vector<std::pair<int, int>> got;  // (sender, seq), loop thread only
  auto handler = std::make_shared<FnHandler>(looper, [&](const std::shared_ptr<Message>& msg) {
    // 99 lies outside the sender numbers 0 and 1, so it can serve as the stop signal.
    if (msg->What() == 99) {
      looper->quit();
      return;
    }
    int seq = -1;
    // A failed assertion here leaves just the lambda, not the test; the missing entry then shows
    // up in the size check.
    ASSERT_TRUE(msg->Find<int>("seq", &seq));
    got.emplace_back(msg->What(), seq);
  });
  std::thread loopThread([&] { looper->loop(); });
  std::vector<std::thread> senders;
  for (int sender = 0; sender < 2; sender++) {
    senders.emplace_back([&, sender] {
      for (int i = 0; i < 100; i++) {
        auto msg = handler->ObtainMessage(sender);
        msg->Put("seq", i);
        EXPECT_TRUE(msg->Send(0));
      }
    });
  }
  // Joining the senders first puts message 99 behind their 200 messages; sent earlier, it could
  // end the loop before they are dispatched.
  for (auto& t : senders) t.join();
  handler->ObtainMessage(99)->Send(0);
  loopThread.join();
  ASSERT_EQ(got.size(), 200u);
  int next[2] = {0, 0};
  // For example (0,0), (1,0), (0,1) passes: each sender has its own counter, and only that one
  // advances.
  for (const auto& [sender, seq] : got) EXPECT_EQ(seq, next[sender]++);
  EXPECT_FALSE(looper->IsRunning());
}

TEST(Looper, DelayedMessageRunsAfterLaterImmediateOne) {
  auto looper = std::make_shared<Looper>();
  std::vector<int> order;
  auto handler = std::make_shared<FnHandler>(looper, [&](const std::shared_ptr<Message>& msg) {
    order.push_back(msg->What());
    // Quitting on the count rather than on a given message lets the loop end even if the order is
    // wrong, so the comparison can report it.
    if (order.size() == 2) looper->quit();
  });
  handler->ObtainMessage(1)->Send(20);
  handler->ObtainMessage(2)->Send(0);
  looper->loop();
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST(Looper, MessageResentFromItsOwnDispatch) {
  auto looper = std::make_shared<Looper>();
  int deliveries = 0;
  auto handler = std::make_shared<FnHandler>(looper, [&](const std::shared_ptr<Message>& msg) {
    if (++deliveries == 3) {
      looper->quit();
    } else {
      // The same message object goes back into the queue while it is being dispatched. One send
      // from outside and two from here make three deliveries.
      EXPECT_TRUE(msg->Send(2));
    }
  });
  handler->ObtainMessage(5)->Send(2);
  looper->loop();
  EXPECT_EQ(deliveries, 3);
}

TEST(Looper, QuitInsideDispatchStopsEverything) {
  auto looper = std::make_shared<Looper>();
  std::vector<int> order;
  auto handler = std::make_shared<FnHandler>(looper, [&](const std::shared_ptr<Message>& msg) {
    order.push_back(msg->What());
    if (msg->What() == 1) looper->quit();
  });
  handler->ObtainMessage(7)->Send(1);  // its timer never dispatches
  handler->ObtainMessage(1)->Send(0);
  // Messages 2 and 3 are already queued when 1 quits the loop, so they must be dropped, not
  // drained.
  handler->ObtainMessage(2)->Send(0);
  handler->ObtainMessage(3)->Send(0);
  looper->loop();
  EXPECT_EQ(order, (std::vector<int>{1}));
  EXPECT_TRUE(looper->HasQuit());
  // After the quit, sends are refused instead of waiting forever.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(handler->ObtainMessage(4)->Send(0));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "post message 4, looper has quit\n");
}

TEST(Looper, SendToReleasedHandlerOrLooper) {
  auto looper = std::make_shared<Looper>();
  auto handler = std::make_shared<FnHandler>(looper, [](const std::shared_ptr<Message>&) {});
  // The message must not keep its handler alive, or the reset below would release nothing and the
  // send would succeed.
  auto orphan = handler->ObtainMessage(7);
  handler.reset();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(orphan->Send(0));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "post message 7, handler not exits now\n");

  auto handler2 = std::make_shared<FnHandler>(looper, [](const std::shared_ptr<Message>&) {});
  auto msg = handler2->ObtainMessage(8);
  // handler2 still lives, so this send gets past the handler check and fails on the looper.
  looper.reset();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(msg->Send(0));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "post message 8, looper not exits now\n");
}

TEST(Looper, MessageNotOwnedBySharedPointer) {
  auto looper = std::make_shared<Looper>();
  auto handler = std::make_shared<FnHandler>(looper, [](const std::shared_ptr<Message>&) {});
  // Sending needs a shared pointer to the message itself, and an object on the stack has no owner
  // to take it from.
  Message onStack(3, handler);
  EXPECT_THROW(onStack.Send(0), std::bad_weak_ptr);
}

TEST(LooperDeathTest, NegativeDelay) {
  auto looper = std::make_shared<Looper>();
  auto handler = std::make_shared<FnHandler>(looper, [](const std::shared_ptr<Message>&) {});
  // Death tests match against stderr. The child points its stdout there, so text printed to either
  // stream is found, and the parent's stdout stays as it was.
  EXPECT_DEATH(
      {
        dup2(2, 1);
        handler->ObtainMessage(1)->Send(-1);
      },
      "ORYOL ASSERT: ms >= 0");
}

TEST(Message, PutAndFind) {
  auto looper = std::make_shared<Looper>();
  auto handler = std::make_shared<FnHandler>(looper, [](const std::shared_ptr<Message>&) {});
  auto msg = handler->ObtainMessage(1);
  double out = -1.0;
  // A failed lookup leaves the output untouched, hence the -1.0 afterwards.
  EXPECT_FALSE(msg->Find<double>("interval", &out));
  EXPECT_EQ(out, -1.0);
  // The second Put under the same key replaces the first value.
  msg->Put("interval", 16.5).Put("interval", 33.25);
  EXPECT_TRUE(msg->Find<double>("interval", &out));
  EXPECT_EQ(out, 33.25);
}

TEST(AnyDeathTest, WrongTypeCast) {
  Any a(1.5);
  EXPECT_TRUE(a.Is<double>());
  EXPECT_FALSE(a.Is<int>());
  Any copy = a;
  EXPECT_EQ(copy.AnyCast<double>(), 1.5);
  EXPECT_TRUE(Any().Is<void>());
  // The pattern is a regular expression, so the parentheses of the assertion text are escaped.
  EXPECT_DEATH(
      {
        dup2(2, 1);
        a.AnyCast<int>();
      },
      "ORYOL ASSERT: Is<U>\\(\\)");
}
