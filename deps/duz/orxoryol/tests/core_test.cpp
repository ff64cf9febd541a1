/*
 * Exercises the message-driven core: the timing of repeating closures, closures that wait for an
 * event, the refusal of work outside the looper's life, and the run loop's deferred changes. In
 * the loop tests Setup comes first, closures are posted before Loop, one of them calls Quit so
 * that Loop returns, and Discard ends the sequence. The rest drive the handler or a RunLoop
 * directly, without a running looper.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "Core/AppContext.h"
#include "Core/Core.h"
#include "Core/Looper/Looper.h"
#include "Core/RunLoop.h"
#include "Core/private/CoreHandler.h"

using namespace Oryol;
using _priv::CoreHandler;

// Times are in nanoseconds and the delay in whole milliseconds, rounded down: 16.67 ms less 5 ms
// spent gives 11. In the late case the regular target, E + 16.67 ms, has passed by E + 21 ms, so
// the next one counts from the start at E + 20 ms, leaving 15. After the 50 ms overrun even that
// has passed, so the next run is due at once.
TEST(CoreHandler, ScheduleTable) {
  const int64 ms = 1000000;
  const int64 step = 16666666;
  const int64 E = 1000 * ms;  // previous target
  struct Case {
    const char* what;
    bool hasExecuteTime;
    int64 now0, now1;
    int64 expectNext;
    int32 expectDelay;
  };
  const Case cases[] = {
      {"first run, closure takes 5 ms", false, E, E + 5 * ms, E + step, 11},
      {"on rhythm, closure takes 5 ms", true, E, E + 5 * ms, E + step, 11},
      {"overrun of 50 ms restarts at the end", true, E, E + 50 * ms, E + 50 * ms, 0},
      {"late start, short run restarts from the start", true, E + 20 * ms, E + 21 * ms,
       E + 20 * ms + step, 15},
  };
  for (const Case& c : cases) {
    int64 next = 0;
    EXPECT_EQ(CoreHandler::ScheduleNext(c.hasExecuteTime, E, c.now0, c.now1, step, &next),
              c.expectDelay)
        << c.what;
    EXPECT_EQ(next, c.expectNext) << c.what;
  }
}

TEST(Core, RepeatingClosureTargetsAdvanceByExactlyTheInterval) {
  using TimePoint = CoreHandler::TimePoint;
  AppContext ctx;
  Core* core = ctx.core();
  core->Setup();
  std::shared_ptr<Message> msg;
  std::vector<int64> targets;
  int runs = 0;
  msg = core->PostRepeatingClosure(
      [&] {
        TimePoint t;
        // The first run carries no executeTime yet, so eight runs record seven targets and give
        // six steps.
        if (msg->Find<TimePoint>("executeTime", &t)) targets.push_back(t.time_since_epoch().count());
        // The target of run 5 is still 50 ms after that of run 4; the step to run 6 is the first
        // of 100 ms. Comparing targets rather than clock readings keeps the result exact on a busy
        // machine.
        if (++runs == 4) msg->Put("interval", 100.0);  // used from the run after next
        if (runs == 8) core->Quit();
      },
      50.0);
  ASSERT_TRUE(msg);
  core->Loop();
  core->Discard();
  ASSERT_EQ(targets.size(), 7u);
  std::vector<int64> steps;
  for (size_t i = 1; i < targets.size(); i++) steps.push_back(targets[i] - targets[i - 1]);
  EXPECT_EQ(steps, (std::vector<int64>{50000000, 50000000, 50000000, 100000000, 100000000,
                                       100000000}));
}

TEST(Core, PostAfterEventOrder) {
  AppContext ctx;
  Core* core = ctx.core();
  core->Setup();
  std::vector<std::string> order;
  EXPECT_TRUE(core->PostAfterEvent("Init", [&] { order.push_back("before-1"); }));
  EXPECT_TRUE(core->PostAfterEvent("Init", [&] { order.push_back("before-2"); }));
  EXPECT_TRUE(core->SignalEvent("Init"));
  // This closure is posted after the signal yet runs before the two waiting ones, so signalling
  // does not run them on the spot. Those two keep their posting order.
  EXPECT_TRUE(core->PostClosure([&] {
    order.push_back("plain");
    core->PostAfterEvent("Init", [&] { order.push_back("after"); });
    core->SignalEvent("Init");  // a second signal changes nothing
    // Quit is posted as a closure of its own so that the one waiting on the already signalled
    // event still runs before the loop ends.
    core->PostClosure([&] { core->Quit(); });
  }));
  core->Loop();
  core->Discard();
  EXPECT_EQ(order, (std::vector<std::string>{"plain", "before-1", "before-2", "after"}));
}

// Posting is refused in three phases: before Setup, after the looper has quit, and after Discard.
// Callers must check the returned bool, since a refused closure is never run; ran therefore stays
// at 1.
TEST(Core, ClosuresAfterQuitOrDiscardAreRefused) {
  AppContext ctx;
  Core* core = ctx.core();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(core->PostClosure([] {}));  // never set up
  EXPECT_FALSE(core->PostRepeatingClosure([] {}, 10.0));
  core->Setup();
  int ran = 0;
  EXPECT_TRUE(core->PostClosure([&] {
    ran++;
    core->Quit();
  }));
  core->Loop();
  EXPECT_FALSE(core->PostClosure([&] { ran++; }));  // looper has quit
  EXPECT_FALSE(core->PostAfterEvent("never", [&] { ran++; }));
  core->Discard();
  EXPECT_FALSE(core->PostClosure([&] { ran++; }));  // looper gone
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ran, 1);
  EXPECT_NE(out.find("post message 0, looper has quit\n"), std::string::npos) << out;
  EXPECT_NE(out.find("post message 0, looper not exits now\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Core::PostClosure: refused"), std::string::npos) << out;
}

TEST(CoreHandler, UnknownIdIsDropped) {
  auto looper = std::make_shared<Looper>();
  auto handler = std::make_shared<CoreHandler>(looper);
  bool called = false;
  auto msg = handler->ObtainMessage(2);
  // The message carries a valid closure, so only its id can be the reason that nothing is called.
  msg->Put("closure", Closure([&] { called = true; }));
  handler->HandleMessage(msg);
  EXPECT_FALSE(called);
}

TEST(CoreHandlerDeathTest, MissingClosure) {
  auto looper = std::make_shared<Looper>();
  auto handler = std::make_shared<CoreHandler>(looper);
  EXPECT_DEATH(
      {
        dup2(2, 1);
        handler->HandleMessage(handler->ObtainMessage(0));
      },
      "ORYOL ASSERT: msg->Find<Closure >\\(\"closure\", &closure\\)");
}

TEST(CoreDeathTest, DiscardWithoutSetup) {
  AppContext ctx;
  EXPECT_DEATH(
      {
        dup2(2, 1);
        ctx.core()->Discard();
      },
      "ORYOL ASSERT: IsValid\\(\\)");
  EXPECT_DEATH(
      {
        dup2(2, 1);
        ctx.core()->PreRunLoop();
      },
      "ORYOL ASSERT: preRunLoop");
}

// Changes made during Run take effect for the next one: the callback added by b is skipped in the
// first run, and b removes itself but still counts as called. The second run then has a, c and the
// new one.
TEST(RunLoop, DeferredChanges) {
  RunLoop loop;
  std::vector<std::string> calls;
  RunLoop::Id added = 0;
  const RunLoop::Id a = loop.Add([&] { calls.push_back("a"); });
  RunLoop::Id b = 0;
  // The callback captures b by reference and reads it only when run, by which time Add has stored
  // the id.
  b = loop.Add([&] {
    calls.push_back("b");
    if (added == 0) added = loop.Add([&] { calls.push_back("new"); });
    loop.Remove(b);  // own id: still done for this run
  });
  const RunLoop::Id c = loop.Add([&] { calls.push_back("c"); });
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);
  EXPECT_TRUE(loop.Has(c));
  loop.Run();
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE(loop.Has(b));
  EXPECT_TRUE(loop.Has(added));
  calls.clear();
  loop.Run();
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "c", "new"}));

  // Removing a callback before any Run has picked it up cancels it, so it is never called.
  const RunLoop::Id gone = loop.Add([&] { calls.push_back("gone"); });
  loop.Remove(gone);
  loop.Remove(999);  // neither active nor pending: no effect
  calls.clear();
  loop.Run();
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "c", "new"}));
}

// A removed id stays on record until the next Run, so a second Remove before that is a fatal
// duplicate, whereas an unknown id is ignored.
TEST(RunLoopDeathTest, RemoveTwice) {
  RunLoop loop;
  const RunLoop::Id id = loop.Add([] {});
  loop.Remove(id);
  EXPECT_DEATH(
      {
        dup2(2, 1);
        loop.Remove(id);
      },
      "Trying to insert duplicate element!");
}
