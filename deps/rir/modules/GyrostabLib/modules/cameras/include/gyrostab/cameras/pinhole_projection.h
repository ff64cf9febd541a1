// Angle-based fisheye projection: a ray's angle theta to the optical axis and
// its azimuth phi; the distortion turns theta into a plane radius and focal
// lengths and principal point give pixels.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include <Eigen/Core>

#include "gyrostab/cameras/parameter_block.h"
#include "gyrostab/cameras/plane_intrinsics.h"
#include "gyrostab/cameras/projection_ops.h"

namespace cor::cameras::fisheye {

template <typename DistortionT>
class PinholeProjection : public detail::PlaneIntrinsics<DistortionT>,
                          public detail::ProjectionOps<PinholeProjection<DistortionT>>,
                          public detail::ParameterBlock<PinholeProjection<DistortionT>, 4> {
  using Plane = detail::PlaneIntrinsics<DistortionT>;
  using Plane::distortion_;

 public:
  using distortion_t = DistortionT;

  PinholeProjection(double fx, double fy, double cx, double cy, int32_t width, int32_t height,
                    const DistortionT& distortion)
      : Plane(fx, fy, cx, cy, width, height, distortion) {}
  virtual ~PinholeProjection() = default;

  // The image point is always written; visible only in front of the camera.
  bool projectCore(const Eigen::Vector3d& p, Eigen::Vector2d& uv, Eigen::Matrix<double, 2, 3>* jacobian,
                   bool& written) const {
    const double x = p[0], y = p[1], z = p[2];
    const double rho = std::hypot(x, y);
    Eigen::Vector2d plane(std::atan2(rho, z), std::atan2(y, x));
    Eigen::Matrix2d dist;
    distortion_.distortWithJacobian(plane, dist);
    if (jacobian) {
      const double n2 = p.squaredNorm();
      if (rho > 1e-12 * std::sqrt(n2)) {
        Eigen::Matrix<double, 2, 3> a;
        a << z * x / (n2 * rho), z * y / (n2 * rho), -rho / n2,  //
            -y / (rho * rho), x / (rho * rho), 0.0;
        *jacobian = this->focal() * dist * a;
      } else {
        // On the optical axis (X, Y) -> r'(0) (x, y) / z; behind the camera
        // on the axis, and at the origin, there is no derivative.
        jacobian->setZero();
        if (z > 0.0) jacobian->template leftCols<2>() = this->focal() * (distortion_.radiusDerivative(0.0) / z);
      }
    }
    uv = this->toPixel(plane);
    written = true;
    return this->isInsideImage(uv) && z > 0.0;
  }

  // Always writes a unit direction; true when the image point is inside the image.
  bool backProjectCore(const Eigen::Vector2d& uv, Eigen::Vector3d& p, Eigen::Matrix<double, 3, 2>* jacobian,
                       int& written) const {
    Eigen::Vector2d a = this->toPlane(uv);
    distortion_.undistort(a);
    const double st = std::sin(a[0]), ct = std::cos(a[0]);
    const double sp = std::sin(a[1]), cp = std::cos(a[1]);
    p << cp * st, sp * st, ct;
    written = 3;
    if (jacobian) {
      Eigen::Matrix2d g;
      if (std::abs(a[0]) > 1e-12 && distortion_.inverseJacobianAt(a, g)) {
        Eigen::Matrix<double, 3, 2> b;
        b << cp * ct, -sp * st, sp * ct, cp * st, -st, 0.0;
        *jacobian = b * g * this->inverseFocal();
      } else {
        // At the principal point: p -> (X, Y, 1) / r'(0) to first order.
        jacobian->setZero();
        const double dr = distortion_.radiusDerivative(0.0);
        if (dr != 0.0) jacobian->template topRows<2>() = this->inverseFocal() / dr;
      }
    }
    return this->isInsideImage(uv);
  }

  Eigen::Matrix<double, 2, 4> intrinsicsJacobianAt(const Eigen::Vector3d& p) const {
    const double theta = std::atan2(std::hypot(p[0], p[1]), p[2]);
    const double phi = std::atan2(p[1], p[0]);
    const double r = distortion_.radius(theta);
    Eigen::Matrix<double, 2, 4> j;
    j << r * std::cos(phi), 0.0, 1.0, 0.0,  //
        0.0, r * std::sin(phi), 0.0, 1.0;
    return j;
  }

  Eigen::MatrixXd distortionJacobianAt(const Eigen::Vector3d& p) const {
    const Eigen::Vector2d angles(std::atan2(std::hypot(p[0], p[1]), p[2]), std::atan2(p[1], p[0]));
    Eigen::MatrixXd j;
    distortion_.parameterJacobian(angles, j);
    return this->focal() * j;
  }

  // Parameter order: fx, fy, cx, cy.
  template <typename Self>
  static auto parameterFields(Self& m) {
    return std::array{&m.fx_, &m.fy_, &m.cx_, &m.cy_};
  }
  // Index of fx in the parameter vector (fx, fy, cx, cy follow in order).
  static constexpr int kFocalIndex = 0;

  void updateDerivedValues() { this->updatePlaneValues(); }
};

}  // namespace cor::cameras::fisheye
