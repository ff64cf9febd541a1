/*
 * Loads the images of the image looks into their texture slots and uploads the uniform block of
 * the plain copy. ImageNames and InitResources are generated per look from the list in the header,
 * so a new image look needs no code here.
 */
#include "Filters/FilterObject/LookFilters.h"

#include "Filters/FilterObject/FilterObjectFactory.h"

namespace orxrender {
namespace {

// The paths of the images that did not load, ", " between them.
std::string loadImages(FilterObject& filter, Oryol::DrawState& state, const std::vector<std::string>& names) {
  std::string missing;
  for (size_t i = 0; i < names.size(); i++) {
    // Slot 0 belongs to the input, so image i goes to slot i + 1. A failed load still uses up its
    // slot, which keeps the later images where the program expects them.
    state.FSTexture[i + 1] = LoadFilterAssetTexture(filter.GetAppContext(), names[i]);
    if (state.FSTexture[i + 1].IsValid()) continue;
    if (!missing.empty()) missing += ", ";
    missing += GetFilterAssetFolder() + names[i];
  }
  return missing;
}

}  // namespace

#define ORXRENDER_DEFINE_IMAGE_LOOK(CLASS, NAME, TAG, PROGRAM, ...) \
  const std::vector<std::string>& CLASS::ImageNames() {             \
    static const std::vector<std::string> names = {__VA_ARGS__};    \
    return names;                                                   \
  }                                                                 \
  void CLASS::InitResources() {                                     \
    missing_ = loadImages(*this, drawState_, ImageNames());         \
    FilterObject::InitResources();                                  \
  }
ORXRENDER_IMAGE_LOOKS(ORXRENDER_DEFINE_IMAGE_LOOK)
#undef ORXRENDER_DEFINE_IMAGE_LOOK

void OriginFilter::ApplyUniforms() {
  // One four-float block; the second value, 1, is the alpha override's off state.
  const float params[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  ApplyFilterBlock(gfx(), Oryol::ShaderStage::FragmentShader, 0, "FSParams", params, 1);
}

}  // namespace orxrender
