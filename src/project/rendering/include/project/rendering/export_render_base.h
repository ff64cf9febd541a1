// atelier::ExportRenderBase: the application's frame render of an export.
// The exporter calls it for every media unit; it owns an offscreen renderer
// on an offscreen graphics environment and a frame source that turns the
// unit's decoded frame group into textures, and renders the current root
// model into a new frame in the pixel format the encoder wants.
//
// Render size: the output size, grown by a 96-pixel border on every side
// when frame insertion works on the frames (the record's slow-motion padding),
// the width raised to a multiple of 4. A delivered frame has the border and
// the added columns cut away again. Output widths of remainder 1 or 3
// modulo 4 are refused: 4:2:0 frames cannot hold them.
//
// Threads: Init (or OpenContext) binds the offscreen context on the thread that calls it (the
// exporter's job queue); every later call must come on that thread.
// Nothing is locked.
//
// Subclasses, in their Init: call this Init first, then make the render
// model and the render delegate, register the delegate as the frame source's
// listener and store it in renderDelegate_.
#pragma once

#include <cstdint>
#include <exporter/Exporter.h>
#include <memory>
#include <opencv2/core.hpp>
#include <thread>
#include <utility>
#include <vector>

#include "models/persistent_export_param.h"
#include "project/rendering/render_delegate_base.h"

namespace Oryol {
class OffscreenEnv;
}
namespace orxrender {
class OffscreenRender;
class SequenceSource;
}  // namespace orxrender

namespace atelier {

class CudaContext;

class ExportRenderBase : public cor::FrameRender {
 public:
  static constexpr int32_t kBorder = PersistentExportParam::kPaddingPixels;
  // The error domain of the render's failures.
  static constexpr const char* kErrorDomain = "com.corvana.atelier.exportrender";

  ExportRenderBase(std::shared_ptr<PersistentExportParam> param, std::shared_ptr<CudaContext> cudaContext);
  ~ExportRenderBase() override;
  ExportRenderBase(const ExportRenderBase&) = delete;
  ExportRenderBase& operator=(const ExportRenderBase&) = delete;

  int32_t GetFrameInsertType(double clipEndMs, double sourceFrameMs, double outputFrameMs) override;
  bool UpdateDiscardedSample(const cor::MediaPosition& position, const std::shared_ptr<cor::MediaUnit>& unit,
                             double rate, double speed) override;
  // Renders the current frame group into a new frame of the output format.
  // No model yet: nothing rendered, success.
  std::shared_ptr<cor::Error> RenderMediaSample(const cor::MediaPosition& position,
                                                std::shared_ptr<cor::MediaSample>& out, int32_t insertFollows,
                                                const cor::RenderHint& hint) override;
  // A BGR image of the render size (the border stays on) for frame insertion.
  std::shared_ptr<cor::Error> RenderToMat(const cor::MediaPosition& position, std::shared_ptr<cv::Mat>& out) override;
  void WillRenderTurnBack(void* a, void* b, void* c) override;
  // Replays and cuts are not rendered here: they log and fail, so that no
  // empty frame is encoded in their place.
  std::shared_ptr<cor::Error> RenderTurnBackMediaSample(const cor::MediaPosition& position,
                                                        const std::shared_ptr<cor::MediaSample>& in,
                                                        std::shared_ptr<cor::MediaSample>& out) override;
  void ClipExtensionCVMatEnd(const cor::MediaPosition& record, cv::Mat& image,
                             const std::shared_ptr<cor::MediaPosition>& position) override;
  // A frame of the output format from an image of frame insertion.
  std::shared_ptr<cor::Error> MatToMediaSample(std::shared_ptr<cor::MediaSample>& out,
                                               const std::shared_ptr<cor::MediaPosition>& position,
                                               const cv::Mat& image) override;
  std::shared_ptr<cor::Error> RenderCutMediaSample(const cor::MediaPosition& outgoingPosition,
                                                   const std::shared_ptr<cor::MediaUnit>& outgoing,
                                                   const cor::MediaPosition& incomingPosition,
                                                   const std::shared_ptr<cor::MediaUnit>& incoming,
                                                   std::shared_ptr<cor::MediaSample>& out) override;
  void EndCutRender(void* a, void* b, void* c) override;
  // Ends the use: frame source, delegate, renderer, environment. The next
  // unit, if one comes, initialises the render again.
  void ClipFinished() override;
  // Environment, renderer and frame source; false (with an E line) when the
  // environment cannot be made or the renderer offers no output format.
  bool Init() override;

  // The render size: see the header comment.
  std::pair<int32_t, int32_t> renderSize() const;
  bool initialized() const { return initialized_; }
  int32_t outputPixelFormat() const { return outputPixelFormat_; }
  const std::shared_ptr<orxrender::OffscreenRender>& offscreenRender() const { return offscreenRender_; }
  const std::shared_ptr<orxrender::SequenceSource>& sequenceSource() const { return sequenceSource_; }
  const std::shared_ptr<RenderDelegateBase>& renderDelegate() const { return renderDelegate_; }

 protected:
  // The offscreen environment, its context current on this thread (the
  // thread every later call must come on); made once until ClipFinished.
  // False (with an E line) when it cannot be made.
  bool OpenContext();
  // Init for frames that never come from the renderer: the environment and
  // the format the encoder takes, no renderer and no frame source.
  bool InitWithoutRenderer();
  // The format frames are converted into: UYVY422 for ProRes, else the
  // renderer's output format, NV12 in place of a hardware one.
  int32_t ConversionFormat() const;
  // The checks every call after Init makes: the right thread.
  void CheckThread() const;
  // The error of an output width 4:2:0 frames cannot hold; empty otherwise.
  std::shared_ptr<cor::Error> CheckOutputWidth() const;
  // Renders the current group into a YUV420P frame of the render size.
  std::shared_ptr<cor::Error> RenderFrame(const char* step, std::shared_ptr<AVFrame>& frame);
  // A YUV420P frame of the render size for the renderer to fill: a fresh
  // frame (its own properties) on buffers of the pool that nobody holds any
  // more, else on new ones; empty when none can be made.
  std::shared_ptr<AVFrame> TakeRenderFrame();

  std::shared_ptr<orxrender::SequenceSource> sequenceSource_;
  std::shared_ptr<RenderDelegateBase> renderDelegate_;
  std::shared_ptr<orxrender::OffscreenRender> offscreenRender_;
  std::shared_ptr<PersistentExportParam> param_;
  std::shared_ptr<Oryol::OffscreenEnv> offscreenEnv_;
  std::shared_ptr<CudaContext> cudaContext_;
  bool initialized_ = false;
  int32_t outputPixelFormat_ = -1;
  std::thread::id thread_;
  bool clipExtensionLogged_ = false;

 private:
  // The CUDA context the renderer takes (none for a software encoder or
  // where CUDA is off or missing), said in the log.
  void* RenderCudaContext() const;
  // The format the encoder takes: YUV420P for a software encoder, else NV12.
  int32_t RequestedPixelFormat() const;
  // The buffers of the frames rendered for the encoder, kept across frames:
  // at 5.7K each frame is 25 MB, which a new allocation would fault in again.
  std::vector<std::shared_ptr<AVFrame>> framePool_;
};

}  // namespace atelier
