#pragma once
// The rendering context's decisions as data: which render model a file
// gets, the stereo layouts, the stabilisation types the settings handlers
// set, the order in which changed settings are applied, and the views of the
// bullet-time and camera-type-7 spheres. The worker's context builds the
// render engine's objects from these answers.
#include <cstdint>
#include <vector>

#include "CorMedia/MediaSourceHub.h"

namespace cormedia {

// The render models of the context, by the row of the choice table.
enum class RenderModelChoice {
  Flat,            // rows 1 and 5: the decoded picture flat, no stabiliser
  PlaneStitching,  // row 2: the stitched panorama
  BulletTime,      // row 3: a flat perspective view of the stitching sphere
  Stereo,          // row 4: the 180-degree stereo model
  Dewarp,          // row 6: one lens on a sphere, the view of view_aspect
  None,            // row 7
};

// The rows in order; `lensOffsetEmpty`: the asset has no lens offset;
// `videoAbove90Fps`: the asset is a video of more than 90 frames per second.
// Camera type 100 (no camera record) is rendered flat as type 8.
RenderModelChoice ChooseRenderModel(const MediaAttributes& attributes, bool lensOffsetEmpty, bool videoAbove90Fps);

// The stereo model of a projection_layout: image layout 7 (LEFT_RIGHT) or
// 8 (TOP_BOTTOM), half or full sphere per eye, right eye first; unknown
// values (64 among them) as 1.
struct StereoLayout {
  int32_t imageLayout = 7;
  bool halfSphere = true;
  bool rightEyeFirst = false;
};
StereoLayout StereoLayoutOf(int32_t projectionLayout);

// Stabilisation types of the render engine.
enum StabType : int32_t { kStill = 0, kZDirectional = 1, kFullDirectional = 2, kBulletTime = 5 };

// The type the stabilisation handler sets when it enables the feature
// (source_media_type 0: bullet time or still; 1: full or Z-directional);
// -1: the handler sets no type.
int32_t StabilisationHandlerType(const MediaAttributes& attributes, const MediaSettings& requested);
// The type the direction handler sets, given the stabiliser's current one;
// `current` when the handler leaves it (camera type 7, bullet time, no
// stabiliser, other source types).
int32_t DirectionHandlerType(const MediaAttributes& attributes, const MediaSettings& requested, bool hasStabilizer,
                             int32_t current);

// The settings fields whose handlers run, in their order.
enum class SettingField { Accessory, Stabilization, Directional, ProjectionLayout };
std::vector<SettingField> ChangedSettings(const MediaSettings& applied, const MediaSettings& requested);

// Row 3's view of the sphere: field of view (radians) and distance.
constexpr double kBulletTimeFov = 1.0421360;
constexpr double kBulletTimeDistance = 0.8125;
// Row 6's vertical field of view from the horizontal one and the aspect
// (width : height): 2 atan(tan(f / 2) height / width).
double VerticalFov(double horizontalFov, double width, double height);

}  // namespace cormedia
