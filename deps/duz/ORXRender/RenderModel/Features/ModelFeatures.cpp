/*
 * Gives a model three feature interfaces by forwarding their calls to three owned objects.
 * SetStabilizerEnabled does more than forward: it may have the derived model rebuild its render
 * object, and it then updates the logo. AttachFeatures points all three at the same render object.
 */
#include "RenderModel/Features/ModelFeatures.h"

#include "RenderObject/SphericalRenderObject.h"

namespace orxrender {

ModelFeatures::ModelFeatures(SphereSceneFeature* projector, int32_t meshKind, int32_t defaultFacing)
    : stabilizerFeature_(std::make_unique<StabilizerFeatureImpl>()),
      logoFeature_(std::make_unique<LogoFeatureImpl>(meshKind, defaultFacing)),
      stickerFeature_(std::make_unique<StickerFeatureImpl>(projector, meshKind)) {}

ModelFeatures::~ModelFeatures() {
  stickerFeature_.reset();
  logoFeature_.reset();
  stabilizerFeature_.reset();
}

void ModelFeatures::SetLogoEnabled(bool enabled) { logoFeature_->SetLogoEnabled(enabled); }
void ModelFeatures::SetLogoSize(float size) { logoFeature_->SetLogoSize(size); }
void ModelFeatures::SetLogoDirection(const glm::vec3& direction) { logoFeature_->SetLogoDirection(direction); }
void ModelFeatures::SetLogoImage(const std::shared_ptr<Asset>& image) { logoFeature_->SetLogoImage(image); }
const LogoParam& ModelFeatures::GetLogoParam() { return logoFeature_->GetLogoParam(); }

void ModelFeatures::SetStabilizerEnabled(bool enabled) {
  if (RebuildsForStabilizer(enabled)) {
    // Dynamic-vertex objects are built for one stabiliser setting.
    stabilizerFeature_->SetTarget(nullptr);
    // The switch is stored while no target is set, so the old object does not see it, and before
    // the rebuild, so the new object is attached with the setting already in place.
    stabilizerFeature_->SetStabilizerEnabled(enabled);
    RebuildForStabilizer(enabled);
  } else {
    stabilizerFeature_->SetStabilizerEnabled(enabled);
  }
  // The logo's matrix includes the stabilising rotation, so either branch can change it.
  RefreshLogoTransform();
}

void ModelFeatures::SetStabilizer(const std::shared_ptr<Stabilizer>& stabilizer) {
  stabilizerFeature_->SetStabilizer(stabilizer);
}
void ModelFeatures::SetUseAlternateStabilizerMatrix(bool alternate) {
  stabilizerFeature_->SetUseAlternateStabilizerMatrix(alternate);
}
const bool& ModelFeatures::IsStabilizerEnabled() { return stabilizerFeature_->IsStabilizerEnabled(); }

int32_t ModelFeatures::AddSticker(const StickerParam& param) { return stickerFeature_->AddSticker(param); }
void ModelFeatures::UpdateSticker(const StickerParam& param) { stickerFeature_->UpdateSticker(param); }
void ModelFeatures::RemoveSticker(int32_t id) { stickerFeature_->RemoveSticker(id); }
bool ModelFeatures::PickSticker(const glm::vec2& point, StickerParam& out) {
  return stickerFeature_->PickSticker(point, out);
}
bool ModelFeatures::GetStickerScreenRect(const StickerParam& param, glm::vec4& rect) {
  return stickerFeature_->GetStickerScreenRect(param, rect);
}
const StickerList& ModelFeatures::GetStickers() { return stickerFeature_->GetStickers(); }

// The logo feature keeps the pointer without owning the object, so call this again, with the
// replacement or null, when the render object is replaced or dropped. Null also releases the logo
// object.
void ModelFeatures::AttachFeatures(SphericalRenderObject* object) {
  stabilizerFeature_->SetTarget(object);
  logoFeature_->SetParentNode(object);
  stickerFeature_->SetParentNode(object);
}

// GetModelMatrix is pure virtual here, so this must not be called from this class's constructor or
// destructor.
void ModelFeatures::RefreshLogoTransform() { logoFeature_->SetTransform(GetModelMatrix()); }

}  // namespace orxrender
