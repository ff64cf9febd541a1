// Smoothing of sampled trajectories: a windowed average of orientation
// quaternions that copes with q and -q being the same rotation, the sign pass
// it relies on, a quaternion's rotation axis and angle, and two centred moving
// averages of scalars. Every operation works in place and keeps no state.
#pragma once

#include <cstdint>
#include <vector>

namespace atelier {

// An orientation quaternion, scalar part last; the default is the identity.
struct Quaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;
};

// Replaces each quaternion by the normalised principal eigenvector of the
// mean outer product of the quaternions from halfWindow before to halfWindow
// after it (fewer at the ends), then aligns the signs of neighbours.
// halfWindow >= 0.
void SmoothQuaternions(std::vector<Quaternion>& quaternions, int32_t halfWindow);

// Negates a quaternion where its rotation axis points away from the previous
// one's, so that consecutive axes share a half-space. Where the axes say
// nothing (either quaternion is the identity, whose axis is only a
// placeholder, or its negation, whose axis is zero or rounding; or the two
// axis sums are equally long) the sign of the four-dimensional dot product
// decides.
void AlignQuaternionSigns(std::vector<Quaternion>& quaternions);

// The rotation axis and angle (radians) of a unit quaternion. An angle below
// 1e-6 gives the axis (1, 0, 0) and the angle 1e-6.
void QuaternionToAxisAngle(double x, double y, double z, double w, double& axisX, double& axisY,
                           double& axisZ, double& angle);

// Each value becomes the mean of the values from halfWindow before to
// halfWindow after it (fewer at the ends). halfWindow >= 0.
void MovingAverage(std::vector<float>& values, int32_t halfWindow);

// The moving average, with the first halfWindow values and the last
// halfWindow - 1 values blended back towards their original values, so that
// the first and the last value keep theirs. halfWindow >= 0.
void MovingAverageWithEndRamps(std::vector<float>& values, int32_t halfWindow);

}  // namespace atelier
