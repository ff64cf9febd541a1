/*
 * Maps an angle pair (theta, phi) to the plane point at distance r(theta) in direction phi, and
 * back. The forward direction is closed form; the inverse is a Levenberg-Marquardt search that
 * uses distortAt for both residual and derivative. The Jacobian of the inverse is evaluated at the
 * angles, not at the plane point.
 */
#include "gyrostab/cameras/polynomial_distortion.h"

#include <limits>

#include <unsupported/Eigen/LevenbergMarquardt>

namespace cor::cameras {
namespace {

// Residual (r(theta) cos phi - X, r(theta) sin phi - Y) with its analytic Jacobian.
struct AngleResidual : Eigen::DenseFunctor<double> {
  AngleResidual(const PolynomialDistortion& d, const Eigen::Vector2d& target)
      : Eigen::DenseFunctor<double>(2, 2), distortion(d), target(target) {}

  int operator()(const InputType& a, ValueType& f) const {
    f = distortion.distortAt(Eigen::Vector2d(a[0], a[1]), nullptr) - target;
    // A negative return would make the solver stop; zero lets it go on.
    return 0;
  }
  int df(const InputType& a, JacobianType& j) const {
    Eigen::Matrix2d f;
    distortion.distortAt(Eigen::Vector2d(a[0], a[1]), &f);
    j = f;
    return 0;
  }

  // Held by reference, so the functor must not outlive the distortion object.
  const PolynomialDistortion& distortion;
  Eigen::Vector2d target;
};

}  // namespace

Eigen::Vector2d PolynomialDistortion::distortAt(const Eigen::Vector2d& a, Eigen::Matrix2d* jacobian) const {
  const double theta = a[0];
  const double c = std::cos(a[1]);
  const double s = std::sin(a[1]);
  const double r = radius(theta);
  if (jacobian) {
    const double dr = radiusDerivative(theta);
    *jacobian << dr * c, -r * s, dr * s, r * c;
  }
  return {r * c, r * s};
}

bool PolynomialDistortion::undistortAt(Eigen::Vector2d& point) const {
  AngleResidual residual(*this, point);
  Eigen::LevenbergMarquardt<AngleResidual> lm(residual);
  const double tolerance = std::sqrt(std::numeric_limits<double>::epsilon());
  lm.setFactor(100.0);
  lm.setMaxfev(400);
  lm.setFtol(tolerance);
  lm.setXtol(tolerance);
  lm.setGtol(0.0);
  lm.setEpsilon(0.0);
  Eigen::VectorXd x(2);
  // The start assumes r = theta, so plane point (0.3, -0.4) begins at theta = 0.5.
  x << point.norm(), std::atan2(point[1], point[0]);
  auto status = lm.minimizeInit(x);
  if (status != Eigen::LevenbergMarquardtSpace::ImproperInputParameters) {
    do {
      status = lm.minimizeOneStep(x);
    } while (status == Eigen::LevenbergMarquardtSpace::Running);
  }
  Eigen::VectorXd f(2);
  residual(x, f);
  // Success is judged by the recomputed residual, not the solver status. The bound is absolute for
  // short targets and relative beyond length 1: a target of length 3 may miss by 3e-9.
  const bool solved = f.norm() <= 1e-9 * std::max(1.0, point.norm());
  // Overwritten on failure too, and after the line above, which still needs the target's length.
  point = Eigen::Vector2d(x[0], x[1]);
  return solved;
}

bool PolynomialDistortion::inverseJacobianAt(const Eigen::Vector2d& a, Eigen::Matrix2d& jacobian) const {
  const double r = radius(a[0]);
  const double dr = radiusDerivative(a[0]);
  const double c = std::cos(a[1]);
  const double s = std::sin(a[1]);
  const double det = r * dr;
  // The determinant r * dr vanishes at the centre, where phi has no effect, and where r(theta)
  // turns.
  if (det == 0.0) {
    if (dr != 0.0) {
      // At the centre the theta row still has a finite value for the given phi; the phi row is set
      // to zero.
      jacobian << c / dr, s / dr, 0.0, 0.0;
    } else {
      jacobian.setZero();
    }
    return false;
  }
  // Adjugate of the forward Jacobian. With r = 0.5, dr = 1 and phi = 0 the result is 1, 0, 0, 2.
  jacobian << r * c, r * s, -dr * s, dr * c;
  jacobian /= det;
  return true;
}

Eigen::Matrix<double, 2, 4> PolynomialDistortion::parameterJacobianAt(const Eigen::Vector2d& a) const {
  const double t = a[0];
  const double c = std::cos(a[1]);
  const double s = std::sin(a[1]);
  Eigen::Matrix<double, 2, 4> j;
  j << t * c, t * t * c, t * t * t * c, t * t * t * t * c,  //
      t * s, t * t * s, t * t * t * s, t * t * t * t * s;
  return j;
}

}  // namespace cor::cameras
