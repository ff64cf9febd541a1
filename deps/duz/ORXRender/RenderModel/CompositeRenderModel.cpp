/*
 * Deals the parts of an incoming frame out to the sub-models and later lays out and draws the
 * textures that come back from them. OnInit has to run first: it initialises the sub-models,
 * settles their names and, in PLANES mode, creates the planes that later steps look up by those
 * names. Input passes through UpdateSubModelsInputTextures, outputs return through
 * OnUpdateMediaTexture, and RenderScene draws them. lastViewport_ and layoutChanged_ let
 * OnPrepareRender skip the layout while nothing has moved.
 */
#include "RenderModel/CompositeRenderModel.h"

#include <cmath>

#include "Base/MediaTextureGroup.h"
#include "Core/AppContext.h"
#include "Engine/Base/Camera.h"
#include "Engine/Control/InteractionDispatcher.h"
#include "Filters/Composite/LottieFilter.h"
#include "Filters/FilterObject/FilterObject.h"
#include "Gfx/Gfx.h"
#include "RenderObject/PlaneRenderObject.h"
#include "Util/CameraController.h"
#include "llog/llog.h"

namespace orxrender {

CompositeRenderModel::CompositeRenderModel(const Setup& setup)
    : RenderModel(RenderModelType(RenderModelType::PLANE)), setup_(setup) {
  CHECK(setup_.mode == PLANES || setup_.mode == MERGE_FILTER) << "composite mode " << setup_.mode;
  camera_ = std::make_shared<Oryol::OrthographicCamera>();
  camera_->SetPosition(glm::vec3(0.0f, 0.0f, 100.0f));
  LLOG(INFO) << "create CompositeRenderModel: " << static_cast<const void*>(this);
}

CompositeRenderModel::~CompositeRenderModel() {
  LLOG(INFO) << "destroy CompositeRenderModel: " << static_cast<const void*>(this);
  camera_.reset();
  setup_ = Setup();
}

std::shared_ptr<Oryol::Camera> CompositeRenderModel::GetCamera() { return camera_; }

bool CompositeRenderModel::HasViewChanged() {
  bool changed = false;
  for (const SubModel& sub : setup_.subModels)
    if (sub.model && sub.model->HasViewChanged()) changed = true;
  return changed;
}

void CompositeRenderModel::MarkViewDrawn() {
  for (const SubModel& sub : setup_.subModels)
    if (sub.model) sub.model->MarkViewDrawn();
}

void CompositeRenderModel::OnInit() {
  for (size_t i = 0; i < setup_.subModels.size(); i++) {
    SubModel& sub = setup_.subModels[i];
    if (sub.model) sub.model->Init(appContext_);
    // The index keeps filled-in names distinct. The name is the only link between a sub-model and
    // its plane, so names given in the setup must differ too, and renaming after this point loses
    // the plane.
    if (sub.name.empty()) sub.name = "composite_object_" + std::to_string(i);
    if (setup_.mode == PLANES) {
      GetScene()->AddChild(std::make_shared<PlaneRenderObject>(1.0f, 1.0f, ImageLayout(0), sub.name));
    }
  }
  if (setup_.mode == MERGE_FILTER) {
    // Checked here and not in the constructor, so the filter can still be put in through GetSetup
    // before initialisation.
    CHECK(setup_.mergeFilter != nullptr);
    setup_.mergeFilter->SetAppContext(appContext_);
  }
}

void CompositeRenderModel::ClearSubModelsTextures() {
  for (const SubModel& sub : setup_.subModels) {
    if (sub.model) sub.model->UpdateMediaTextures({}, 0.0);
  }
}

bool CompositeRenderModel::UpdateSubModelsInputTextureGroup(const std::shared_ptr<MediaTextureGroup>& group) {
  // A null group counts as success and leaves the sub-models as they are, unlike an empty list of
  // frame textures, which clears them.
  if (!group) return true;
  return UpdateSubModelsInputTextures(group->GetFrameTextures());
}

bool CompositeRenderModel::UpdateSubModelsInputTextures(
    const std::vector<std::shared_ptr<FrameTextureData>>& frameTextures) {
  if (frameTextures.empty()) {
    ClearSubModelsTextures();
    return true;
  }
  CHECK(frameTextures.size() == 1 || frameTextures.size() == 2)
      << "currently only support one or two frame textures: " << frameTextures.size();
  for (const std::shared_ptr<FrameTextureData>& f : frameTextures) CHECK(f != nullptr);
  for (const SubModel& sub : setup_.subModels) {
    if (!sub.model) continue;
    if (sub.textureIndices.empty()) {
      // The whole group goes out under the sample time of its first frame texture.
      sub.model->UpdateMediaTextures(frameTextures, frameTextures[0]->GetSampleTime());
      continue;
    }
    // Indices number the parts of both frame textures in one run. With two parts in the first and
    // one in the second, 0 and 1 lie in the first, and 2 is part 0 of the second.
    const uint64_t first = frameTextures[0]->GetTextureDataCount();
    std::shared_ptr<FrameTextureData> source;
    uint64_t begin = 0, end = first;
    // The first index picks the frame texture and the range that the remaining indices must stay
    // in, because a sub-model's parts are taken from one source. With two parts in each, {2, 3}
    // becomes parts 0 and 1 of the second, while {1, 2} is refused.
    if (sub.textureIndices[0] < first) {
      source = frameTextures[0];
    } else if (frameTextures.size() == 2) {
      source = frameTextures[1];
      begin = first;
      end = first + frameTextures[1]->GetTextureDataCount();
    } else {
      LLOG(ERROR) << "bad texture indices setup, indice: " << sub.textureIndices[0] << ", should be: 0 ~ "
                  << (static_cast<int64_t>(first) - 1);
      ClearSubModelsTextures();
      return false;
    }
    std::vector<uint64_t> parts;
    for (uint64_t k : sub.textureIndices) {
      if (k < begin || k >= end) {
        LLOG(ERROR) << "bad texture indices setup: " << k << ", valid range: " << begin << "~"
                    << (static_cast<int64_t>(end) - 1);
        // Sub-models served earlier in the loop are cleared as well, so a refused frame is not
        // left half handed out.
        ClearSubModelsTextures();
        return false;
      }
      parts.push_back(k - begin);
    }
    const std::shared_ptr<FrameTextureData> part = FrameTextureData::MakeWithSubParts(source, parts);
    sub.model->UpdateMediaTextures({part}, part->GetSampleTime());
  }
  return true;
}

bool CompositeRenderModel::OnUpdateMediaTexture(const std::vector<std::shared_ptr<FrameTextureData>>& textures,
                                                double sampleTime) {
  if (setup_.mode == PLANES) {
    // Texture i belongs to sub-model i. The loop ends with the shorter list, and a plane whose
    // texture is absent or null is not updated.
    for (size_t i = 0; i < setup_.subModels.size() && i < textures.size(); i++) {
      auto plane = std::dynamic_pointer_cast<PlaneRenderObject>(GetScene()->FindChildByName(setup_.subModels[i].name));
      if (plane && textures[i]) plane->UpdateMediaTextures(textures[i], sampleTime);
    }
  } else if (setup_.mergeFilter) {
    // The filter receives the ids in sub-model order, so a null entry cannot be skipped without
    // shifting the others; it fails the check instead. Each output must consist of exactly one
    // part.
    std::vector<Oryol::Id> ids;
    for (size_t i = 0; i < textures.size(); i++) {
      const auto& texs = textures;
      CHECK(texs[i] != nullptr);
      CHECK(texs[i]->GetTextureDataCount() == 1);
      CHECK(texs[i]->GetTextureData(0)->mediaTexture != nullptr);
      ids.push_back(texs[i]->GetTextureData(0)->mediaTexture->GetTexture());
    }
    setup_.mergeFilter->UpdateTextures(ids);
  }
  return true;
}

void CompositeRenderModel::SetSubModelViewport(const SubModelViewport& viewport, size_t index) {
  CHECK(index < setup_.subModels.size());
  setup_.subModels[index].viewport = viewport;
  // The planes move only at the next OnPrepareRender. A viewport written directly through GetSetup
  // does not raise this flag.
  layoutChanged_ = true;
}

float CompositeRenderModel::pixelScale() const {
  CHECK(this->appContext_);
  return static_cast<float>(appContext_->gfx()->DisplayInfo().DevicePixelRatio);
}

void CompositeRenderModel::OnPrepareRender(const glm::vec4& v) {
  bool changed = false;
  // lastViewport_ starts as zeros, so the first non-zero viewport triggers a layout even if no
  // sub-model viewport was set.
  for (int i = 0; i < 4; i++) changed = changed || !(v[i] == lastViewport_[i]);
  if (changed) lastViewport_ = v;
  layoutChanged_ = layoutChanged_ || changed;
  if (!layoutChanged_) return;
  if (setup_.mode == PLANES) {
    const float scale = pixelScale();
    for (const SubModel& sub : setup_.subModels) {
      const std::shared_ptr<Oryol::Object3D> plane = GetScene()->FindChildByName(sub.name);
      if (!plane) continue;
      const glm::vec4 r = sub.viewport.ToRectBottomUp(v, scale);
      // The offset between the two centres is measured in half viewports, so -1 to 1 spans the
      // output. For a viewport of 1000 by 500 at the origin and a rectangle at x 500, 500 wide and
      // 500 high, the centre is (750 - 500) / 1000 * 2 = 0.5 across and 0 up, with scale 0.5 by 1.
      plane->SetPosition(glm::vec3(((r[0] + r[2] * 0.5f) - (v[0] + v[2] * 0.5f)) / v[2] * 2.0f,
                                   ((r[1] + r[3] * 0.5f) - (v[1] + v[3] * 0.5f)) / v[3] * 2.0f, 0.0f));
      plane->SetScale(r[2] / v[2], r[3] / v[3], 1.0f);
    }
  }
  if (setup_.mode == MERGE_FILTER) {
    // An overlay that merges the outputs draws at the viewport's size.
    if (auto* lottie = dynamic_cast<LottieFilter*>(setup_.mergeFilter.get())) lottie->SetRenderRect(v[2], v[3]);
  }
  // Cleared even if a plane was not found above; that plane is not tried again until the next
  // layout change.
  layoutChanged_ = false;
}

int CompositeRenderModel::RenderScene(const glm::vec4& viewport) {
  if (setup_.mode == PLANES) return RenderModel::RenderScene(viewport);
  // This path bypasses the base class's RenderScene, so the layout step is called here, before the
  // pass begins.
  OnPrepareRender(viewport);
  CHECK(this->appContext_);
  const RenderPass* pass = GetRenderPass();
  CHECK(pass != nullptr);
  Oryol::Gfx* g = appContext_->gfx();
  // The pass is begun and ended even without a filter, so its action still takes effect.
  g->BeginPass(pass->pass, pass->action);
  if (setup_.mergeFilter) {
    setup_.mergeFilter->Draw(FilterRect{viewport[0], viewport[1], viewport[2], viewport[3]});
  }
  g->EndPass();
  return 0;
}

void CompositeRenderModel::AttachInteractionArea(Oryol::InteractionDispatcher* dispatcher) {
  if (setup_.cameraController) dispatcher->AddDefaultInteractionArea(setup_.cameraController.get());
  dispatcher_ = dispatcher;
  for (const SubModel& sub : setup_.subModels) {
    if (sub.model) sub.model->AttachInteractionArea(dispatcher);
  }
}

void CompositeRenderModel::DetachInteractionArea(Oryol::InteractionDispatcher* dispatcher) {
  if (setup_.cameraController) dispatcher->RemoveInteractionArea(setup_.cameraController.get());
  dispatcher_ = nullptr;
  for (const SubModel& sub : setup_.subModels) {
    if (sub.model) sub.model->DetachInteractionArea(dispatcher);
  }
}

void CompositeRenderModel::AdjustInteractionArea(Oryol::InteractionDispatcher* dispatcher, float x, float y,
                                                 float width, float height, int zOrder) {
  const glm::vec4 t(x, y, width, height);
  const float scale = pixelScale();
  // The caller's z order applies to the controller's area alone; the sub-models use their index,
  // so later ones get higher values. These rectangles come from ToRect, not from the
  // ToRectBottomUp used to place the planes.
  if (setup_.cameraController) {
    dispatcher->AdjustInteractionArea(setup_.cameraController.get(), setup_.viewport.ToRect(t, scale), zOrder);
  }
  for (size_t i = 0; i < setup_.subModels.size(); i++) {
    const SubModel& sub = setup_.subModels[i];
    if (!sub.model) continue;
    const glm::vec4 r = sub.viewport.ToRect(t, scale);
    sub.model->AdjustInteractionArea(dispatcher, r[0], r[1], r[2], r[3], static_cast<int>(i));
  }
}

}  // namespace orxrender
