// The media-source library's per-gyro-type tables: a base and a step
// rotation per gyro type, the rotations composed from them, a body-frame
// matrix per type, and the plane rotation angle of a clip.
//
// Samples are turned into the camera frame by the gyro library's
// cor::GyroSample::RemapAxes over this build's own table
// (cor::Stabilizer::GyroAxisTable::kMediaSource; see RemapSample).
//
// Quaternions are Eigen's (x, y, z, w stored; a * b applies b first). All
// functions are pure: the two rotation maps are built once and only read.
#pragma once

#include <map>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "gyrostab/gyro_sample.h"

namespace cormedia::Stabilizer {

// The sample's accelerometer and rate vectors in the camera frame of the
// gyro type, by this build's remap table.
void RemapSample(cor::GyroSample& sample, int gyroType);

// The two maps, 12 gyro types each (the base rotations keyed -1, 0, 2, 3, 6,
// 7, 8, 9, 10, 16, 24, 130), with the decimals 0.707106781186548 and
// 0.866025403784438 to 15 places (not sqrt(0.5) and sqrt(0.75)).
const std::map<int, Eigen::Quaterniond>& GyroTypeBaseRotations();
const std::map<int, Eigen::Quaterniond>& GyroTypeStepRotations();

// The type's step rotation to the power last - first; the identity for a
// type without one.
Eigen::Quaterniond GetGyroTypeStepRotation(int first, int last, int gyroType);
// base ⊗ step^n; a type without a base rotation gives the base rotation of -1
// (without a step factor).
Eigen::Quaterniond GetGyroTypeRotation(int n, int gyroType);
// GetGyroTypeRotation(n, a) ⊗ conj(GetGyroTypeRotation(n, b)).
Eigen::Quaterniond GetRelativeGyroTypeRotation(int n, int gyroTypeA, int gyroTypeB);
// Types 15 and 16: rows (-1, 0, 0), (0, 0, -1), (0, -1, 0); every other type
// (0, 0, -1), (-1, 0, 0), (0, 1, 0).
Eigen::Matrix3d GetGyroTypeBodyMatrix(int gyroType);

// The plane rotation angle (radians, in [0, 2π]) of a clip from the gravity
// direction of its samples: the dominant accelerometer direction of the
// remapped samples (magnitudes compared in single precision), the
// shortest-arc rotation from (0, 0, -1) to it, seen against the type's
// rotation at step 0, read as Z-X-Z angles. No samples: no tilt (the gravity
// rotation is the identity).
double CalcPlaneRotationAngle(const std::vector<cor::GyroSample>& samples, int gyroType);
// The last step alone, on a rotation matrix R: e0 = atan2(R(0,2), R(1,2)),
// e1 = atan2(√(R(0,2)² + R(1,2)²), R(2,2)); when e0 > 0, e0 -= π and e1 is
// negated (the Z-X-Z angles of Eigen's eulerAngles(2, 0, 2) before its final
// negation). Then π - e0 when -e1 lies outside [0, π], else -e0.
double PlaneRotationAngleOfMatrix(const Eigen::Matrix3d& r);

}  // namespace cormedia::Stabilizer
