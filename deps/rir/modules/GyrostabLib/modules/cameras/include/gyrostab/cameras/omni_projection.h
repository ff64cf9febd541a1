// Unified omnidirectional projection: a ray goes to the unit sphere, the
// sphere point is projected from a centre shifted by xi along the optical
// axis, the plane point is distorted and focal lengths and principal point
// give pixels.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <Eigen/Core>

#include "gyrostab/cameras/parameter_block.h"
#include "gyrostab/cameras/plane_intrinsics.h"
#include "gyrostab/cameras/projection_ops.h"
#include "gyrostab/cameras/unified_sphere.h"

namespace cor::cameras {

template <typename DistortionT>
class OmniProjection : public detail::PlaneIntrinsics<DistortionT>,
                       public detail::ProjectionOps<OmniProjection<DistortionT>>,
                       public detail::ParameterBlock<OmniProjection<DistortionT>, 5> {
  using Plane = detail::PlaneIntrinsics<DistortionT>;
  using Plane::cx_;
  using Plane::cy_;
  using Plane::distortion_;
  using Plane::fx_;
  using Plane::fy_;
  using Plane::height_;
  using Plane::width_;

 public:
  using distortion_t = DistortionT;

  OmniProjection(double xi, double fx, double fy, double cx, double cy, int32_t width, int32_t height,
                 const DistortionT& distortion)
      : Plane(fx, fy, cx, cy, width, height, distortion), xi_(xi) {
    updateDerivedValues();
  }
  virtual ~OmniProjection() = default;

  // A random image point inside the image whose plane point lies within the
  // valid region; draws 15-bit values (0 .. 32767) from the C runtime's rand(),
  // whatever its RAND_MAX.
  virtual Eigen::Vector2d randomImagePoint() const {
    Eigen::Vector2d uv(width_ + 1, height_ + 1);
    while (!(uv[0] > 0 && uv[0] < width_ - 1 && uv[1] > 0 && uv[1] < height_ - 1)) {
      Eigen::Vector2d q(2.0 * Draw() - 1.0, 2.0 * Draw() - 1.0);
      q -= Eigen::Vector2d(0.5, 0.5);
      q.normalize();
      q *= Draw() * invXiSquaredMinusOne_;
      distortion_.distort(q);
      uv = this->toPixel(q);
    }
    return uv;
  }
  // The ray of a random image point at the given distance (a negative depth
  // draws one up to 100).
  virtual Eigen::Vector3d randomVisiblePoint(double depth) const {
    const Eigen::Vector2d uv = randomImagePoint();
    Eigen::Vector3d ray = Eigen::Vector3d::Zero();
    this->backProjectPoint(uv, ray);
    if (depth < 0.0) depth = Draw() * 100.0;
    return ray.normalized() * depth;
  }

  bool projectCore(const Eigen::Vector3d& p, Eigen::Vector2d& uv, Eigen::Matrix<double, 2, 3>* jacobian,
                   bool& written) const {
    const double x = p[0], y = p[1], z = p[2];
    const double d = p.norm();
    written = false;
    if (z <= -fovLimit_ * d) return false;
    const double den = z + xi_ * d;
    Eigen::Vector2d m = UnifiedPlanePoint(p, d, xi_);
    if (jacobian) {
      Eigen::Matrix2d dist;
      distortion_.distortWithJacobian(m, dist);
      const double t = 1.0 / (d * den * den);
      Eigen::Matrix<double, 2, 3> mj;
      mj << (xi_ * (y * y + z * z) + z * d) * t, -xi_ * x * y * t, -(d + xi_ * z) * t * x,  //
          -xi_ * x * y * t, (xi_ * (x * x + z * z) + z * d) * t, -(d + xi_ * z) * t * y;
      *jacobian = this->focal() * dist * mj;
    } else {
      distortion_.distort(m);
    }
    uv = this->toPixel(m);
    written = true;
    return this->isInsideImage(uv);
  }

  // The direction's x and y are the undistorted plane point; it is not unit
  // length. Fails (z not written) where the inverse distortion does not
  // converge or, for xi > 1, outside the valid plane disc.
  bool backProjectCore(const Eigen::Vector2d& uv, Eigen::Vector3d& p, Eigen::Matrix<double, 3, 2>* jacobian,
                       int& written) const {
    Eigen::Vector2d m = this->toPlane(uv);
    const bool converged = distortion_.undistort(m);
    p[0] = m[0];
    p[1] = m[1];
    written = 2;
    const double rho2 = m.squaredNorm();
    if (!converged || (xi_ > 1.0 && rho2 > invXiSquaredMinusOne_)) return false;
    p[2] = UnifiedLiftZ(rho2, xi_);
    written = 3;
    if (jacobian) {
      Eigen::Matrix2d g;
      distortion_.inverseJacobianAt(m, g);
      const double gg = std::sqrt(1.0 - (xi_ * xi_ - 1.0) * rho2);
      const double l = 1.0 / (xi_ + gg);
      const double c = -xi_ * ((xi_ * xi_ - 1.0) * l * l * (rho2 + 1.0) / gg + 2.0 * l);
      jacobian->template topRows<2>() = g * this->inverseFocal();
      jacobian->row(2) = (c * m).transpose() * g * this->inverseFocal();
    }
    return true;
  }

  Eigen::Matrix<double, 2, 5> intrinsicsJacobianAt(const Eigen::Vector3d& p) const {
    const double d = p.norm();
    const double s = 1.0 / (p[2] + xi_ * d);
    const Eigen::Vector2d m = s * p.template head<2>();
    Eigen::Vector2d md = m;
    Eigen::Matrix2d dist;
    distortion_.distortWithJacobian(md, dist);
    Eigen::Matrix<double, 2, 5> j;
    j.col(0) = this->focal() * dist * (-d * s * m);
    j.col(1) << md[0], 0.0;
    j.col(2) << 0.0, md[1];
    j.col(3) << 1.0, 0.0;
    j.col(4) << 0.0, 1.0;
    return j;
  }

  Eigen::MatrixXd distortionJacobianAt(const Eigen::Vector3d& p) const {
    const double s = 1.0 / (p[2] + xi_ * p.norm());
    Eigen::MatrixXd j;
    distortion_.parameterJacobian(Eigen::Vector2d(s * p.template head<2>()), j);
    return this->focal() * j;
  }

  // Parameter order: xi, fx, fy, cx, cy.
  template <typename Self>
  static auto parameterFields(Self& m) {
    return std::array{&m.xi_, &m.fx_, &m.fy_, &m.cx_, &m.cy_};
  }
  // Index of fx in the parameter vector (fx, fy, cx, cy follow in order).
  static constexpr int kFocalIndex = 1;

  void updateDerivedValues() {
    this->updatePlaneValues();
    invXiSquaredMinusOne_ = 1.0 / (xi_ * xi_ - 1.0);
    fovLimit_ = xi_ <= 1.0 ? xi_ : 1.0 / xi_;
  }

  double xi() const { return xi_; }
  double invXiSquaredMinusOne() const { return invXiSquaredMinusOne_; }
  double fovLimit() const { return fovLimit_; }

 private:
  // rand() in [0, 1] at 15-bit resolution.
  static double Draw() { return (std::rand() & 0x7FFF) / 32767.0; }

  double xi_;
  double invXiSquaredMinusOne_ = 0.0;
  double fovLimit_ = 0.0;
};

}  // namespace cor::cameras
