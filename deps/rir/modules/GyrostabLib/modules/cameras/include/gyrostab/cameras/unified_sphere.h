// The two formulas of the unified (mirror) projection, shared by every model
// of the library that uses it: a ray seen from a centre shifted by xi along the
// optical axis, and the lift of a plane point back onto the sphere.
#pragma once

#include <cmath>

#include <Eigen/Core>

namespace cor::cameras {

// Plane point of the ray p whose length is `norm`.
inline Eigen::Vector2d UnifiedPlanePoint(const Eigen::Vector3d& p, double norm, double xi) {
  const double den = p[2] + xi * norm;
  return {p[0] / den, p[1] / den};
}

// z of the direction (m.x, m.y, z) that a plane point of squared radius rho2
// lifts to (the direction is not unit length).
inline double UnifiedLiftZ(double rho2, double xi) {
  return 1.0 - xi * (rho2 + 1.0) / (xi + std::sqrt(1.0 + (1.0 - xi * xi) * rho2));
}

}  // namespace cor::cameras
