// Underwater colour restoration of every rendered frame by its handle,
// drawn with a plain copy of the handle's result; until the handle has a
// result the input is drawn. Inputs below 128 pixels either way are not
// processed; odd sizes are processed after a warning. The handle is
// initialised for every input size. Only direct copy (copy mode 1) runs
// here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Algo/ColorRestorationUnderWaterHandle.h"
#include "Filters/FilterObject/FilterObject.h"

namespace orxrender {

class ColorRestorationUnderWaterFilter : public FilterObject {
 public:
  ColorRestorationUnderWaterFilter();
  ~ColorRestorationUnderWaterFilter() override;
  std::string GetName() const override { return "ColorRestorationUnderWaterFilter"; }
  std::string GetTypeTag() const override { return "ColorRestorationUnderWater"; }

  void SetCopyMode(int32_t mode);
  int32_t GetCopyMode() const { return handle_->copyMode_; }
  ColorRestorationUnderWaterHandle& Handle() { return *handle_; }
  // What kept the last frame from being processed (a size the handle does
  // not take, a module that did not open or failed); empty before the
  // first frame and after a processed one.
  std::string WhatIsMissing() const override { return lastIssue_; }

  using FilterObject::UpdateTextures;
  void UpdateTextures(const std::vector<Oryol::Id>& textures, const std::vector<Oryol::PooledPass*>& passes) override;
  void SetInputTexture(const Oryol::Id& texture) override;
  Oryol::ShaderSetup GetShaderSetup() override;

 private:
  std::string lastIssue_;
  std::unique_ptr<ColorRestorationUnderWaterHandle> handle_;
};

}  // namespace orxrender
