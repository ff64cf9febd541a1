// Picture rotation of flat slow-motion clips: the angle of gravity about the
// lens's optical axis.
#pragma once

#include <string>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "gyrostab/gyro_sample.h"
#include "gyrostab/offset/lens_calibration.h"

namespace cor::Stabilizer {

// Radians in [0, 2 pi]; +infinity when gravity lies closer to the lens axis
// than the threshold allows (|D.z| above it) or the text holds no lens.
double ResolveSlowMotionRotation(const std::vector<GyroSample>& samples, const std::string& offset, int gyroType,
                                 double threshold);
double ResolveSlowMotionRotationFromParams(const std::vector<GyroSample>& samples, const LensCalibrationArray& lenses,
                                           int gyroType, double threshold);
// The library's down axis, carried by the gravity rotation, in the first
// lens's frame. Zero for a text that holds no lens.
Eigen::Vector3d& GravityInLensFrame(Eigen::Vector3d& out, const std::vector<GyroSample>& samples,
                                    const std::string& offset, int gyroType);

}  // namespace cor::Stabilizer

namespace cor {

Eigen::Vector3d& QuaternionToPlaneAngles(Eigen::Vector3d& out, const Eigen::Quaterniond& q);
void MatrixToPlaneAngles(Eigen::Vector3d& out, const Eigen::Matrix3d& m, bool wrapFirst, bool wrapSecond,
                         bool wrapThird);

}  // namespace cor
