/*
 * Chooses and builds the sphere on which a clip is drawn, for both preview and export. The lens
 * offset decides the projection, the stabilizer is fetched from a cache under an optional selfie
 * override, and the two results are combined into a model with a fixed view mode.
 */
#include "project/rendering/farsight_sphere.h"

#include <RenderModel/Features/StabilizerFeature.h>
#include <RenderModel/SphereRenderModel.h>
#include <Source/Asset.h>

#include "Stabilization/Stabilizer.h"
#include "Util/CameraController.h"
#include "Util/SphereViewMode.h"
#include "meta_data/corva_metadata.h"
#include "project/stabilizer_cache.h"
#include "utilities/helpers.h"

namespace atelier {

orxrender::RenderModelType farsightSphereType(const FarsightSphereChoice& choice) {
  using orxrender::RenderModelType;
  RenderModelType type(RenderModelType::SPHERE_AUTO);
  // Without an offset there is nothing to stitch by, so the picture is treated as equirectangular
  // and the remaining choices are ignored.
  if (choice.offset.empty()) {
    type.SetType(RenderModelType::SPHERE_EQUIRECTANGULAR);
    type.SetDynamicVertex(false);
    type.SetImageLayout(orxrender::ImageLayout(0));
    return type;
  }
  type.SetType(RenderModelType::SPHERE_STITCHING);
  type.SetOffset(choice.offset);
  type.SetDynamicVertex(true);
  util::Helpers::setupDynamicStitching(type, choice.dynamicStitching, choice.accessory, choice.skykit,
                                       choice.imageFusion, true, choice.forExport);
  // Layout 2 is used when the group holds more than one file, otherwise 0.
  type.SetImageLayout(orxrender::ImageLayout(choice.twoFiles ? 2 : 0));
  if (!choice.forExport && type.GetDynamicStitchType() != 0) {
    // Seam maps made on the render thread take the CPU path: OpenCL would
    // build its kernels there first and hold the picture back.
    type.SetAsync(true);
    // Clears only the bit of value 2 and keeps the others: flags 3 become 1, and flags 1 stay 1.
    type.SetHwaccelFlags(type.GetHwaccelFlags() & ~2);
  }
  return type;
}

// The override is written to the asset just for the cache lookup and then put back, because the
// asset belongs to the metadata and outlives this call. With an own flag of true and selfie false,
// the asset holds 0 during getStabilizer() and 1 again afterwards. Null metadata or a null asset
// gives a null stabilizer.
std::shared_ptr<orxrender::Stabilizer> farsightStabilizer(const std::shared_ptr<CorvaMetaData>& metadata,
                                                          std::optional<bool> selfie) {
  const std::shared_ptr<orxrender::Asset> asset = metadata ? metadata->GetAsset() : nullptr;
  if (!asset) return nullptr;
  const bool own = asset->IsSelfie();
  if (selfie) asset->SetExtraMetadata("is_selfie", extra_info::MetadataValue(uint8_t(*selfie ? 1 : 0)));
  auto stabilizer = StabilizerCache::instance().getStabilizer(asset.get(), true);
  if (selfie) asset->SetExtraMetadata("is_selfie", extra_info::MetadataValue(uint8_t(own ? 1 : 0)));
  return stabilizer;
}

std::shared_ptr<orxrender::RenderModel> makeFarsightSphere(const orxrender::RenderModelType& type,
                                                           const std::shared_ptr<orxrender::Stabilizer>& stabilizer) {
  // An auto-framed clip is a flat view: the camera sits in the sphere's
  // centre (the engine's standard view 1, 90 degrees high).
  auto model = std::make_shared<orxrender::SphereRenderModel>(
      type, std::make_shared<orxrender::CameraController>(orxrender::SphereViewMode::OfType(kFarsightViewMode, false)),
      true);
  // A null stabilizer is accepted: the model is then returned without stabilization being switched
  // on here.
  if (stabilizer) {
    if (auto* feature = dynamic_cast<orxrender::StabilizerFeature*>(model.get())) {
      feature->SetStabilizer(stabilizer);
      feature->SetStabilizerEnabled(true);
    }
  }
  return model;
}

}  // namespace atelier
