/*
 * Renders the root model into mainPass_ through the scene renderer and reads that pass back into a
 * sample. Init binds the app context and builds the pool, the pass and the reader; a change of
 * size builds them again, and Deinit gives them up. RenderToSample draws a whole frame in one go,
 * while RenderSubPass blends one sub-frame per call into accumulationPass_, which lives from call
 * to call until a sample is passed in. The watermark filter is shared with the root model, so
 * switching it here changes what the model draws.
 */
#include "Renderer/OffscreenRender.h"

#include "Core/AppContext.h"
#include "Filters/FilterObject/MotionBlurFilters.h"
#include "Filters/FilterObject/WatermarkFilter.h"
#include "Gfx/Gfx.h"
#include "Media/TextureReader/TextureReader.h"
#include "RenderModel/RenderModel.h"
#include "Renderer/SceneRenderer.h"
#include "llog/llog.h"

namespace orxrender {

OffscreenRender::OffscreenRender(int width, int height, bool commitFrame)
    : width_(width), height_(height), commitFrame_(commitFrame), sceneRenderer_(std::make_unique<SceneRenderer>()) {}

OffscreenRender::~OffscreenRender() {
  CHECK(!inited_) << "OffscreenRender destruct without deinit";
  LLOG(INFO) << " OffscreenRender destruct " << static_cast<const void*>(this);
  watermarkFilter_.reset();
  motionBlurFilter_.reset();
  accumulationPass_.reset();
  rootRenderModel_.reset();
  textureReader_.reset();
  mainPass_.reset();
  passPool_.reset();
  sceneRenderer_.reset();
}

void OffscreenRender::SetClearColor(float r, float g, float b, float a) { sceneRenderer_->SetClearColor(r, g, b, a); }

// Stored as it is and read at each RenderToSample; a width or height of zero or less there means
// the whole image. RenderSubPass does not use the region.
void OffscreenRender::SetRenderRegion(float x, float y, float width, float height) {
  renderRegion_[0] = x;
  renderRegion_[1] = y;
  renderRegion_[2] = width;
  renderRegion_[3] = height;
}

bool OffscreenRender::multisample() const { return appContext_->gfx()->GfxSetup().SampleCount > 1; }

void OffscreenRender::initRenderResource(void* cudaContext) {
  // Both are tested because Deinit drops the pool but keeps the pass object. On a change of size
  // the old pass goes back before its pool is replaced.
  if (passPool_ && mainPass_) passPool_->Recycle(*mainPass_);
  passPool_ = std::make_unique<Oryol::RenderPassPool>(appContext_, 1);
  mainPass_ = std::make_unique<Oryol::PooledPass>(passPool_->Obtain(width_, height_, true, multisample(), 0));
  // The scene renderer keeps this raw pointer, so it has to be initialised again whenever
  // mainPass_ is a new object, as it is after each run of this method.
  sceneRenderer_->Init(appContext_, mainPass_.get());
  sceneRenderer_->SetTargetSampling([this](bool samples) { useMainPass(samples); });
  LLOG(INFO) << " preferOryolTextureReader_ " << (preferOryolTextureReader_ ? 1 : 0);
  textureReader_ = TextureReader::Create(appContext_, width_, height_, cudaContext, preferOryolTextureReader_);
}

void OffscreenRender::useMainPass(bool samples) {
  // With a context of 4 samples, a call with false finds wanted false and a pass of 4, so the pass
  // is replaced. With a context of 1 sample wanted is false for both arguments, and a
  // single-sample pass stays.
  const bool wanted = samples && multisample();
  if (wanted == (GetMainPassSampleCount() > 1)) return;
  // The pass object stays (the scene renderer holds it); the passes behind
  // it change. The old kind is not kept in the pool: it is not asked for
  // again while the model's picture keeps its last step.
  appContext_->gfx()->DestroyResources(mainPass_->label);
  *mainPass_ = passPool_->Obtain(width_, height_, true, wanted, 0);
}

void OffscreenRender::Init(Oryol::AppContext* context, void* cudaContext) {
  appContext_ = context;
  // A model set before Init gets its own Init here, as SetRootRenderModel had no context to give
  // it; one set later is initialised there.
  if (rootRenderModel_) rootRenderModel_->Init(appContext_);
  initRenderResource(cudaContext);
  inited_ = true;
}

void OffscreenRender::Deinit() {
  if (!inited_) return;
  // Passes go back before the pool is dropped, and the model and its watermark reference are
  // released while the context is still set. A second call returns at once.
  if (accumulationPass_) {
    passPool_->Recycle(*accumulationPass_);
    accumulationPass_.reset();
  }
  if (mainPass_) passPool_->Recycle(*mainPass_);
  SetRootRenderModel(nullptr);
  passPool_.reset();
  textureReader_.reset();
  sceneRenderer_->Cleanup();
  inited_ = false;
}

void OffscreenRender::SetRootRenderModel(const std::shared_ptr<RenderModel>& model) {
  std::shared_ptr<RenderModel> old = rootRenderModel_;
  rootRenderModel_ = model;
  old.reset();
  findWatermarkFilter();
  if (inited_ && rootRenderModel_) rootRenderModel_->Init(appContext_);
}

void OffscreenRender::findWatermarkFilter() {
  // A model without a watermark of its own must not keep the previous
  // model's: the reference is cleared whenever none is found.
  watermarkFilter_.reset();
  if (!rootRenderModel_) return;
  // The first filter with this name decides, and the search ends there. It is switched on, so a
  // newly set model starts with its watermark showing until SetWatermarkDisable is called.
  for (const std::shared_ptr<FilterObject>& filter : rootRenderModel_->GetFilters()) {
    if (!filter || filter->GetName() != "WatermarkFilter") continue;
    watermarkFilter_ = std::dynamic_pointer_cast<WatermarkFilter>(filter);
    CHECK(watermarkFilter_ != nullptr) << " watermark null error";
    if (watermarkFilter_->IsDisabled()) {
      LLOG(ERROR) << " default watermark disable is true, force to false";
      watermarkFilter_->SetDisable(false);
    }
    return;
  }
}

void OffscreenRender::SetWatermarkDisable(bool disable) {
  if (watermarkFilter_) watermarkFilter_->SetDisable(disable);
}

int OffscreenRender::ResolvePixelFormat(const std::vector<int>& requested) {
  CHECK(inited_);
  return TextureReader::ResolvePixelFormat(textureReader_.get(), requested);
}

void OffscreenRender::UpdateFrameGroup(const std::shared_ptr<MediaTextureGroup>& group) {
  CHECK(rootRenderModel_ != nullptr) << "rootRenderModel_ != nullptr";
  sceneRenderer_->UpdateFrameGroup(rootRenderModel_, group);
}

void OffscreenRender::commit() {
  if (commitFrame_) appContext_->gfx()->CommitFrame();
}

bool OffscreenRender::RenderToSample(const std::shared_ptr<cor::MediaSample>& sample) {
  CHECK(rootRenderModel_ != nullptr) << "rootRenderModel_ != nullptr";
  CHECK(inited_) << " inited false";
  glm::vec4 viewport(0.0f, 0.0f, float(width_), float(height_));
  const float rx = renderRegion_[0], ry = renderRegion_[1], rw = renderRegion_[2], rh = renderRegion_[3];
  if (rw > 0.0f && rh > 0.0f) {
    const float w = float(width_), h = float(height_);
    // Scales the image so that the region covers the target, and shifts it so that the region's
    // corner lands on the origin. For a 1920x1080 target and the region (480, 0, 960, 1080) the
    // viewport is (-960, 0, 3840, 1080): column 480 falls on -960 + 480 * 2 = 0, and column 1440
    // on 1920.
    viewport = glm::vec4(-w / rw * rx, -h / rh * ry, float(width_ * width_) / rw, float(height_ * height_) / rh);
  }
  sceneRenderer_->Render(viewport, rootRenderModel_);
  // The read comes before the commit, while the pass still holds this frame.
  const bool result = sample ? textureReader_->ReadFrame(sample, &mainPass_->pass) : true;
  commit();
  return result;
}

void OffscreenRender::resize(const char* operation, int width, int height) {
  if (width == width_ && height == height_) return;
  LLOG(INFO) << " " << operation << " w/h change from-to w (" << width_ << "," << width << ") h(" << height_ << ","
             << height << ")";
  width_ = width;
  height_ = height;
  initRenderResource(nullptr);
}

bool OffscreenRender::RenderToSample(const std::shared_ptr<cor::MediaSample>& sample, const int& width,
                                     const int& height, const bool& disableWatermark,
                                     const std::shared_ptr<MediaTextureGroup>& group) {
  CHECK(rootRenderModel_ != nullptr) << "rootRenderModel_ != nullptr";
  CHECK(inited_) << " inited false";
  // The size comes first because a change replaces the pass and the reader; the frame group and
  // the watermark state must both be in place before the draw.
  resize("render", width, height);
  UpdateFrameGroup(group);
  SetWatermarkDisable(disableWatermark);
  return RenderToSample(sample);
}

bool OffscreenRender::RenderSubPass(const int& width, const int& height, const float& weight,
                                    const bool& disableWatermark, const std::shared_ptr<cor::MediaSample>& sample) {
  CHECK(rootRenderModel_ != nullptr) << "rootRenderModel_ != nullptr";
  CHECK(inited_) << " inited false";
  if (width != width_ || height != height_) {
    resize("RenderSubPass", width, height);
    if (motionBlurFilter_) LLOG(ERROR) << " render sub pass when motionBlurFilter_ already save some frame";
  }
  const glm::vec4 viewport(0.0f, 0.0f, float(width_), float(height_));
  // Sub-frames are drawn without the watermark, so that it is not blended by weight with them. It
  // is drawn once, over the finished blend, further down.
  SetWatermarkDisable(true);
  std::vector<Oryol::Id> outputTextures;
  sceneRenderer_->RenderToTexture(viewport, rootRenderModel_, outputTextures);
  // The scene renderer has already given the pass behind this texture back to its pool, so the
  // texture has to be used before that renderer draws again.
  CHECK(outputTextures.size() == 1) << " error outputTextures size " << outputTextures.size();
  if (!motionBlurFilter_) {
    motionBlurFilter_ = std::make_shared<MotionBlurFilter>();
  }
  motionBlurFilter_->SetAppContext(appContext_);
  motionBlurFilter_->SetWeight(weight);
  if (accumulationPass_) motionBlurFilter_->SetBackgroundTexture(accumulationPass_->texture);
  motionBlurFilter_->SetInputTexture(outputTextures[0]);
  // The blend reads the old accumulation while it writes, so it needs a second pass; the old one
  // goes back to the pool after the draw.
  auto next = std::make_unique<Oryol::PooledPass>(passPool_->Obtain(width_, height_, true, multisample(), 0));
  const FilterRect rect{viewport[0], viewport[1], viewport[2], viewport[3]};
  motionBlurFilter_->Render(rect, {next.get()});
  if (accumulationPass_) passPool_->Recycle(*accumulationPass_);
  accumulationPass_ = std::move(next);
  bool result = true;
  if (sample) {
    // With a watermark the finished picture is in mainPass_, without one it stays in the
    // accumulation, so the read-back source differs.
    if (!disableWatermark && watermarkFilter_) {
      watermarkFilter_->SetDisable(false);
      watermarkFilter_->SetAppContext(appContext_);
      watermarkFilter_->SetInputTexture(accumulationPass_->texture);
      watermarkFilter_->Render(rect, {mainPass_.get()});
      result = textureReader_->ReadFrame(sample, &mainPass_->pass);
    } else {
      result = textureReader_->ReadFrame(sample, &accumulationPass_->pass);
    }
    // The blurred frame is complete once it has been read. Dropping the accumulation, even after a
    // failed read, lets the next call begin a new frame.
    passPool_->Recycle(*accumulationPass_);
    accumulationPass_.reset();
  }
  commit();
  return result;
}

}  // namespace orxrender
