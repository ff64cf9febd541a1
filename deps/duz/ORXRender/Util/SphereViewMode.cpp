/*
 * Builds views either from explicit numbers or from a table of four presets indexed by type.
 * OfType starts from a default view and overwrites all but the pitch limits, which therefore stay
 * unbounded.
 */
#include "Util/SphereViewMode.h"

#include "llog/llog.h"

namespace orxrender {
namespace {

constexpr float kDeg50 = 0.87266463f;
constexpr float kDeg75 = 1.3089970f;
constexpr float kDeg140 = 2.4434609f;

struct StandardView {
  float fov;
  CameraPose pose;
  float fovMin, fovMax, distanceMin, distanceMax;
};

// The four standard views by type.
const StandardView kStandardViews[] = {
    {kDeg75, {0.0f, 0.0f, 0.0f, 0.6f}, kDeg50, kDeg140, 0.01f, 1.8f},
    {1.5707964f, {0.0f, 0.0f, 0.0f, 0.0f}, kDeg50, kDeg140, 0.0f, 0.0f},
    {2.3911011f, {0.0f, -1.5707964f, 0.0f, 1.0f}, kDeg50, 2.6179938f, 0.01f, 1.8f},
    {kDeg75, {0.0f, 0.0f, 0.0f, 1.8f}, kDeg50, kDeg140, 0.01f, 1.8f},
};

}  // namespace

// All three minima come before the maxima, and every one is a float, so swapped arguments still
// compile. Yaw and roll start at zero.
SphereViewMode::SphereViewMode(float pitch, float fov, float distance, float pitchMin, float fovMin,
                               float distanceMin, float pitchMax, float fovMax, float distanceMax, bool animated)
    : fov_(fov), pose_(0.0f, pitch, 0.0f, distance), animated_(animated), type_(kCustomType) {
  limits_.pitchMin = pitchMin;
  limits_.pitchMax = pitchMax;
  limits_.fovMin = fovMin;
  limits_.fovMax = fovMax;
  limits_.distanceMin = distanceMin;
  limits_.distanceMax = distanceMax;
}

SphereViewMode SphereViewMode::OfType(int32_t type, bool animated) {
  if (type < 0 || type > 3) {
    CHECK(false) << "Unknown mode: " << type;
  }
  // Safe to index only after the range check above. Type 1 has both distance limits at 0, so
  // ClampDistance pins it to the centre, while type 3 starts at its largest distance, 1.8.
  const StandardView& v = kStandardViews[type];
  SphereViewMode mode;
  mode.fov_ = v.fov;
  mode.pose_ = v.pose;
  mode.limits_.fovMin = v.fovMin;
  mode.limits_.fovMax = v.fovMax;
  mode.limits_.distanceMin = v.distanceMin;
  mode.limits_.distanceMax = v.distanceMax;
  mode.animated_ = animated;
  mode.type_ = type;
  return mode;
}

}  // namespace orxrender
