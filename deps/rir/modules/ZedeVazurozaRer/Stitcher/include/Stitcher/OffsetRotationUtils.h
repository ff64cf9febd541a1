// Rotation utilities of the calibration: blending two offsets, balancing the
// tilt of a two-lens offset, levelling rigs given by rotation vectors and
// spreading a composite rotation over a list of cameras.
//
// Lens rotations follow the lens model (LensOffset/LensModel.h):
// R(i) = Ry(pitch + 90)·Rz(yaw)·Rx(roll). Offsets are two-lens offsets with
// circles; other texts are left as they are.
#pragma once

#include <string>
#include <vector>

#include <Eigen/Geometry>
#include <opencv2/core.hpp>

namespace cor {

// Offset between A (t ≤ 0) and B (t ≥ 1): centres and radii interpolated
// (B's taken to A's image width), lens 1's rotation spherically interpolated,
// lens 0's angles A's. Texts it does not apply to give A.
std::string BlendOffsets(const std::string& a, const std::string& b, float t);
// Turns both lenses by half the rotation between their views of the
// downward direction, so both agree on it.
void BalanceLensTilt(std::string& offset);
// Exactly six cameras: turns every camera so that the sum of the cameras'
// views of (−1, 0, 0) lies on (−1, 0, 0). Other counts are left alone.
void LevelSixCameraRig(std::vector<cv::Vec3f>& rotationVectors);
// Any number of cameras: every rotation R_i becomes R_i·M, M the shortest
// arc taking (−1, 0, 0) to Σ R_i·(−1, 0, 0).
void LevelCameraRig(std::vector<cv::Vec3f>& rotationVectors);
// Every B_i becomes B_i·M, M the N-th root of Π (B_i·A_iᵀ). Lists of unequal
// length are left alone.
void DistributeRelativeRotation(const std::vector<cv::Matx33f>& a, std::vector<cv::Matx33f>& b);

// Spherical interpolation with the weights 1 − t and t when |q0·q1| ≥
// 0.9999999, else sin((1 − t)θ)/sin θ and sin(tθ)/sin θ, θ = acos |q0·q1|; the
// second weight negated when q0·q1 < 0.
Eigen::Quaternionf SlerpRotation(const Eigen::Quaternionf& q0, const Eigen::Quaternionf& q1, float t);
// Shortest-arc rotation taking direction a to direction b; for nearly opposite
// directions (a·b < −0.99999) a half turn about an axis perpendicular to both.
Eigen::Quaternionf ArcBetween(const Eigen::Vector3f& a, const Eigen::Vector3f& b);

}  // namespace cor
