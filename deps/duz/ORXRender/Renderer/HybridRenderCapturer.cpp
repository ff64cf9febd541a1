/*
 * Draws the root model into a pass of the requested size, reads that pass into a frame for the
 * callback, then lets the live renderer draw the same texture through a plane model. Init makes
 * the pass, the reader and the plane model on the app context and has to come before OnRender,
 * which relies on them. Every completed OnRender adds one to capturedFrames_, and IsActive weighs
 * that count against the requested number of frames.
 */
#include "Renderer/HybridRenderCapturer.h"

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "Base/MediaTexture.h"
#include "Core/AppContext.h"
#include "Gfx/Gfx.h"
#include "Media/FrameTextureData.h"
#include "Media/TextureReader/TextureReader.h"
#include "RenderModel/PlaneRenderModels.h"
#include "Renderer/SceneRenderer.h"
#include "av_toolbox/frame_util.h"
#include "av_toolbox/media_sample.h"
#include "llog/llog.h"

namespace orxrender {

SnapShotRequest::SnapShotRequest(int32_t width, int32_t height, Callback callback)
    : pixelFormats{AV_PIX_FMT_RGBA},
      width(width),
      height(height),
      callback(std::move(callback)),
      frameAllocator([](int w, int h, int format) { return cor::NewVideoFrame(w, h, format, 1); }) {}

HybridRenderCapturer::HybridRenderCapturer(const SnapShotRequest& request) : request_(request) {}

HybridRenderCapturer::~HybridRenderCapturer() {
  // The pass goes back while its pool still exists. Cleanup later drops the pointer to
  // capturePass_ that the scene renderer borrowed in Init, without following it.
  if (passPool_ && capturePass_) passPool_->Recycle(*capturePass_);
  displayModel_.reset();
  reader_.reset();
  capturePass_.reset();
  passPool_.reset();
  if (sceneRenderer_) sceneRenderer_->Cleanup();
  sceneRenderer_.reset();
}

Oryol::Gfx* HybridRenderCapturer::gfx() const {
  CHECK(this->appContext_ != nullptr) << "this->appContext";
  return appContext_->gfx();
}

void HybridRenderCapturer::Init(Oryol::AppContext* context) {
  appContext_ = context;
  passPool_ = std::make_unique<Oryol::RenderPassPool>(appContext_, 1);
  const bool multisample = gfx()->GfxSetup().SampleCount > 1;
  capturePass_ =
      std::make_unique<Oryol::PooledPass>(passPool_->Obtain(request_.width, request_.height, true, multisample, 0));
  sceneRenderer_ = std::make_unique<SceneRenderer>();
  sceneRenderer_->Init(appContext_, capturePass_.get());
  reader_ = TextureReader::Create(appContext_, request_.width, request_.height, request_.cudaContext, false);
  displayModel_ = std::make_shared<PlaneRenderModel>(RenderModelType(RenderModelType::PLANE));
  displayModel_->Init(appContext_);
  initialised_ = true;
}

void HybridRenderCapturer::OnRender(const glm::vec4& viewport, SceneRenderer* liveRenderer,
                                    const std::shared_ptr<RenderModel>& root) {
  const int w = request_.width, h = request_.height;
  sceneRenderer_->Render(glm::vec4(0.0f, 0.0f, float(w), float(h)), root);
  const std::vector<int> supported = reader_->SupportedPixelFormats();
  // The requester's order decides, not the reader's: the first requested format that the reader
  // supports wins. With no match the format stays -1 and no frame is made.
  int format = -1;
  for (int f : request_.pixelFormats) {
    if (std::find(supported.begin(), supported.end(), f) != supported.end()) {
      format = f;
      break;
    }
  }
  std::shared_ptr<AVFrame> frame;
  if (format >= 0) {
    // A set allocator is the one asked, whatever the format. Without one, the hardware formats
    // CUDA and VideoToolbox get no frame here and end in the error branch below.
    if (request_.frameAllocator) {
      frame = request_.frameAllocator(w, h, format);
    } else if (format != AV_PIX_FMT_CUDA && format != AV_PIX_FMT_VIDEOTOOLBOX) {
      frame = cor::NewVideoFrame(w, h, format, 1);
    }
  }
  // Without a frame, or when the read-back fails, the callback gets an empty
  // frame: content it cannot trust is never handed on.
  if (!frame) {
    LLOG(ERROR) << "no frame to capture into (format " << format << ")";
  } else if (!reader_->ReadFrame(cor::NewMediaSampleWithFrame(frame), &capturePass_->pass)) {
    LLOG(ERROR) << "ReadFrame failed";
    frame.reset();
  }
  if (request_.callback) request_.callback(frame);
  capturedFrames_++;

  // The texture still belongs to capturePass_, so no TextureFrame goes with it. This step runs
  // after a failed read-back too, so the preview keeps showing what was drawn.
  auto texture = std::make_shared<MediaTexture>(gfx(), w, h, std::shared_ptr<TextureFrame>(), capturePass_->texture);
  displayModel_->UpdateMediaTextures(
      {std::make_shared<FrameTextureData>(std::vector<TextureData>{TextureData{texture, nullptr, 0}})}, 0.0);
  if (liveRenderer) liveRenderer->Render(viewport, displayModel_);
}

bool HybridRenderCapturer::IsActive() const {
  // With a frameCount of 1 this holds until the first OnRender has counted; 0 or less sets no end.
  return request_.frameCount <= 0 || capturedFrames_ < request_.frameCount;
}

}  // namespace orxrender
