// Draws a render model into an offscreen framebuffer of a fixed size and
// reads the result back into a media sample, synchronously on the caller's
// thread. It owns no thread and no GL context: everything runs on the
// thread where the context of the app context given to Init is current.
// Usual order: construct, Init, ResolvePixelFormat, SetRootRenderModel, then
// per frame UpdateFrameGroup and RenderToSample; Deinit before destruction.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Render/RenderPassPool.h"

namespace Oryol {
class AppContext;
}
namespace cor {
class MediaSample;
}

namespace orxrender {

class MediaTextureGroup;
class MotionBlurFilter;
class RenderModel;
class SceneRenderer;
class TextureReader;
class WatermarkFilter;

class OffscreenRender {
 public:
  // commitFrame: end every render with the graphics module's end of frame
  // (set when the environment is the renderer's own).
  OffscreenRender(int width, int height, bool commitFrame);
  ~OffscreenRender();
  OffscreenRender(const OffscreenRender&) = delete;
  OffscreenRender& operator=(const OffscreenRender&) = delete;

  void SetClearColor(float r, float g, float b, float a);
  // Takes effect at the next set-up of the render resources.
  void SetPreferOryolTextureReader(bool prefer) { preferOryolTextureReader_ = prefer; }
  // A sub-rectangle of the image (target pixels) stretched over the target.
  void SetRenderRegion(float x, float y, float width, float height);
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  // Samples a pixel of the main pass holds (0 before Init): as the context
  // says, or 1 while all the renders draw into it is a last filter's
  // whole-pixel quads over all of it (a single-sample pass holds those
  // exactly as a multisampled one resolves them, and no samples are written).
  int GetMainPassSampleCount() const { return mainPass_ ? mainPass_->textureSetup.SampleCount : 0; }
  SceneRenderer* GetSceneRenderer() const { return sceneRenderer_.get(); }
  Oryol::AppContext* GetAppContext() const { return appContext_; }

  void Init(Oryol::AppContext* context, void* cudaContext = nullptr);
  void Deinit();
  void SetRootRenderModel(const std::shared_ptr<RenderModel>& model);
  std::shared_ptr<RenderModel> GetRootRenderModel() const { return rootRenderModel_; }
  void SetWatermarkDisable(bool disable);
  const std::shared_ptr<WatermarkFilter>& GetWatermarkFilter() const { return watermarkFilter_; }
  // The first requested FFmpeg pixel format the reader supports; -1 for none.
  int ResolvePixelFormat(const std::vector<int>& requested);

  void UpdateFrameGroup(const std::shared_ptr<MediaTextureGroup>& group);
  // Draws the root model once and reads it into the sample (an empty sample
  // reads nothing and answers true); false when the read-back failed.
  bool RenderToSample(const std::shared_ptr<cor::MediaSample>& sample);
  bool RenderToSample(const std::shared_ptr<cor::MediaSample>& sample, const int& width, const int& height,
                      const bool& disableWatermark, const std::shared_ptr<MediaTextureGroup>& group);
  // One sub-frame of a motion-blurred frame, blended into the accumulation
  // by weight; the blurred frame is read when the sample is not empty.
  bool RenderSubPass(const int& width, const int& height, const float& weight, const bool& disableWatermark,
                     const std::shared_ptr<cor::MediaSample>& sample);

 private:
  void initRenderResource(void* cudaContext);
  // Gives the main pass object a pass of the asked kind (multisampled only
  // where the context is); the pass of the other kind is destroyed.
  void useMainPass(bool samples);
  void resize(const char* operation, int width, int height);
  void findWatermarkFilter();
  void commit();
  bool multisample() const;

  int32_t width_;
  int32_t height_;
  bool commitFrame_;
  bool inited_ = false;
  bool preferOryolTextureReader_ = false;
  float renderRegion_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  std::unique_ptr<SceneRenderer> sceneRenderer_;
  std::unique_ptr<Oryol::RenderPassPool> passPool_;
  std::unique_ptr<Oryol::PooledPass> mainPass_;
  std::unique_ptr<TextureReader> textureReader_;
  std::shared_ptr<RenderModel> rootRenderModel_;
  Oryol::AppContext* appContext_ = nullptr;
  std::unique_ptr<Oryol::PooledPass> accumulationPass_;
  std::shared_ptr<MotionBlurFilter> motionBlurFilter_;
  std::shared_ptr<WatermarkFilter> watermarkFilter_;
};

}  // namespace orxrender
