// Extended Kalman filter of a direction on the unit sphere. The state is the
// rotation that carries the first direction seen (the anchor) onto the current
// smoothed direction, so the estimate stays on the sphere and moves along great
// circles. Large residual angles shrink the measurement noise, so sustained
// turns are followed quickly while small jitter is smoothed away.
#pragma once

#include <Eigen/Core>

namespace cor {

class SpherePositionEKFilter {
 public:
  SpherePositionEKFilter();
  virtual ~SpherePositionEKFilter() = default;

  // Grows the covariance by the process noise; returns the current direction.
  virtual Eigen::Vector3d& Predict(Eigen::Vector3d& out);
  // Corrects the state with a measured direction z; returns the new direction.
  virtual Eigen::Vector3d& Update(Eigen::Vector3d& out, const Eigen::Vector3d& z);
  // Predict, then Update.
  virtual Eigen::Vector3d& Filter(Eigen::Vector3d& out, const Eigen::Vector3d& z);
  // The rotation vector that turns m * anchor onto z (zero when they coincide).
  virtual Eigen::Vector3d& Residual(const Eigen::Matrix3d& m, const Eigen::Vector3d& z,
                                    Eigen::Vector3d& out);
  // Sets the measurement scale from the angle between the estimate and z.
  virtual double AdaptMeasurementScale(const Eigen::Vector3d& z);

  // Process noise a I, measurement noise diag(b c, b c, b); the next update re-anchors.
  void SetNoise(double a, double b, double c);

  bool initialised = false;
  double adaptHalfAngle = 0.392699081625;
  double measurementScale = 1.0;
  Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
  Eigen::Matrix3d covariance = 10.0 * Eigen::Matrix3d::Identity();
  Eigen::Matrix3d jacobian = Eigen::Matrix3d::Zero();
  const Eigen::Matrix3d identity = Eigen::Matrix3d::Identity();
  Eigen::Matrix3d processNoise = 0.5 * Eigen::Matrix3d::Identity();
  Eigen::Matrix3d measurementNoise = 40.0 * Eigen::Matrix3d::Identity();
  Eigen::Matrix3d gain = Eigen::Matrix3d::Zero();
  Eigen::Vector3d anchor = Eigen::Vector3d::Zero();
};

}  // namespace cor
