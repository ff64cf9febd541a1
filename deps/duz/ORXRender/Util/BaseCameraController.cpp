/*
 * Turns yaw, pitch and roll into a camera orientation and back, and builds the view transform and
 * projection from them. In rotation mode 1 the angles lead and the orientation is rebuilt from
 * them; otherwise turns are applied to the orientation and the angles follow. Yaw and pitch are
 * relative to a base orientation, so with a base other than identity they are derived again after
 * each free turn. Roll is stored apart and joined when the view orientation is read.
 */
#define GLM_ENABLE_EXPERIMENTAL
#include "Util/BaseCameraController.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include "Engine/Base/Camera.h"
#include "Util/ScreenSphere.h"

namespace orxrender {
namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kMinAngleStep = 0.00017453292f;  // 0.01 degree

glm::quat RotY(float a) { return EulerRotation(a, 0.0f, 0.0f); }
glm::quat RotX(float a) { return EulerRotation(0.0f, a, 0.0f); }
glm::quat RotZ(float a) { return EulerRotation(0.0f, 0.0f, a); }

}  // namespace

// Multiplies out the three half-angle turns. With a single angle only one part is filled: a pitch
// p alone gives x = sin(p/2) and w = cos(p/2).
glm::quat EulerRotation(float yaw, float pitch, float roll) {
  const float a = yaw * 0.5f, p = pitch * 0.5f, r = roll * 0.5f;
  const float ca = std::cos(a), sa = std::sin(a);
  const float cp = std::cos(p), sp = std::sin(p);
  const float cr = std::cos(r), sr = std::sin(r);
  const float x = ca * sp * cr + sa * cp * sr;
  const float y = sa * cp * cr - ca * sp * sr;
  const float z = ca * cp * sr - sa * sp * cr;
  const float w = ca * cp * cr + sa * sp * sr;
  return glm::quat(w, x, y, z);
}

glm::quat StripRoll(const glm::quat& q) {
  // This is 0 for a q without roll and 0.5 for a quarter turn about z. Near the limits both
  // arguments of the yaw atan2 vanish, so yaw is fixed to a full turn, which changes only the
  // quaternion's sign, and pitch takes the rest.
  const float test = q.x * q.y + q.z * q.w;
  if (test > 0.499f) return EulerRotation(6.2831855f, 2.0f * std::atan2(q.x, q.w), 0.0f);
  if (test < -0.499f) return EulerRotation(-6.2831855f, -2.0f * std::atan2(q.x, q.w), 0.0f);
  const float yaw = std::atan2(2.0f * q.y * q.w - 2.0f * q.x * q.z, 1.0f - 2.0f * q.y * q.y - 2.0f * q.z * q.z);
  const float pitch = std::atan2(2.0f * q.x * q.w - 2.0f * q.y * q.z, 1.0f - 2.0f * q.x * q.x - 2.0f * q.z * q.z);
  return EulerRotation(yaw, pitch, 0.0f);
}

BaseCameraController::BaseCameraController(int32_t rotationMode) : rotationMode_(rotationMode) {}

BaseCameraController::~BaseCameraController() = default;

void BaseCameraController::RunLocked(const std::function<void()>& fn) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  fn();
}

void BaseCameraController::SetPose(const CameraPose& pose) {
  yaw_ = pose.yaw;
  pitch_ = pose.pitch;
  roll_ = pose.roll;
  distance_ = pose.distance;
  RebuildOrientation();
}

void BaseCameraController::SetYaw(float yaw) {
  // Compares with the stored yaw, so slow drift is taken once it adds up: from 0, a yaw of 0.0001
  // is dropped and 0.0002 applied.
  if (std::fabs(yaw - yaw_) < kMinAngleStep) return;
  yaw_ = yaw;
  RebuildOrientation();
}

void BaseCameraController::SetPitch(float pitch) {
  if (std::fabs(pitch - pitch_) < kMinAngleStep) return;
  pitch_ = pitch;
  RebuildOrientation();
}

PerspectiveParams BaseCameraController::GetProjection() const {
  return PerspectiveParams(fov_, aspect_, near_, far_, zoom_, scaleX_, scaleY_);
}

void BaseCameraController::SetProjection(const PerspectiveParams& p) {
  fov_ = p.fov;
  aspect_ = p.aspect;
  near_ = p.nearPlane;
  far_ = p.farPlane;
  zoom_ = p.zoom;
  scaleX_ = p.scaleX;
  scaleY_ = p.scaleY;
}

void BaseCameraController::SetBaseOrientation(const glm::quat& q) {
  if (q.x == base_.x && q.y == base_.y && q.z == base_.z && q.w == base_.w) return;
  // The angles are relative to the base, so they stay as they are and the orientation moves with
  // the new base.
  orientation_ = StripRoll(q * EulerRotation(yaw_, pitch_, 0.0f));
  base_ = q;
}

void BaseCameraController::SetOrientation(const glm::quat& q) {
  orientation_ = q;
  DeriveYawPitch();
}

glm::quat BaseCameraController::GetViewOrientation() const { return orientation_ * RotZ(roll_); }

void BaseCameraController::RebuildOrientation() {
  const glm::quat q = base_ * EulerRotation(yaw_, pitch_, 0.0f);
  // A unit quaternion with w = 1 is the identity; the product then has no roll to strip.
  orientation_ = base_.w == 1.0f ? q : StripRoll(q);
}

void BaseCameraController::DeriveYawPitch() {
  const glm::quat r = StripRoll(glm::inverse(base_) * orientation_);
  const glm::vec3 v = r * glm::vec3(0.0f, 0.0f, -1.0f);
  float yaw = std::atan2(-v.x, -v.z);
  float pitch = std::asin(v.y / glm::length(v));
  const glm::vec3 up = r * glm::vec3(0.0f, 1.0f, 0.0f);
  // asin covers only 90 degrees either way, so an up vector pointing down marks a pitch past the
  // pole. At 120 degrees asin gives 60, which becomes 180 - 60, and yaw is turned by half a circle
  // to match.
  if (up.y <= 0.0f) {
    pitch = kPi - pitch;
    yaw = yaw + kPi;
  }
  if (yaw >= kPi) yaw -= 2.0f * kPi;
  if (pitch >= kPi) pitch -= 2.0f * kPi;
  pitch_ = pitch;
  // Looking straight up or down, the forward vector no longer fixes a yaw, so on request the
  // previous one is kept.
  if (!(keepYawAtPoles_ && std::fabs(std::fabs(pitch * 57.29578f) - 90.0f) <= 0.01f)) yaw_ = yaw;
}

void BaseCameraController::RotateYaw(float d) {
  if (rotationMode_ == 1) {
    yaw_ += d;
    RebuildOrientation();
    return;
  }
  // Yaw multiplies on the left, about the fixed vertical axis, and pitch on the right, about the
  // camera's own x axis, which keeps the horizon level.
  orientation_ = RotY(d) * orientation_;
  accumulatedYaw_ += d;
  if (base_.w != 1.0f) {
    DeriveYawPitch();
  } else {
    yaw_ += d;
  }
}

void BaseCameraController::RotatePitch(float d) {
  if (rotationMode_ == 1) {
    pitch_ += d;
    RebuildOrientation();
    return;
  }
  orientation_ = orientation_ * RotX(d);
  accumulatedPitch_ += d;
  if (base_.w != 1.0f) {
    DeriveYawPitch();
  } else {
    pitch_ += d;
  }
}

void BaseCameraController::SetAccumulatedYaw(float yaw) {
  if (rotationMode_ == 1) {
    yaw_ = yaw;
    RebuildOrientation();
    return;
  }
  RotateYaw(yaw - accumulatedYaw_);
  // RotateYaw has already added the difference; storing the value itself removes the rounding
  // error.
  accumulatedYaw_ = yaw;
}

void BaseCameraController::SetAccumulatedPitch(float pitch) {
  if (rotationMode_ == 1) {
    pitch_ = pitch;
    RebuildOrientation();
    return;
  }
  RotatePitch(pitch - accumulatedPitch_);
  accumulatedPitch_ = pitch;
}

void BaseCameraController::LookAt(const glm::vec3& v) {
  const float pitch = std::asin(v.y / glm::length(v));
  const float yaw = std::atan2(-v.x, -v.z);
  orientation_ = EulerRotation(yaw, pitch, 0.0f);
  DeriveYawPitch();
}

void BaseCameraController::RotateBetween(const glm::vec3& from, const glm::vec3& to) {
  const glm::quat q = glm::rotation(glm::normalize(from), glm::normalize(to));
  // The camera turns the opposite way, so what was seen at from appears where to was.
  orientation_ = StripRoll(glm::inverse(q) * orientation_);
  DeriveYawPitch();
}

glm::mat4 BaseCameraController::GetViewTransform() const {
  const glm::mat4 r = glm::mat4_cast(GetViewOrientation());
  // Moves along the camera's own z axis after the turn; as it looks along -z, a positive distance
  // moves it backwards.
  return r * glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, distance_));
}

BaseCameraController::ViewState BaseCameraController::GetViewState() const {
  return {float(rotationMode_), accumulatedYaw_, accumulatedPitch_, yaw_, pitch_, roll_, distance_, fov_,
          aspect_, near_, far_, zoom_, scaleX_, scaleY_, base_.w, base_.x, base_.y, base_.z,
          orientation_.w, orientation_.x, orientation_.y, orientation_.z, keepYawAtPoles_ ? 1.0f : 0.0f};
}

void BaseCameraController::UpdateCamera(Oryol::PerspectiveCamera& camera) const {
  camera.SetNear(near_);
  camera.SetFar(far_);
  camera.SetZoom(zoom_);
  camera.SetFov(fov_);
  camera.SetAspect(aspect_);
  camera.SetFrustumScaleX(scaleX_);
  camera.SetFrustumScaleY(scaleY_);
  camera.SetMatrix(GetViewTransform());
}

bool BaseCameraController::ScreenToSphere(const glm::vec2& screen, glm::vec3& out) const {
  return ScreenPointToViewDirection(screen, out, GetViewTransform(), fov_, aspect_);
}

bool BaseCameraController::SphereToScreen(const glm::vec3& point, glm::vec2& out) const {
  return ViewDirectionToScreenPoint(point, out, GetViewTransform(), fov_, aspect_);
}

}  // namespace orxrender
