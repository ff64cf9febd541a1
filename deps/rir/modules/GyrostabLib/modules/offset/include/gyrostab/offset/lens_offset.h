// Reader and writer of the camera's lens offset text ("_"-separated tokens,
// the version in the last one). Numbers are read and written the same way
// whatever the process locale.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Geometry>

#include "gyrostab/offset/lens_calibration.h"
#include "gyrostab/offset/lens_type_tables.h"

namespace cor::Stabilizer {

// 0 success, 1 lens count 0 (or negative, or not a number), 3 a version-1
// text for one or two lenses with a wrong token count, -1 any other failure
// (among them a number that is not finite: "nan", "inf", beyond the range).
int32_t ParseOffset(const std::string& offset, LensCalibrationArray& lenses);

// Clears `offset` and writes version 3, 2 or 1. 0 success; -1 (text not
// touched) for an empty array or a first lens of unset or unknown model kind.
int32_t WriteOffset(const LensCalibrationArray& lenses, std::string& offset);

// 2 when some lens's coefficients differ from its lens type's polynomial, else 0.
int32_t RequiredOffsetVersion(const LensCalibrationArray& lenses);

int32_t ReadOffsetV1(const std::vector<std::string>& tokens, LensCalibrationArray& lenses);
int32_t ReadOffsetV2(const std::vector<std::string>& tokens, LensCalibrationArray& lenses);
int32_t ReadOffsetV3(const std::vector<std::string>& tokens, LensCalibrationArray& lenses);
int32_t WriteOffsetV1(const LensCalibrationArray& lenses, std::string& offset);
int32_t WriteOffsetV2(const LensCalibrationArray& lenses, std::string& offset);
int32_t WriteOffsetV3(const LensCalibrationArray& lenses, std::string& offset);

// Q = Rot(a2 + 90, Y) * Rot(a1, Z) * Rot(a3, X) * reference, angles in degrees.
Eigen::Quaterniond EulerAnglesToQuaternion(const Eigen::Vector3d& anglesDegrees,
                                           const Eigen::Quaterniond& reference);
// The inverse: three angles in degrees, the second in [-90, 90].
Eigen::Vector3d QuaternionToEulerAngles(const Eigen::Quaterniond& q,
                                        const Eigen::Quaterniond& reference);

// A token ends at any character of `delimiters`; adjacent delimiters give an
// empty token, a leading one an empty first token, a trailing one nothing.
void SplitString(const std::string& text, const std::string& delimiters,
                 std::vector<std::string>& out);

}  // namespace cor::Stabilizer
