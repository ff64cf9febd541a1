// The dynamically stitched equirectangular panorama of a two-lens fisheye
// frame, drawn into a flat target: a grid over the whole target whose
// fragment program turns every output pixel into a direction, applies the
// stabilisation and the content rotation, and reads the dynamic stitcher's
// maps and both lens images there. The maps come from the object's own
// stitcher, or (external mode, the GPU dewarp handle) from SetStitchInfo.
// Render thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>

#include "RenderObject/Fisheye/DynamicStitchMaps.h"
#include "RenderObject/Fisheye/FisheyeRenderObject.h"

namespace orxrender {

class DynamicStitchDoubleFisheyeStitchObject : public FisheyeRenderObject, public DynamicStitchControls {
 public:
  struct VSParams {
    float pad[16] = {};
    glm::mat4 mvp{1.0f};
  };
  static_assert(sizeof(VSParams) == 8 * 16, "VSParam is eight vec4");
  struct FSParams {
    glm::mat4 rotation{1.0f};
    float map[4] = {};  // map width, height, colour-adjust switch
  };
  static_assert(sizeof(FSParams) == 5 * 16, "FSParam is five vec4");

  DynamicStitchDoubleFisheyeStitchObject(const FisheyeObjectParams& params, const std::string& name,
                                         bool externalStitchInfo = false);
  ~DynamicStitchDoubleFisheyeStitchObject() override;

  // External mode: the maps every later update draws with.
  void SetStitchInfo(const StitchInfo& info);
  // Depth format and sample count of the pipelines; only before the
  // resources are made.
  void SetPassFormat(int64_t depthFormat, int64_t sampleCount);

  // The grid, its pipelines, the map textures and (unless external) the
  // stitcher; 0.
  int32_t SetupResources() override;
  int32_t TextureCount() override;
  void PrepareRender(Oryol::Camera* camera, bool newFrame) override;
  bool UpdateMediaTextures(const std::shared_ptr<FrameTextureData>& frame, double sampleTime) override;
  ShaderSetupMap ShaderSetups() override;
  void ApplyTextureParams(const std::shared_ptr<MediaTexture>& texture) override;

  // The fragment program's rotation: Ry(pi) inverse(content S).
  static glm::mat4 SphereRotation(const glm::mat4& content, const glm::mat4& stabilization);

  bool IsExternal() const { return externalStitchInfo_; }
  const FSParams& GetFSParams() const { return fsParams_[family()]; }
  // The depth format and sample count the pipelines were made with.
  int64_t GetPipelineDepthFormat() const { return pipelineDepthFormat_; }
  int64_t GetPipelineSampleCount() const { return pipelineSampleCount_; }

 private:
  int family() const;

  VSParams vsParams_[2];
  FSParams fsParams_[2];
  TexFormatParams texFormatParams_[2];
  bool externalStitchInfo_ = false;
  StitchInfo external_;
  bool resourcesMade_ = false;
  bool passFormatSet_ = false;
  int64_t passDepthFormat_ = 0;
  int64_t passSampleCount_ = 0;
  int64_t pipelineDepthFormat_ = 0;
  int64_t pipelineSampleCount_ = 0;
};

}  // namespace orxrender
