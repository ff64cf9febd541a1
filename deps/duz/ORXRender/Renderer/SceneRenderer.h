// Draws one render model tree into a target (the display framebuffer or an
// offscreen pass of the owner): hands frames to the model, converting their
// media textures into plain RGBA textures when the model's objects cannot
// draw them directly; draws composites by drawing each sub-model into a pass
// of its own; runs the model's GPU filters through pooled passes; can draw
// composites at reduced size and count frames. Used by the live renderer,
// the capturer and the offscreen renderer. Everything runs on the thread of
// the app context given to Init.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <glm/vec4.hpp>

#include "Engine/Render/RenderPassPool.h"
#include "Gfx/GfxTypes.h"
#include "editor2/FPSLogger.h"

namespace Oryol {
class AppContext;
}

namespace orxrender {

class ColorConverterCache;
class FilterObject;
class MediaTextureGroup;
class OriginFilter;
class RenderModel;

class SceneRenderer {
 public:
  static constexpr int32_t kPoolLimit = 10;

  SceneRenderer();
  // The frames-per-second log reads this clock (steady-clock nanoseconds).
  explicit SceneRenderer(cor::FPSLogger::Clock fpsClock);
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // The context and the target pass (null: the display framebuffer).
  void Init(Oryol::AppContext* context, Oryol::PooledPass* target);
  void Cleanup();

  void UpdateFrameGroup(const std::shared_ptr<RenderModel>& model, const std::shared_ptr<MediaTextureGroup>& group);
  // Draws the model tree into the current target; without a model clears it.
  void Render(const glm::vec4& viewport, const std::shared_ptr<RenderModel>& model);
  // Draws the model tree offscreen and appends its colour texture (valid until
  // the scene pool hands that pass out again); without a model clears the
  // target and appends nothing.
  void RenderToTexture(const glm::vec4& viewport, const std::shared_ptr<RenderModel>& model,
                       std::vector<Oryol::Id>& textures);
  void Clear();

  // True when a media texture is of a kind the objects do not draw (neither
  // 0 nor 4) or the group's textures differ in format.
  bool IsMediaTextureNeedsConvert(const MediaTextureGroup& group) const;
  // The group with every texture that has plane textures drawn into a plain
  // RGBA pass by its frame's converter; a texture whose frame offers no
  // converter is passed on unconverted (one error line).
  std::shared_ptr<MediaTextureGroup> ConvertMediaTextureGroup(const std::shared_ptr<MediaTextureGroup>& group);

  void SetClearColor(float r, float g, float b, float a);
  void SetDownsample(bool on) { downsample_ = on; }
  // Called before a render draws into the target pass given to Init, with
  // whether the draws need its samples: false when all it receives is a
  // last filter's whole-pixel quads over the whole target (see
  // FilterObject::DrawsWholePixels), true for anything else. The target's
  // owner may give the pass object another pass of its size then.
  void SetTargetSampling(std::function<void(bool multisample)> sampling) {
    targetSampling_ = std::move(sampling);
  }
  // On (the default): passes that receive only whole-pixel filter quads are
  // single-sample, and the target is asked for no samples where that holds.
  // Off: every pass is multisampled as the context's sample count says.
  void SetSingleSampleFilterPasses(bool on) { singleSampleFilterPasses_ = on; }
  void SetFpsLogEnabled(int32_t on) { fpsLogEnabled_ = on; }

  Oryol::RenderPassPool* GetConversionPassPool() const { return conversionPool_.get(); }
  Oryol::RenderPassPool* GetScenePassPool() const { return scenePool_.get(); }
  ColorConverterCache* GetConverterCache() const { return converterCache_.get(); }

 private:
  // Draws `model` (into the current target with intoTarget, else offscreen);
  // `used` returns the passes whose textures the caller still needs,
  // `outputs` the colour texture of an offscreen result.
  void renderModelPasses(RenderModel& model, bool intoTarget, const glm::vec4& viewport, uint16_t wrap,
                         std::vector<Oryol::PooledPass>& used, std::vector<Oryol::Id>& outputs);
  // Draws the model's scene into a pass (invalid id: the display).
  void drawScene(RenderModel& model, const Oryol::Id& pass, const glm::vec4& viewport);
  // A filter that draws without input, over what the pass holds.
  void drawOver(FilterObject& filter, const Oryol::Id& pass, float width, float height);
  // A pass of the scene pool, multisampled as the context says unless
  // `samples` is false.
  Oryol::PooledPass obtainScenePass(int32_t width, int32_t height, uint16_t wrap,
                                    bool samples = true);
  // True when the filter's Render at `rect` gives every pixel of a width x
  // height pass one colour (and single-sample passes are on).
  bool drawsWholePixels(const FilterObject& filter, const glm::vec4& rect, int32_t width,
                        int32_t height) const;
  // Tells the target's owner whether the coming draws need its samples
  // (only while the model draws into the target of Init).
  void prepareTarget(bool samples);
  void recycle(std::vector<Oryol::PooledPass>& passes);
  Oryol::PassAction clearAction() const;
  Oryol::Gfx* gfx() const;

  float clearColor_[4] = {0.1f, 0.1f, 0.1f, 1.0f};
  std::unique_ptr<Oryol::RenderPassPool> conversionPool_;
  std::unique_ptr<ColorConverterCache> converterCache_;
  std::unique_ptr<Oryol::RenderPassPool> scenePool_;
  Oryol::PooledPass* target_ = nullptr;
  Oryol::PooledPass* initTarget_ = nullptr;
  std::function<void(bool)> targetSampling_;
  bool singleSampleFilterPasses_ = true;
  Oryol::AppContext* appContext_ = nullptr;
  bool downsample_ = false;
  std::unique_ptr<OriginFilter> copyFilter_;
  Oryol::PooledPass downsamplePass_;
  int32_t fpsLogEnabled_ = 0;
  cor::FPSLogger fpsLogger_;
};

}  // namespace orxrender
