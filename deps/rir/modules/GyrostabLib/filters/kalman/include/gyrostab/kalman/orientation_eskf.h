// Error-state Kalman filter of a time-stamped orientation stream.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace cor {

// Constant angular velocity between measurements, sub-stepped at predictStep;
// at a measurement a six-component error (orientation, angular velocity) is
// estimated, injected and reset. Starts at rest: time 0, angular velocity 0.
class OrientationFilterESKF {
 public:
  OrientationFilterESKF();
  virtual ~OrientationFilterESKF() = default;

  Eigen::Quaterniond& Process(Eigen::Quaterniond& out, double t, const Eigen::Quaterniond& z);
  void Predict(double t);
  const Eigen::Quaterniond& Update(double t, const Eigen::Quaterniond& z);
  void InjectError();
  void ResetError();

  double lastTime = 0.0;
  double predictStep = 0.005;
  bool initialised = false;
  Eigen::Matrix<double, 6, 6> covariance;
  Eigen::Matrix<double, 3, 6> measurementMatrix;
  Eigen::Matrix<double, 6, 6> processNoise;
  Eigen::Matrix3d measurementNoise;
  Eigen::Matrix<double, 6, 3> gain = Eigen::Matrix<double, 6, 3>::Zero();
  Eigen::Matrix<double, 6, 1> errorState = Eigen::Matrix<double, 6, 1>::Zero();
  Eigen::Quaterniond orientation = Eigen::Quaterniond::Identity();
  Eigen::Vector3d angularVelocity = Eigen::Vector3d::Zero();
};

}  // namespace cor
