// The generic 2-D look-up filter: a 512 x 512 image of 64 tiles maps each
// colour (LookupProgram), mixed with the input by an intensity (1 by
// default). The image is a file of the filter asset folder, loaded into
// fragment slot 1 when the filter has its resources. An image that does not
// load is named in an E line and the filter then draws its input unchanged
// (WhatIsMissing names it).
#pragma once

#include <string>

#include "Filters/FilterObject/FilterObject.h"

namespace orxrender {

class LookupFilter : public FilterObject {
 public:
  LookupFilter();
  ~LookupFilter() override;
  std::string GetName() const override { return "LookupFilter"; }
  std::string GetTypeTag() const override { return "Lookup"; }
  void SetIntensity(float intensity) { params_[0] = intensity; }
  float GetIntensity() const { return params_[0]; }
  // Stores the name; with resources already there the image is loaded at
  // once (replacing the previous one).
  void SetLookupImageName(const std::string& fileName);
  const std::string& GetLookupImageName() const { return imageName_; }
  void SetInputTexture(const Oryol::Id& texture) override { drawState_.FSTexture[0] = texture; }
  void InitResources() override;
  void ApplyUniforms() override;
  // The path of the look-up image that did not load, or empty.
  std::string WhatIsMissing() const override { return missing_; }
  Oryol::ShaderSetup GetShaderSetup() override;

 private:
  void loadImage();

  float params_[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  std::string imageName_;
  std::string missing_;
  FilterResourceLabel image_;
};

}  // namespace orxrender
