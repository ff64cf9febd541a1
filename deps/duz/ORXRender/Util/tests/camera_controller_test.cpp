// The view camera controller: input events against closed forms, with a test
// clock for the fling and the animations.
#include "Util/CameraController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <string>

namespace {

using orxrender::CameraController;
using orxrender::SphereViewMode;
using Oryol::InputEvent;

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg = kPi / 180.0f;

InputEvent Event(int type) {
  InputEvent e;
  e.Type = type;
  return e;
}
InputEvent Pan(float dx, float dy) {
  InputEvent e = Event(InputEvent::Panning);
  e.TouchMovement[0] = glm::vec2(dx, dy);
  return e;
}
// Keys are told apart by raw key code alone; no modifiers or characters are set.
InputEvent Key(int code) {
  InputEvent e = Event(InputEvent::KeyDown);
  e.KeyCode = code;
  return e;
}
InputEvent Scroll(float amount) {
  InputEvent e = Event(InputEvent::MouseScrolling);
  e.Scroll = glm::vec2(0.0f, amount);
  return e;
}
InputEvent Fling(float vx, float vy) {
  InputEvent e = Event(InputEvent::Fling);
  e.Position = glm::vec2(10.0f, 20.0f);
  e.Velocity = glm::vec2(vx, vy);
  return e;
}
// Two fingers start 100 apart and end 100 * spanRatio apart, so 0.3 is a pinch inwards to 30 and
// 1.0 leaves the span unchanged.
InputEvent Pinch(float spanRatio) {
  InputEvent e = Event(InputEvent::Pinching);
  e.TouchStartPosition[0] = glm::vec2(0, 0);
  e.TouchStartPosition[1] = glm::vec2(100, 0);
  e.TouchPosition[0] = glm::vec2(0, 0);
  e.TouchPosition[1] = glm::vec2(100 * spanRatio, 0);
  return e;
}

// A custom view with free pitch: field of view 90 degrees at 0.8125.
SphereViewMode DragView(float pitchMin = -FLT_MAX, float pitchMax = FLT_MAX) {
  // Distance 0.8125 at 90 degrees is the point where a pixel turns the view by exactly 0.002
  // radians, which keeps the expected angles in the drag tests simple.
  return SphereViewMode(0.0f, kPi / 2, 0.8125f, pitchMin, 0.5f, 0.01f, pitchMax, 2.5f, 1.8f, false);
}

class ControllerTest : public testing::Test {
 protected:
  // Each call starts a fresh controller with an empty notice list, but the clock is not reset and
  // runs on from the previous case.
  void Make(const SphereViewMode& mode) {
    reasons.clear();
    c = std::make_unique<CameraController>(mode);
    // Both lambdas capture the fixture, which owns the controller and so outlives its use of them.
    c->SetTimeSource([this] { return now; });
    c->SetTransformListener([this](CameraController&, CameraController::TransformReason r) { reasons.push_back(r); });
  }
  // The test clock, in microseconds: adding 100000 is 0.1 s. Time moves only when a test changes
  // it.
  int64_t now = 5000000;
  std::unique_ptr<CameraController> c;
  std::vector<CameraController::TransformReason> reasons;
};

TEST_F(ControllerTest, DragTurnsByTheRadiansPerPixel) {
  Make(DragView());
  EXPECT_NEAR(c->GetRadiansPerPixel(), 0.002f, 1e-7);
  // 100 pixels * 0.002 = 0.2 radians.
  c->OnInputEvent(Pan(100, 0));
  EXPECT_NEAR(c->GetYaw(), 0.2f, 1e-6);
  EXPECT_EQ(reasons, (std::vector<CameraController::TransformReason>{CameraController::USER_INPUT}));
  // Outside the sphere the arcsine has no value: pi stands in.
  c->SetDistance(3.0f);
  // The rate scales with the visible angle of the sphere relative to that at distance 0.8125,
  // about 2.795 radians. With pi in its place the rate is about 0.00225.
  EXPECT_NEAR(c->GetRadiansPerPixel(), kPi / (2 * (std::asin(std::sin(kPi / 4) * 0.8125f) + kPi / 4)) * 0.002f, 1e-7);
}

TEST_F(ControllerTest, PitchIsClampedToTheLimits) {
  Make(DragView(-1.0f, 1.0f));
  c->OnInputEvent(Pan(0, 650));  // 1.3 rad
  EXPECT_FLOAT_EQ(c->GetPitch(), 1.0f);
  // 1250 pixels are 2.5 radians, enough to cross from the upper limit past the lower one.
  c->OnInputEvent(Pan(0, -1250));
  EXPECT_FLOAT_EQ(c->GetPitch(), -1.0f);
}

// The fling scroller's travel for a speed, in double.
double Travel(double v) {
  const double friction = 0.015, coeff = 29188.236;
  const double D = std::log(0.78) / std::log(0.9);
  // The logarithm needs a positive speed, so callers negate the result for flings the other way. A
  // speed of 2500 gives about 1457 pixels, 4000 about 3295.
  const double l = std::log(0.35 * v / (friction * coeff));
  return friction * coeff * std::exp(D / (D - 1) * l);
}

TEST_F(ControllerTest, FlingsMoveAlongTheStrongerAxisAtMost4000) {
  const struct {
    float vx, vy;
    double yawTravel, pitchTravel;
    const char* log;
  } cases[] = {
      {300, 2500, 0, Travel(2500),
       "fling: position: 10.00, 20.00, vx: 300.00, vy: 2500.00, clamped vx: 0.00, clamped vy: 2500.00"},
      {-9000, 10, -Travel(4000), 0,
       "fling: position: 10.00, 20.00, vx: -9000.00, vy: 10.00, clamped vx: -4000.00, clamped vy: 0.00"},
  };
  for (const auto& f : cases) {
    Make(DragView());
    // Read before the fling: travel is in pixels, and this turns it into the expected angle.
    const float k = c->GetRadiansPerPixel();
    // The log line is checked through standard output, so it has to be captured around the event
    // alone.
    testing::internal::CaptureStdout();
    c->OnInputEvent(Fling(f.vx, f.vy));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(std::string(f.log) + "\n"), std::string::npos) << out;
    EXPECT_EQ(reasons.size(), 1u);
    now += 100000;
    c->OnUpdate();
    const float yawMid = c->GetYaw(), pitchMid = c->GetPitch();
    now += 20000000;  // past its end
    c->OnUpdate();
    // The relative part of the tolerance vanishes on the axis that must not move, so the 1e-6
    // remains to absorb rounding there.
    EXPECT_NEAR(c->GetYaw(), k * f.yawTravel, 1e-3 * std::fabs(k * f.yawTravel) + 1e-6) << f.vx;
    EXPECT_NEAR(c->GetPitch(), k * f.pitchTravel, 1e-3 * std::fabs(k * f.pitchTravel) + 1e-6) << f.vx;
    // Partway after 0.1 s.
    EXPECT_LT(std::fabs(yawMid) + std::fabs(pitchMid), std::fabs(c->GetYaw()) + std::fabs(c->GetPitch()));
    // One notice for the fling event and one for each of the two updates.
    EXPECT_EQ(reasons.size(), 3u);
    // Finished: no more turns and no more notices.
    now += 100000;
    c->OnUpdate();
    EXPECT_EQ(reasons.size(), 3u);
  }
}

TEST_F(ControllerTest, PressDuringAFlingStopsItAndNotifiesOnce) {
  // A mouse press and a first touch must both stop a fling.
  for (int press : {InputEvent::MouseButtonDown, InputEvent::TouchBegan}) {
    Make(DragView());
    c->OnInputEvent(Fling(0, 3000));
    now += 50000;
    c->OnUpdate();
    const float pitch = c->GetPitch();
    reasons.clear();
    c->OnInputEvent(Event(press));
    EXPECT_EQ(reasons.size(), 1u);
    now += 50000;
    c->OnUpdate();
    // Exact equality is intended: time has passed, but a stopped fling must not add even a tiny
    // turn.
    EXPECT_EQ(c->GetPitch(), pitch);
    EXPECT_EQ(reasons.size(), 1u);
    // Without a fling a press does nothing.
    c->OnInputEvent(Event(press));
    EXPECT_EQ(reasons.size(), 1u);
  }
}

TEST_F(ControllerTest, WheelSetsTheDistanceFromTheFieldOfView) {
  Make(SphereViewMode::OfType(0, false));
  // One scroll unit changes the field of view by 0.1 radians in the opposite direction, so this
  // amount widens it by 20 degrees, from 75 to 95.
  c->OnInputEvent(Scroll(-(95.0f - 75.0f) * kDeg / 0.1f));
  EXPECT_NEAR(c->GetFov(), 95.0f * kDeg, 1e-6);
  // The distance follows the field of view linearly through both ranges: 95 is halfway between 50
  // and 140 degrees, and 0.01 + 0.5 * 1.79 = 0.905.
  EXPECT_NEAR(c->GetDistance(), 0.905f, 1e-5);
  EXPECT_EQ(reasons.size(), 1u);
  // Clamped to the field-of-view limits.
  c->OnInputEvent(Scroll(-100.0f));
  EXPECT_FLOAT_EQ(c->GetFov(), 140.0f * kDeg);
  EXPECT_FLOAT_EQ(c->GetDistance(), 1.8f);

  Make(SphereViewMode::OfType(1, false));
  c->OnInputEvent(Scroll(1.0f));
  EXPECT_NEAR(c->GetFov(), 90.0f * kDeg - 0.1f, 1e-6);
  // Both distance limits of view 1 are 0, so zooming leaves the camera at the centre.
  EXPECT_EQ(c->GetDistance(), 0.0f);

  // Fixed field of view: the distance steps by a fifth of its range.
  SphereViewMode fixedFov(0.0f, 1.0f, 0.5f, -FLT_MAX, 1.0f, 0.0f, FLT_MAX, 1.0f, 1.0f, false);
  Make(fixedFov);
  c->OnInputEvent(Scroll(1.0f));
  // 0.5 + 1.0 / 5, now growing with a positive scroll.
  EXPECT_FLOAT_EQ(c->GetDistance(), 0.7f);
}

TEST_F(ControllerTest, PinchSpringsBackWithin300msAndIgnoresInputMeanwhile) {
  Make(SphereViewMode::OfType(0, false));
  const float fovMax = 140.0f * kDeg, fovMin = 50.0f * kDeg;
  c->OnInputEvent(Pinch(0.3f));  // not pinching yet: nothing
  EXPECT_FLOAT_EQ(c->GetFov(), 75.0f * kDeg);
  c->OnInputEvent(Event(InputEvent::PinchingStarted));
  c->OnInputEvent(Pinch(0.3f));
  const float r = std::log(0.3f) / 6.0f;
  // During a pinch the values may overshoot their upper limits by 5 percent: 147 degrees here, and
  // 1.89 for the distance.
  const float fovHi = 1.05f * fovMax;
  // The unbounded result would be about 159.5 degrees, so the 147 degree cap decides.
  const float expectedFov = std::min(fovHi, 75.0f * kDeg - r * fovHi / (0.4f * fovMin));
  EXPECT_NEAR(c->GetFov(), expectedFov, 1e-6);
  EXPECT_FLOAT_EQ(c->GetDistance(), 1.05f * 1.8f);
  const float pinchedFov = c->GetFov(), pinchedDistance = c->GetDistance();
  reasons.clear();
  c->OnInputEvent(Event(InputEvent::PinchingEnded));
  // The notice at the end of the pinch; the values themselves move only with later updates.
  EXPECT_EQ(reasons.size(), 1u);

  // Input is ignored while it springs back.
  c->OnInputEvent(Pan(100, 0));
  c->OnInputEvent(Event(InputEvent::DoubleTapped));
  EXPECT_EQ(c->GetYaw(), 0.0f);
  EXPECT_EQ(c->GetViewModeType(), 0);

  now += 150000;
  c->OnUpdate();
  // 1 - (1 - 0.5)^2 = 0.75 of the way back: the field of view goes from 147 to 141.75 degrees, the
  // distance from 1.89 to 1.8225.
  const float f = 1.0f - 0.25f;  // decelerate at the half
  EXPECT_NEAR(c->GetFov(), pinchedFov + (fovMax - pinchedFov) * f, 1e-5);
  EXPECT_NEAR(c->GetDistance(), pinchedDistance + (1.8f - pinchedDistance) * f, 1e-5);
  now += 150000;
  c->OnUpdate();
  EXPECT_FLOAT_EQ(c->GetFov(), fovMax);
  EXPECT_FLOAT_EQ(c->GetDistance(), 1.8f);
  // The end of the pinch and two updates; the ignored pan and double tap added none.
  EXPECT_EQ(reasons.size(), 3u);
  // Input again.
  c->OnInputEvent(Pan(100, 0));
  EXPECT_NE(c->GetYaw(), 0.0f);

  // A pinch that stays inside the limits ends without an animation.
  c->OnInputEvent(Event(InputEvent::PinchingStarted));
  // An unchanged span has logarithm 0, so the view stays at its limits, which still counts as
  // inside.
  c->OnInputEvent(Pinch(1.0f));
  reasons.clear();
  c->OnInputEvent(Event(InputEvent::PinchingCancelled));
  EXPECT_TRUE(reasons.empty());
}

TEST_F(ControllerTest, Keys) {
  Make(SphereViewMode::OfType(0, false));
  // The rows share one controller and build on each other: 99 undoes the turn of 101, 97 that of
  // 103, and 60 the step of 59. Reordering them would break the expected values. Only the distance
  // keys notify.
  const struct {
    int code;
    float yaw, pitch, distance;
    bool notifies;
  } cases[] = {
      {101, 5 * kDeg, 0, 0.6f, false},  {99, 0, 0, 0.6f, false},         {103, 0, 5 * kDeg, 0.6f, false},
      {97, 0, 0, 0.6f, false},          {59, 0, 0, 0.6125f, true},       {60, 0, 0, 0.6f, true},
      {42, 0, 0, 0.6f, false},
  };
  for (const auto& k : cases) {
    reasons.clear();
    c->OnInputEvent(Key(k.code));
    EXPECT_NEAR(c->GetYaw(), k.yaw, 1e-6) << k.code;
    EXPECT_NEAR(c->GetPitch(), k.pitch, 1e-6) << k.code;
    EXPECT_NEAR(c->GetDistance(), k.distance, 1e-6) << k.code;
    EXPECT_EQ(reasons.size(), k.notifies ? 1u : 0u) << k.code;
  }
  // Arrows stay within the distance limits.
  for (int i = 0; i < 200; ++i) c->OnInputEvent(Key(59));
  EXPECT_FLOAT_EQ(c->GetDistance(), 1.8f);
  // Enter: the next view.
  c->OnInputEvent(Key(52));
  EXPECT_EQ(c->GetViewModeType(), 1);
}

TEST_F(ControllerTest, DoubleTapCyclesTheViews) {
  Make(SphereViewMode::OfType(0, false));
  c->SetYaw(0.5f);
  // Without a custom view the cycle wraps from 3 to 0.
  for (int expected : {1, 2, 3, 0}) {
    reasons.clear();
    c->OnInputEvent(Event(InputEvent::DoubleTapped));
    // The type changes with the tap itself, while the camera takes one second of clock time to
    // arrive, covered by two updates of 500000.
    EXPECT_EQ(c->GetViewModeType(), expected);
    EXPECT_EQ(reasons.size(), 1u);
    const SphereViewMode target = SphereViewMode::OfType(expected, true);
    now += 500000;
    c->OnUpdate();
    EXPECT_EQ(reasons.back(), CameraController::VIEW_MODE_ANIMATION);
    now += 500000;
    c->OnUpdate();
    EXPECT_FLOAT_EQ(c->GetFov(), target.GetFov());
    EXPECT_FLOAT_EQ(c->GetDistance(), target.GetPose().distance);
    EXPECT_NEAR(c->GetPitch(), target.GetPose().pitch, 1e-6);
    EXPECT_FLOAT_EQ(c->GetYaw(), 0.5f);  // the yaw stays
    EXPECT_EQ(c->GetLimits().fovMax, target.GetLimits().fovMax);
    const size_t notices = reasons.size();
    now += 500000;
    c->OnUpdate();
    // A finished animation must fall silent even though updates continue.
    EXPECT_EQ(reasons.size(), notices);
  }
  // With a custom view: 3 goes to it, and it goes to 0.
  SphereViewMode custom(0.2f, 1.0f, 0.3f, -1, 0.5f, 0.1f, 1, 2.0f, 0.9f, false);
  c->SetViewMode(custom, true);
  EXPECT_EQ(c->GetViewModeType(), 100);
  // Checked without an update in between: a view that is not animated applies at once.
  EXPECT_FLOAT_EQ(c->GetPitch(), 0.2f);
  EXPECT_FLOAT_EQ(c->GetDistance(), 0.3f);
  c->SetViewMode(SphereViewMode::OfType(3, false), false);
  c->OnInputEvent(Event(InputEvent::DoubleTapped));
  EXPECT_EQ(c->GetViewModeType(), 100);
  c->OnInputEvent(Event(InputEvent::DoubleTapped));
  EXPECT_EQ(c->GetViewModeType(), 0);
}

TEST_F(ControllerTest, ApplicationAnimationAndReset) {
  Make(DragView());
  CameraController::ViewAnimator a;
  a.SetTimeSource([this] { return now; });
  // The test reads the first argument back as the field of view and the fourth as the yaw.
  a.BeginWith(CameraController::ViewState(1.0f, 0.5f, 0.0f, 0.0f))
      .Keyframe(1.0f, CameraController::ViewState(2.0f, 0.7f, 0.4f, 0.8f), nullptr);
  // Measured in the units of the clock it is given, so adding 500 to now is the halfway point.
  a.SetDuration(1000);
  a.Start();
  c->PlayAnimation(a);
  now += 500;
  c->OnUpdate();
  EXPECT_EQ(reasons.back(), CameraController::APPLICATION_ANIMATION);
  // Halfway from 1.0 to 2.0; likewise the yaw is halfway from 0.0 to 0.8.
  EXPECT_FLOAT_EQ(c->GetFov(), 1.5f);
  EXPECT_FLOAT_EQ(c->GetYaw(), 0.4f);
  c->ResetTo(CameraController::ViewState(1.2f, 0.1f, 0.3f, -0.2f));
  EXPECT_EQ(c->GetViewState(), CameraController::ViewState(1.2f, 0.1f, 0.3f, -0.2f));
  reasons.clear();
  // This would have been the end of the animation, so a surviving one would move the camera and
  // notify here.
  now += 500;
  c->OnUpdate();
  EXPECT_TRUE(reasons.empty());  // the animation is gone
}

TEST_F(ControllerTest, FrameCallbacksRemovedMidList) {
  Make(DragView());
  std::vector<int> calls;
  const uint32_t a = c->AddFrameCallback([&] { calls.push_back(0); });
  // Captured by reference because the second callback is registered before the third has an id; it
  // is filled in before the first update.
  uint32_t third = 0;
  const uint32_t b = c->AddFrameCallback([&] {
    calls.push_back(1);
    c->RemoveFrameCallback(third);  // takes effect at the next frame
  });
  third = c->AddFrameCallback([&] { calls.push_back(2); });
  EXPECT_EQ(b, a + 1);
  // An id that was never given out is ignored. The second frame relies on the same rule, since the
  // callback removes the third again.
  c->RemoveFrameCallback(1234);
  c->OnUpdate();
  EXPECT_EQ(calls, (std::vector<int>{0, 1, 2}));
  calls.clear();
  c->OnUpdate();
  EXPECT_EQ(calls, (std::vector<int>{0, 1}));
  c->AddFrameCallback([&] { calls.push_back(3); });
  c->RemoveFrameCallback(b);  // the middle one
  calls.clear();
  c->OnUpdate();
  // Removing from the middle keeps the order of the others.
  EXPECT_EQ(calls, (std::vector<int>{0, 3}));
}

TEST_F(ControllerTest, FilterAndListenerMayCallBackAndInactiveIgnores) {
  Make(DragView());
  int seen = 0;
  c->SetInputFilter([&](const InputEvent& e) {
    ++seen;
    c->GetYaw();
    return e.Type == InputEvent::DoubleTapped;  // consumed
  });
  // This listener form gets no reason. It changes the controller from within the notice, which
  // must neither hang nor recurse without end.
  c->SetTransformListener([&](CameraController& self) { self.SetRoll(self.GetYaw()); });
  c->OnInputEvent(Event(InputEvent::DoubleTapped));
  // The filter consumed the double tap, so the custom view stays.
  EXPECT_EQ(c->GetViewModeType(), 100);
  c->OnInputEvent(Pan(50, 0));
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(c->GetRoll(), c->GetYaw());
  c->DeActivate();
  EXPECT_FALSE(c->IsActive());
  c->OnInputEvent(Pan(50, 0));
  // An inactive controller does not even ask the filter.
  EXPECT_EQ(seen, 2);
  c->Activate();
  c->ClearInputFilter();
  c->ClearTransformListener();
  c->OnInputEvent(Pan(50, 0));
  // The controller is active again, so the unchanged count shows that the filter is gone.
  EXPECT_EQ(seen, 2);
}

}  // namespace
