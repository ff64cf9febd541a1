/*
 * Estimates an orientation and its angular velocity from timed, noisy quaternion measurements with
 * an error-state Kalman filter. Process carries the estimate forward to the new time, then Update
 * turns the remaining difference into a small rotation and rate error. InjectError moves that
 * error into the estimate and ResetError clears it, in that order. The first measurement is taken
 * over unfiltered.
 */
#include "gyrostab/kalman/orientation_eskf.h"

#include <cmath>

#include <Eigen/SVD>

#include "gyrostab/orientation.h"

namespace cor {

namespace {

using Matrix6d = Eigen::Matrix<double, 6, 6>;

}  // namespace

OrientationFilterESKF::OrientationFilterESKF() {
  covariance.setZero();
  covariance.diagonal() << 100, 100, 100, 10000, 10000, 10000;
  measurementMatrix.setZero();
  measurementMatrix.leftCols<3>().setIdentity();
  processNoise.setZero();
  processNoise.diagonal() << 1, 1, 1, 10, 10, 10;
  measurementNoise = 0.1 * Eigen::Matrix3d::Identity();
}

Eigen::Quaterniond& OrientationFilterESKF::Process(Eigen::Quaterniond& out, double t, const Eigen::Quaterniond& z) {
  // Before the first measurement every prediction is a no-op: skip the walk
  // from time 0 (a camera clock may start far from it).
  if (initialised)
    for (double a = lastTime; a < t; a += predictStep) Predict(a);
  Predict(t);
  Update(t, z);
  out = orientation;
  return out;
}

void OrientationFilterESKF::Predict(double t) {
  const double dt = t - lastTime;
  // Written as !(dt > 0) so that a repeated time, an earlier one and NaN all leave the state
  // alone.
  if (!initialised || !(dt > 0)) return;
  const Eigen::Matrix3d R = orientation.toRotationMatrix();
  Matrix6d F = Matrix6d::Identity();
  F.topRightCorner<3, 3>() = dt * R;
  covariance = F * covariance * F.transpose() + dt * processNoise * dt;
  errorState = F * errorState;
  Eigen::Quaterniond g;
  RotationVectorToQuaternion(dt * angularVelocity, g);
  orientation = g * orientation;
  lastTime = t;
}

const Eigen::Quaterniond& OrientationFilterESKF::Update(double t, const Eigen::Quaterniond& z) {
  if (!initialised) {
    orientation = z;
    initialised = true;
    lastTime = t;
    return orientation;
  }
  // Only the orientation is measured; the rate is corrected through the covariance cross terms
  // that Predict builds up.
  measurementMatrix.setZero();
  measurementMatrix.leftCols<3>().setIdentity();
  Eigen::Quaterniond e = z * orientation.conjugate();
  // z and -z are the same rotation. A negative dot product means e.w() is negative, so flipping e
  // picks the shorter way round.
  if (z.coeffs().dot(orientation.coeffs()) < 0) e.coeffs() = -e.coeffs();
  Eigen::Vector3d y = e.vec();
  // For unit inputs e.vec() has length sin(alpha), which is rescaled to alpha. Near w = 1 that
  // division tends to 0/0; at the threshold alpha is about 0.01414 and its sine differs by only
  // 5e-7.
  if (e.w() < 0.9999) {
    const double alpha = std::acos(e.w());
    y = alpha * e.vec() / std::sin(alpha);
  }
  const auto& H = measurementMatrix;
  const Eigen::Matrix3d S = H * covariance * H.transpose() + measurementNoise;
  const Eigen::JacobiSVD<Eigen::Matrix3d> svd(S, Eigen::ComputeFullU | Eigen::ComputeFullV);
  Eigen::Vector3d inv;
  for (int i = 0; i < 3; ++i) {
    const double s = svd.singularValues()[i];
    // A zero singular value maps to zero, which makes sPlus a pseudo-inverse without infinities.
    inv[i] = std::abs(s) > 0 ? 1.0 / s : 0.0;
  }
  const Eigen::Matrix3d sPlus = svd.matrixV() * inv.asDiagonal() * svd.matrixU().transpose();
  gain = covariance * H.transpose() * sPlus;
  errorState = gain * y;
  const Matrix6d A = Matrix6d::Identity() - gain * H;
  // This form keeps the covariance symmetric and non-negative for any gain, up to rounding.
  covariance = A * covariance * A.transpose() + gain * measurementNoise * gain.transpose();
  InjectError();
  ResetError();
  lastTime = t;
  return orientation;
}

void OrientationFilterESKF::InjectError() {
  const Eigen::Vector3d dTheta = errorState.head<3>();
  if (dTheta.norm() > 0) {
    Eigen::Quaterniond g;
    RotationVectorToQuaternion(dTheta, g);
    orientation = g * orientation;
    if (orientation.squaredNorm() > 0) orientation.coeffs() /= orientation.norm();
  }
  angularVelocity += errorState.tail<3>();
}

void OrientationFilterESKF::ResetError() {
  Matrix6d G = Matrix6d::Identity();
  Eigen::Matrix3d skew;
  SkewMatrix(errorState.head<3>(), skew);
  G.topLeftCorner<3, 3>() = Eigen::Matrix3d::Identity() + 0.5 * skew;
  // Carries the covariance over to the corrected orientation, so it needs the error before that is
  // zeroed.
  covariance = G * covariance * G.transpose();
  errorState.setZero();
}

}  // namespace cor
