/*
 * Smooths a stream of 3D directions with an extended Kalman filter whose state is a rotation: the
 * first accepted measurement becomes a fixed reference, and the estimate is the current rotation
 * applied to it. Filter runs Predict, which only widens the covariance, then Update, which turns
 * the rotation toward the measurement. The innovation's angle also scales the measurement noise,
 * so small jitter is damped while a large turn is followed quickly.
 */
#include "bva/tracking/position_smoother.h"

#include <cmath>

namespace bva {
namespace {

bool IsMeasurement(const Eigen::Vector3d& z) { return z.allFinite() && z.norm() > 0.0; }

}  // namespace

Eigen::Matrix3d RotationVectorToMatrix(const Eigen::Vector3d& v) {
  const double theta = v.norm();
  // The negated test also sends a NaN length to the identity, not just a zero one.
  if (!(theta > 0)) return Eigen::Matrix3d::Identity();
  const Eigen::Vector3d k = v / theta;
  Eigen::Matrix3d cross;
  cross << 0, -k.z(), k.y(), k.z(), 0, -k.x(), -k.y(), k.x(), 0;
  return std::cos(theta) * Eigen::Matrix3d::Identity() + (1 - std::cos(theta)) * k * k.transpose() +
         std::sin(theta) * cross;
}

Track3DPositionSmoothEKF::Track3DPositionSmoothEKF() {
  covariance_ = 10.0 * identity_;
  process_noise_ = 5.5 * identity_;
  measurement_noise_ = 40.0 * identity_;
}

void Track3DPositionSmoothEKF::SetNoise(double q, double r, double scale) {
  process_noise_ = q * identity_;
  measurement_noise_ = Eigen::Vector3d(r * scale, r * scale, r).asDiagonal();
}

Eigen::Vector3d Track3DPositionSmoothEKF::GetPosition() const {
  return initialised_ ? Eigen::Vector3d(rotation_ * reference_) : Eigen::Vector3d::Zero();
}

Eigen::Vector3d Track3DPositionSmoothEKF::Predict() {
  covariance_ += process_noise_;
  return GetPosition();
}

Eigen::Vector3d Track3DPositionSmoothEKF::Innovation(const Eigen::Matrix3d& rotation, const Eigen::Vector3d& z) const {
  const Eigen::Vector3d p = rotation * reference_;
  // Normalising leaves only direction to compare; the result is the shortest turn from estimate to
  // measurement, as axis times angle.
  const Eigen::Quaterniond q = Eigen::Quaterniond::FromTwoVectors(p.normalized(), z.normalized());
  const Eigen::AngleAxisd aa(q);
  return aa.angle() > 0 ? Eigen::Vector3d(aa.angle() * aa.axis()) : Eigen::Vector3d::Zero();
}

double Track3DPositionSmoothEKF::FactorOf(double angle) const {
  // Equals 0.02 to the power (angle / (2 * angle_scale_))^1.2: 1 at angle 0, 0.02 at twice the
  // scale, smaller beyond.
  return std::pow(10.0, std::pow(angle, 1.2) * std::log10(0.02) / std::pow(2.0 * angle_scale_, 1.2));
}

double Track3DPositionSmoothEKF::ComputeNoiseScale(const Eigen::Vector3d& z) {
  noise_scale_ = FactorOf(Innovation(rotation_, z).norm());
  return noise_scale_;
}

Eigen::Vector3d Track3DPositionSmoothEKF::Update(const Eigen::Vector3d& z) {
  // A zero or non-finite direction carries nothing to correct with.
  if (!IsMeasurement(z)) return GetPosition();
  if (!initialised_) {
    initialised_ = true;
    reference_ = z;
    rotation_ = Eigen::Matrix3d::Identity();
    return z;
  }
  const Eigen::Vector3d y = Innovation(rotation_, z);
  noise_scale_ = FactorOf(y.norm());
  for (int k = 0; k < 3; k++) {
    Eigen::Vector3d e = Eigen::Vector3d::Zero();
    e[k] = 1e-7;
    const Eigen::Matrix3d rk = RotationVectorToMatrix(e) * rotation_;
    // Forward difference for a tiny turn about axis k. The order of subtraction makes H positive,
    // since turning toward z shrinks the innovation.
    jacobian_.col(k) = (y - Innovation(rk, z)) * 1e7;
  }
  const Eigen::Matrix3d& H = jacobian_;
  const Eigen::Matrix3d S = H * covariance_ * H.transpose() + noise_scale_ * measurement_noise_;
  // S is inverted as S^T (S S^T)^-1; the epsilon below keeps the division finite when a singular
  // value is zero.
  const Eigen::Matrix3d A = S * S.transpose();
  const Eigen::JacobiSVD<Eigen::Matrix3d> svd(A, Eigen::ComputeFullU | Eigen::ComputeFullV);
  Eigen::Vector3d inverseSigma;
  for (int i = 0; i < 3; i++) inverseSigma[i] = 1.0 / (svd.singularValues()[i] + 2.220446049250313e-16);
  const Eigen::Matrix3d pseudoInverse = svd.matrixV() * inverseSigma.asDiagonal() * svd.matrixU().transpose();
  gain_ = covariance_ * H.transpose() * S.transpose() * pseudoInverse;
  covariance_ = (identity_ - gain_ * H) * covariance_;
  const Eigen::Matrix3d D = RotationVectorToMatrix(gain_ * y);
  rotation_ = D * rotation_;
  // The error axes turn with the estimate, so the covariance must be turned by D too.
  covariance_ = D * covariance_ * D.transpose();
  return rotation_ * reference_;
}

Eigen::Vector3d Track3DPositionSmoothEKF::Filter(const Eigen::Vector3d& z) {
  Predict();
  return Update(z);
}

}  // namespace bva
