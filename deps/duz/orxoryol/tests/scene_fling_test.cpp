// Fling scroller: spline table, duration and distance closed forms, clamping
// and the course of a fling over injected times.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Control/FlingScroller.h"

using namespace Oryol;

namespace {
const double kRate = std::log(0.78) / std::log(0.9);
double closedDuration(double v) { return std::exp(std::log(0.35 * v / (0.015 * 29188.236)) / (kRate - 1)); }
double closedDistance(double v) {
  return 0.015 * 29188.236 * std::exp(std::log(0.35 * v / (0.015 * 29188.236)) * kRate / (kRate - 1));
}
}  // namespace

TEST(FlingScroller, SplineTable) {
  FlingScroller s;
  EXPECT_NEAR(FlingScroller::SplinePosition(0), 0.0f, 1e-4f);
  EXPECT_EQ(FlingScroller::SplinePosition(100), 1.0f);
  EXPECT_NEAR(FlingScroller::SplinePosition(50), 0.858f, 0.002f);
  for (int i = 1; i <= 100; i++) EXPECT_GT(FlingScroller::SplinePosition(i), FlingScroller::SplinePosition(i - 1));
  EXPECT_EQ(FlingScroller::GetPhysicalCoeff(), 29188.236f);
}

TEST(FlingScroller, DurationAndDistance) {
  FlingScroller s;
  for (double v : {200.0, 1000.0, 5000.0}) {
    EXPECT_NEAR(s.GetSplineFlingDuration(static_cast<float>(v)), closedDuration(v) * 1e6, 2.0) << v;
    EXPECT_NEAR(s.GetSplineFlingDistance(static_cast<float>(v)), closedDistance(v), 1e-3 * closedDistance(v)) << v;
  }
  EXPECT_NEAR(closedDuration(1000), 0.848, 0.001);
  EXPECT_NEAR(closedDistance(1000), 296.8, 0.1);
  // 600 and 800 along x and y: speed 1000, final point 296.8 away along (0.6, 0.8).
  s.Fling(10, 20, 600, 800, -1e6f, 1e6f, -1e6f, 1e6f, 1000000);
  EXPECT_TRUE(s.IsFlinging());
  EXPECT_NEAR(s.GetFinalX(), 10 + 0.6 * closedDistance(1000), 0.05);
  EXPECT_NEAR(s.GetFinalY(), 20 + 0.8 * closedDistance(1000), 0.05);
  EXPECT_NEAR(s.GetDistance(), closedDistance(1000), 0.05);
  EXPECT_EQ(s.GetDuration(), s.GetSplineFlingDuration(1000));
}

TEST(FlingScroller, CourseOfAFling) {
  FlingScroller s;
  const int64 t0 = 5000000;
  s.Fling(0, 0, 1000, 0, -1000, 1000, -1000, 1000, t0);
  const int64 d = s.GetDuration();
  s.Update(t0 + d / 2);
  EXPECT_NEAR(s.GetCurrX() / s.GetFinalX(), FlingScroller::SplinePosition(50), 1e-3);
  EXPECT_GT(s.GetCurrVelocity(), 0.0f);
  EXPECT_TRUE(s.IsFlinging());
  // Decelerating: the first quarter covers more than the last.
  s.Update(t0 + d / 4);
  const float q1 = s.GetCurrX();
  s.Update(t0 + 3 * d / 4);
  const float q3 = s.GetCurrX();
  EXPECT_GT(q1, s.GetFinalX() - q3);
  s.Update(t0 + d);
  EXPECT_EQ(s.GetCurrX(), s.GetFinalX());
  EXPECT_EQ(s.GetCurrY(), 0.0f);
  EXPECT_FALSE(s.IsFlinging());
}

TEST(FlingScroller, ClampedToTheBox) {
  FlingScroller s;
  const int64 t0 = 1000000;
  s.Fling(0, 0, -1000, 0, -50, 50, -10, 10, t0);
  EXPECT_EQ(s.GetFinalX(), -50.0f);
  s.Update(t0 + s.GetDuration() / 2);
  EXPECT_GT(s.GetCurrX(), -50.0f);
  EXPECT_LT(s.GetCurrX(), 0.0f);
  // From a start outside the box every value is clamped: the value rests on
  // the edge before the time is up.
  s.Fling(80, 0, 1000, 0, -50, 50, -10, 10, t0);
  EXPECT_EQ(s.GetFinalX(), 50.0f);
  s.Update(t0 + s.GetDuration() / 10);
  EXPECT_EQ(s.GetCurrX(), 50.0f);
  // Reaching the final value ends the fling early.
  EXPECT_FALSE(s.IsFlinging());
}

TEST(FlingScroller, ZeroVelocityAndReset) {
  FlingScroller s;
  s.Fling(200, -3, 0, 0, -100, 100, -10, 10, 1000);
  EXPECT_EQ(s.GetDuration(), 0);
  EXPECT_EQ(s.GetFinalX(), 100.0f);  // the clamped start
  EXPECT_EQ(s.GetFinalY(), -3.0f);
  s.Update(1000);
  EXPECT_EQ(s.GetCurrX(), 100.0f);
  EXPECT_FALSE(s.IsFlinging());
  s.Reset();
  EXPECT_EQ(s.GetFinalX(), 0.0f);
  EXPECT_EQ(s.GetDuration(), 0);
  FlingScroller never;
  never.Update();
  EXPECT_EQ(never.GetCurrX(), 0.0f);
  EXPECT_FALSE(never.IsFlinging());
}
