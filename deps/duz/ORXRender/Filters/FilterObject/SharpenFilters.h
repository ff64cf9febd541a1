// Neighbourhood filters: 3 x 3 sharpening by a sharpness value, sharpening
// against the four direct neighbours, and the two-pass Sobel filters (a grey
// image first, through an inner GrayScaleFilter, then the Sobel magnitude:
// bright edges on black, or dark edges on white for the sketch).
#pragma once

#include <memory>

#include "Filters/FilterObject/FilterObject.h"
#include "Filters/FilterObject/LookFilters.h"

namespace orxrender {

// 3 x 3 sharpening: the centre weighs 1 + 8s and the eight neighbours -s,
// with s = 0.2 x sharpness. Not registered by name.
class SharpnessFilter : public FilterObject {
 public:
  std::string GetName() const override { return "SharpnessFilter"; }
  std::string GetTypeTag() const override { return "Sharpness"; }
  bool DrawsWholePixels() const override { return true; }
  void SetSharpness(float sharpness) { sharpness_ = sharpness; }
  float GetSharpness() const { return sharpness_; }
  // Texel step 1 / width and 1 / height; a size of 0 gives a step of 1.
  void SetImageSize(float width, float height);
  // A valid texture also sets the texel step from its size; an invalid one
  // keeps the previous step.
  void SetInputTexture(const Oryol::Id& texture) override;
  void ApplyUniforms() override;
  Oryol::ShaderSetup GetShaderSetup() override;
  // FSParams: strength (written at the draw), texel width, texel height.
  const float* Params() const { return params_; }

 private:
  float sharpness_ = 0.0f;
  float params_[4] = {0.0f, 1.0f, 1.0f, 0.0f};
};

// Sharpening against the four direct neighbours: the centre weighs 1 + 4s
// and each neighbour -s (s the sharpness, 1 by default). The texel step
// follows the rectangle of each draw.
class SharpenFilter : public FilterObject {
 public:
  std::string GetName() const override { return "SharpenFilter"; }
  std::string GetTypeTag() const override { return "Sharpen"; }
  void SetSharpness(float sharpness) { params_[4] = sharpness; }
  float GetSharpness() const { return params_[4]; }
  void SetInputTexture(const Oryol::Id& texture) override { drawState_.FSTexture[0] = texture; }
  void Draw(const FilterRect& rect) override;
  void ApplyUniforms() override;
  Oryol::ShaderSetup GetShaderSetup() override;
  // VSParam (texel width, height) then FSParam (sharpness).
  const float* Params() const { return params_; }

 protected:
  // Texel step from the rectangle, in double precision.
  void setStepFromRect(const FilterRect& rect);
  float params_[8] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
};

// The two-pass Sobel filters. Render: the inner grey filter draws the input
// into the first pass of the list; the Sobel program reads that pass and
// draws into the last one (the default framebuffer when that entry is
// null). Given no pass at all they log at E and draw nothing. Edge strength
// FSParam.x = 1.
class SobelFilterBase : public SharpenFilter {
 public:
  SobelFilterBase();
  ~SobelFilterBase() override;
  int GetRenderTargetCount() const override { return 2; }
  void SetInputTexture(const Oryol::Id& texture) override;
  void UpdateTextures(const std::vector<Oryol::Id>& textures) override;
  void InitResources() override;
  void Render(const FilterRect& rect, const std::vector<Oryol::PooledPass*>& targets) override;
  using FilterObject::UpdateTextures;

 protected:
  std::unique_ptr<GrayScaleFilter> grey_;
};

class SketchFilter : public SobelFilterBase {
 public:
  std::string GetName() const override { return "SketchFilter"; }
  std::string GetTypeTag() const override { return "Sketch"; }
  Oryol::ShaderSetup GetShaderSetup() override;
};

class SobelEdgeFilter : public SobelFilterBase {
 public:
  std::string GetName() const override { return "SobelEdgeFilter"; }
  std::string GetTypeTag() const override { return "SobelEdge"; }
  Oryol::ShaderSetup GetShaderSetup() override;
};

}  // namespace orxrender
