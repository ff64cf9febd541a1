// cor::rampReachDot: the blend weights' and the seam alpha's ramps give a
// direction v a value where its angle from -n, theta = acos(-(v . n)) in
// degrees, is at most 90 + h (h: the ramp's half-width at v). Where every h
// is at most hMax, a v with v . n above rampReachDot(hMax) lies more than a
// degree past the widest ramp, far beyond the rounding of the angle: nothing
// is written there, and its trigonometry need not be worked out. Above 2
// (every direction worked out) where the ramp could reach the pole.
#pragma once

#include <algorithm>
#include <cmath>

namespace cor {

// The widest half-width of a ramp a at the equator narrowed (or widened)
// towards the lower pole as a + (a - atPole) z, z in [-1, 0): a, or atPole
// where it is the wider (a hair more for rounding).
inline float widestRamp(float a, float atPole) { return a + std::max(0.0f, (atPole - a) * 1.01f); }

inline float rampReachDot(float hMax) {
  const double reach = static_cast<double>(hMax) + 1.0;
  if (!(reach < 89.0)) return 2.0f;
  return static_cast<float>(std::sin(reach * 3.14159265358979323846 / 180.0));
}

}  // namespace cor
