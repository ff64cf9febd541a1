#include "Filters/ColorAdjustment/LookupFilter.h"

#include "Filters/FilterObject/FilterObjectFactory.h"
#include "Filters/FilterObject/FilterPrograms.h"

namespace orxrender {

LookupFilter::LookupFilter() = default;

LookupFilter::~LookupFilter() = default;

void LookupFilter::loadImage() {
  image_.Begin(appContext_);
  drawState_.FSTexture[1] = LoadFilterAssetTexture(appContext_, imageName_);
  image_.End();
}

void LookupFilter::SetLookupImageName(const std::string& fileName) {
  imageName_ = fileName;
  if (IsInitialized() && !imageName_.empty()) loadImage();
}

void LookupFilter::InitResources() {
  FilterObject::InitResources();
  if (!imageName_.empty()) loadImage();
}

void LookupFilter::ApplyUniforms() {
  ApplyFilterBlock(gfx(), Oryol::ShaderStage::FragmentShader, 0, "FSParam", params_, 1);
}

Oryol::ShaderSetup LookupFilter::GetShaderSetup() { return LookupProgram::Setup(); }

}  // namespace orxrender
