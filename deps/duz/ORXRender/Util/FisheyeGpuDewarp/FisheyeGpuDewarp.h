// One lens of a two-lens frame rendered through a lens map into an RGBA
// image in host memory: the external-map panorama object ("dewarp") drawn
// with a weight map that selects one lens (all 1.0: the first lens of the
// map, all 0.0: the second) into a target of the render size, reduced to the
// output size by the 5 x 5 box of the "ScaleDown" program and read back.
// The image's rows come in GL read-back order (its first row is the
// target's bottom row, which holds the map's first row); its columns are
// the map's half a turn on and mirrored (the plane stitching's orientation
// puts the map's first lens in the middle). Image fusion owns two of these,
// one per lens.
//
// Calling order, all on the thread of the GL context: construct, Init once,
// Dewarp per frame, Release, destroy. Destroying an initialised dewarper
// without Release is a failed check.
#pragma once

#include <cstdint>
#include <memory>

#include "Engine/Base/Camera.h"
#include "Engine/Render/RenderObject.h"
#include "Gfx/Gfx.h"

namespace Oryol {
class AppContext;
}

namespace orxrender {

class DynamicStitchDoubleFisheyeStitchObject;
class FrameTextureData;
class ImageCPUData;

class FisheyeGpuDewarp {
 public:
  // The render size is raised to the output size where that is larger, so
  // that every pixel read back lies inside the target.
  FisheyeGpuDewarp(int outputWidth, int outputHeight, int renderWidth, int renderHeight, int mapWidth, int mapHeight);
  ~FisheyeGpuDewarp();
  FisheyeGpuDewarp(const FisheyeGpuDewarp&) = delete;
  FisheyeGpuDewarp& operator=(const FisheyeGpuDewarp&) = delete;

  // The panorama object, both targets, the weight maps and the scale-down
  // pass, under one resource label; twoTextures: the frame carries each
  // lens as a texture of its own. True.
  bool Init(Oryol::AppContext* context, int twoTextures);
  // The lens (0 or 1) of the frame through the lens map (the UV look-up map
  // of a stitch): an output-size RGBA image (format 13), never null.
  std::shared_ptr<ImageCPUData> Dewarp(const std::shared_ptr<FrameTextureData>& frame,
                                       const std::shared_ptr<ImageCPUData>& lensMap, int lensIndex);
  // Frees the GPU resources (once; a second call finds none); true.
  bool Release();

  bool IsInited() const { return inited_; }
  int OutputWidth() const { return outputWidth_; }
  int OutputHeight() const { return outputHeight_; }
  int RenderWidth() const { return renderWidth_; }
  int RenderHeight() const { return renderHeight_; }
  int MapWidth() const { return mapWidth_; }
  int MapHeight() const { return mapHeight_; }
  Oryol::ResourceLabel Label() const { return label_; }
  const std::shared_ptr<DynamicStitchDoubleFisheyeStitchObject>& StitchObject() const { return stitchObject_; }
  // The weight map of a lens index (format 16, role 2).
  const std::shared_ptr<ImageCPUData>& WeightMap(int lensIndex) const {
    return lensIndex == 0 ? weightMap0_ : weightMap1_;
  }

 private:
  Oryol::Gfx* gfx_ = nullptr;
  bool inited_ = false;
  int outputWidth_ = 0;
  int outputHeight_ = 0;
  int renderWidth_ = 0;
  int renderHeight_ = 0;
  int mapWidth_ = 0;
  int mapHeight_ = 0;
  std::shared_ptr<Oryol::Scene> scene_;
  std::shared_ptr<Oryol::OrthographicCamera> camera_;
  Oryol::ResourceLabel label_ = Oryol::ResourceLabels::Invalid;
  Oryol::Id intermediateTexture_;
  Oryol::Id firstPass_;
  Oryol::Id secondPass_;
  std::shared_ptr<DynamicStitchDoubleFisheyeStitchObject> stitchObject_;
  std::shared_ptr<ImageCPUData> weightMap0_;
  std::shared_ptr<ImageCPUData> weightMap1_;
  Oryol::DrawState scaleDownState_;
  uint32_t scaleDownLayoutHash_ = 0;
  float scaleDownParams_[4] = {};
};

}  // namespace orxrender
