/*
 * Loads a look-up image into fragment slot 1 and passes the intensity to the program. The image
 * name may come before or after the resources: SetLookupImageName loads at once if they exist,
 * otherwise InitResources does. A failed load is remembered in missing_, which ApplyUniforms
 * consults.
 */
#include "Filters/ColorAdjustment/LookupFilter.h"

#include "Filters/FilterObject/FilterObjectFactory.h"
#include "Filters/FilterObject/FilterPrograms.h"
#include "llog/llog.h"

namespace orxrender {

LookupFilter::LookupFilter() = default;

LookupFilter::~LookupFilter() = default;

void LookupFilter::loadImage() {
  image_.Begin(appContext_);
  drawState_.FSTexture[1] = LoadFilterAssetTexture(appContext_, imageName_);
  image_.End();
  missing_.clear();
  if (!drawState_.FSTexture[1].IsValid()) {
    missing_ = GetFilterAssetFolder() + imageName_;
    LLOG(ERROR) << "look-up image " << missing_ << " did not load: the look draws its input";
  }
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
  // Without its image the program mixes none of the (empty) look-up in.
  float params[4] = {params_[0], params_[1], params_[2], params_[3]};
  // Zeroes the local copy only, so a set intensity of 0.7 survives and applies again once an image
  // loads.
  if (!missing_.empty()) params[0] = 0.0f;
  ApplyFilterBlock(gfx(), Oryol::ShaderStage::FragmentShader, 0, "FSParam", params, 1);
}

Oryol::ShaderSetup LookupFilter::GetShaderSetup() { return LookupProgram::Setup(); }

}  // namespace orxrender
