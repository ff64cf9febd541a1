// Operations that both distortion models share, written once over each
// model's core forms on one 2-vector:
//   Vector2d distortAt(const Vector2d&, Matrix2d* J) const
//   bool undistortAt(Vector2d&) const
//   bool inverseJacobianAt(const Vector2d& undistorted, Matrix2d& G) const
//   Matrix<double, 2, N> parameterJacobianAt(const Vector2d&) const
#pragma once

#include <Eigen/Core>

#include "gyrostab/cameras/eigen_args.h"

namespace cor::cameras::detail {

template <typename Model>
class DistortionOps {
 public:
  // The point is replaced by its distorted value; true.
  template <typename D>
  bool distort(const Eigen::MatrixBase<D>& point) const {
    Assign(point, self().distortAt(Eigen::Vector2d(point[0], point[1]), nullptr));
    return true;
  }
  // As distort; J is the derivative of the output by the input, at the input.
  template <typename D, typename J>
  bool distortWithJacobian(const Eigen::MatrixBase<D>& point, const Eigen::MatrixBase<J>& jacobian) const {
    Eigen::Matrix2d f;
    Assign(point, self().distortAt(Eigen::Vector2d(point[0], point[1]), &f));
    Assign(jacobian, f);
    return true;
  }
  // The point is replaced by the input that distort maps onto it; false when
  // the iterative inverse did not get there.
  template <typename D>
  bool undistort(const Eigen::MatrixBase<D>& point) const {
    Eigen::Vector2d p(point[0], point[1]);
    const bool ok = self().undistortAt(p);
    Assign(point, p);
    return ok;
  }
  // As undistort; J is the inverse of the forward Jacobian at the result.
  template <typename D, typename J>
  bool undistortWithJacobian(const Eigen::MatrixBase<D>& point, const Eigen::MatrixBase<J>& jacobian) const {
    Eigen::Vector2d p(point[0], point[1]);
    const bool ok = self().undistortAt(p);
    Eigen::Matrix2d g;
    const bool invertible = self().inverseJacobianAt(p, g);
    Assign(point, p);
    Assign(jacobian, g);
    return ok && invertible;
  }
  // Derivative of the distorted point by the coefficients, in their order.
  template <typename D, typename J>
  bool parameterJacobian(const Eigen::MatrixBase<D>& point, const Eigen::MatrixBase<J>& jacobian) const {
    Assign(jacobian, self().parameterJacobianAt(Eigen::Vector2d(point[0], point[1])));
    return true;
  }

 private:
  const Model& self() const { return static_cast<const Model&>(*this); }
};

}  // namespace cor::cameras::detail
