/*
 * Shifts a point of the normalised plane by the radial and tangential terms and finds the inverse
 * by iteration. Each iteration asks distortAt for the value and the Jacobian at the current
 * estimate. The Jacobian of the inverse is the inverted forward Jacobian, so it is evaluated at
 * the undistorted point.
 */
#include "gyrostab/cameras/radial_tangential_distortion.h"

namespace cor::cameras {
namespace {

// Closed-form 2 x 2 inverse; false for a singular matrix.
bool Invert(const Eigen::Matrix2d& f, Eigen::Matrix2d& inverse) {
  const double det = f(0, 0) * f(1, 1) - f(1, 0) * f(0, 1);
  inverse << f(1, 1), -f(0, 1), -f(1, 0), f(0, 0);
  // A zero determinant leaves non-finite entries here, so the matrix has meaning only when the
  // result is true.
  inverse /= det;
  return det != 0.0;
}

}  // namespace

Eigen::Vector2d RadialTangentialDistortion::distortAt(const Eigen::Vector2d& p, Eigen::Matrix2d* jacobian) const {
  const double x = p[0];
  const double y = p[1];
  const double r2 = x * x + y * y;
  const double r4 = r2 * r2;
  const double rad = k1 * r2 + k2 * r4 + k3 * r4 * r2;
  if (jacobian) {
    // Derivative of the radial factor by r^2, times 2.
    const double dRad = 2 * k1 + 4 * k2 * r2 + 6 * k3 * r4;
    // The two mixed derivatives are equal, so one value fills both off-diagonal entries.
    const double cross = dRad * x * y + 2 * p1 * x + 2 * p2 * y;
    (*jacobian)(0, 0) = 1 + rad + dRad * x * x + 2 * p1 * y + 6 * p2 * x;
    (*jacobian)(0, 1) = cross;
    (*jacobian)(1, 0) = cross;
    (*jacobian)(1, 1) = 1 + rad + dRad * y * y + 6 * p1 * y + 2 * p2 * x;
  }
  // With k1 = -0.5 and the rest zero, (1, 0) has a radial factor of -0.5 and maps to (0.5, 0).
  return {x + x * rad + 2 * p1 * x * y + p2 * (r2 + 2 * x * x), y + y * rad + p1 * (r2 + 2 * y * y) + 2 * p2 * x * y};
}

bool RadialTangentialDistortion::undistortAt(Eigen::Vector2d& target) const {
  constexpr int kMaxIterations = 125;
  const Eigen::Vector2d y = target;
  Eigen::Vector2d estimate = y;
  Eigen::Matrix2d inverse;
  for (int iteration = 0;;) {
    Eigen::Matrix2d f;
    const Eigen::Vector2d e = y - distortAt(estimate, &f);
    Invert(f.transpose() * f, inverse);
    // Normal-equation step; for an invertible f it equals the Newton step, the inverse of f times
    // e.
    estimate += inverse * f.transpose() * e;
    // e was measured before the step just taken, so the returned estimate is one step better than
    // the test shows. The bound is on the squared length, about 3.2e-8 in plane units.
    if (e.dot(e) < 1e-15) {
      target = estimate;
      return true;
    }
    if (++iteration >= kMaxIterations) break;
  }
  target = estimate;
  return false;
}

bool RadialTangentialDistortion::inverseJacobianAt(const Eigen::Vector2d& y, Eigen::Matrix2d& inverse) const {
  Eigen::Matrix2d f;
  distortAt(y, &f);
  return Invert(f, inverse);
}

Eigen::Matrix<double, 2, 5> RadialTangentialDistortion::parameterJacobianAt(const Eigen::Vector2d& p) const {
  const double x = p[0];
  const double y = p[1];
  const double r2 = x * x + y * y;
  const double r4 = r2 * r2;
  const double r6 = r4 * r2;
  Eigen::Matrix<double, 2, 5> j;
  // The model is linear in its coefficients, so their values do not appear. At (0.5, 0) the k1
  // column is (0.125, 0) and the p2 column is (0.75, 0).
  j << r2 * x, r4 * x, 2 * x * y, r2 + 2 * x * x, r6 * x,  //
      r2 * y, r4 * y, r2 + 2 * y * y, 2 * x * y, r6 * y;
  return j;
}

}  // namespace cor::cameras
