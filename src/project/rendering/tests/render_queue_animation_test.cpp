// The preview's drag animation (hold, linear move, end; ticks, pauses,
// arming) and its render command queue (order, collapsed repeats, the
// model-rebuild group), the queue also from two threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "project/rendering/drag_animation.h"
#include "project/rendering/render_command_queue.h"

namespace atelier {
namespace {

constexpr double kPi = 3.141592653589793;

DragAnimation::Pose StartPose() {
  DragAnimation::Pose p;
  p.pan = Angle::degrees(90.0);
  p.tilt = Angle::radians(0.5);
  p.roll = Angle::degrees(-30.0);
  p.distance = 0.6;
  p.fov = 75.0;
  return p;
}

DragAnimation::Pose EndPose() {
  DragAnimation::Pose p;
  p.pan = Angle::radians(0.0);
  p.tilt = Angle::degrees(45.0);
  p.roll = Angle::radians(0.2);
  p.distance = 1.0;
  p.fov = 115.0;
  return p;
}

// A running animation that has been ticked to the elapsed time.
void RunTo(DragAnimation& a, int64_t startMs, int64_t elapsedMs) { a.Tick(startMs + elapsedMs); }

TEST(DragAnimationTest, HoldsMovesAndEnds) {
  const DragAnimation::Pose s = StartPose();
  const DragAnimation::Pose e = EndPose();
  // (elapsed ms, answer, t of the move or -1 for the start pose as given).
  struct Case {
    int64_t elapsed;
    bool answer;
    double t;
  };
  const std::vector<Case> cases = {{0, true, -1}, {999, true, -1}, {1000, true, 0.0}, {1500, true, 0.25},
                                   {2000, true, 0.5}, {2999, true, 0.9995}, {3000, false, 0}, {4500, false, 0}};
  for (const Case& c : cases) {
    DragAnimation a(5000, true, true);
    a.SetStartPose(s);
    a.SetEndPose(e);
    a.Tick(5000);
    ASSERT_EQ(a.GetState(), DragAnimation::kRunning);
    RunTo(a, 5000, c.elapsed);
    ASSERT_EQ(a.GetElapsed(), c.elapsed);
    DragAnimation::Pose out;
    out.fov = -7.0;
    EXPECT_EQ(a.GetPose(out), c.answer) << c.elapsed;
    if (!c.answer) {
      EXPECT_EQ(out.fov, -7.0) << "the pose is left untouched once the animation has ended";
      continue;
    }
    if (c.t < 0) {
      // The start pose with its own units.
      EXPECT_EQ(out.pan.value, 90.0);
      EXPECT_EQ(out.pan.inDegrees, 1);
      EXPECT_EQ(out.tilt.value, 0.5);
      EXPECT_EQ(out.tilt.inDegrees, 0);
      EXPECT_EQ(out.roll.inDegrees, 1);
      EXPECT_EQ(out.fov, 75.0);
      continue;
    }
    // Closed form in radians: start + (end - start) * t.
    const auto lerp = [&](double a0, double b0) { return a0 + (b0 - a0) * c.t; };
    EXPECT_NEAR(out.pan.value, lerp(kPi / 2, 0.0), 1e-12) << c.elapsed;
    EXPECT_NEAR(out.tilt.value, lerp(0.5, kPi / 4), 1e-12) << c.elapsed;
    EXPECT_NEAR(out.roll.value, lerp(-kPi / 6, 0.2), 1e-12) << c.elapsed;
    for (const Angle& angle : {out.pan, out.tilt, out.roll}) EXPECT_EQ(angle.inDegrees, 0) << c.elapsed;
    EXPECT_NEAR(out.distance, lerp(0.6, 1.0), 1e-12) << c.elapsed;
    EXPECT_NEAR(out.fov, lerp(75.0, 115.0), 1e-12) << c.elapsed;
  }
}

TEST(DragAnimationTest, TicksPausesAndArming) {
  // An earlier tick adds nothing but becomes the last tick.
  DragAnimation a(1000, true, true);
  a.Tick(1400);
  EXPECT_EQ(a.GetElapsed(), 400);
  a.Tick(1100);
  EXPECT_EQ(a.GetElapsed(), 400);
  a.Tick(1300);
  EXPECT_EQ(a.GetElapsed(), 600) << "counted from the earlier tick";

  // Paused: ticks change nothing, not even the last tick.
  EXPECT_FALSE(a.SetPlaying(false));
  a.Tick(5000);
  EXPECT_EQ(a.GetElapsed(), 600);
  EXPECT_FALSE(a.SetPlaying(true)) << "a running animation has no hold to skip";
  a.Tick(1350);
  EXPECT_EQ(a.GetElapsed(), 650) << "the paused ticks left the last tick at 1300";

  // Idle animations ignore ticks and poses come from the start pose.
  DragAnimation idle(0, false, true);
  idle.SetStartPose(StartPose());
  idle.Tick(2500);
  EXPECT_EQ(idle.GetElapsed(), 0);
  EXPECT_EQ(idle.GetState(), DragAnimation::kIdle);
  DragAnimation::Pose out;
  EXPECT_TRUE(idle.GetPose(out));
  EXPECT_EQ(out.pan.inDegrees, 1);

  // Arm: (state before, on, answer, state after).
  struct ArmCase {
    int state;
    bool on;
    bool answer;
    int after;
  };
  for (const ArmCase& c : std::vector<ArmCase>{{DragAnimation::kIdle, true, true, DragAnimation::kArmed},
                                               {DragAnimation::kArmed, true, false, DragAnimation::kArmed},
                                               {DragAnimation::kRunning, true, true, DragAnimation::kRunning},
                                               {DragAnimation::kArmed, false, false, DragAnimation::kIdle},
                                               {DragAnimation::kRunning, false, false, DragAnimation::kRunning},
                                               {DragAnimation::kIdle, false, false, DragAnimation::kIdle}}) {
    DragAnimation b(0, c.state != DragAnimation::kIdle, true);
    if (c.state == DragAnimation::kRunning) b.Tick(10);
    ASSERT_EQ(b.GetState(), c.state);
    EXPECT_EQ(b.Arm(c.on), c.answer) << c.state << " " << c.on;
    EXPECT_EQ(b.GetState(), c.after) << c.state << " " << c.on;
  }

  // Playing an armed animation skips the hold; a paused armed one waits for
  // its first tick after it plays.
  DragAnimation armed(0, true, false);
  armed.Tick(500);
  EXPECT_EQ(armed.GetState(), DragAnimation::kArmed);
  EXPECT_TRUE(armed.SetPlaying(true));
  EXPECT_EQ(armed.GetElapsed(), 1000);
  armed.Tick(600);
  EXPECT_EQ(armed.GetState(), DragAnimation::kRunning);
  EXPECT_EQ(armed.GetElapsed(), 1600);
}

// An animation whose elapsed time is set directly: an idle one keeps what a
// finished run left.
class ElapsedAnimation : public DragAnimation {
 public:
  ElapsedAnimation(int64_t elapsed) : DragAnimation(0, false, true) { elapsed_ = elapsed; }
};

TEST(DragAnimationTest, ArmingSkipsTheHold) {
  for (const auto& [before, after] : std::vector<std::pair<int64_t, int64_t>>{{200, 1000}, {0, 1000}, {1800, 1800}}) {
    ElapsedAnimation a(before);
    EXPECT_TRUE(a.Arm(true));
    EXPECT_EQ(a.GetElapsed(), after) << before;
  }
}

TEST(DragAnimationTest, TickedPausedAndReadFromTwoThreads) {
  // The render thread ticks and reads the pose while the user-interface
  // thread pauses, plays and re-targets; time never runs past the ticks and
  // the skipped hold.
  DragAnimation a(0, true, true);
  a.SetStartPose(StartPose());
  a.SetEndPose(EndPose());
  constexpr int64_t kTicks = 4000;
  std::atomic<bool> done{false};
  std::thread render([&] {
    DragAnimation::Pose out;
    for (int64_t t = 1; t <= kTicks; ++t) {
      a.Tick(t);
      a.GetPose(out);
    }
    done.store(true);
  });
  std::thread ui([&] {
    for (int i = 0; !done.load(); ++i) {
      a.SetPlaying(i % 2 == 0);
      a.SetEndPose(i % 3 == 0 ? StartPose() : EndPose());
    }
  });
  render.join();
  ui.join();
  // Playing it while armed may skip the hold once: at most the hold more.
  EXPECT_LE(a.GetElapsed(), kTicks + DragAnimation::kHoldMs);
}

std::vector<int32_t> Drain(RenderCommandQueue& q) {
  std::vector<int32_t> codes;
  while (!q.IsEmpty()) codes.push_back(q.Take().code);
  return codes;
}

RenderCommand Command(int32_t code, RenderCommand::Value value = false) { return RenderCommand{code, std::move(value)}; }

TEST(RenderCommandQueueTest, OrderRepeatsAndTheModelGroup) {
  // Pushes in order and the codes taken afterwards.
  struct Case {
    std::vector<int32_t> pushed;
    std::vector<int32_t> taken;
  };
  const std::vector<Case> cases = {
      {{8, 2, 8}, {2, 8}},
      {{15, 13}, {13}},
      {{13, 15}, {13}},
      {{14, 15, 14}, {14}},
      {{16, 15, 1, 12, 14, 5}, {1, 5, 12, 14, 16}},
      {{19, 18, 17, 13, 11, 10}, {10, 11, 13, 17, 18, 19}},
  };
  for (const Case& c : cases) {
    RenderCommandQueue q;
    for (int32_t code : c.pushed) q.Push(Command(code));
    EXPECT_EQ(Drain(q), c.taken) << ::testing::PrintToString(c.pushed);
    const RenderCommand empty = q.Take();
    EXPECT_EQ(empty.code, 0);
    EXPECT_EQ(empty.kind(), RenderCommand::kBool);
    EXPECT_EQ(std::get<bool>(empty.value), false);
  }

  // The waiting command keeps its value; a text is the queue's own copy.
  RenderCommandQueue q;
  std::string a = "logo_a.png";
  q.Push(Command(14, int32_t{7}));
  q.Push(Command(14, int32_t{9}));
  q.Push(Command(1, a));
  a.assign("changed after the push");
  q.Push(Command(1, std::string("logo_b.png")));
  q.Push(Command(11, 1.5f));
  RenderCommand first = q.Take();
  EXPECT_EQ(first.code, 1);
  EXPECT_EQ(first.kind(), RenderCommand::kString);
  EXPECT_EQ(std::get<std::string>(first.value), "logo_a.png");
  RenderCommand second = q.Take();
  EXPECT_EQ(second.kind(), RenderCommand::kFloat);
  EXPECT_EQ(std::get<float>(second.value), 1.5f);
  RenderCommand third = q.Take();
  EXPECT_EQ(third.code, 14);
  EXPECT_EQ(third.kind(), RenderCommand::kInt);
  EXPECT_EQ(std::get<int32_t>(third.value), 7);
  EXPECT_TRUE(q.IsEmpty());
}

TEST(RenderCommandQueueTest, PushesAndTakesFromTwoThreads) {
  // A user-interface thread pushes bursts of every code while the render
  // thread drains; every take is a command that was pushed, and after the
  // last push the queue holds each code once at most, in order.
  RenderCommandQueue q;
  constexpr int kRounds = 2000;
  std::atomic<bool> pushing{true};
  std::vector<RenderCommand> taken;
  std::thread render([&] {
    while (pushing.load() || !q.IsEmpty()) {
      RenderCommand c = q.Take();
      if (c.code != 0) taken.push_back(std::move(c));
    }
  });
  std::thread ui([&] {
    for (int i = 0; i < kRounds; ++i) {
      const int32_t code = 1 + i % 19;
      q.Push(Command(code, code == 1 ? RenderCommand::Value(std::string("path ") + std::to_string(i))
                                     : RenderCommand::Value(int32_t{i})));
    }
    pushing.store(false);
  });
  ui.join();
  render.join();
  EXPECT_TRUE(q.IsEmpty());
  ASSERT_FALSE(taken.empty());
  EXPECT_LE(taken.size(), static_cast<size_t>(kRounds));
  for (const RenderCommand& c : taken) {
    ASSERT_GE(c.code, 1);
    ASSERT_LE(c.code, 19);
    // Each value arrives whole: the text of code 1, the round of the others.
    if (c.code == 1) {
      ASSERT_EQ(c.kind(), RenderCommand::kString);
      EXPECT_EQ(std::get<std::string>(c.value).rfind("path ", 0), 0u);
    } else {
      ASSERT_EQ(c.kind(), RenderCommand::kInt);
      EXPECT_EQ(1 + std::get<int32_t>(c.value) % 19, c.code);
    }
  }
}

}  // namespace
}  // namespace atelier
