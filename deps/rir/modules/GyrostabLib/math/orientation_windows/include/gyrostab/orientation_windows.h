// Smoothing and averaging of whole orientation paths (unit quaternions in time
// order). The smoothing kernels keep every result within a deviation limit of
// the raw orientation at the same index: the smaller of a per-sample limit
// (where the limits vector has an entry) and a cap, taken from a view boundary
// (Bounded forms) or given (Capped forms).
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace cor {

class ProjectBoundry;

using QuaternionPath = std::vector<Eigen::Quaterniond>;

// The quaternion mean of a sum of outer products q q^T (coefficients in
// storage order x, y, z, w): the left singular vector of the largest singular value.
Eigen::Quaterniond AverageQuaternion(const Eigen::Matrix4d& accumulator);

// m, or the raw orientation r turned toward m by exactly `limit` about the
// same axis when m lies further than that from r.
Eigen::Quaterniond LimitDeviation(const Eigen::Quaterniond& m, const Eigen::Quaterniond& r, double limit);
// The same; the boundary is only released.
Eigen::Quaterniond LimitDeviation(const Eigen::Quaterniond& m, const Eigen::Quaterniond& r, double limit,
                                  std::shared_ptr<ProjectBoundry> boundary);

// `passes` three-point spherical means over the interior; the cap is at least 0.01 rad.
void SmoothOrientationsBounded(QuaternionPath& path, const QuaternionPath& raw, const std::vector<double>& limits,
                               std::shared_ptr<ProjectBoundry> boundary, int passes);
void SmoothOrientationsCapped(QuaternionPath& path, const QuaternionPath& raw, const std::vector<double>& limits,
                              double cap, int passes);
// Window means; the window is bounded by the path length and the path left
// unchanged when it would hold three samples or fewer. The ends take the raw
// orientations.
void AverageOrientationsBounded(QuaternionPath& path, const QuaternionPath& raw, const std::vector<double>& limits,
                                std::shared_ptr<ProjectBoundry> boundary, int window);
void AverageOrientationsCapped(QuaternionPath& path, const QuaternionPath& raw, const std::vector<double>& limits,
                               double cap, int window);
// Window means without a limit; the window is bounded by the path length.
// Input and output may be the same vector.
void AverageOrientations(const QuaternionPath& input, QuaternionPath& output, int window);
// Midpoint smoothing that keeps every result within `limitDegrees` of the
// path as it was given; at least one pass.
void SmoothOrientationsLimited(QuaternionPath& path, double limitDegrees, int passes);
// Rotation vectors, each unwrapped to the multiple of 2 pi nearest its predecessor.
void ToRotationVectorPath(const QuaternionPath& q, std::vector<Eigen::Vector3d>& out);
// The (pitch, yaw) of q nearer the reference, of its two equivalent solutions.
std::pair<double, double> ResolvePitchYaw(const Eigen::Quaterniond& q, const std::pair<double, double>& reference);

}  // namespace cor
