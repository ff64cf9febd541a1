// Flat pictures drawn with an orthographic camera: 360-degree content
// unrolled into a plane (the plane stitching model, which the user can turn
// by dragging) and an ordinary picture turned by a multiple of 90 degrees
// (the plane model). The plane stitching model's logo and stickers are
// flattened into the panorama. Render thread of the owning renderer.
#pragma once

#include <cstdint>
#include <memory>

#include <glm/mat4x4.hpp>

#include "RenderModel/Features/FacingControlFeature.h"
#include "RenderModel/Features/ModelFeatures.h"
#include "RenderModel/Features/SphereSceneFeature.h"
#include "RenderModel/Interaction/SphereRotateController.h"
#include "RenderModel/RenderModel.h"

namespace Oryol {
class OrthographicCamera;
}

namespace orxrender {

class PlaneRenderObject;
class SphericalRenderObject;

class PlaneStitchingRenderModel : public RenderModel,
                                  public ModelFeatures,
                                  public SphereSceneFeature,
                                  public FacingControlFeature,
                                  public SphereRotationOwner {
 public:
  explicit PlaneStitchingRenderModel(const RenderModelType& type);
  ~PlaneStitchingRenderModel() override;

  void UpdateModel(const RenderModelType& type) override;
  bool SupportModel(const RenderModelType& type) override;
  int GetRequiredTextureCount() override;
  std::shared_ptr<Oryol::Camera> GetCamera() override;
  void AttachInteractionArea(Oryol::InteractionDispatcher* dispatcher) override;
  void DetachInteractionArea(Oryol::InteractionDispatcher* dispatcher) override;
  void AdjustInteractionArea(Oryol::InteractionDispatcher* dispatcher, float x, float y, float width, float height,
                             int zOrder) override;
  float PreferredContentAspectRatio() override;

  // u to the right, v down, both 0..1 over the whole panorama; always true.
  bool PointToDirection(const glm::vec2& point, glm::vec3& direction) override;
  bool DirectionToPoint(const glm::vec3& direction, glm::vec2& point) override;

  void SetFacing(int facing) override;
  int GetFacing() override { return facing_; }

  // Turns the sphere behind the plane by the shortest arc from a to b.
  void RotateBetween(const glm::vec3& a, const glm::vec3& b);
  void SetRotationMatrix(const glm::mat4& rotation) override;
  glm::mat4 GetRotationMatrix() const override { return rotation_; }
  SphereRotateController* GetSphereRotateController() { return rotateController_.get(); }
  void ActivateRotateController() { rotateController_->Activate(); }
  void DeactivateRotateController() { rotateController_->DeActivate(); }

  // Null for a type that has no render object (type 14).
  std::shared_ptr<SphericalRenderObject> CreateObject(const RenderModelType& type, bool stabilizerEnabled);
  void RebuildObject(const RenderModelType& type, bool stabilizerEnabled);
  void AttachRenderObject();
  glm::mat4 GetModelMatrix() override;
  bool HasStabilizerChanged();
  const std::shared_ptr<SphericalRenderObject>& GetRenderObject() const { return renderObject_; }
  Oryol::OrthographicCamera& GetOrthographicCamera() { return *camera_; }

 protected:
  bool OnUpdateMediaTexture(const std::vector<std::shared_ptr<FrameTextureData>>& textures,
                            double sampleTime) override;
  void OnInit() override;
  void OnPrepareRender(const glm::vec4& viewport) override;
  bool RebuildsForStabilizer(bool enabled) override;
  void RebuildForStabilizer(bool enabled) override;

 private:
  void applyObjectMatrix();

  std::shared_ptr<Oryol::OrthographicCamera> camera_;
  std::shared_ptr<SphericalRenderObject> renderObject_;
  int32_t facing_ = 0;
  glm::mat4 rotation_{1.0f};
  std::unique_ptr<SphereRotateController> rotateController_;
  int32_t stabilizerVersion_ = -1;
};

class PlaneRenderModel : public RenderModel {
 public:
  explicit PlaneRenderModel(const RenderModelType& type);
  ~PlaneRenderModel() override;

  // Only the camera roll and the filtering box size change; the same type
  // does nothing.
  void UpdateModel(const RenderModelType& type) override;
  bool SupportModel(const RenderModelType& type) override;
  int GetRequiredTextureCount() override;
  std::shared_ptr<Oryol::Camera> GetCamera() override;
  // 0 without a frame or for a texture of zero size.
  float PreferredContentAspectRatio() override;
  const std::shared_ptr<PlaneRenderObject>& GetRenderObject() const { return renderObject_; }
  Oryol::OrthographicCamera& GetOrthographicCamera() { return *camera_; }

 protected:
  bool OnUpdateMediaTexture(const std::vector<std::shared_ptr<FrameTextureData>>& textures,
                            double sampleTime) override;
  void OnInit() override;
  void OnPrepareRender(const glm::vec4& viewport) override;

 private:
  void applyRotation();

  std::shared_ptr<PlaneRenderObject> renderObject_;
  std::shared_ptr<Oryol::OrthographicCamera> camera_;
};

}  // namespace orxrender
