// Lens model of the offset record: axis rotations on 3×3 CV_32F matrices, the
// focal length a circle radius stands for, the even-power fisheye fit of the
// odd distortion form, and the nominal lens angles of each camera arrangement.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace cor {

// m ← m·R(angle), angle in degrees (reduced modulo 360), with the matrices of
// maps/rotation.h. An m that is not a 3×3 CV_32F matrix is first replaced by
// the identity.
void RotateAboutX(float angle, cv::Mat& m);
void RotateAboutY(float angle, cv::Mat& m);
void RotateAboutZ(float angle, cv::Mat& m);
// m ← m·r (3×3 CV_32F both).
void MultiplyRotation(cv::Mat& m, const cv::Mat& r);
// Ry(pitch + 90)·Rz(yaw)·Rx(roll), built from the identity by right
// multiplication: the rotation of a lens from its offset angles.
cv::Mat LensRotation(float roll, float pitch, float yaw);
// The inverse of LensRotation: the Euler angles of m (3×3 CV_32F) for the axis
// order Y, Z, X (Eigen's decomposition: a in [0, π], b and c in [−π, π]), with
// pitch = a·180/π − 90, yaw = b·180/π and roll = c·180/π in single precision.
void LensAnglesFromRotation(const cv::Mat& m, float& roll, float& pitch, float& yaw);

// Focal length in pixels that puts half the lens type's nominal field of view
// on a circle of `radius` pixels. +inf for a lens type without a field of view.
float FocalLengthFromRadius(int lensType, float radius);
// The odd form [1, k1, k2, k3] of a lens type: radius = f·(θ + k1θ² + k2θ³ +
// k3θ⁴), θ in radians.
std::vector<float> OddDistortionOfLensType(int lensType);

// Least-squares fit of radius/f = θ·(1 + q1θ² + q2θ⁴ + q3θ⁶ + q4θ⁸) to the odd
// form d over 0 ≤ θ ≤ fov/2 in steps of 0.05° (the coarse form: 0.5°); q gets
// [1, q1, q2, q3, q4]. A singular fit gives [1, 0, 0, 0, 0].
void FitFisheyeDistortion(const std::vector<float>& d, std::vector<float>& q, float fovDegrees);
void FitFisheyeDistortionCoarse(const std::vector<float>& d, std::vector<float>& q, float fovDegrees);

// Nominal roll, pitch and yaw (degrees, lens 0 first) of camera arrangement
// 0..12; other codes give three empty lists.
void GetDefaultLensAngles(std::vector<float>& roll, std::vector<float>& pitch, std::vector<float>& yaw,
                          int cameraType);

}  // namespace cor
