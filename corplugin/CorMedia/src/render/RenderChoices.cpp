/*
 * Answers the rendering decisions as functions of the attributes and settings passed in, without
 * touching any state. RenderContext asks for the model when it builds, and for stabilisation types
 * and changed fields when it applies settings.
 */
#include "RenderChoices.h"

#include <cmath>

namespace cormedia {

namespace {
constexpr int32_t kOtherCamera = 8;
constexpr int32_t kNoCameraRecord = 100;
constexpr int32_t kHighRateCamera = 7;
}  // namespace

RenderModelChoice ChooseRenderModel(const MediaAttributes& a, bool lensOffsetEmpty, bool videoAbove90Fps) {
  // Tested before the source type, so even a bullet-time file is drawn flat when it has no lens
  // offset.
  if (a.camera_type == kOtherCamera || a.camera_type == kNoCameraRecord || lensOffsetEmpty) {
    return RenderModelChoice::Flat;
  }
  switch (a.source_media_type) {
    case 0: return a.is_bullet_time ? RenderModelChoice::BulletTime : RenderModelChoice::PlaneStitching;
    case 1: return RenderModelChoice::Stereo;
    case 2: return videoAbove90Fps ? RenderModelChoice::Flat : RenderModelChoice::Dewarp;
    default: return RenderModelChoice::None;
  }
}

StereoLayout StereoLayoutOf(int32_t projectionLayout) {
  switch (projectionLayout) {
    case 2: return {7, true, true};
    case 4: return {8, true, false};
    case 8: return {8, true, true};
    case 16: return {8, false, false};
    case 32: return {8, false, true};
    // Layout 1 ends here together with unknown values.
    default: return {7, true, false};
  }
}

int32_t StabilisationHandlerType(const MediaAttributes& a, const MediaSettings& requested) {
  if (!requested.enable_stabilization) return -1;
  if (a.source_media_type == 0) return a.is_bullet_time ? kBulletTime : kStill;
  if (a.source_media_type == 1) return requested.enable_directional ? kZDirectional : kFullDirectional;
  return -1;
}

int32_t DirectionHandlerType(const MediaAttributes& a, const MediaSettings& requested, bool hasStabilizer,
                             int32_t current) {
  // These cases hand back `current`, which the caller compares with the old type and so sets
  // nothing.
  if (a.camera_type == kHighRateCamera || a.is_bullet_time || !hasStabilizer) return current;
  // Comes before the source type: a still with direction on gets kZDirectional here, although
  // StabilisationHandlerType gives it kStill.
  if (requested.enable_directional) return kZDirectional;
  if (a.source_media_type == 1) return kFullDirectional;
  if (a.source_media_type == 0) return kStill;
  return current;
}

std::vector<SettingField> ChangedSettings(const MediaSettings& applied, const MediaSettings& requested) {
  // The push order is the order in which handlers run: direction follows stabilisation, so its
  // type is the one that stays.
  std::vector<SettingField> changed;
  if (applied.accessory != requested.accessory) changed.push_back(SettingField::Accessory);
  if (applied.enable_stabilization != requested.enable_stabilization) changed.push_back(SettingField::Stabilization);
  if (applied.enable_directional != requested.enable_directional) changed.push_back(SettingField::Directional);
  if (applied.projection_layout != requested.projection_layout) changed.push_back(SettingField::ProjectionLayout);
  return changed;
}

double VerticalFov(double horizontalFov, double width, double height) {
  // Angles are in radians. For a horizontal field of 90 degrees at 16:9, tan(45) is 1, times 9 /
  // 16 gives 0.5625, and twice its arc tangent is about 58.7 degrees. The width must not be 0.
  return 2.0 * std::atan(std::tan(horizontalFov / 2.0) * height / width);
}

}  // namespace cormedia
