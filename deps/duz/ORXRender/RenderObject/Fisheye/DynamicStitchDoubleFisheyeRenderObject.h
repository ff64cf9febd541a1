// The two fisheye images of a two-lens recording shown on a sphere around
// the viewer with dynamic stitching: for every frame the dynamic stitcher
// gives an equirectangular UV look-up map (where each direction lies in lens
// 0 and lens 1) and an alpha map (how much of lens 0 it takes). The sphere's
// vertex program reads the look-up, fusion and colour-adjustment maps per
// vertex; the fragment program samples both lenses and blends them by the
// alpha map. Render thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>

#include "RenderObject/Fisheye/DynamicStitchMaps.h"
#include "RenderObject/Fisheye/FisheyeRenderObject.h"

namespace orxrender {

// The class keeps its established spelling: callers name it so.
class DynamicStatichDoubleFisheyeRenderObject : public FisheyeRenderObject, public DynamicStitchControls {
 public:
  struct VSParams {
    glm::mat4 mvp{1.0f};
    float pad[16] = {};
    float map[4] = {};  // map width, height, colour-adjust switch
  };
  static_assert(sizeof(VSParams) == 9 * 16, "VSParam is nine vec4");

  // A params record without a fisheye model is a failed check.
  DynamicStatichDoubleFisheyeRenderObject(const FisheyeObjectParams& params, const std::string& name);
  ~DynamicStatichDoubleFisheyeRenderObject() override;


  // The sphere, its pipelines, the map textures and the stitcher; 0.
  int32_t SetupResources() override;
  int32_t TextureCount() override;
  void PrepareRender(Oryol::Camera* camera, bool newFrame) override;
  bool UpdateMediaTextures(const std::shared_ptr<FrameTextureData>& frame, double sampleTime) override;
  ShaderSetupMap ShaderSetups() override;
  void ApplyTextureParams(const std::shared_ptr<MediaTexture>& texture) override;

  const VSParams& GetVSParams() const { return vsParams_[family()]; }
  int32_t GetCellCount() const { return cellCount_; }

 private:
  int family() const;

  VSParams vsParams_[2];
  std::array<float, 4> fsParams_[2] = {};
  TexFormatParams texFormatParams_[2];
  int32_t cellCount_ = 0;
};

}  // namespace orxrender
