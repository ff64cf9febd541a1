// The pose model of the spherical view camera: yaw, pitch and roll, the
// distance from the sphere's centre, the projection, and the orientation
// built from them. Every member is guarded by one recursive lock that the
// caller takes (Lock/Unlock or RunLocked); the operations here do not take it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "RenderModel/CameraPose.h"

namespace Oryol {
class PerspectiveCamera;
}

namespace orxrender {

// rotY(yaw) ⊗ rotX(pitch) ⊗ rotZ(roll).
glm::quat EulerRotation(float yaw, float pitch, float roll);
// The turns about y and x of q, without the turn about z.
glm::quat StripRoll(const glm::quat& q);

class BaseCameraController {
 public:
  // 1: Euler mode (yaw and pitch are the state); 0: free mode (the
  // orientation is the state).
  explicit BaseCameraController(int32_t rotationMode);
  virtual ~BaseCameraController();

  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }
  void RunLocked(const std::function<void()>& fn);

  CameraPose GetPose() const { return CameraPose(yaw_, pitch_, roll_, distance_); }
  void SetPose(const CameraPose& pose);
  float GetYaw() const { return yaw_; }
  float GetPitch() const { return pitch_; }
  float GetRoll() const { return roll_; }
  float GetDistance() const { return distance_; }
  float GetFov() const { return fov_; }
  float GetAspect() const { return aspect_; }
  // Changes of less than 0.01 degree are ignored.
  void SetYaw(float yaw);
  void SetPitch(float pitch);
  void SetRoll(float roll) { roll_ = roll; }
  void SetDistance(float distance) { distance_ = distance; }
  void SetFov(float fov) { fov_ = fov; }
  void SetAspect(float aspect) { aspect_ = aspect; }
  void SetHorizontalScale(float scale) { scaleX_ = scale; }
  void SetVerticalScale(float scale) { scaleY_ = scale; }
  PerspectiveParams GetProjection() const;
  void SetProjection(const PerspectiveParams& params);

  const glm::quat& GetBaseOrientation() const { return base_; }
  void SetBaseOrientation(const glm::quat& q);
  const glm::quat& GetOrientation() const { return orientation_; }
  void SetOrientation(const glm::quat& q);
  glm::quat GetViewOrientation() const;

  void RotateYaw(float d);
  void RotatePitch(float d);
  void SetAccumulatedYaw(float yaw);
  void SetAccumulatedPitch(float pitch);
  float GetDisplayYaw() const { return rotationMode_ == 1 ? yaw_ : accumulatedYaw_; }
  float GetDisplayPitch() const { return rotationMode_ == 1 ? pitch_ : accumulatedPitch_; }

  void LookAt(const glm::vec3& direction);
  void RotateBetween(const glm::vec3& from, const glm::vec3& to);
  void SetKeepYawAtPoles(bool keep) { keepYawAtPoles_ = keep; }
  bool GetKeepYawAtPoles() const { return keepYawAtPoles_; }

  glm::mat4 GetViewTransform() const;
  void UpdateCamera(Oryol::PerspectiveCamera& camera) const;
  // Everything the camera is built from, to tell whether the view changed
  // between two frames (the caller holds the lock).
  using ViewState = std::array<float, 23>;
  ViewState GetViewState() const;
  bool ScreenToSphere(const glm::vec2& screen, glm::vec3& out) const;
  bool SphereToScreen(const glm::vec3& point, glm::vec2& out) const;

 private:
  void RebuildOrientation();
  void DeriveYawPitch();

  int32_t rotationMode_;
  float accumulatedYaw_ = 0.0f, accumulatedPitch_ = 0.0f;
  float yaw_ = 0.0f, pitch_ = 0.0f, roll_ = 0.0f;
  float distance_ = 0.0f;
  float fov_ = 1.6580628f;
  float aspect_ = 1.0f;
  float near_ = 0.01f, far_ = 2000.0f;
  float zoom_ = 1.0f;
  float scaleX_ = 1.0f, scaleY_ = 1.0f;
  glm::quat base_{1.0f, 0.0f, 0.0f, 0.0f};
  glm::quat orientation_{1.0f, 0.0f, 0.0f, 0.0f};
  bool keepYawAtPoles_ = false;
  std::recursive_mutex mutex_;
};

}  // namespace orxrender
