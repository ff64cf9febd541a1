// The render model of a camera file's asset (sphere, flat stitched plane or
// flat plane, by the resolved type's category), and the stereo output
// layouts by their layout bit.
#pragma once

#include <memory>
#include <string>

#include "RenderModel/RenderModelType.h"

namespace orxrender {
class Asset;
class CompositeRenderModel;
class FisheyeModel;
class RenderModel;
}  // namespace orxrender

namespace atelier {

// Category 1 a sphere model, 2 a plane-stitching model, 3 a plane model of
// the type resolved for the asset; empty otherwise.
std::shared_ptr<orxrender::RenderModel> createRenderModel(orxrender::RenderModelType::Type type,
                                                          const std::shared_ptr<orxrender::Asset>& asset);
// The same for a descriptor already set up (and resolved) by the caller.
std::shared_ptr<orxrender::RenderModel> createRenderModel(const orxrender::RenderModelType& descriptor);

// What a stereo layout bit selects (an unknown bit: bit 1's).
struct StereoLayout {
  orxrender::ImageLayout imageLayout;  // LEFT_RIGHT or TOP_BOTTOM
  int outputEquiType;                  // 1 VR180, 0 VR360
  bool eyeSwap;
};
StereoLayout stereoLayoutFor(int layoutBit);

// The stereo panorama composite of a two-lens file: both eyes' panoramas in
// the layout of the stereo layout bit (1: left and right, VR180), the eyes
// swapped when the layout or `swapEyes` says so (not both), the lens
// meshes with per-vertex timing when `dynamicVertex` is set. Empty without
// a path or a fisheye model.
std::shared_ptr<orxrender::CompositeRenderModel> createStereoRenderModel(
    const std::string& path, const std::shared_ptr<orxrender::FisheyeModel>& fisheye,
    orxrender::ImageLayout fisheyeLayout, int layoutBit, bool swapEyes, bool dynamicVertex = false);

}  // namespace atelier
