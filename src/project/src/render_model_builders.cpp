/*
 * Turns an asset or a type descriptor into a concrete render model, and a stereo layout bit into
 * the arguments of a fisheye 3D panorama. The asset overload lets Source resolve the type first,
 * then hands the descriptor to the switch on its category. Missing input or an unlisted category
 * gives null, so callers must check the result.
 */
#include "project/render_model_builders.h"

#include "RenderModel/CompositeRenderModel.h"
#include "RenderModel/PlaneRenderModels.h"
#include "RenderModel/RenderModelFactory.h"
#include "RenderModel/SphereRenderModel.h"
#include "Source/Asset.h"
#include "Source/Source.h"

namespace atelier {

std::shared_ptr<orxrender::RenderModel> createRenderModel(orxrender::RenderModelType::Type type,
                                                          const std::shared_ptr<orxrender::Asset>& asset) {
  if (!asset) return nullptr;
  return createRenderModel(
      orxrender::Source::ResolveRenderModelTypeForAsset(asset.get(), orxrender::RenderModelType(type)));
}

std::shared_ptr<orxrender::RenderModel> createRenderModel(const orxrender::RenderModelType& descriptor) {
  switch (descriptor.GetCategory()) {
    case 1: return std::make_shared<orxrender::SphereRenderModel>(descriptor);
    case 2: return std::make_shared<orxrender::PlaneStitchingRenderModel>(descriptor);
    case 3: return std::make_shared<orxrender::PlaneRenderModel>(descriptor);
    default: return nullptr;
  }
}

StereoLayout stereoLayoutFor(int layoutBit) {
  using orxrender::ImageLayout;
  static const std::pair<int, StereoLayout> kLayouts[] = {
      {1, {ImageLayout::LEFT_RIGHT, 1, false}},  {2, {ImageLayout::LEFT_RIGHT, 1, true}},
      {4, {ImageLayout::TOP_BOTTOM, 1, false}},  {8, {ImageLayout::TOP_BOTTOM, 1, true}},
      {16, {ImageLayout::TOP_BOTTOM, 0, false}}, {32, {ImageLayout::TOP_BOTTOM, 0, true}},
  };
  // Compares whole values, not masks: 16 finds the fifth row, while 0, 64 or a combination such as
  // 3 matches none and gets the first row.
  for (const auto& [bit, layout] : kLayouts)
    if (bit == layoutBit) return layout;
  return kLayouts[0].second;
}

std::shared_ptr<orxrender::CompositeRenderModel> createStereoRenderModel(
    const std::string& path, const std::shared_ptr<orxrender::FisheyeModel>& fisheye,
    orxrender::ImageLayout fisheyeLayout, int layoutBit, bool swapEyes, bool dynamicVertex) {
  if (path.empty() || !fisheye) return nullptr;
  const StereoLayout layout = stereoLayoutFor(layoutBit);
  // Inequality of two bools is an exclusive or: with layoutBit 2 the row already swaps the eyes,
  // so swapEyes true turns the swap off again.
  return orxrender::RenderModelFactory::CreateFisheye3DVRPanorama(fisheye, fisheyeLayout, dynamicVertex, layout.outputEquiType,
                                                                  layout.imageLayout, layout.eyeSwap != swapEyes);
}

}  // namespace atelier
