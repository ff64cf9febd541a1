/*
 * Draws a render model and its chain of filters into a target pass or into textures, and gives
 * models their frame groups, first drawing textures of other kinds or mixed formats into plain
 * ones. Render and RenderToTexture share renderModelPasses, which calls itself for the parts of a
 * composite. Scene passes come from scenePool_ and go back after the draw that reads them, so a
 * draw does not write into its own input. The target is borrowed, and Render points target_ at a
 * reduced pass for a while. Init has to come before drawing; Cleanup takes the context and the
 * pools away.
 */
#include "Renderer/SceneRenderer.h"

#include <cmath>

#include "Base/MediaTexture.h"
#include "Base/MediaTextureGroup.h"
#include "Core/AppContext.h"
#include "Filters/FilterObject/ColorConverterCache.h"
#include "Filters/FilterObject/FilterObject.h"
#include "Filters/FilterObject/LookFilters.h"
#include "Gfx/Gfx.h"
#include "Media/FrameTextureData.h"
#include "RenderModel/CompositeRenderModel.h"
#include "RenderModel/RenderModel.h"
#include "Util/OryolLogger.h"
#include "av_toolbox/media_sample.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

FilterRect rectOf(const glm::vec4& r) { return FilterRect{r[0], r[1], r[2], r[3]}; }

// Cuts the fraction off, so a side of 337.5 becomes 337.
int32_t whole(float v) { return static_cast<int32_t>(v); }

// The longer side becomes `side`, the other scales in integers; a zero side
// keeps the size.
void fitLongSide(int32_t& w, int32_t& h, int32_t side) {
  if (w == 0 || h == 0) return;
  // The shorter side is worked out first, as it needs the longer one's old value. With a side of
  // 800, 1920x1080 becomes 800x450; a smaller 400x300 is enlarged to 800x600.
  if (w < h) {
    w = w * side / h;
    h = side;
  } else {
    h = h * side / w;
    w = side;
  }
}

}  // namespace

SceneRenderer::SceneRenderer() : SceneRenderer(&cor::FPSLogger::SteadyNowNs) {}

SceneRenderer::SceneRenderer(cor::FPSLogger::Clock fpsClock) : fpsLogger_("render", 1.0, fpsClock) {
  InstallOryolLogger();
}

// Cleanup may already have run by the owner's call; running it again only resets what is empty.
SceneRenderer::~SceneRenderer() { Cleanup(); }

void SceneRenderer::Init(Oryol::AppContext* context, Oryol::PooledPass* target) {
  appContext_ = context;
  target_ = target;
  // target_ can be switched to the reduced pass while Render runs; initTarget_ keeps the one given
  // here, so prepareTarget can tell them apart.
  initTarget_ = target;
  converterCache_ = std::make_unique<ColorConverterCache>(context);
  // Two pools, because ConvertMediaTextureGroup clears the conversion pool on each run, which must
  // not touch the scene passes.
  conversionPool_ = std::make_unique<Oryol::RenderPassPool>(context, kPoolLimit);
  scenePool_ = std::make_unique<Oryol::RenderPassPool>(context, kPoolLimit);
  copyFilter_ = std::make_unique<OriginFilter>();
}

void SceneRenderer::Cleanup() {
  appContext_ = nullptr;
  target_ = nullptr;
  initTarget_ = nullptr;
  copyFilter_.reset();
  converterCache_.reset();
  conversionPool_.reset();
  scenePool_.reset();
  downsamplePass_ = Oryol::PooledPass();
}

void SceneRenderer::SetClearColor(float r, float g, float b, float a) {
  clearColor_[0] = r;
  clearColor_[1] = g;
  clearColor_[2] = b;
  clearColor_[3] = a;
}

Oryol::Gfx* SceneRenderer::gfx() const {
  CHECK(this->appContext_);
  return appContext_->gfx();
}

Oryol::PassAction SceneRenderer::clearAction() const {
  Oryol::PassAction action =
      Oryol::PassAction::Clear(Oryol::PassColor(clearColor_[0], clearColor_[1], clearColor_[2], clearColor_[3]));
  action.Depth = 1.0f;
  action.Stencil = 0;
  return action;
}

void SceneRenderer::Clear() {
  gfx()->BeginPass(target_ ? target_->pass : Oryol::Id::InvalidId(), clearAction());
  gfx()->EndPass();
}

bool SceneRenderer::IsMediaTextureNeedsConvert(const MediaTextureGroup& group) const {
  const auto& frameTextures = group.GetFrameTextures();
  // A native type other than 0 or 4 asks for conversion straight away. Otherwise every texture is
  // compared with the very first one, and a single different format has the whole group converted.
  // A group without frame textures fails the check below.
  for (const auto& frameTexture : frameTextures) {
    CHECK(frameTexture != nullptr);
    for (const TextureData& textureData : frameTexture->GetTextureDatas()) {
      CHECK(textureData.mediaTexture != nullptr);
      const int kind = textureData.mediaTexture->GetNativeTextureType();
      if (kind != 0 && kind != 4) return true;
    }
  }
  CHECK(!frameTextures.empty());
  const MediaTexture* reference = frameTextures[0]->GetTextureDatas().empty()
                                      ? nullptr
                                      : frameTextures[0]->GetTextureDatas()[0].mediaTexture.get();
  for (const auto& frameTexture : frameTextures) {
    for (const TextureData& textureData : frameTexture->GetTextureDatas()) {
      if (!IsSameMediaTextureFormat(reference, textureData.mediaTexture.get())) return true;
    }
  }
  return false;
}

std::shared_ptr<MediaTextureGroup> SceneRenderer::ConvertMediaTextureGroup(
    const std::shared_ptr<MediaTextureGroup>& group) {
  const auto& sampleGroup = group->GetSampleGroup();
  // Reduction needs both the setting and a sample group with entries in csSamples; other groups
  // are converted at full size.
  const bool reduce = downsample_ && sampleGroup && !sampleGroup->csSamples.empty();
  std::vector<std::shared_ptr<MediaTexture>> converted;
  std::vector<std::shared_ptr<ColorConverter>> usedConverters;
  std::vector<Oryol::PooledPass> usedPasses;
  for (const std::shared_ptr<MediaTexture>& texture : group->GetMediaTextures()) {
    // Without a frame holding textures there is nothing to convert from, so the texture keeps its
    // place in the group unchanged.
    if (!texture->GetFrame() || texture->GetFrame()->GetTextures().empty()) {
      converted.push_back(texture);
      continue;
    }
    std::shared_ptr<ColorConverter> converter = converterCache_->Take(texture.get());
    if (!converter) {
      // Nothing can draw this frame into a plain texture: pass it on as it is.
      LLOG(ERROR) << "no colour converter for a texture of format " << texture->GetFormatName()
                  << ", passed on unconverted";
      converted.push_back(texture);
      continue;
    }
    texture->BindToColorConverter(converter.get());
    int32_t w = texture->GetWidth(), h = texture->GetHeight();
    // A zero side is left alone. Otherwise the longer side becomes 800, so 1920x1080 is converted
    // into an 800x450 pass.
    if (reduce && w != 0 && h != 0) {
      fitLongSide(w, h, 800);
      LLOG(INFO) << "downsample framebuffer size to: " << w << "x" << h;
    }
    const Oryol::PooledPass pass = conversionPool_->Obtain(w, h, false, false, 0);
    gfx()->BeginPass(pass.pass);
    converter->Draw();
    gfx()->EndPass();
    // The texture belongs to the pooled pass, hence no frame. Rotation and flip are copied from
    // the source so that they are not lost with it.
    auto plain = std::make_shared<MediaTexture>(gfx(), w, h, nullptr, pass.texture);
    plain->SetRotation(texture->GetRotation());
    plain->SetFlipVertical(texture->GetFlipVertical());
    converted.push_back(plain);
    usedConverters.push_back(converter);
    usedPasses.push_back(pass);
  }
  // Converters and passes are held until the loop ends, so two textures of one group do not share
  // a pass. Clearing before putting back leaves just what this group used, ready for the next one.
  // The returned textures live in those recycled passes, so a later conversion can draw over them.
  converterCache_->Clear();
  for (const auto& c : usedConverters) converterCache_->PutBack(c);
  conversionPool_->Clear();
  for (const auto& p : usedPasses) conversionPool_->Recycle(p);
  return std::make_shared<MediaTextureGroup>(sampleGroup, converted);
}

void SceneRenderer::UpdateFrameGroup(const std::shared_ptr<RenderModel>& model,
                                     const std::shared_ptr<MediaTextureGroup>& frameGroup) {
  if (!frameGroup || !model) return;
  std::shared_ptr<MediaTextureGroup> group = frameGroup;
  if (IsMediaTextureNeedsConvert(*group)) group = ConvertMediaTextureGroup(group);
  // A composite passes the group on to its sub-models; its own input textures are set later, while
  // drawing, from the pictures of those sub-models.
  if (CompositeRenderModel* composite = model->AsCompositeRenderModel()) {
    composite->UpdateSubModelsInputTextureGroup(group);
  } else {
    model->UpdateMediaTextures(group->GetFrameTextures(), group->GetSampleTime());
  }
}

Oryol::PooledPass SceneRenderer::obtainScenePass(int32_t width, int32_t height, uint16_t wrap,
                                                 bool samples) {
  // Asking for samples has an effect only where the context itself is multisampled.
  const bool multisample = samples && gfx()->GfxSetup().SampleCount > 1;
  return scenePool_->Obtain(width, height, true, multisample, wrap);
}

bool SceneRenderer::drawsWholePixels(const FilterObject& filter, const glm::vec4& rect,
                                     int32_t width, int32_t height) const {
  if (!singleSampleFilterPasses_ || !filter.DrawsWholePixels() || filter.DrawsWithoutInput())
    return false;
  // The quad's viewport is whole pixels; it must hold the whole pass, or the
  // pixels outside keep the clear colour beside the quad's.
  int x, y, w, h;
  FilterObject::ViewportOf(rectOf(rect), x, y, w, h);
  // For an 800x600 pass, a quad at (0, 0, 800, 600) covers it, while one at (100, 0, 600, 600)
  // leaves both sides bare and answers false. The sum is taken in 64 bits so that a large offset
  // plus a large size cannot overflow.
  return x <= 0 && y <= 0 && int64_t(x) + w >= width && int64_t(y) + h >= height;
}

void SceneRenderer::prepareTarget(bool samples) {
  // The callback may exchange the pass behind target_, so this has to run before target_->pass is
  // read. The reduced pass is not the owner's, and it is left as it is.
  if (targetSampling_ && target_ && target_ == initTarget_) targetSampling_(samples);
}

void SceneRenderer::recycle(std::vector<Oryol::PooledPass>& passes) {
  for (const auto& p : passes) scenePool_->Recycle(p);
  passes.clear();
}

void SceneRenderer::drawScene(RenderModel& model, const Oryol::Id& pass, const glm::vec4& viewport) {
  // The model is given the address of a local object, so the pointer is taken back before this
  // method returns.
  const RenderPass target{pass, clearAction()};
  model.SetRenderPass(&target);
  model.RenderScene(viewport);
  model.SetRenderPass(nullptr);
}

void SceneRenderer::drawOver(FilterObject& filter, const Oryol::Id& pass, float width, float height) {
  filter.SetAppContext(appContext_);
  // Loading instead of clearing keeps the scene already in the pass under the filter's picture.
  gfx()->BeginPass(pass, Oryol::PassAction::Load());
  filter.Draw(FilterRect{0, 0, width, height});
  gfx()->EndPass();
}

void SceneRenderer::Render(const glm::vec4& viewport, const std::shared_ptr<RenderModel>& model) {
  if (!model) {
    Clear();
    return;
  }
  glm::vec4 drawViewport = viewport;
  Oryol::PooledPass* restore = target_;
  // Only composites are drawn reduced; other models ignore the setting here.
  const bool reduced = downsample_ && model->AsCompositeRenderModel() != nullptr;
  if (reduced) {
    int32_t w = whole(viewport[2]), h = whole(viewport[3]);
    fitLongSide(w, h, 600);
    // The reduced pass is kept from frame to frame and exchanged when the fitted size changes. A
    // 1280x720 viewport gives 600x337.
    if (downsamplePass_.pass.IsValid() &&
        (downsamplePass_.textureSetup.Width != w || downsamplePass_.textureSetup.Height != h)) {
      scenePool_->Recycle(downsamplePass_);
      downsamplePass_ = Oryol::PooledPass();
    }
    if (!downsamplePass_.pass.IsValid()) downsamplePass_ = obtainScenePass(w, h, 0);
    target_ = &downsamplePass_;
    drawViewport = glm::vec4(0, 0, w, h);
  }
  std::vector<Oryol::PooledPass> used;
  std::vector<Oryol::Id> outputs;
  renderModelPasses(*model, true, drawViewport, 0, used, outputs);
  if (reduced) {
    // The real target has to be back before prepareTarget, which does nothing while target_ is the
    // reduced pass. The copy then stretches the small picture over the viewport.
    target_ = restore;
    prepareTarget(true);
    copyFilter_->SetAppContext(appContext_);
    copyFilter_->SetInputTexture(downsamplePass_.texture);
    std::vector<Oryol::PooledPass*> targets;
    if (target_) targets.push_back(target_);
    copyFilter_->Render(rectOf(viewport), targets);
  }
  recycle(used);
  if (fpsLogEnabled_) fpsLogger_.Inc();
}

void SceneRenderer::RenderToTexture(const glm::vec4& viewport, const std::shared_ptr<RenderModel>& model,
                                    std::vector<Oryol::Id>& textures) {
  if (!model) {
    Clear();
    return;
  }
  std::vector<Oryol::PooledPass> used;
  std::vector<Oryol::Id> outputs;
  renderModelPasses(*model, false, viewport, 0, used, outputs);
  // The textures are appended to what the caller already has. Their passes go back to the pool on
  // the next line, so the caller has to use them before the next draw here.
  textures.insert(textures.end(), outputs.begin(), outputs.end());
  recycle(used);
}

// On return, used holds the passes the caller must recycle and outputs the texture of the result.
// Drawing into the target leaves outputs empty. The wrap mode goes to the pass that ends up as the
// model's result.
void SceneRenderer::renderModelPasses(RenderModel& model, bool intoTarget, const glm::vec4& viewport, uint16_t wrap,
                                      std::vector<Oryol::PooledPass>& used, std::vector<Oryol::Id>& outputs) {
  if (CompositeRenderModel* composite = model.AsCompositeRenderModel()) {
    const float scale = static_cast<float>(gfx()->DisplayInfo().DevicePixelRatio);
    std::vector<std::shared_ptr<FrameTextureData>> subTextures;
    std::vector<Oryol::PooledPass> collected;
    for (const CompositeRenderModel::SubModel& sub : composite->GetSetup().subModels) {
      if (!sub.model) continue;
      glm::vec4 r = sub.viewport.ToRectBottomUp(viewport, scale);
      // A sub-model is drawn at the origin of its own pass, so only the size of its rectangle
      // matters here.
      r[0] = 0.0f;
      r[1] = 0.0f;
      std::vector<Oryol::PooledPass> subUsed;
      std::vector<Oryol::Id> subOutputs;
      renderModelPasses(*sub.model, false, r, sub.wrapMode, subUsed, subOutputs);
      if (!subOutputs.empty() && !subUsed.empty()) {
        auto texture = std::make_shared<MediaTexture>(gfx(), subUsed[0].textureSetup.Width,
                                                      subUsed[0].textureSetup.Height, nullptr, subOutputs[0]);
        subTextures.push_back(std::make_shared<FrameTextureData>(std::vector<TextureData>{TextureData{texture, nullptr, 0}}));
      }
      // These passes stay out of the pool until the composite has drawn its scene; given back now,
      // one could be handed out as the very pass that scene is drawn into.
      collected.insert(collected.end(), subUsed.begin(), subUsed.end());
    }
    composite->UpdateMediaTextures(subTextures, 0.0);
    recycle(used);
    used = collected;
  }
  std::vector<std::shared_ptr<FilterObject>> filters = model.GetFilters();
  const float vw = viewport[2], vh = viewport[3];
  // 3: straight into the target.
  if (intoTarget && (filters.empty() || (filters[0]->DrawsWithoutInput() && filters.size() == 1))) {
    // The scene itself needs the samples, unlike a whole-pixel filter quad, and the pass is read
    // on the next line.
    prepareTarget(true);
    drawScene(model, target_ ? target_->pass : Oryol::Id::InvalidId(), viewport);
    if (!filters.empty()) {
      // The filter draws over the scene in the same pass.
      drawOver(*filters[0], target_ ? target_->pass : Oryol::Id::InvalidId(), vw, vh);
    }
    return;
  }
  glm::vec4 sceneRect;
  glm::vec4 working;
  if (filters.empty() || filters[0]->DrawsWithoutInput()) {
    // 4: the scene (and a first filter that draws without input) in a
    // viewport-sized pass; the rest of the chain takes that pass as input.
    const Oryol::PooledPass pass = obtainScenePass(whole(vw), whole(vh), wrap);
    drawScene(model, pass.pass, glm::vec4(0, 0, vw, vh));
    if (!filters.empty()) {
      drawOver(*filters[0], pass.pass, vw, vh);
      // Already drawn over the scene, so the chain must not run it again. The list is a local
      // copy, and the model keeps its filter.
      filters.erase(filters.begin());
    }
    recycle(used);
    used = {pass};
    outputs = {pass.texture};
    if (filters.empty()) return;
    sceneRect = viewport;
    working = glm::vec4(0, 0, vw, vh);
  } else {
    // 5: the scene for the chain, at the content or the viewport size.
    sceneRect = filters[0]->NeedsFullFrame() ? viewport : model.GetContentViewport(viewport);
    // No wrap mode here: at least one filter follows, so this pass is not the model's result.
    const Oryol::PooledPass pass = obtainScenePass(whole(sceneRect[2]), whole(sceneRect[3]), 0);
    drawScene(model, pass.pass, glm::vec4(0, 0, sceneRect[2], sceneRect[3]));
    recycle(used);
    used = {pass};
    outputs = {pass.texture};
    working = glm::vec4(0, 0, sceneRect[2], sceneRect[3]);
  }
  // 6: the chain. A filter's own passes are single-sample where it gives
  // each of their pixels one colour.
  for (size_t i = 0; i < filters.size(); i++) {
    FilterObject& filter = *filters[i];
    const int k = filter.GetRenderTargetCount();
    const bool last = i + 1 == filters.size();
    const bool finalToTarget = last && intoTarget;
    glm::vec4 rect = working;
    int32_t pw = whole(working[2]), ph = whole(working[3]);
    // The last filter puts the content at its place in a viewport-sized picture; earlier ones work
    // at the size of the content.
    if (last) {
      rect = sceneRect;
      pw = whole(vw);
      ph = whole(vh);
    } else if (filters[i + 1]->NeedsFullFrame() && sceneRect != viewport) {
      // The next filter needs the whole frame, so this one already places the content in it. With
      // the viewport (50, 0, 1000, 1000) and the content at (50, 200, 1000, 600), it draws at (0,
      // 200, 1000, 600) into a 1000x1000 pass, and the chain goes on at full size.
      rect = glm::vec4(sceneRect[0] - viewport[0], sceneRect[1] - viewport[1], working[2], working[3]);
      pw = whole(vw);
      ph = whole(vh);
      sceneRect = viewport;
      working = glm::vec4(0, 0, vw, vh);
    }
    const bool samples = !drawsWholePixels(filter, rect, pw, ph);
    // When the last filter ends in the target, the target takes the place of its final pass: a
    // count of 3 then needs 2 passes from the pool.
    const int own = finalToTarget ? k - 1 : k;
    std::vector<Oryol::PooledPass> mine;
    std::vector<Oryol::PooledPass*> targets;
    for (int n = 0; n < own; n++) {
      // The model's result (its last filter's last pass) takes the model's wrap.
      mine.push_back(
          obtainScenePass(pw, ph, last && !finalToTarget && n + 1 == own ? wrap : 0, samples));
    }
    // Addresses are taken once the vector is complete, as growing it could move the passes.
    for (auto& p : mine) targets.push_back(&p);
    if (finalToTarget) {
      if (target_) {
        // Measured against the target's own size, which may be larger than the viewport; a quad
        // that covers only part of it still asks for samples.
        prepareTarget(!drawsWholePixels(filter, rect, target_->textureSetup.Width,
                                        target_->textureSetup.Height));
      }
      targets.push_back(target_);
    }
    filter.SetAppContext(appContext_);
    std::vector<Oryol::PooledPass*> inputs;
    for (auto& p : used) inputs.push_back(&p);
    filter.UpdateTextures(outputs, inputs);
    filter.Render(rectOf(rect), targets);
    // The inputs go back only after the filter has read them, and its own passes become the inputs
    // of the next one.
    recycle(used);
    used = mine;
    outputs.clear();
    // Only the filter's last pass is handed on. A single-pass filter that drew into the target has
    // none, and outputs stays empty.
    if (!mine.empty()) outputs.push_back(mine.back().texture);
  }
}

}  // namespace orxrender
