#include <cmath>

#include "gyrostab/offset/lens_offset.h"

namespace cor::Stabilizer {
namespace {

constexpr double kDegToRad = M_PI / 180.0;

Eigen::Quaterniond AxisTurn(double degrees, const Eigen::Vector3d& axis) {
  return Eigen::Quaterniond(Eigen::AngleAxisd(degrees * kDegToRad, axis));
}

}  // namespace

Eigen::Quaterniond EulerAnglesToQuaternion(const Eigen::Vector3d& a, const Eigen::Quaterniond& reference) {
  return AxisTurn(a[1] + 90.0, Eigen::Vector3d::UnitY()) * AxisTurn(a[0], Eigen::Vector3d::UnitZ()) *
         AxisTurn(a[2], Eigen::Vector3d::UnitX()) * reference;
}

Eigen::Vector3d QuaternionToEulerAngles(const Eigen::Quaterniond& q, const Eigen::Quaterniond& reference) {
  const Eigen::Matrix3d m = (q * reference.conjugate()).toRotationMatrix();
  double b1 = std::atan2(m(2, 0), m(0, 0));
  double s = std::sqrt(m(1, 1) * m(1, 1) + m(1, 2) * m(1, 2));
  if (b1 > 0.0) {
    b1 -= M_PI;
    s = -s;
  }
  const double b2 = std::atan2(-m(1, 0), s);
  const double b3 = std::atan2(m(0, 1) * std::sin(b1) - m(2, 1) * std::cos(b1),
                               m(2, 2) * std::cos(b1) - m(0, 2) * std::sin(b1));
  return {-b2 / kDegToRad, -b1 / kDegToRad - 90.0, -b3 / kDegToRad};
}

}  // namespace cor::Stabilizer
