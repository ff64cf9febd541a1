/*
 * Tracks a direction as a rotation applied to a stored anchor vector, so each estimate keeps the
 * anchor's length. Filter widens the covariance in Predict, then Update turns the rotation toward
 * the measurement by a gain that weighs covariance against measurement noise. Large disagreements
 * shrink that noise, so jumps are followed closely while small jitter is damped.
 */
#include "gyrostab/sphere_position_ekf.h"

#include <cmath>

#include <Eigen/Geometry>
#include <Eigen/SVD>

#include "gyrostab/orientation.h"

namespace cor {
namespace {

constexpr double kEpsilon = 2.220446049250313e-16;
constexpr double kStep = 1e-7;

double AngleBetween(const Eigen::Vector3d& u, const Eigen::Vector3d& z) {
  return Eigen::AngleAxisd(Eigen::Quaterniond::FromTwoVectors(u, z)).angle();
}

}  // namespace

SpherePositionEKFilter::SpherePositionEKFilter() { SetNoise(0.5, 40.0, 1.0); }

void SpherePositionEKFilter::SetNoise(double a, double b, double c) {
  processNoise = a * Eigen::Matrix3d::Identity();
  measurementNoise = Eigen::Vector3d(b * c, b * c, b).asDiagonal();
  // The next measurement becomes the new anchor; the covariance gathered so far is kept.
  initialised = false;
}

Eigen::Vector3d& SpherePositionEKFilter::Predict(Eigen::Vector3d& out) {
  covariance += processNoise;
  out = rotation * anchor;
  return out;
}

Eigen::Vector3d& SpherePositionEKFilter::Filter(Eigen::Vector3d& out, const Eigen::Vector3d& z) {
  Eigen::Vector3d scratch;
  Predict(scratch);
  return Update(out, z);
}

// Rotation vector that carries the predicted direction onto z, its length the angle in radians: x
// axis to y axis gives (0, 0, pi/2).
Eigen::Vector3d& SpherePositionEKFilter::Residual(const Eigen::Matrix3d& m,
                                                  const Eigen::Vector3d& z, Eigen::Vector3d& out) {
  const Eigen::Vector3d u = m * anchor;
  const Eigen::AngleAxisd aa(Eigen::Quaterniond::FromTwoVectors(u, z));
  out = aa.angle() > 0.0 ? Eigen::Vector3d(aa.angle() * aa.axis()) : Eigen::Vector3d::Zero();
  return out;
}

// Equals 0.02^((theta / (2 adaptHalfAngle))^1.2): 1 at no disagreement, 0.02 at twice
// adaptHalfAngle.
double SpherePositionEKFilter::AdaptMeasurementScale(const Eigen::Vector3d& z) {
  const double theta = AngleBetween(rotation * anchor, z);
  measurementScale = std::pow(
      10.0, -std::pow(theta, 1.2) / (-std::pow(2.0 * adaptHalfAngle, 1.2) / std::log10(0.02)));
  return measurementScale;
}

Eigen::Vector3d& SpherePositionEKFilter::Update(Eigen::Vector3d& out, const Eigen::Vector3d& z) {
  if (!initialised) {
    // A zero vector has no direction, so the next measurement gets to anchor instead.
    if (z.norm() > 0.0) initialised = true;
    anchor = z;
    rotation = identity;
    out = rotation * anchor;
    return out;
  }
  Eigen::Vector3d r0;
  Residual(rotation, z, r0);
  AdaptMeasurementScale(z);

  // Numerical Jacobian of the residual with respect to a small turn applied on the left.
  for (int i = 0; i < 3; ++i) {
    Eigen::Matrix3d e;
    RotationVectorToMatrix(kStep * Eigen::Vector3d::Unit(i), e);
    Eigen::Vector3d ri;
    Residual(e * rotation, z, ri);
    // Old minus turned residual, so that gain * r0 moves toward z; 1e7 is 1 / kStep and must
    // change with it.
    jacobian.col(i) = (r0 - ri) * 1e7;
  }

  const Eigen::Matrix3d s =
      jacobian * covariance * jacobian.transpose() + measurementScale * measurementNoise;
  // Eigen's SVD sets every singular value on each of its paths; GCC 12
  // cannot follow the sweep through its inlined loads and warns about them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
  const Eigen::JacobiSVD<Eigen::Matrix3d> svd(s, Eigen::ComputeFullU | Eigen::ComputeFullV);
  // The epsilon keeps the inverse finite when a singular value is zero.
  const Eigen::Vector3d inv = (svd.singularValues().array() + kEpsilon).inverse();
  const Eigen::Matrix3d sPlus = svd.matrixV() * inv.asDiagonal() * svd.matrixU().transpose();
#pragma GCC diagnostic pop

  gain = covariance * jacobian.transpose() * sPlus;
  covariance = (identity - gain * jacobian) * covariance;
  Eigen::Matrix3d c;
  RotationVectorToMatrix(gain * r0, c);
  rotation = c * rotation;
  // Turned with the estimate so the uncertainty stays aligned with it.
  covariance = c * covariance * c.transpose();
  out = rotation * anchor;
  return out;
}

}  // namespace cor
