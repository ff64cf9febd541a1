// 360-degree content on a sphere seen from inside by a perspective camera:
// the stitched panorama of two fisheye lenses, an equirectangular panorama
// or one dewarped lens. The model owns the one render object that draws, the
// camera and its controller, and the stabiliser link; it maps screen points
// to sphere directions and chooses which lens faces forward; its logo and
// stickers hang under the render object, the logo fixed to the stabilised
// picture. Render thread of the owning renderer.
#pragma once
#include <array>

#include <cstdint>
#include <memory>

#include <glm/mat4x4.hpp>

#include "RenderModel/Features/FacingControlFeature.h"
#include "RenderModel/Features/ModelFeatures.h"
#include "RenderModel/Features/SphereSceneFeature.h"
#include "RenderModel/RenderModel.h"

namespace Oryol {
class PerspectiveCamera;
}

namespace orxrender {

class BaseCameraController;
class SphericalRenderObject;

class SphereRenderModel : public RenderModel,
                          public ModelFeatures,
                          public SphereSceneFeature,
                          public FacingControlFeature {
 public:
  // A controller with the standard view of type 0; interactive.
  explicit SphereRenderModel(const RenderModelType& type);
  SphereRenderModel(const RenderModelType& type, const std::shared_ptr<BaseCameraController>& controller,
                    bool interactive);
  ~SphereRenderModel() override;

  // Rebuilds the render object on every call. The type must keep the image
  // layout; the model must be initialised.
  void UpdateModel(const RenderModelType& type) override;
  bool SupportModel(const RenderModelType& type) override;
  int GetRequiredTextureCount() override;
  std::shared_ptr<Oryol::Camera> GetCamera() override;
  void AttachInteractionArea(Oryol::InteractionDispatcher* dispatcher) override;
  void DetachInteractionArea(Oryol::InteractionDispatcher* dispatcher) override;
  void AdjustInteractionArea(Oryol::InteractionDispatcher* dispatcher, float x, float y, float width, float height,
                             int zOrder) override;
  int GetDefaultContentModel() override { return RenderModelType::SPHERE_STRETCH; }
  float PreferredContentAspectRatio() override;
  bool HasViewChanged() override;
  void MarkViewDrawn() override;

  bool PointToDirection(const glm::vec2& point, glm::vec3& direction) override;
  bool DirectionToPoint(const glm::vec3& direction, glm::vec2& point) override;

  void SetFacing(int facing) override;
  int GetFacing() override { return facing_; }

  const std::shared_ptr<BaseCameraController>& GetCameraController() const { return cameraController_; }
  std::shared_ptr<SphericalRenderObject> CreateObject(const RenderModelType& type, bool stabilizerEnabled);
  void RebuildObject(const RenderModelType& type, bool stabilizerEnabled);
  void AttachRenderObject();
  // The facing rotation times the stabilising rotation at the sample time.
  glm::mat4 GetModelMatrix() override;
  // Polls the stabiliser's change counter and remembers the new one.
  bool HasStabilizerChanged();
  const std::shared_ptr<SphericalRenderObject>& GetRenderObject() const { return renderObject_; }

 protected:
  bool OnUpdateMediaTexture(const std::vector<std::shared_ptr<FrameTextureData>>& textures,
                            double sampleTime) override;
  void OnInit() override;
  void OnPrepareRender(const glm::vec4& viewport) override;
  bool RebuildsForStabilizer(bool enabled) override;
  void RebuildForStabilizer(bool enabled) override;

 private:
  std::shared_ptr<Oryol::PerspectiveCamera> camera_;
  std::shared_ptr<BaseCameraController> cameraController_;
  std::array<float, 23> drawnView_{};
  int drawnFacing_ = 0;
  bool viewDrawn_ = false;
  bool interactive_ = true;
  std::shared_ptr<SphericalRenderObject> renderObject_;
  int32_t facing_ = 0;
  bool newFrame_ = false;
  int32_t stabilizerVersion_ = -1;
};

}  // namespace orxrender
