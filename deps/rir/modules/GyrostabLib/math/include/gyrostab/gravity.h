// Gravity direction from accelerometer votes, level orientations, quaternion
// means and sample decimation.
#pragma once

#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "gyrostab/gyro_sample.h"
#include "gyrostab/precision.h"

namespace cor {

// The rotation that carries the library's down axis (0, 0, -1) onto the mean
// gravity direction of the samples (remapped copies unless alreadyRemapped).
// An empty array gives the identity.
Eigen::Quaterniond& EstimateGravityRotation(Eigen::Quaterniond& out,
                                            const std::vector<GyroSample>& samples, int gyroType,
                                            bool alreadyRemapped);

// The mean of the vectors of the most frequent dominant signed axis
// (ties go to the earlier of +x, -x, +y, -y, +z, -z). Zero for no vectors.
// kSingle compares the component magnitudes rounded to floats.
Eigen::Vector3d& DominantAxisMean(Eigen::Vector3d& out, const std::vector<Eigen::Vector3d>& v,
                                  AnglePrecision precision = AnglePrecision::kDouble);
// 0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z.
int DominantAxisIndex(const Eigen::Vector3d& v, AnglePrecision precision = AnglePrecision::kDouble);
Eigen::Vector3d& AxisUnitVector(Eigen::Vector3d& out, int axis);

// Eigenvector of the largest eigenvalue of sum w_i q_i q_i^T (sign undefined).
// `weights` holds at least one weight per quaternion.
Eigen::Quaterniond& AverageQuaternionsWeighted(Eigen::Quaterniond& out,
                                               const std::vector<Eigen::Quaterniond>& q,
                                               std::vector<double> weights);
// The same from a ready sum of q q^T (q as the column x, y, z, w): the first
// column of U of its singular value decomposition.
Eigen::Quaterniond LargestEigenQuaternion(const Eigen::Matrix4d& sum);
Eigen::Quaterniond& AverageQuaternions(Eigen::Quaterniond& out,
                                       const std::vector<Eigen::Quaterniond>& q);

// Replaces the samples by means of groups of k; a group is kept only when a
// sample follows it. A group size below 1 leaves the samples unchanged.
void DecimateSamples(std::vector<GyroSample>& samples, int k);

Eigen::Quaterniond& LevelQuaternionFromSample(Eigen::Quaterniond& out, GyroSample sample,
                                              int gyroType, const Eigen::Quaterniond& q);
Eigen::Matrix3d& GravityAlignmentMatrix(Eigen::Matrix3d& out, const GyroSample& sample,
                                        int gyroType);
// Only for COR_EGRET2_STEADIX; other codes leave v unchanged.
void SubtractMountOffset(Eigen::Vector3d& v, const Eigen::Vector3d& o,
                         const Eigen::Quaterniond& q, int gyroType);

}  // namespace cor
