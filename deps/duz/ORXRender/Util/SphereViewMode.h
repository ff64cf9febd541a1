// A view of the spherical preview: field of view, pose and limits, whether
// switching to it is animated, and its type (0 to 3 the standard views, 100
// a view built by the application).
#pragma once

#include <cfloat>
#include <cstdint>

#include "RenderModel/CameraPose.h"

namespace orxrender {

// Ranges of the view camera; the reserved pair is kept but used nowhere.
struct ViewLimits {
  float pitchMin = -FLT_MAX, pitchMax = FLT_MAX;
  float fovMin = 1.6580628f, fovMax = 1.6580628f;
  float distanceMin = 0.0f, distanceMax = 0.0f;
  float reservedMin = FLT_MIN, reservedMax = FLT_MAX;

  static float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
  float ClampPitch(float v) const { return Clamp(v, pitchMin, pitchMax); }
  float ClampFov(float v) const { return Clamp(v, fovMin, fovMax); }
  float ClampDistance(float v) const { return Clamp(v, distanceMin, distanceMax); }
};

class SphereViewMode {
 public:
  static constexpr int32_t kCustomType = 100;

  SphereViewMode() = default;
  SphereViewMode(float pitch, float fov, float distance, float pitchMin, float fovMin, float distanceMin,
                 float pitchMax, float fovMax, float distanceMax, bool animated);
  // The standard views 0 to 3; any other type stops the program.
  static SphereViewMode OfType(int32_t type, bool animated);

  float GetFov() const { return fov_; }
  void SetFov(float fov) { fov_ = fov; }
  const CameraPose& GetPose() const { return pose_; }
  void SetPose(const CameraPose& pose) { pose_ = pose; }
  const ViewLimits& GetLimits() const { return limits_; }
  void SetLimits(const ViewLimits& limits) { limits_ = limits; }
  bool IsAnimated() const { return animated_; }
  void SetAnimated(bool animated) { animated_ = animated; }
  int32_t GetType() const { return type_; }
  void SetType(int32_t type) { type_ = type; }

 private:
  float fov_ = 1.6580628f;
  CameraPose pose_;
  ViewLimits limits_;
  bool animated_ = false;
  int32_t type_ = kCustomType;
};

}  // namespace orxrender
