// Window kernels over direction paths, value sequences and the accelerometer
// vectors of gyro samples.
#pragma once

#include <deque>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "gyrostab/gyro_sample.h"

namespace cor {

// Spherical midpoint of two unit vectors.
Eigen::Vector3d SphericalMidpoint(const Eigen::Vector3d& a, const Eigen::Vector3d& b);

// Replaces every interior direction by the midpoint of its neighbours, max(passes, 1) times.
void SmoothDirections(std::vector<Eigen::Vector3d>& path, int passes);
// As SmoothDirections, each midpoint pulled back toward the raw direction by `pull`.
void SmoothDirectionsBlended(std::vector<Eigen::Vector3d>& path, float pull, int passes);
// As SmoothDirections, midpoints outside a cone of `coneDegrees` around the raw
// direction pulled back the more the farther they lie.
void SmoothDirectionsSoftLimited(std::vector<Eigen::Vector3d>& path, double coneDegrees,
                                 int passes);

// Centred moving averages; near both ends the window shrinks symmetrically
// (output k averages inputs k - b .. k + b, b = min(h, k, n - 1 - k)).
void MovingAverage(std::vector<double>& values, int h);
void MovingAverage(const std::vector<Eigen::Vector3d>& in, std::vector<Eigen::Vector3d>& out,
                   int windowLength);
void MovingAverage(const Eigen::Matrix3Xd& in, Eigen::Matrix3Xd& out, int windowLength);

// Mean of the accelerometer vectors within h samples of `index`, each turned
// into the centre sample's frame by the integrated gyro rotation.
bool CompensatedWindowAverage(const std::vector<GyroSample>& samples, Eigen::Vector3d& out, int h,
                              unsigned int index);
void CompensateSampleVectors(std::vector<GyroSample>& samples, int h);
void CompensatedSampleVectors(const std::vector<GyroSample>& samples,
                              std::vector<Eigen::Vector3d>& out, int h);
// The same over an online window; steps[j] turns sample j's frame into sample j + 1's.
// False (out untouched) only for an empty window.
bool CompensatedDequeAverage(const std::deque<GyroSample>& samples,
                             const std::deque<Eigen::Quaterniond>& steps, Eigen::Vector3d& out);

// True when turning every point by q moves its projection (x / z, y / z) by
// less than dx and dy toward positive x and y.
bool RotationKeepsPointsWithin(const std::vector<Eigen::Vector3d>& points,
                               const Eigen::Quaterniond& q, double dx, double dy);

}  // namespace cor
