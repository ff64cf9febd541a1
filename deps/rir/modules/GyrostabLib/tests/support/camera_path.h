// Closed-form camera paths for the gyro tests.
//
// Orientation q(t) follows the library's convention for integrated orientations:
// it carries the starting frame into the camera frame, so the accelerometer of a
// camera at rest in fixed gravity reads q (0, 0, -1) q*, and the body rate w
// obeys dq/dt = -1/2 (0, w) * q (a step over dt is exp(-w dt) * q, the
// step the compensated averages and the direct integration take).
#pragma once

#include <cmath>

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace cor::test {

class CameraPath {
 public:
  // Constant body rate `rate` (rad/s) from orientation q0 at t = 0.
  static CameraPath ConstantRate(const Eigen::Vector3d& rate,
                                 const Eigen::Quaterniond& q0 = Eigen::Quaterniond::Identity()) {
    CameraPath p;
    p.rate_ = rate;
    p.q0_ = q0;
    return p;
  }

  // A pan at `panRate` rad/s about the starting z axis, with a sinusoidal shake
  // of amplitude `shakeAmplitude` rad and frequency `shakeHz` about the camera's
  // `shakeAxis`, applied last: q(t) = S(t) * P(t).
  static CameraPath PanWithShake(double panRate, double shakeAmplitude, double shakeHz,
                                 const Eigen::Vector3d& shakeAxis) {
    CameraPath p;
    p.shaky_ = true;
    p.panRate_ = panRate;
    p.shakeAmplitude_ = shakeAmplitude;
    p.shakeOmega_ = 2.0 * M_PI * shakeHz;
    p.shakeAxis_ = shakeAxis.normalized();
    return p;
  }

  Eigen::Quaterniond Orientation(double t) const {
    if (!shaky_) return (Step(rate_ * t) * q0_).normalized();
    return Shake(t) * Pan(t);
  }

  // Body rate (rad/s) in the camera frame at time t.
  Eigen::Vector3d Rate(double t) const {
    if (!shaky_) return rate_;
    const double shakeRate = shakeAmplitude_ * shakeOmega_ * std::cos(shakeOmega_ * t);
    return shakeRate * shakeAxis_ + panRate_ * (Shake(t) * Eigen::Vector3d::UnitZ());
  }

  // Accelerometer reading under fixed gravity (0, 0, -1) of the starting frame.
  Eigen::Vector3d Accel(double t) const { return Orientation(t) * Eigen::Vector3d(0, 0, -1); }

 private:
  // exp(-v): the turn by |v| about -v / |v|.
  static Eigen::Quaterniond Step(const Eigen::Vector3d& v) {
    const double a = v.norm();
    if (a == 0.0) return Eigen::Quaterniond::Identity();
    return Eigen::Quaterniond(Eigen::AngleAxisd(-a, v / a));
  }
  Eigen::Quaterniond Shake(double t) const {
    return Eigen::Quaterniond(
        Eigen::AngleAxisd(-shakeAmplitude_ * std::sin(shakeOmega_ * t), shakeAxis_));
  }
  Eigen::Quaterniond Pan(double t) const {
    return Eigen::Quaterniond(Eigen::AngleAxisd(-panRate_ * t, Eigen::Vector3d::UnitZ()));
  }

  bool shaky_ = false;
  Eigen::Vector3d rate_ = Eigen::Vector3d::Zero();
  Eigen::Quaterniond q0_ = Eigen::Quaterniond::Identity();
  double panRate_ = 0.0;
  double shakeAmplitude_ = 0.0;
  double shakeOmega_ = 0.0;
  Eigen::Vector3d shakeAxis_ = Eigen::Vector3d::UnitX();
};

}  // namespace cor::test
