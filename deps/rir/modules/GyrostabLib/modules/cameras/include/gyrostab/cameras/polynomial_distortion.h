// Fourth-degree polynomial from the off-axis angle theta to the normalised
// image radius: r = k1 t + k2 t^2 + k3 t^3 + k4 t^4. It works on polar
// (theta, phi): distort maps (theta, phi) to the plane point
// (r cos phi, r sin phi) and undistort maps a plane point back to (theta, phi).
#pragma once

#include <array>

#include <Eigen/Core>

#include "gyrostab/cameras/distortion_ops.h"
#include "gyrostab/cameras/parameter_block.h"

namespace cor::cameras {

class PolynomialDistortion : public detail::DistortionOps<PolynomialDistortion>,
                             public detail::ParameterBlock<PolynomialDistortion, 4> {
 public:
  PolynomialDistortion() = default;
  PolynomialDistortion(double k1, double k2, double k3, double k4) : k1(k1), k2(k2), k3(k3), k4(k4) {}
  virtual ~PolynomialDistortion() = default;

  double radius(double theta) const { return theta * (k1 + theta * (k2 + theta * (k3 + theta * k4))); }
  double radiusDerivative(double theta) const { return k1 + theta * (2 * k2 + theta * (3 * k3 + theta * 4 * k4)); }

  Eigen::Vector2d distortAt(const Eigen::Vector2d& angles, Eigen::Matrix2d* jacobian) const;
  // Levenberg-Marquardt from (|p|, atan2); true when the residual vanished.
  bool undistortAt(Eigen::Vector2d& point) const;
  // Inverse of the forward Jacobian at (theta, phi). On the axis (r r' = 0)
  // phi has no derivative: its row is 0 and the result is false.
  bool inverseJacobianAt(const Eigen::Vector2d& angles, Eigen::Matrix2d& inverse) const;
  Eigen::Matrix<double, 2, 4> parameterJacobianAt(const Eigen::Vector2d& angles) const;

  // Coefficient order: k1, k2, k3, k4.
  template <typename Self>
  static auto parameterFields(Self& d) {
    return std::array{&d.k1, &d.k2, &d.k3, &d.k4};
  }
  void updateDerivedValues() {}
  static PolynomialDistortion testInstance() { return {1.0, -0.001, 0.0005, 0.0005}; }
  void reset() { k1 = 1.0, k2 = k3 = k4 = 0.0; }

  double k1 = 1.0;
  double k2 = 0.0;
  double k3 = 0.0;
  double k4 = 0.0;
};

}  // namespace cor::cameras
