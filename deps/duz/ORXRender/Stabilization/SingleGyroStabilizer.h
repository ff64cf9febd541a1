// The stabiliser of a single photo: from the direction of gravity in the
// photo's one gyro sample it computes the rotation that levels the panorama
// and answers every query with it. No filtering, no time base. The sample is
// turned into the camera frame by the stabilisation back end given at
// construction (the gyro library's when none is given).
#pragma once

#include <memory>
#include <string>

#include "Source/RawDataBuffer.h"
#include "Stabilization/Stabilizer.h"

namespace orxrender {

class CorvanaCamera;

class SingleGyroStabilizer : public Stabilizer {
 public:
  SingleGyroStabilizer(const RawGyroItem& item, const CorvanaCamera* camera, std::string offset,
                       std::shared_ptr<const StabilizerBackend> backend = nullptr);

  // False, with an E line and the identity kept, when the camera and offset
  // give no gyro type or the sample holds no direction.
  bool LoadData() override;
  bool UpdateGyroData() override { return false; }
  glm::mat4 GetStabilizedMatrix(double) override { return matrix_; }
  glm::quat GetStabilizedQuaternion(double) override { return orientation_; }
  glm::quat GetStabilizerQuaternion(double) override { return orientation_; }
  glm::quat GetDirectionalQuaternion(double) override { return glm::quat(1.0f, 0.0f, 0.0f, 0.0f); }
  glm::mat4 GetStabilizerMatrix(double) override { return matrix_; }
  glm::mat4 GetDirectionalMatrix(double) override { return glm::mat4(1.0f); }
  double GetGyroTimestamp(double frameTime) override { return frameTime; }
  double GetSecondaryGyroTimestamp(double frameTime) override { return GetGyroTimestamp(frameTime); }
  void SetStabType(int type) override { stabType_ = type; }
  int GetStabType() override { return stabType_; }
  bool HasChangedSince(int version, int& current) override {
    current = changeCounter_;
    return version != current;
  }
  SingleGyroStabilizer* AsSingleGyroStabilizer() override { return this; }
  // A gyro type set here (not -1) takes the place of the one the camera and
  // offset give.
  void SetGyroType(int gyroType) { gyroType_ = gyroType; }
  int GetGyroType() const { return gyroType_; }
  const std::shared_ptr<const StabilizerBackend>& GetBackend() const { return backend_; }

 private:
  std::shared_ptr<const StabilizerBackend> backend_;
  RawGyroItem item_;
  const CorvanaCamera* camera_;
  int32_t stabType_ = 0;
  int32_t gyroType_ = -1;
  std::string offset_;
  glm::quat orientation_ = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  glm::mat4 matrix_ = glm::mat4(1.0f);
  int32_t changeCounter_ = 0;
};

}  // namespace orxrender
