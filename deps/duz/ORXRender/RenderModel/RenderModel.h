// The base of everything the render engine draws as one unit. A model owns
// an engine scene with its render objects, a copy of its type, the GPU
// filters applied after it and the frame textures of the current frame.
// Created, initialised, updated, drawn and destroyed on the render thread
// that owns its graphics context; no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec4.hpp>

#include "Engine/Render/RenderObject.h"
#include "Gfx/GfxTypes.h"
#include "Media/FrameTextureData.h"
#include "RenderModel/CameraPose.h"
#include "RenderModel/RenderModelType.h"

namespace Oryol {
class AppContext;
class Camera;
class Gfx;
class InteractionDispatcher;
}  // namespace Oryol

namespace orxrender {

class CompositeRenderModel;
class FilterObject;

// Where a model draws: the renderer's pass and its pass action.
struct RenderPass {
  Oryol::Id pass;
  Oryol::PassAction action;
};

class RenderModel : public std::enable_shared_from_this<RenderModel> {
 public:
  explicit RenderModel(const RenderModelType& type);
  virtual ~RenderModel();
  RenderModel(const RenderModel&) = delete;
  RenderModel& operator=(const RenderModel&) = delete;

  virtual void UpdateModel(const RenderModelType& type) = 0;
  virtual bool SupportModel(const RenderModelType& type) = 0;
  virtual int GetRequiredTextureCount() = 0;
  virtual void SetRenderPass(const RenderPass* pass);
  // 0 after drawing; -1 when the frame brought too few textures.
  virtual int RenderScene(const glm::vec4& viewport);
  virtual CompositeRenderModel* AsCompositeRenderModel() { return nullptr; }
  virtual std::shared_ptr<Oryol::Camera> GetCamera() = 0;
  virtual void AttachInteractionArea(Oryol::InteractionDispatcher* dispatcher) {}
  virtual void DetachInteractionArea(Oryol::InteractionDispatcher* dispatcher) {}
  virtual void AdjustInteractionArea(Oryol::InteractionDispatcher* dispatcher, float x, float y, float width,
                                     float height, int zOrder) {}
  virtual int GetDefaultContentModel() { return RenderModelType::FIT; }
  // Width over height; 0 for no preference.
  virtual float PreferredContentAspectRatio() { return 0.0f; }
  // Whether the view (the camera the model is seen through) changed since
  // the last MarkViewDrawn; a model whose view does not move never changes.
  virtual bool HasViewChanged() { return false; }
  virtual void MarkViewDrawn() {}

  void Init(Oryol::AppContext* context);
  bool IsInited() const { return inited_; }
  const RenderModelType& GetModelType() const { return modelType_; }
  void SetFilters(const std::vector<std::shared_ptr<FilterObject>>& filters);
  const std::vector<std::shared_ptr<FilterObject>>& GetFilters() const { return filters_; }
  void UpdateMediaTextures(const std::vector<std::shared_ptr<FrameTextureData>>& textures, double sampleTime);
  const std::vector<std::shared_ptr<FrameTextureData>>& GetMediaTextures() const { return mediaTextures_; }
  double GetSampleTime() const { return sampleTime_; }
  Oryol::Scene* GetScene() { return scene_.get(); }
  int GetEffectiveContentModel();
  // The viewport after content fitting.
  glm::vec4 GetContentViewport(const glm::vec4& viewport);

 protected:
  virtual bool OnUpdateMediaTexture(const std::vector<std::shared_ptr<FrameTextureData>>& textures,
                                    double sampleTime) = 0;
  virtual void OnInit() = 0;
  virtual void OnPrepareRender(const glm::vec4& viewport) {}
  virtual void OnAfterRender() {}
  // The pass set by SetRenderPass (null before).
  const RenderPass* GetRenderPass() const { return renderPass_; }

  Oryol::AppContext* appContext_ = nullptr;
  RenderModelType modelType_;

 private:
  Oryol::Gfx* gfx() const;
  void WarnTextureCount(int required, int have);

  std::unique_ptr<Oryol::Scene> scene_;
  bool inited_ = false;
  std::vector<std::shared_ptr<FilterObject>> filters_;
  std::vector<std::shared_ptr<FrameTextureData>> mediaTextures_;
  double sampleTime_ = 0.0;
  int32_t textureMismatchCounter_ = -1;
  const RenderPass* renderPass_ = nullptr;
};

// Content fitting of a viewport (x, y, width, height) by a content model and
// a preferred aspect ratio (0: none): fit (1, 11) letterboxes or pillarboxes,
// fill (3) covers; a value that moves by less than 1 keeps the viewport's.
glm::vec4 FitContentViewport(const glm::vec4& viewport, int contentModel, float aspect);

}  // namespace orxrender
