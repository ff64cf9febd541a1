/*
 * Animates a fling that slows down from a starting velocity to a computed end point. Fling derives
 * the duration and the clamped end from the speed, and each Update turns elapsed time into a
 * fraction of the way through a spline table shared by all scrollers. The table is built once, on
 * first use. Times are in microseconds, so a clock value passed in must be too.
 */
#include "Engine/Control/FlingScroller.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Core/Time/EngineClock.h"

namespace Oryol {

namespace {

constexpr float32 kPhysicalCoeff = 29188.236f;
constexpr float32 kInflexion = 0.35f;
constexpr float32 kStartTension = 0.5f;
constexpr float32 kEndTension = 1.0f;
// Works out to 0.175, and kP2 below to 0.35.
constexpr float32 kP1 = kStartTension * kInflexion;
constexpr float32 kP2 = 1.0f - kEndTension * (1.0f - kInflexion);

// About 2.36, so the rate minus one, used as a divisor below, is positive.
const float32 kDecelerationRate = static_cast<float32>(std::log(0.78) / std::log(0.9));

float32 gSplinePosition[FlingScroller::NumSamples + 1];
std::once_flag gSplineOnce;

void buildSpline() {
  // Kept across samples: alpha rises, so each solution lies at or above the last lower bound.
  float32 xMin = 0.0f;
  for (int32 i = 0; i < FlingScroller::NumSamples; i++) {
    const float32 alpha = static_cast<float32>(i) / FlingScroller::NumSamples;
    float32 xMax = 1.0f;
    float32 x, tx, coef;
    while (true) {
      // Bisects for the x whose time curve reaches alpha; the position curve is then evaluated at
      // that same x.
      x = xMin + (xMax - xMin) / 2.0f;
      coef = 3.0f * x * (1.0f - x);
      tx = coef * ((1.0f - x) * kP1 + x * kP2) + x * x * x;
      if (std::fabs(tx - alpha) < 1e-5f) break;
      if (tx > alpha) {
        xMax = x;
      } else {
        xMin = x;
      }
    }
    gSplinePosition[i] = coef * ((1.0f - x) * kStartTension + x) + x * x * x;
  }
  // The extra entry lets Update read index + 1 for the last interval.
  gSplinePosition[FlingScroller::NumSamples] = 1.0f;
}

float32 clampTo(float32 v, float32 lo, float32 hi) {
  // If lo is greater than hi, hi wins.
  v = std::max(v, lo);
  return std::min(v, hi);
}

}  // namespace

FlingScroller::FlingScroller() { std::call_once(gSplineOnce, buildSpline); }

float32 FlingScroller::SplinePosition(int32 i) {
  std::call_once(gSplineOnce, buildSpline);
  // The index is not checked and must lie in 0 to NumSamples.
  return gSplinePosition[i];
}

float32 FlingScroller::GetPhysicalCoeff() { return kPhysicalCoeff; }

float32 FlingScroller::GetSplineDeceleration(float32 v) const {
  // Zero speed gives minus infinity, which the exponentials below turn into a duration and
  // distance of 0.
  return std::log(kInflexion * std::fabs(v) / (friction * kPhysicalCoeff));
}

int64 FlingScroller::GetSplineFlingDuration(float32 v) const {
  const float64 l = GetSplineDeceleration(v);
  const float64 decelMinusOne = kDecelerationRate - 1.0;
  return static_cast<int64>(std::exp(l / decelMinusOne) * 1000.0 * 1000.0);
}

float64 FlingScroller::GetSplineFlingDistance(float32 v) const {
  const float64 l = GetSplineDeceleration(v);
  const float64 decelMinusOne = kDecelerationRate - 1.0;
  return friction * kPhysicalCoeff * std::exp(kDecelerationRate / decelMinusOne * l);
}

void FlingScroller::Reset() {
  startX = startY = 0;
  minX = minY = maxX = maxY = 0;
  finalX = finalY = 0;
  currX = currY = 0;
  velocity = distance = currVelocity = 0;
  started = finished = false;
}

void FlingScroller::Fling(float32 sx, float32 sy, float32 vx, float32 vy, float32 x0, float32 x1, float32 y0,
                          float32 y1) {
  Fling(sx, sy, vx, vy, x0, x1, y0, y1, EngineClock::Now());
}

void FlingScroller::Fling(float32 sx, float32 sy, float32 vx, float32 vy, float32 x0, float32 x1, float32 y0,
                          float32 y1, int64 now) {
  // Clears the bounds and velocity, so it must run before they are set.
  Reset();
  started = true;
  velocity = std::hypot(vx, vy);
  duration = GetSplineFlingDuration(velocity);
  startTime = now;
  startX = sx;
  startY = sy;
  minX = x0;
  maxX = x1;
  minY = y0;
  maxY = y1;
  // The share of the distance along each axis: velocity (3, 4) has speed 5 and shares 0.6 and 0.8.
  // The guard avoids dividing by zero.
  const float32 coeffX = velocity <= 1e-6f ? 1.0f : vx / velocity;
  const float32 coeffY = velocity <= 1e-6f ? 1.0f : vy / velocity;
  const float64 total = GetSplineFlingDistance(velocity);
  distance = velocity > 0 ? static_cast<float32>(total) : 0.0f;
  finalX = clampTo(static_cast<float32>(startX + coeffX * total), minX, maxX);
  finalY = clampTo(static_cast<float32>(startY + coeffY * total), minY, maxY);
}

void FlingScroller::Update() { Update(EngineClock::Now()); }

void FlingScroller::Update(int64 now) {
  const int64 elapsed = now - startTime;
  // A duration of 0 goes to the else branch, so the division below is never by zero.
  if (elapsed < duration) {
    const float32 t = static_cast<float32>(elapsed) / static_cast<float32>(duration);
    const int32 index = static_cast<int32>(NumSamples * t);
    float32 fraction = 1.0f, slope = 0.0f;
    // Rounding can bring t up to 1 just before the end; the fraction then stays 1 and the table is
    // not read out of bounds.
    if (index < NumSamples) {
      const float32 t0 = static_cast<float32>(index) / NumSamples;
      const float32 t1 = static_cast<float32>(index + 1) / NumSamples;
      const float32 p0 = gSplinePosition[index];
      const float32 p1 = gSplinePosition[index + 1];
      slope = (p1 - p0) / (t1 - t0);
      fraction = p0 + (t - t0) * slope;
    }
    // Distance per second: slope 1, distance 500 and duration 2000000 give 250.
    currVelocity = slope * distance / (static_cast<float32>(duration) / 1000.0f) * 1000.0f;
    currX = clampTo(startX + (finalX - startX) * fraction, minX, maxX);
    currY = clampTo(startY + (finalY - startY) * fraction, minY, maxY);
    // Ends early once the end point is reached, for instance when a fling starts at its bound and
    // pushes outwards.
    if (std::fabs(currX - finalX) <= 1e-6f && std::fabs(currY - finalY) <= 1e-6f) finished = true;
  } else {
    currX = finalX;
    currY = finalY;
    finished = true;
  }
}

}  // namespace Oryol
