#pragma once
// Two-dimensional fling: after a drag is released with some velocity the
// value glides on along a fixed spline, decelerating by a friction factor,
// and stops inside a box. Times are microseconds of the engine clock.
#include "Core/Types.h"

namespace Oryol {

class FlingScroller {
 public:
  static constexpr float32 DefaultFriction = 0.015f;
  static constexpr int32 NumSamples = 100;

  FlingScroller();

  void Fling(float32 startX, float32 startY, float32 velocityX, float32 velocityY, float32 minX, float32 maxX,
             float32 minY, float32 maxY);
  // The same with the start time given (microseconds on the engine clock).
  void Fling(float32 startX, float32 startY, float32 velocityX, float32 velocityY, float32 minX, float32 maxX,
             float32 minY, float32 maxY, int64 now);
  void Update();
  void Update(int64 now);
  bool IsFlinging() const { return started && !finished; }
  void Reset();
  void Stop() { Reset(); }

  float32 GetCurrX() const { return currX; }
  float32 GetCurrY() const { return currY; }
  float32 GetStartX() const { return startX; }
  float32 GetStartY() const { return startY; }
  float32 GetFinalX() const { return finalX; }
  float32 GetFinalY() const { return finalY; }
  float32 GetDistance() const { return distance; }
  float32 GetCurrVelocity() const { return currVelocity; }
  int64 GetDuration() const { return duration; }
  float32 GetFriction() const { return friction; }
  void SetFriction(float32 f) { friction = f; }

  static float32 GetPhysicalCoeff();
  float32 GetSplineDeceleration(float32 velocity) const;
  int64 GetSplineFlingDuration(float32 velocity) const;
  float64 GetSplineFlingDistance(float32 velocity) const;
  // Travelled fraction of the distance at time fraction i / 100 (i 0..100).
  static float32 SplinePosition(int32 i);

 private:
  float32 friction = DefaultFriction;
  float32 startX = 0, startY = 0;
  float32 minX = 0, minY = 0, maxX = 0, maxY = 0;
  float32 finalX = 0, finalY = 0;
  float32 currX = 0, currY = 0;
  float32 velocity = 0;
  float32 distance = 0;
  float32 currVelocity = 0;
  bool started = false;
  bool finished = false;
  int64 duration = 0;
  int64 startTime = 0;
};

}  // namespace Oryol
