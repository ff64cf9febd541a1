// Orientation maths shared by the whole gyro library.
//
// Conventions: quaternions are Eigen's (stored x, y, z, w); `a * b` applies b
// first; q rotates v as q v q*. Matrices are column-major 3x3 doubles. A rotation
// vector is axis times angle in radians. "Normalise" divides by the length only
// when the squared length is positive.
#pragma once

#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "gyrostab/precision.h"

namespace cor {

// Divides v by its length when the squared length is positive.
Eigen::Vector3d NormalizedOrSame(const Eigen::Vector3d& v);

// Blends two unit 3-vectors along the great circle (the longer arc for a
// negative dot product); the plain linear blend when they are nearly equal
// (dot product above 0.9995). kSingle: the dot product, the angle and the two
// weights are rounded to floats (sqrt and atan2 on floats, the sines in
// double), as the media-source library's gyro build computes them.
Eigen::Vector3d& SlerpUnitVector(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                 Eigen::Vector3d& out, double t,
                                 AnglePrecision precision = AnglePrecision::kDouble);

// Look-at frames: the first column is always normalise(-d).
Eigen::Matrix3d& LookAtMatrix(Eigen::Matrix3d& out, const Eigen::Vector3d& d,
                              const Eigen::Vector3d& u);
Eigen::Matrix3d& LookAtMatrixLevelled(Eigen::Matrix3d& out, const Eigen::Vector3d& d,
                                      const Eigen::Vector3d& u, int keepElevation);
Eigen::Matrix3d& LookAtMatrixWithFallback(Eigen::Matrix3d& out, const Eigen::Vector3d& d,
                                          const Eigen::Vector3d& u, const Eigen::Vector3d& f,
                                          const Eigen::Vector3d& r, double threshold);
Eigen::Matrix3d& LookAtMatrixLevelledWithFallback(Eigen::Matrix3d& out,
                                                  const Eigen::Vector3d& d,
                                                  const Eigen::Vector3d& u,
                                                  const Eigen::Vector3d& f,
                                                  const Eigen::Vector3d& r, int keepElevation,
                                                  double threshold);
Eigen::Matrix3d& LookAtMatrixSideUp(Eigen::Matrix3d& out, const Eigen::Vector3d& d,
                                    const Eigen::Vector3d& u);
Eigen::Matrix3d& LookAtMatrixNudged(const Eigen::Vector3d& d, const Eigen::Vector3d& u,
                                    Eigen::Matrix3d& out);

// Rotation vectors.
void RotationVectorToMatrix(const Eigen::Vector3d& v, Eigen::Matrix3d& out);
void RotationVectorToQuaternion(const Eigen::Vector3d& v, Eigen::Quaterniond& out);
// The quaternion and its 4x3 Jacobian with respect to v; rows ordered w, x, y, z.
void RotationVectorToQuaternionJacobian(const Eigen::Vector3d& v, Eigen::Quaterniond& out,
                                        Eigen::Matrix<double, 4, 3>& jacobian);
void QuaternionToRotationVector(const Eigen::Quaterniond& q, Eigen::Vector3d& out);
// Converts every vector; the input is released.
void RotationVectorsToQuaternions(std::vector<Eigen::Vector3d> vectors,
                                  std::vector<Eigen::Quaterniond>& out);
void SkewMatrix(const Eigen::Vector3d& v, Eigen::Matrix3d& out);

// Other frame operations.
void RotationBetweenVectors(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                            Eigen::Matrix3d& m);
void RotateAboutZDegrees(double degrees, Eigen::Matrix3d& m);
// Rz(atan2(v.y, v.x) - pi) of the normalised v, times Ry(pi/2 - acos(v.z))
// with withElevation; kSingle takes the atan2 on floats.
Eigen::Matrix3d& AzimuthElevationMatrix(Eigen::Matrix3d& out, const Eigen::Vector3d& v,
                                        int withElevation,
                                        AnglePrecision precision = AnglePrecision::kDouble);
Eigen::Quaterniond& RotateAboutFrameX(Eigen::Quaterniond& out, const Eigen::Quaterniond& q,
                                      double angle, const Eigen::Quaterniond& f);
void AlignHeadingAboutZ(const Eigen::Matrix3d& m, const Eigen::Vector3d& v,
                        Eigen::Matrix3d& out);

}  // namespace cor
