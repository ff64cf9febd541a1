#pragma once
// The logo, stabiliser and sticker features of a model that draws a
// 360-degree picture (the sphere and plane stitching models): the three
// feature objects, the forwarding of every call to them, and the stabiliser
// switch that rebuilds a dynamic-vertex render object. The model hands its
// render object over (`AttachFeatures`) and refreshes the logo transform.
// Render thread of the owning model.
#include <cstdint>
#include <memory>

#include <glm/mat4x4.hpp>

#include "RenderModel/Features/LogoFeature.h"
#include "RenderModel/Features/StabilizerFeature.h"
#include "RenderModel/Features/StickerFeature.h"

namespace orxrender {

class SphereSceneFeature;
class SphericalRenderObject;

class ModelFeatures : public LogoFeature, public StabilizerFeature, public StickerFeature {
 public:
  // meshKind 1 draws the logo and the stickers on the sphere, 0 flattened
  // into the panorama; the logo's orientation code is the type's default
  // facing. The sticker object picks through `projector`.
  ModelFeatures(SphereSceneFeature* projector, int32_t meshKind, int32_t defaultFacing);
  // Deletes the sticker, logo and stabiliser objects in this order.
  ~ModelFeatures() override;

  void SetLogoEnabled(bool enabled) override;
  void SetLogoSize(float size) override;
  void SetLogoDirection(const glm::vec3& direction) override;
  void SetLogoImage(const std::shared_ptr<Asset>& image) override;
  const LogoParam& GetLogoParam() override;

  // A switch that the model's render object cannot follow (dynamic vertices)
  // detaches it, switches, rebuilds and attaches the new one; then the logo
  // transform is refreshed.
  void SetStabilizerEnabled(bool enabled) override;
  void SetStabilizer(const std::shared_ptr<Stabilizer>& stabilizer) override;
  void SetUseAlternateStabilizerMatrix(bool alternate) override;
  const bool& IsStabilizerEnabled() override;

  int32_t AddSticker(const StickerParam& param) override;
  void UpdateSticker(const StickerParam& param) override;
  void RemoveSticker(int32_t id) override;
  bool PickSticker(const glm::vec2& point, StickerParam& out) override;
  bool GetStickerScreenRect(const StickerParam& param, glm::vec4& rect) override;
  const StickerList& GetStickers() override;

  LogoFeatureImpl& GetLogoFeature() { return *logoFeature_; }
  StickerFeatureImpl& GetStickerFeature() { return *stickerFeature_; }
  // The transform of the logo: the facing (and turn) times the stabilising
  // rotation at the frame's time.
  virtual glm::mat4 GetModelMatrix() = 0;

 protected:
  // The render object (or null) to the stabiliser, logo and sticker objects.
  void AttachFeatures(SphericalRenderObject* object);
  void RefreshLogoTransform();
  // True when the model's render object must be rebuilt for a new switch.
  virtual bool RebuildsForStabilizer(bool enabled) = 0;
  // Rebuilds the render object for the switch and attaches it.
  virtual void RebuildForStabilizer(bool enabled) = 0;

  std::unique_ptr<StabilizerFeatureImpl> stabilizerFeature_;
  std::unique_ptr<LogoFeatureImpl> logoFeature_;
  std::unique_ptr<StickerFeatureImpl> stickerFeature_;
};

}  // namespace orxrender
