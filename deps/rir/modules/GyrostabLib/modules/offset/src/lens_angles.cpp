// The offset angles of a lens and its rotation: the same conversion as the
// orientation maths' offset angles, under this text's names.
#include "gyrostab/offset_text.h"
#include "gyrostab/offset/lens_offset.h"

namespace cor::Stabilizer {

Eigen::Quaterniond EulerAnglesToQuaternion(const Eigen::Vector3d& anglesDegrees, const Eigen::Quaterniond& reference) {
  Eigen::Quaterniond out;
  return cor::OffsetAnglesToQuaternion(out, anglesDegrees, reference);
}

Eigen::Vector3d QuaternionToEulerAngles(const Eigen::Quaterniond& q, const Eigen::Quaterniond& reference) {
  Eigen::Vector3d out;
  return cor::QuaternionToOffsetAngles(out, q, reference);
}

}  // namespace cor::Stabilizer
