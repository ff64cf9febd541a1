#pragma once
// Snapshots and recordings of the live preview: while installed in the live
// renderer, the capturer draws the root model off screen at the requested
// size, reads the picture into a video frame for the requester's callback
// and then shows the captured picture in the preview, so the preview shows
// what was captured. Made on any thread without GPU resources; initialised,
// used and destroyed on the render thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <glm/vec4.hpp>

#include "Engine/Render/RenderPassPool.h"

extern "C" {
struct AVFrame;
}

namespace Oryol {
class AppContext;
class Gfx;
}  // namespace Oryol

namespace orxrender {

class PlaneRenderModel;
class RenderModel;
class SceneRenderer;
class TextureReader;

struct SnapShotRequest {
  using Callback = std::function<void(const std::shared_ptr<AVFrame>&)>;
  using FrameAllocator = std::function<std::shared_ptr<AVFrame>(int width, int height, int format)>;

  SnapShotRequest(int32_t width, int32_t height, Callback callback);

  std::vector<int32_t> pixelFormats;  // FFmpeg pixel formats by preference; RGBA at first
  void* cudaContext = nullptr;        // a CUDA reader is tried first when set
  int32_t width;
  int32_t height;
  int32_t frameCount = 1;  // 0 or less: until stopped
  Callback callback;       // every captured frame, on the render thread
  FrameAllocator frameAllocator;
};

class HybridRenderCapturer {
 public:
  explicit HybridRenderCapturer(const SnapShotRequest& request);
  virtual ~HybridRenderCapturer();
  HybridRenderCapturer(const HybridRenderCapturer&) = delete;
  HybridRenderCapturer& operator=(const HybridRenderCapturer&) = delete;

  bool IsInitialised() const { return initialised_; }
  void Init(Oryol::AppContext* context);
  // One captured frame: the root model drawn and read back, the callback
  // called (with an empty frame, and an E line, when no frame could be made
  // or the read-back failed), and the capture drawn into the live viewport by
  // the live scene renderer.
  void OnRender(const glm::vec4& viewport, SceneRenderer* liveRenderer, const std::shared_ptr<RenderModel>& root);
  bool IsActive() const;
  int32_t GetCapturedFrames() const { return capturedFrames_; }
  TextureReader* GetTextureReader() const { return reader_.get(); }

 private:
  Oryol::Gfx* gfx() const;

  SnapShotRequest request_;
  bool initialised_ = false;
  Oryol::AppContext* appContext_ = nullptr;
  std::unique_ptr<SceneRenderer> sceneRenderer_;
  std::unique_ptr<Oryol::RenderPassPool> passPool_;
  std::unique_ptr<Oryol::PooledPass> capturePass_;
  std::unique_ptr<TextureReader> reader_;
  std::shared_ptr<PlaneRenderModel> displayModel_;
  int32_t capturedFrames_ = 0;
};

}  // namespace orxrender
