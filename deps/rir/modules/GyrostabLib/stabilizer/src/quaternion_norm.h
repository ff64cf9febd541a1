// Normalisation of stored quaternions: only for a positive squared norm.
#pragma once

#include <cmath>

#include <Eigen/Geometry>

namespace cor::Stabilizer {

inline Eigen::Quaterniond NormalizedIfPositive(const Eigen::Quaterniond& q) {
  const double n = q.squaredNorm();
  if (!(n > 0.0)) return q;
  return Eigen::Quaterniond(q.coeffs() / std::sqrt(n));
}

}  // namespace cor::Stabilizer
