// Shared set-up of the online filter tests: a dual-fisheye offset and the
// rendered view (60 degrees, xi = 0, 1920 x 1080) every filter is given.
#pragma once

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "gyrostab/online/sliding_window_filter.h"

namespace cor::test {

constexpr double kDeg = M_PI / 180;

// Two 3040 x 3040 fisheye lenses side by side in a 6080 x 3040 frame.
inline const char* kDualFisheyeOffset =
    "2_1500.000_1520.000_1520.000_0.000_0.000_0.000_1500.000_4560.000_1520.000_0.000_0.000_180.000_6080_3040_2819";

inline std::shared_ptr<SlidingWindowFilterBase> MakeFilter(int code) {
  auto f = CreateOnlineFilter(code);
  EXPECT_TRUE(f);
  if (!f) return f;
  EXPECT_TRUE(f->SetSourceLensOffset(kDualFisheyeOffset));
  EXPECT_TRUE(f->boundary->geometry);
  EXPECT_TRUE(f->boundary->SetView(Eigen::Vector4d(0.0, 60 * kDeg, 1920, 1080)));
  return f;
}

// Rotation angle between two orientations (either sign).
inline double AngleBetween(const Eigen::Quaterniond& a, const Eigen::Quaterniond& b) {
  return 2 * std::acos(std::min(1.0, std::abs(a.normalized().dot(b.normalized()))));
}

inline Eigen::Quaterniond AboutAxis(double radians, const Eigen::Vector3d& axis) {
  return Eigen::Quaterniond(Eigen::AngleAxisd(radians, axis.normalized()));
}

// Same rotation: the components agree up to a common sign.
inline void ExpectSameRotation(const Eigen::Quaterniond& a, const Eigen::Quaterniond& b, double tol) {
  const double sign = a.dot(b) < 0 ? -1.0 : 1.0;
  EXPECT_LE((a.coeffs() - sign * b.coeffs()).cwiseAbs().maxCoeff(), tol)
      << a.coeffs().transpose() << " vs " << b.coeffs().transpose();
}

}  // namespace cor::test
