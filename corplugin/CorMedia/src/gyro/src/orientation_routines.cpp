/*
 * Builds rotations that bring a frame in line with a given direction. The direction is first
 * expressed in the frame's own axes, then reduced to a yaw and a pitch, and the resulting rotation
 * is multiplied on the right of the frame's orientation.
 */
#include "cormedia_gyro/orientation_routines.h"

#include <cmath>

namespace cormedia {
namespace {

constexpr double kPi = 3.141592653589793;

// atan2 in single precision, shifted into [0, 2π), minus π.
double ShiftedYaw(double y, double x) {
  double psi = static_cast<double>(std::atan2(static_cast<float>(y), static_cast<float>(x)));
  if (psi < 0.0) psi += 2.0 * kPi;
  return psi - kPi;
}

Eigen::Matrix3d Rotation(double angle, const Eigen::Vector3d& axis) {
  return Eigen::AngleAxisd(angle, axis).toRotationMatrix();
}

}  // namespace

// For a rotation m, the third row is world z seen in m's own axes. The returned rotation takes -x
// onto it, so after ApplyLookAtWorldUp the -x axis points along world z. A u.z outside [-1, 1]
// would make acos return NaN.
Eigen::Matrix3d LookAtWorldUp(const Eigen::Matrix3d& m) {
  const Eigen::Vector3d u = m.row(2).transpose();
  const double beta = kPi / 2 - std::acos(u.z());
  return Rotation(ShiftedYaw(u.y(), u.x()), Eigen::Vector3d::UnitZ()) * Rotation(beta, Eigen::Vector3d::UnitY());
}

Eigen::Matrix3d ApplyLookAtWorldUp(const Eigen::Matrix3d& m) { return m * LookAtWorldUp(m); }

// v must be of unit length, because acos takes its z component in q's frame as a cosine.
Eigen::Quaterniond YawPitchTowards(const Eigen::Quaterniond& q, const Eigen::Vector3d& v) {
  const Eigen::Vector3d m = q.conjugate() * v;
  const double psi = ShiftedYaw(m.y(), m.x());
  const double pitch = kPi / 2 - std::acos(m.z());
  const Eigen::Quaterniond yaw(std::cos(psi / 2), 0.0, 0.0, std::sin(psi / 2));
  const Eigen::Quaterniond up(std::cos(pitch / 2), std::sin(pitch / 2), 0.0, 0.0);
  return yaw * up;
}

Eigen::Quaterniond TurnTowards(const Eigen::Quaterniond& q, const Eigen::Vector3d& v) {
  return q * YawPitchTowards(q, v);
}

}  // namespace cormedia
