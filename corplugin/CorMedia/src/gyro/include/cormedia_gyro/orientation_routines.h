// Rotation routines only the media-source library's gyro build has. Its
// other routines are the gyro library's, called with
// cor::AnglePrecision::kSingle where this build computes in single precision:
// the slerp is cor::SlerpUnitVector, the look-at rotation
// cor::AzimuthElevationMatrix, the dominant-direction vote
// cor::DominantAxisMean (gyrostab/orientation.h, gyrostab/gravity.h).
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace cormedia {

// The look-at rotation of the world z axis seen in M's body frame: with u
// the third row of M, Rz(ψ') · Ry(π/2 - acos(u.z)), ψ' the single-precision
// atan2(u.y, u.x) shifted into [0, 2π) minus π.
Eigen::Matrix3d LookAtWorldUp(const Eigen::Matrix3d& m);
// M · LookAtWorldUp(M).
Eigen::Matrix3d ApplyLookAtWorldUp(const Eigen::Matrix3d& m);
// The yaw and pitch towards the unit direction v seen from q: with
// m = conj(q) · v, Rz(ψ') followed by Rx(π/2 - acos(m.z)) (ψ' as above from m).
Eigen::Quaterniond YawPitchTowards(const Eigen::Quaterniond& q, const Eigen::Vector3d& v);
// q ⊗ YawPitchTowards(q, v).
Eigen::Quaterniond TurnTowards(const Eigen::Quaterniond& q, const Eigen::Vector3d& v);

}  // namespace cormedia
