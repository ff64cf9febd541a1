// Smooths a stream of directions (unit vectors from the camera towards a
// tracked subject) into a steady viewing direction: an extended Kalman filter
// whose state is the rotation from the first measured direction. Small
// jitters are smoothed strongly; a large jump lowers the measurement noise
// (by 0.02^((angle / (2 angle_scale))^1.2)) so that real movements are
// followed quickly.
//
// A measurement of zero length or with a non-finite value is ignored (the
// current estimate is returned); before the first measurement the estimate is
// (0, 0, 0).
#pragma once

#include <Eigen/Dense>

namespace bva {

Eigen::Matrix3d RotationVectorToMatrix(const Eigen::Vector3d& v);

class Track3DPositionSmoothEKF {
 public:
  Track3DPositionSmoothEKF();

  // Q = q I, Rm = diag(r scale, r scale, r).
  void SetNoise(double q, double r, double scale);
  void SetAngleScale(double a) { angle_scale_ = a; }
  Eigen::Vector3d Predict();
  Eigen::Vector3d Update(const Eigen::Vector3d& z);
  Eigen::Vector3d Filter(const Eigen::Vector3d& z);
  Eigen::Vector3d GetPosition() const;
  // The rotation vector that carries rotation * reference onto z.
  Eigen::Vector3d Innovation(const Eigen::Matrix3d& rotation, const Eigen::Vector3d& z) const;
  // The adaptive factor of z against the current estimate (stored).
  double ComputeNoiseScale(const Eigen::Vector3d& z);

  bool Initialised() const { return initialised_; }
  double NoiseScale() const { return noise_scale_; }
  const Eigen::Matrix3d& ProcessNoise() const { return process_noise_; }
  const Eigen::Matrix3d& MeasurementNoise() const { return measurement_noise_; }
  const Eigen::Matrix3d& Rotation() const { return rotation_; }
  const Eigen::Matrix3d& Covariance() const { return covariance_; }

 private:
  double FactorOf(double angle) const;

  bool initialised_ = false;
  double angle_scale_ = 0.392699081625;
  double noise_scale_ = 1.0;
  Eigen::Matrix3d rotation_ = Eigen::Matrix3d::Identity();
  Eigen::Matrix3d covariance_;
  Eigen::Matrix3d jacobian_ = Eigen::Matrix3d::Zero();
  Eigen::Matrix3d identity_ = Eigen::Matrix3d::Identity();
  Eigen::Matrix3d process_noise_;
  Eigen::Matrix3d measurement_noise_;
  Eigen::Matrix3d gain_ = Eigen::Matrix3d::Zero();
  Eigen::Vector3d reference_ = Eigen::Vector3d::Zero();
};

}  // namespace bva
