// Five-coefficient radial and tangential distortion on the normalised image
// plane: radial terms in r^2, r^4, r^6 and two tangential terms.
#pragma once

#include <array>

#include <Eigen/Core>

#include "gyrostab/cameras/distortion_ops.h"
#include "gyrostab/cameras/parameter_block.h"

namespace cor::cameras {

class RadialTangentialDistortion : public detail::DistortionOps<RadialTangentialDistortion>,
                                   public detail::ParameterBlock<RadialTangentialDistortion, 5> {
 public:
  RadialTangentialDistortion() = default;
  RadialTangentialDistortion(double k1, double k2, double p1, double p2, double k3)
      : k1(k1), k2(k2), p1(p1), p2(p2), k3(k3) {}
  virtual ~RadialTangentialDistortion() = default;

  Eigen::Vector2d distortAt(const Eigen::Vector2d& y, Eigen::Matrix2d* jacobian) const;
  // Gauss-Newton from the distorted point; false when the tolerance was not
  // reached within 125 iterations (the last estimate is kept).
  bool undistortAt(Eigen::Vector2d& y) const;
  // Inverse of the forward Jacobian at y; false where it is singular.
  bool inverseJacobianAt(const Eigen::Vector2d& y, Eigen::Matrix2d& inverse) const;
  Eigen::Matrix<double, 2, 5> parameterJacobianAt(const Eigen::Vector2d& y) const;

  // Coefficient order: k1, k2, p1, p2, k3.
  template <typename Self>
  static auto parameterFields(Self& d) {
    return std::array{&d.k1, &d.k2, &d.p1, &d.p2, &d.k3};
  }
  void updateDerivedValues() {}
  static RadialTangentialDistortion testInstance() { return {-0.2, 0.13, 0.0005, 0.0005, 0.00001}; }

  double k1 = 0.0;
  double k2 = 0.0;
  double p1 = 0.0;
  double p2 = 0.0;
  double k3 = 0.0;
};

}  // namespace cor::cameras
