// Compositing filters: the frame over a background by one opacity, or
// through a mask's alpha. The background and the mask come from image files
// (textures under the filter's own image labels) or as texture ids, also
// from a composite model's input list (frame, background, mask).
#pragma once

#include <memory>

#include "Filters/FilterObject/FilterObject.h"
#include "Source/ImageAsset.h"

namespace orxrender {

class AlphaBlendFilter : public FilterObject {
 public:
  std::string GetName() const override { return "AlphaBlendFilter"; }
  std::string GetTypeTag() const override { return "AlphaBlend"; }
  // The frame's opacity over the background (0 by default: only the
  // background shows); not range-checked.
  void SetAlpha(float alpha) { params_[0] = alpha; }
  float GetAlpha() const { return params_[0]; }
  // With resources the texture is made at once, otherwise in InitResources.
  void SetBackgroundImage(const std::shared_ptr<ImageAsset>& image);
  // Destroys the image's texture (if any) and uses the id instead.
  void SetBackgroundTexture(const Oryol::Id& texture);
  void SetInputTexture(const Oryol::Id& texture) override { drawState_.FSTexture[0] = texture; }
  // The first id is the frame, a second the background; more are ignored.
  void UpdateTextures(const std::vector<Oryol::Id>& textures) override;
  using FilterObject::UpdateTextures;
  void InitResources() override;
  void ApplyUniforms() override;
  Oryol::ShaderSetup GetShaderSetup() override;
  // Without a background (an image or a texture) the blend has nothing to
  // show under the frame.
  std::string WhatIsMissing() const override;
  const FilterResourceLabel& ImageLabel() const { return image_; }

 private:
  float params_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  FilterResourceLabel image_;
  std::shared_ptr<ImageAsset> background_;
};

class AlphaMaskBlendFilter : public FilterObject {
 public:
  std::string GetName() const override { return "AlphaMaskBlendFilter"; }
  std::string GetTypeTag() const override { return "AlphaMaskBlend"; }
  void SetBackgroundImage(const std::shared_ptr<ImageAsset>& image);
  void SetMaskImage(const std::shared_ptr<ImageAsset>& image);
  // Destroy the image's texture and release the image; the id is used.
  void SetBackgroundTexture(const Oryol::Id& texture);
  void SetMaskTexture(const Oryol::Id& texture);
  void SetInputTexture(const Oryol::Id& texture) override { drawState_.FSTexture[1] = texture; }
  // Frame, then background, then mask.
  void UpdateTextures(const std::vector<Oryol::Id>& textures) override;
  using FilterObject::UpdateTextures;
  void InitResources() override;
  Oryol::ShaderSetup GetShaderSetup() override;
  // The background and the mask, each an image or a texture.
  std::string WhatIsMissing() const override;
  const FilterResourceLabel& BackgroundLabel() const { return backgroundImage_; }
  const FilterResourceLabel& MaskLabel() const { return maskImage_; }

 private:
  FilterResourceLabel backgroundImage_;
  FilterResourceLabel maskImage_;
  std::shared_ptr<ImageAsset> background_;
  std::shared_ptr<ImageAsset> mask_;
};

}  // namespace orxrender
