// Double-precision geometry of the synthetic camera: rotations, quaternions,
// the lens polynomial and its inverse by bisection.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace synthcam {

constexpr double kDegree = 0.017453292519943295769;

cv::Matx33d RotX(double degrees);
cv::Matx33d RotY(double degrees);
cv::Matx33d RotZ(double degrees);
// L·Z: Ry(pitch + 90)·Rz(yaw)·Rx(roll), times Rz(180) for the first lens.
cv::Matx33d LensFrame(double roll, double pitch, double yaw, bool firstLens);
// Right-handed rotation by `radians` about `axis` (identity for a zero axis).
cv::Matx33d AxisAngle(const cv::Vec3d& axis, double radians);
// Unit quaternion (x, y, z, w) with w ≥ 0, and back.
cv::Vec4d QuaternionOf(const cv::Matx33d& m);
cv::Matx33d MatrixOf(const cv::Vec4d& q);
// Shortest-arc interpolation from a (u = 0) to b (u = 1).
cv::Matx33d Slerp(const cv::Matx33d& a, const cv::Matx33d& b, double u);

// c0 + c1·a + ... + c4·a⁴ (missing coefficients count as 0).
double Polynomial(const std::vector<double>& c, double a);
// The angle in [0, upper] where the polynomial reaches `value`, by bisection
// (the polynomial is taken as growing; values beyond the range clamp).
double InvertPolynomial(const std::vector<double>& c, double value, double upper);

}  // namespace synthcam
