// Helpers of the stabiliser tests: sample streams of closed-form camera paths.
#pragma once

#include <cmath>
#include <vector>

#include <Eigen/Geometry>

#include "camera_path.h"
#include "gyrostab/gyro_sample.h"

namespace cor::test {

// Samples of a path from t0 to t1 inclusive, `dt` apart.
inline std::vector<GyroSample> PathSamples(const CameraPath& path, double t1, double dt,
                                           double t0 = 0.0) {
  std::vector<GyroSample> out;
  const long n = std::lround((t1 - t0) / dt);
  out.reserve(n + 1);
  for (long i = 0; i <= n; ++i) {
    GyroSample s;
    s.timestamp = t0 + i * dt;
    s.accel = path.Accel(s.timestamp);
    s.gyro = path.Rate(s.timestamp);
    out.push_back(s);
  }
  return out;
}

// Angle (radians) of the rotation between two orientations.
inline double AngleBetween(const Eigen::Quaterniond& a, const Eigen::Quaterniond& b) {
  return a.angularDistance(b);
}

}  // namespace cor::test
