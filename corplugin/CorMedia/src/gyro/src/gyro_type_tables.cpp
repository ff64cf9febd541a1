/*
 * Turns a gyro type number into rotations and, from accelerometer samples, into a plane angle. A
 * query finds the type in one of two maps built from the same table on first use, raises the step
 * rotation to a power and multiplies it onto the base rotation. The plane angle combines the mean
 * direction of the remapped accelerations with the inverse of the base rotation and reads a single
 * angle from the resulting matrix.
 */
#include "cormedia_gyro/gyro_type_tables.h"

#include <cmath>

#include "gyrostab/gravity.h"
#include "gyrostab/orientation.h"

namespace cormedia::Stabilizer {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double s = 0.707106781186548;
constexpr double c = 0.866025403784438;

// gyro type, base rotation (x, y, z, w), step rotation (x, y, z, w).
struct TypeRotations {
  int gyroType;
  double base[4];
  double step[4];
};
// The rows are unit quaternions, so a conjugate is the inverse rotation. A step of {1, 0, 0, 0} is
// a half turn about x, {c, 0, 0, 0.5} is 120 degrees about x and {0, 0, 0, 1} is no turn.
constexpr TypeRotations kTypeRotations[] = {
    {-1, {0, -s, 0, s}, {0, 0, 0, 1}},
    {0, {0.5, -0.5, 0.5, -0.5}, {1, 0, 0, 0}},
    {2, {0, -s, 0, s}, {1, 0, 0, 0}},
    {3, {0, -s, 0, s}, {c, 0, 0, 0.5}},
    {6, {0, -s, 0, s}, {0, 0, 0, 1}},
    {7, {-0.5, -0.5, 0.5, 0.5}, {0, 0, 0, 1}},
    {8, {s, 0, s, 0}, {1, 0, 0, 0}},
    {9, {0.5, 0.5, 0.5, 0.5}, {1, 0, 0, 0}},
    {10, {-0.5, 0.5, -0.5, 0.5}, {1, 0, 0, 0}},
    {16, {s, 0, s, 0}, {1, 0, 0, 0}},
    {24, {1, 0, 0, 0}, {c, 0, 0, 0.5}},
    {130, {0, -s, 0, s}, {1, 0, 0, 0}},
};

// Eigen's constructor takes w first, while the rows keep it last.
Eigen::Quaterniond FromXyzw(const double (&q)[4]) { return Eigen::Quaterniond(q[3], q[0], q[1], q[2]); }

template <bool Base>
std::map<int, Eigen::Quaterniond> BuildMap() {
  std::map<int, Eigen::Quaterniond> out;
  for (const TypeRotations& row : kTypeRotations) out.emplace(row.gyroType, FromXyzw(Base ? row.base : row.step));
  return out;
}

}  // namespace

void RemapSample(cor::GyroSample& sample, int gyroType) {
  sample.RemapAxes(gyroType, cor::Stabilizer::GyroAxisTable::kMediaSource);
}

const std::map<int, Eigen::Quaterniond>& GyroTypeBaseRotations() {
  static const std::map<int, Eigen::Quaterniond> kMap = BuildMap<true>();
  return kMap;
}

const std::map<int, Eigen::Quaterniond>& GyroTypeStepRotations() {
  static const std::map<int, Eigen::Quaterniond> kMap = BuildMap<false>();
  return kMap;
}

// Raises the type's step to the power last - first; a negative difference gives the inverse. For
// type 3 theta is 120 degrees, so a difference of 3 gives h = 180 degrees and w = -1, which is
// again no turn.
Eigen::Quaterniond GetGyroTypeStepRotation(int first, int last, int gyroType) {
  const auto& steps = GyroTypeStepRotations();
  const auto it = steps.find(gyroType);
  if (it == steps.end()) return Eigen::Quaterniond::Identity();
  // Angle and axis as Eigen's angle-axis of a quaternion gives them.
  const Eigen::Quaterniond& q = it->second;
  const Eigen::Vector3d v = q.vec();
  const double n = v.norm();
  double theta = 0.0;
  Eigen::Vector3d axis = Eigen::Vector3d::UnitX();
  if (n > 0.0) {
    // q and -q are the same rotation: using |w| and flipping the axis to match keeps theta within
    // [0, π].
    theta = 2.0 * std::atan2(n, std::abs(q.w()));
    axis = (q.w() < 0.0 ? -v : v) / n;
  }
  const double h = theta * static_cast<double>(last - first) * 0.5;
  const Eigen::Vector3d xyz = axis * std::sin(h);
  return Eigen::Quaterniond(std::cos(h), xyz.x(), xyz.y(), xyz.z());
}

Eigen::Quaterniond GetGyroTypeRotation(int n, int gyroType) {
  const auto& bases = GyroTypeBaseRotations();
  const auto it = bases.find(gyroType);
  // An unknown type gets the base of type -1 and no step. That row must stay in the table, because
  // at() throws without it.
  if (it == bases.end()) return bases.at(-1);
  return it->second * GetGyroTypeStepRotation(0, n, gyroType);
}

Eigen::Quaterniond GetRelativeGyroTypeRotation(int n, int gyroTypeA, int gyroTypeB) {
  return GetGyroTypeRotation(n, gyroTypeA) * GetGyroTypeRotation(n, gyroTypeB).conjugate();
}

Eigen::Matrix3d GetGyroTypeBodyMatrix(int gyroType) {
  Eigen::Matrix3d m;
  if (gyroType == 15 || gyroType == 16)
    m << -1, 0, 0, 0, 0, -1, 0, -1, 0;
  else
    m << 0, 0, -1, -1, 0, 0, 0, 1, 0;
  return m;
}

// Both branches come to π - atan2(r02, r12) when the third column is tilted off z. With r02 = 1,
// r12 = 0 the result is π/2; with r02 = -1 it is 3π/2. Without a tilt it is 0 for r22 > 0 and π
// for r22 < 0.
double PlaneRotationAngleOfMatrix(const Eigen::Matrix3d& r) {
  double e0 = std::atan2(r(0, 2), r(1, 2));
  const double side = std::sqrt(r(0, 2) * r(0, 2) + r(1, 2) * r(1, 2));
  double e1;
  if (e0 > 0.0) {
    e0 -= kPi;
    e1 = -std::atan2(side, r(2, 2));
  } else {
    e1 = std::atan2(side, r(2, 2));
  }
  return (-e1 < 0.0 || -e1 > kPi) ? kPi - e0 : -e0;
}

double CalcPlaneRotationAngle(const std::vector<cor::GyroSample>& samples, int gyroType) {
  Eigen::Quaterniond gravity = Eigen::Quaterniond::Identity();
  if (!samples.empty()) {
    std::vector<Eigen::Vector3d> accel;
    accel.reserve(samples.size());
    // Each sample is copied, since remapping changes it in place and the caller's list is const.
    for (cor::GyroSample sample : samples) {
      RemapSample(sample, gyroType);
      accel.push_back(sample.accel);
    }
    Eigen::Vector3d g;
    cor::DominantAxisMean(g, accel, cor::AnglePrecision::kSingle);
    // A zero mean has no direction, so gravity stays the identity and the angle comes from the
    // base rotation alone.
    if (g.squaredNorm() > 0.0) gravity.setFromTwoVectors(Eigen::Vector3d(0, 0, -1), g.normalized());
  }
  const Eigen::Quaterniond r = GetGyroTypeRotation(0, gyroType).conjugate() * gravity;
  return PlaneRotationAngleOfMatrix(r.toRotationMatrix());
}

}  // namespace cormedia::Stabilizer
