/*
 * Levels a still panorama from one accelerometer reading. LoadData settles the gyro type, lets the
 * back end remap the sample, and turns the difference between measured gravity and a fixed
 * vertical into a render-frame rotation, kept as quaternion and matrix. Both start as the identity
 * and are written only at the end, so a failed first load leaves the photo unrotated.
 */
#include "Stabilization/SingleGyroStabilizer.h"

#include <cmath>

#include <Eigen/Geometry>

#include "Base/CorvanaCamera.h"
#include "Source/LensPredefine.h"
#include "Stabilization/StabilizerBackend.h"
#include "gyrostab/gyro_sample.h"
#include "llog/llog.h"

namespace orxrender {

SingleGyroStabilizer::SingleGyroStabilizer(const RawGyroItem& item, const CorvanaCamera* camera, std::string offset,
                                           std::shared_ptr<const StabilizerBackend> backend)
    : backend_(StabilizerBackend::OrDefault(std::move(backend))), item_(item), camera_(camera), offset_(std::move(offset)) {}

bool SingleGyroStabilizer::LoadData() {
  const std::string name = camera_ ? camera_->GetName() : std::string();
  const int gyroType =
      gyroType_ != -1 ? gyroType_ : ZedeVazurozaRer::Func::ResolveGyroTypeByCameraName(offset_, name);
  if (gyroType == cor::Stabilizer::COR_UNKNOW) {
    LLOG(ERROR) << "no gyro type for camera \"" << name << "\" and offset \"" << offset_
                << "\": the photo is not levelled";
    return false;
  }
  cor::GyroSample sample;
  sample.accel = Eigen::Vector3d(item_.values[0], item_.values[1], item_.values[2]);
  backend_->RemapPhotoSample(sample, gyroType);
  const double norm = sample.accel.norm();
  // The negated comparison also catches a NaN norm, and isfinite an infinite one; either would
  // spread through the division below into the quaternion.
  if (!(norm > 0.0) || !std::isfinite(norm)) {
    LLOG(ERROR) << "the photo's gravity sample has no direction: the photo is not levelled";
    return false;
  }
  const Eigen::Vector3d target(0.0, 0.0, camera_ == &kPloverCamera ? 1.0 : -1.0);
  // This is the shortest arc, so gravity sets the tilt but not the heading. With target (0, 0,
  // -1), a remapped sample (0, 0, -9.8) gives the identity.
  const Eigen::Quaterniond q = Eigen::Quaterniond::FromTwoVectors(target, sample.accel / norm);
  orientation_ = ToRenderFrame(glm::quat(static_cast<float>(q.w()), static_cast<float>(q.x()),
                                         static_cast<float>(q.y()), static_cast<float>(q.z())));
  matrix_ = glm::mat4_cast(orientation_);
  return true;
}

}  // namespace orxrender
