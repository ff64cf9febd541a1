// A render model made of sub-models, each drawn into its own rectangle of the
// composite's output (the VR pair, stereo panoramas, a wrapped single model).
// The composite hands each sub-model its part of an incoming frame texture
// group; the scene renderer draws the sub-models offscreen and gives their
// outputs, one frame texture per sub-model, back to the composite, which
// draws them as planes under an orthographic camera (PLANES) or through one
// merging filter (MERGE_FILTER). Render thread only; no locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RenderModel/RenderModel.h"
#include "RenderModel/SubModelViewport.h"

namespace Oryol {
class OrthographicCamera;
}

namespace orxrender {

class CameraController;
class FilterObject;
class MediaTextureGroup;

class CompositeRenderModel : public RenderModel {
 public:
  enum Mode : int32_t { PLANES = 0, MERGE_FILTER = 1 };

  struct SubModel {
    SubModel() = default;
    SubModel(const std::shared_ptr<RenderModel>& model, const SubModelViewport& viewport, const std::string& name,
             const std::vector<uint64_t>& textureIndices)
        : model(model), viewport(viewport), name(name), textureIndices(textureIndices) {}
    std::shared_ptr<RenderModel> model;
    SubModelViewport viewport;
    std::string name;  // also its plane's name; empty names are filled at OnInit
    std::vector<uint64_t> textureIndices;  // parts of the input group; empty: all
    uint16_t wrapMode = 0;  // wrap mode of the sub-model's offscreen output
  };

  struct Setup {
    int32_t mode = PLANES;
    uint64_t frameTextureCount = 1;  // frame textures the source delivers per frame
    std::vector<SubModel> subModels;
    std::shared_ptr<FilterObject> mergeFilter;  // required in MERGE_FILTER mode
    std::shared_ptr<CameraController> cameraController;  // shared by the sub-models
    SubModelViewport viewport;  // the composite's own rectangle for that controller
  };

  // A mode other than PLANES and MERGE_FILTER is a programming error.
  explicit CompositeRenderModel(const Setup& setup);
  ~CompositeRenderModel() override;

  void UpdateModel(const RenderModelType&) override {}
  bool SupportModel(const RenderModelType&) override { return false; }
  // One texture per sub-model.
  int GetRequiredTextureCount() override { return static_cast<int>(setup_.subModels.size()); }
  int RenderScene(const glm::vec4& viewport) override;
  CompositeRenderModel* AsCompositeRenderModel() override { return this; }
  std::shared_ptr<Oryol::Camera> GetCamera() override;
  // Any sub-model's view (the shared controller is theirs).
  bool HasViewChanged() override;
  void MarkViewDrawn() override;
  void AttachInteractionArea(Oryol::InteractionDispatcher* dispatcher) override;
  void DetachInteractionArea(Oryol::InteractionDispatcher* dispatcher) override;
  // Sub-model i's areas get z order i.
  void AdjustInteractionArea(Oryol::InteractionDispatcher* dispatcher, float x, float y, float width, float height,
                             int zOrder) override;

  // Hands each sub-model the whole group or its parts; false (all sub-models
  // cleared, an error line) for a texture index outside its frame texture.
  bool UpdateSubModelsInputTextureGroup(const std::shared_ptr<MediaTextureGroup>& group);
  // The same for the group's frame textures.
  bool UpdateSubModelsInputTextures(const std::vector<std::shared_ptr<FrameTextureData>>& frameTextures);
  Setup& GetSetup() { return setup_; }
  void SetSubModelViewport(const SubModelViewport& viewport, size_t index);
  void ClearSubModelsTextures();

 protected:
  bool OnUpdateMediaTexture(const std::vector<std::shared_ptr<FrameTextureData>>& textures,
                            double sampleTime) override;
  void OnInit() override;
  // Places the planes (or sizes the merge) when the viewport or a sub-model
  // viewport changed.
  void OnPrepareRender(const glm::vec4& viewport) override;

 private:
  float pixelScale() const;

  Setup setup_;
  std::shared_ptr<Oryol::OrthographicCamera> camera_;
  Oryol::InteractionDispatcher* dispatcher_ = nullptr;
  glm::vec4 lastViewport_{0.0f};
  bool layoutChanged_ = false;
};

}  // namespace orxrender
