#include "Filters/ColorAdjustment/LookupFilter.h"

#include "Filters/FilterObject/FilterObjectFactory.h"
#include "Filters/FilterObject/FilterPrograms.h"

namespace orxrender {

LookupFilter::LookupFilter() = default;

LookupFilter::~LookupFilter() { releaseImage(); }

void LookupFilter::releaseImage() {
  if (imageLabel_ != Oryol::ResourceLabels::Invalid && imageContext_ != nullptr) {
    imageContext_->gfx()->DestroyResources(imageLabel_);
  }
  imageLabel_ = Oryol::ResourceLabels::Invalid;
  imageContext_ = nullptr;
  drawState_.FSTexture[1] = Oryol::Id::InvalidId();
}

void LookupFilter::loadImage() {
  releaseImage();
  Oryol::Gfx* g = gfx();
  g->PushResourceLabel();
  drawState_.FSTexture[1] = LoadFilterAssetTexture(appContext_, imageName_);
  imageLabel_ = g->PopResourceLabel();
  imageContext_ = appContext_;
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
