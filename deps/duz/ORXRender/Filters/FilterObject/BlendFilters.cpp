/*
 * Binds the frame, the background and, for the masked blend, the mask to fixed texture slots. An
 * image given before initialisation is only kept, and InitResources makes its texture; one given
 * later gets its texture at once. The slots differ between the two filters: the plain blend has
 * the frame in 0 and the background in 1, the masked one has the mask in 0, the frame in 1 and the
 * background in 2.
 */
#include "Filters/FilterObject/BlendFilters.h"

#include "Filters/FilterObject/FilterObjectFactory.h"
#include "Filters/FilterObject/FilterPrograms.h"

namespace orxrender {

void AlphaBlendFilter::SetBackgroundImage(const std::shared_ptr<ImageAsset>& image) {
  background_ = image;
  if (IsInitialized() && background_) MakeFilterImageTexture(appContext_, background_.get(), image_, drawState_, 1);
}

void AlphaBlendFilter::SetBackgroundTexture(const Oryol::Id& texture) {
  image_.Release();
  drawState_.FSTexture[1] = texture;
}

void AlphaBlendFilter::UpdateTextures(const std::vector<Oryol::Id>& textures) {
  if (!textures.empty()) SetInputTexture(textures[0]);
  if (textures.size() >= 2) SetBackgroundTexture(textures[1]);
}

void AlphaBlendFilter::InitResources() {
  // The base class goes first, before textures are made from the kept images.
  FilterObject::InitResources();
  if (background_) MakeFilterImageTexture(appContext_, background_.get(), image_, drawState_, 1);
}

void AlphaBlendFilter::ApplyUniforms() {
  ApplyFilterBlock(gfx(), Oryol::ShaderStage::FragmentShader, 0, "FSParams", params_, 1);
}

Oryol::ShaderSetup AlphaBlendFilter::GetShaderSetup() { return AlphaBlendProgram::Setup(); }

std::string AlphaBlendFilter::WhatIsMissing() const {
  // A kept image counts even before its texture exists.
  if (background_ || drawState_.FSTexture[1].IsValid()) return {};
  return "a background picture to blend the frame over";
}

void AlphaMaskBlendFilter::SetBackgroundImage(const std::shared_ptr<ImageAsset>& image) {
  background_ = image;
  if (IsInitialized() && background_) {
    MakeFilterImageTexture(appContext_, background_.get(), backgroundImage_, drawState_, 2);
  }
}

void AlphaMaskBlendFilter::SetMaskImage(const std::shared_ptr<ImageAsset>& image) {
  mask_ = image;
  if (IsInitialized() && mask_) MakeFilterImageTexture(appContext_, mask_.get(), maskImage_, drawState_, 0);
}

void AlphaMaskBlendFilter::SetBackgroundTexture(const Oryol::Id& texture) {
  backgroundImage_.Release();
  // Without this, InitResources would make the image's texture again and replace the id set here.
  background_.reset();
  drawState_.FSTexture[2] = texture;
}

void AlphaMaskBlendFilter::SetMaskTexture(const Oryol::Id& texture) {
  maskImage_.Release();
  mask_.reset();
  drawState_.FSTexture[0] = texture;
}

// Inputs that the list does not reach keep what they had: two ids leave the mask alone.
void AlphaMaskBlendFilter::UpdateTextures(const std::vector<Oryol::Id>& textures) {
  if (!textures.empty()) SetInputTexture(textures[0]);
  if (textures.size() >= 2) SetBackgroundTexture(textures[1]);
  if (textures.size() >= 3) SetMaskTexture(textures[2]);
}

void AlphaMaskBlendFilter::InitResources() {
  FilterObject::InitResources();
  if (background_) MakeFilterImageTexture(appContext_, background_.get(), backgroundImage_, drawState_, 2);
  if (mask_) MakeFilterImageTexture(appContext_, mask_.get(), maskImage_, drawState_, 0);
}

Oryol::ShaderSetup AlphaMaskBlendFilter::GetShaderSetup() { return AlphaMaskBlendProgram::Setup(); }

std::string AlphaMaskBlendFilter::WhatIsMissing() const {
  const bool background = background_ || drawState_.FSTexture[2].IsValid();
  const bool mask = mask_ || drawState_.FSTexture[0].IsValid();
  // From here on at least one input is missing, so the last line only has to tell which one.
  if (background && mask) return {};
  if (!background && !mask) return "a background picture and a mask";
  return background ? "a mask" : "a background picture";
}

}  // namespace orxrender
