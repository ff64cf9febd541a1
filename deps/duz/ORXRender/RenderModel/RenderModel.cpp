/*
 * Runs the life of a drawable model: it prepares the scene, stores frames and filters, fits the
 * viewport and draws one render pass, calling the subclass hooks in between. Init and
 * SetRenderPass have to come before RenderScene, which checks for both the context and the pass.
 * Frames stay stored between draws, so a model can be drawn repeatedly from one update.
 */
#include "RenderModel/RenderModel.h"

#include <cmath>

#include "Core/AppContext.h"
#include "Engine/Base/Camera.h"
#include "Gfx/Gfx.h"
#include "llog/llog.h"

namespace orxrender {

glm::vec4 FitContentViewport(const glm::vec4& in, int c, float a) {
  glm::vec4 v = in;
  float& x = v[0];
  float& y = v[1];
  float& w = v[2];
  float& h = v[3];
  // Both candidate sizes are taken before w or h change, since these are references into v. For
  // 1920x1080 and aspect 1, e is 1080 and f is 1920: fit gives x + 420 and width 1080, fill gives
  // y - 420 and height 1920.
  const float e = a * h;
  const float f = a != 0.0f ? w / a : 0.0f;
  if ((c == RenderModelType::FIT || c == RenderModelType::SPHERE_FIT) && a != 0.0f) {
    if (w > e) {
      x += (w - e) / 2.0f;
      w = e;
    } else {
      y += (h - f) / 2.0f;
      h = f;
    }
  } else if (c == RenderModelType::FILL && a != 0.0f) {
    if (e > w) {
      x -= (e - w) / 2.0f;
      w = e;
    } else {
      y -= (f - h) / 2.0f;
      h = f;
    }
  }
  for (int i = 0; i < 4; ++i) {
    // Each component is compared separately, which hides rounding in the aspect: 1.7777 * 1080 is
    // 1919.9, so the width stays 1920 with no thin border.
    if (std::fabs(v[i] - in[i]) < 1.0f) v[i] = in[i];
  }
  return v;
}

RenderModel::RenderModel(const RenderModelType& type)
    : modelType_(type), scene_(std::make_unique<Oryol::Scene>("Scene", glm::vec3(0.0f, 1.0f, 0.0f))) {}

RenderModel::~RenderModel() {
  mediaTextures_.clear();
  filters_.clear();
  scene_.reset();
}

// The pointer is kept, not the contents, so the pass must outlive its use here.
void RenderModel::SetRenderPass(const RenderPass* pass) { renderPass_ = pass; }

void RenderModel::Init(Oryol::AppContext* context) {
  // Repeating Init with the same context does nothing; a different context runs OnInit again.
  if (inited_ && appContext_ == context) return;
  inited_ = true;
  appContext_ = context;
  scene_->Init(context);
  OnInit();
}

void RenderModel::SetFilters(const std::vector<std::shared_ptr<FilterObject>>& filters) {
  if (&filters == &filters_) return;
  filters_ = filters;
}

void RenderModel::UpdateMediaTextures(const std::vector<std::shared_ptr<FrameTextureData>>& textures,
                                      double sampleTime) {
  // Stored before the hook runs, so code reached from it that asks GetSampleTime sees the new
  // time.
  sampleTime_ = sampleTime;
  if (&textures != &mediaTextures_) mediaTextures_ = textures;
  if (mediaTextures_.empty()) LLOG(WARNING) << "remove all textures ref";
  OnUpdateMediaTexture(mediaTextures_, sampleTime_);
}

int RenderModel::GetEffectiveContentModel() {
  const int c = modelType_.GetContentModel();
  // The subclass default returns here and so skips the sphere mapping below.
  if (c == RenderModelType::DEFAULT) return GetDefaultContentModel();
  if (modelType_.GetCategory() == 1) {
    if (c == RenderModelType::STRETCH) return RenderModelType::SPHERE_STRETCH;
    if (c == RenderModelType::FIT) return RenderModelType::SPHERE_FIT;
  }
  return c;
}

glm::vec4 RenderModel::GetContentViewport(const glm::vec4& viewport) {
  return FitContentViewport(viewport, GetEffectiveContentModel(), PreferredContentAspectRatio());
}

void RenderModel::WarnTextureCount(int required, int have) {
  // The counter starts at -1, so the first mismatch is logged at once and then every hundredth one
  // after it.
  if (textureMismatchCounter_ < 0) {
    textureMismatchCounter_ = 0;
    LLOG(WARNING) << "require texture count: " << required << ", now have: " << have;
    return;
  }
  if (++textureMismatchCounter_ > 99) {
    textureMismatchCounter_ = 0;
    LLOG(WARNING) << "[repeat 100 times] require texture count: " << required << ", now have: " << have;
  }
}

int RenderModel::RenderScene(const glm::vec4& viewport) {
  size_t sum = 0;
  for (const auto& data : mediaTextures_) {
    if (data) sum += data->GetTextureDataCount();
  }
  if (!mediaTextures_.empty()) {
    const int required = GetRequiredTextureCount();
    const int have = static_cast<int>(sum);
    if (have > 0 && have != required) WarnTextureCount(required, have);
    // Leaves before the pass begins, so nothing is drawn or cleared. Surplus textures merely warn,
    // and an empty frame list skips the check and still runs the pass.
    if (have < required) return -1;
  }
  const glm::vec4 fitted = GetContentViewport(viewport);
  // The hook gets the full viewport, while the scene draws into the fitted one.
  OnPrepareRender(viewport);
  const std::shared_ptr<Oryol::Camera> camera = GetCamera();
  scene_->SetViewport(static_cast<int32_t>(std::round(fitted[0])), static_cast<int32_t>(std::round(fitted[1])),
                      static_cast<int32_t>(std::round(fitted[2])), static_cast<int32_t>(std::round(fitted[3])));
  scene_->OnBeforeRenderPass(camera.get(), viewport);
  CHECK(this->appContext_);
  CHECK(this->renderPass_);
  gfx()->BeginPass(renderPass_->pass, renderPass_->action);
  scene_->Render(camera.get());
  gfx()->EndPass();
  scene_->OnAfterRenderPass(camera.get());
  OnAfterRender();
  return 0;
}

Oryol::Gfx* RenderModel::gfx() const { return appContext_->gfx(); }

}  // namespace orxrender
