/*
 * Draws an export's frames offscreen and hands them on as media samples or images. Init makes the
 * environment, the renderer and the frame source on one thread; RenderMediaSample and RenderToMat
 * then draw the source's current group at renderSize and cut surplus columns away. Failures come
 * back as cor::Error objects, while a null error with an untouched output means that there was no
 * root model to draw. ClipFinished releases what Init made, and a later Init can build it again.
 */
#include "project/rendering/export_render_base.h"

#include <Engine/Offscreen/OffscreenEnv.h>
#include <Renderer/OffscreenRender.h>
#include <Source/SequenceSource.h>
#include <av_toolbox/frame_util.h>
#include <av_toolbox/media_sample.h>
#include <llog/llog.h>

#include <string>

#include "models/workspace_settings.h"
#include "utilities/cuda_context.h"
#include "utilities/frame_conversion.h"

namespace atelier {
namespace {

using util::FrameConversion;

// Logs the text and returns it as an error in one step, so a failing path needs a single return
// statement.
std::shared_ptr<cor::Error> Fail(const std::string& text) {
  auto error = std::make_shared<cor::Error>();
  error->code = -1;
  error->domain = ExportRenderBase::kErrorDomain;
  error->desc = text;
  LLOG(ERROR) << text;
  return error;
}

// Integer division drops the remainder after 3 is added: 1278 becomes 1280, and 1280 stays 1280.
int32_t RoundUpTo4(int32_t width) { return (width + 3) / 4 * 4; }

// The frame cut to the rectangle, in the format; empty when a conversion
// fails.
std::shared_ptr<AVFrame> Crop(const std::shared_ptr<AVFrame>& frame, const cv::Rect& rect, int32_t format) {
  const std::shared_ptr<cv::Mat> image = FrameConversion::frameToMat(frame);
  if (!image || image->empty()) return nullptr;
  // The rectangle selects a view on the image's pixels, not a copy. It must lie inside the
  // picture, or OpenCV throws.
  return FrameConversion::matToFrame((*image)(rect), static_cast<AVPixelFormat>(format));
}

}  // namespace

ExportRenderBase::ExportRenderBase(std::shared_ptr<PersistentExportParam> param,
                                   std::shared_ptr<CudaContext> cudaContext)
    : param_(std::move(param)), cudaContext_(std::move(cudaContext)) {}

ExportRenderBase::~ExportRenderBase() = default;

int32_t ExportRenderBase::GetFrameInsertType(double, double, double) { return 0; }

bool ExportRenderBase::UpdateDiscardedSample(const cor::MediaPosition&, const std::shared_ptr<cor::MediaUnit>&,
                                             double, double) {
  return true;
}

// The format of frames converted from images in memory. CUDA and VideoToolbox frames refer to
// hardware surfaces, so NV12 takes their place; encoding format 2 wins over whatever the renderer
// gives.
int32_t ExportRenderBase::ConversionFormat() const {
  if (param_->encodingFormat == 2) return AV_PIX_FMT_UYVY422;
  if (outputPixelFormat_ == AV_PIX_FMT_CUDA || outputPixelFormat_ == AV_PIX_FMT_VIDEOTOOLBOX) return AV_PIX_FMT_NV12;
  return outputPixelFormat_;
}

// The size drawn, which can exceed the size delivered. The exporter's size replaces the record's
// when there is no slow-motion padding; padding adds kBorder on all four sides. Rounding the width
// comes last: without padding, an output of 1278 columns is drawn 1280 wide, and the render
// methods remove the difference.
std::pair<int32_t, int32_t> ExportRenderBase::renderSize() const {
  int32_t width = param_->width;
  int32_t height = param_->height;
  if (param_->exporterInfo && !param_->slowMotionPadding) {
    width = param_->exporterInfo->width;
    height = param_->exporterInfo->height;
  }
  if (param_->slowMotionPadding) {
    width += 2 * kBorder;
    height += 2 * kBorder;
  }
  return {RoundUpTo4(width), height};
}

void ExportRenderBase::CheckThread() const {
  CHECK(std::this_thread::get_id() == thread_) << "the export render is used on another thread than its Init's";
}

// 4:2:0 keeps one chroma sample for two columns, so an odd width is refused before anything is
// drawn. An even width also means that rounding up to 4 adds either no columns or two, which the
// later cut of one column per side relies on.
std::shared_ptr<cor::Error> ExportRenderBase::CheckOutputWidth() const {
  const int32_t width = param_->exporterInfo ? param_->exporterInfo->width : param_->width;
  if (width % 2 == 0) return nullptr;
  return Fail("output width " + std::to_string(width) + " is odd: 4:2:0 frames cannot hold it");
}

bool ExportRenderBase::OpenContext() {
  // A repeated call keeps the open environment and the thread recorded with it.
  if (offscreenEnv_) return true;
  thread_ = std::this_thread::get_id();
  offscreenEnv_ = std::make_shared<Oryol::OffscreenEnv>(nullptr, WorkspaceSettings::instance().enableMsaa() ? 4 : 1);
  if (!offscreenEnv_->IsValid()) {
    LLOG(ERROR) << "the offscreen environment of the export render cannot be made";
    // Dropping the invalid environment lets a later call try again instead of taking it for an
    // open one.
    offscreenEnv_.reset();
    return false;
  }
  return true;
}

// A request, not the final format: Init lets the renderer resolve it and stores the answer in
// outputPixelFormat_.
int32_t ExportRenderBase::RequestedPixelFormat() const {
  const bool software = param_->exporterInfo && param_->exporterInfo->softwareEncoder;
  return software ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NV12;
}

// Null means rendering without CUDA and is not an error. A context is given when one exists, the
// setting is on and the encoder is not the software one.
void* ExportRenderBase::RenderCudaContext() const {
  const bool software = param_->exporterInfo && param_->exporterInfo->softwareEncoder;
  if (cudaContext_ && cudaContext_->context() && WorkspaceSettings::instance().cudaAccel() && !software) {
    LLOG(INFO) << "succeed to load CUDA runtime, enable cuda accel context for exporter~~~~";
    return cudaContext_->context();
  }
  LLOG(INFO) << "failed to load CUDA runtime, disable cuda accel context for exporter~~~~";
  return nullptr;
}

// Leaves offscreenRender_ unset, so the render methods of this class return without a picture,
// while MatToMediaSample can work with the format chosen here.
bool ExportRenderBase::InitWithoutRenderer() {
  if (!OpenContext()) return false;
  // The export's start says what it says with a renderer.
  RenderCudaContext();
  // The frames are made in memory and converted there: the format asked of
  // the renderer's reader, which it gives wherever it offers it.
  outputPixelFormat_ = RequestedPixelFormat();
  initialized_ = true;
  return true;
}

// The steps build on each other: the renderer takes the environment's app context, the pixel
// format is resolved after the renderer's own Init, and the frame source gets the same context
// before it starts. initialized_ is set last, so a failed start does not set it.
bool ExportRenderBase::Init() {
  if (!OpenContext()) return false;
  const auto [width, height] = renderSize();
  offscreenRender_ = std::make_shared<orxrender::OffscreenRender>(width, height, true);
  offscreenRender_->SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  offscreenRender_->Init(offscreenEnv_->GetAppContext(), RenderCudaContext());
  outputPixelFormat_ = offscreenRender_->ResolvePixelFormat({RequestedPixelFormat()});
  if (outputPixelFormat_ < 0) {
    LLOG(ERROR) << "the offscreen renderer offers no output pixel format for the export";
    return false;
  }
  sequenceSource_ = std::make_shared<orxrender::SequenceSource>(false);
  sequenceSource_->appContext = offscreenEnv_->GetAppContext();
  sequenceSource_->Init();
  initialized_ = true;
  return true;
}

std::shared_ptr<AVFrame> ExportRenderBase::TakeRenderFrame() {
  // The encoder holds a few frames in flight; more than that are made new
  // and not kept.
  constexpr size_t kPooledFrames = 8;
  const auto [width, height] = renderSize();
  // yuv420p whatever outputPixelFormat_ says: the UYVY422 and image paths convert the frame after
  // the readback.
  return cor::TakePooledVideoFrame(framePool_, width, height, AV_PIX_FMT_YUV420P, kPooledFrames, nullptr);
}

// Takes a frame of the drawing size and reads the render back into it; `step` is the prefix of the
// error text. After a failure `frame` is null, so a partly filled picture cannot travel on.
std::shared_ptr<cor::Error> ExportRenderBase::RenderFrame(const char* step, std::shared_ptr<AVFrame>& frame) {
  const auto [width, height] = renderSize();
  frame = TakeRenderFrame();
  if (!frame) return Fail(std::string(step) + ": no " + std::to_string(width) + " x " + std::to_string(height) + " frame");
  if (!offscreenRender_->RenderToSample(cor::NewMediaSampleWithFrame(frame))) {
    frame.reset();
    return Fail(std::string(step) + ": the render could not be read back");
  }
  return nullptr;
}

std::shared_ptr<cor::Error> ExportRenderBase::RenderMediaSample(const cor::MediaPosition&,
                                                                std::shared_ptr<cor::MediaSample>& out, int32_t,
                                                                const cor::RenderHint&) {
  // Without a renderer or a root model the call returns null and leaves `out` as it was, so a
  // caller has to look at `out` as well as at the error.
  if (!offscreenRender_ || !offscreenRender_->GetRootRenderModel()) {
    LLOG(VERBOSE) << "Render model is empty on calling RenderMediaSample";
    return nullptr;
  }
  CheckThread();
  if (auto error = CheckOutputWidth()) return error;
  // The position argument is not used: the picture is the source's current group, which must have
  // been pushed before this call.
  offscreenRender_->UpdateFrameGroup(sequenceSource_->GetFrameGroup());

  std::shared_ptr<AVFrame> frame;
  const bool software = param_->exporterInfo && param_->exporterInfo->softwareEncoder;
  // UYVY422 output and the software encoder start from a yuv420p frame of the pool. Other exports
  // let the readback fill an empty frame in the format the renderer resolved.
  if (param_->encodingFormat == 2 || software) {
    if (auto error = RenderFrame("render", frame)) return error;
    if (param_->encodingFormat == 2) {
      frame = FrameConversion::ConvertFrameToFormat(frame, AV_PIX_FMT_UYVY422);
      if (!frame) return Fail("render: the frame could not be converted to UYVY422");
    }
  } else {
    auto rendered = cor::NewAVFrame();
    rendered->format = outputPixelFormat_;
    // The frame was given a format but no planes, so a missing first plane counts as a failure
    // even when the call reports success.
    if (!offscreenRender_->RenderToSample(cor::NewMediaSampleWithFrame(rendered)) || !rendered->data[0]) {
      return Fail("render: the render could not be read back");
    }
    frame = rendered;
    // Hardware frames are brought to NV12 here, before the cuts below need their pixels in memory.
    if (frame->format == AV_PIX_FMT_CUDA || frame->format == AV_PIX_FMT_VIDEOTOOLBOX) {
      frame = FrameConversion::ConvertFrameToFormat(frame, AV_PIX_FMT_NV12);
      if (!frame) return Fail("render: the hardware frame could not be converted to NV12");
    }
  }

  if (param_->slowMotionPadding) {
    // The rectangle is measured on the drawn frame, so columns added by rounding survive this cut
    // and are left for the next one.
    const cv::Rect inner(kBorder, kBorder, frame->width - 2 * kBorder, frame->height - 2 * kBorder);
    frame = Crop(frame, inner, ConversionFormat());
    if (!frame) return Fail("render: the border could not be cut away");
  }
  const int32_t outputWidth = param_->exporterInfo ? param_->exporterInfo->width : param_->width;
  // An even width that is no multiple of 4 was drawn two columns wider. One column goes from each
  // side to keep the picture centred: 1278 is drawn as 1280, and columns 1 to 1278 stay.
  if (outputWidth % 4 != 0) {
    frame = Crop(frame, cv::Rect(1, 0, frame->width - 2, frame->height), frame->format);
    if (!frame) return Fail("render: the added columns could not be cut away");
  }
  out = cor::NewMediaSampleWithFrame(frame);
  // Reached after every step has succeeded, so the delegate does not count a failed frame as
  // rendered.
  if (renderDelegate_) renderDelegate_->OnFrameRendered();
  return nullptr;
}

// Draws like RenderMediaSample but ends in an image. The slow-motion border stays on it, and the
// delegate is not told.
std::shared_ptr<cor::Error> ExportRenderBase::RenderToMat(const cor::MediaPosition&, std::shared_ptr<cv::Mat>& out) {
  if (!offscreenRender_ || !offscreenRender_->GetRootRenderModel()) return nullptr;
  CheckThread();
  if (auto error = CheckOutputWidth()) return error;
  offscreenRender_->UpdateFrameGroup(sequenceSource_->GetFrameGroup());
  std::shared_ptr<AVFrame> frame;
  if (auto error = RenderFrame("render to image", frame)) return error;
  std::shared_ptr<cv::Mat> image = FrameConversion::frameToMat(frame);
  if (!image || image->empty()) return Fail("render to image: the frame could not be converted");
  const int32_t outputWidth = param_->exporterInfo ? param_->exporterInfo->width : param_->width;
  if (outputWidth % 4 != 0) {
    // clone() gives the narrower image pixels of its own; without it the result would be a view
    // with the line length of the wider picture.
    image = std::make_shared<cv::Mat>((*image)(cv::Rect(1, 0, image->cols - 2, image->rows)).clone());
  }
  out = image;
  return nullptr;
}

void ExportRenderBase::WillRenderTurnBack(void*, void*, void*) {
  LLOG(WARNING) << "ExportRenderBase::WillRenderTurnBack() NOT IMPLEMENTED";
}

std::shared_ptr<cor::Error> ExportRenderBase::RenderTurnBackMediaSample(const cor::MediaPosition&,
                                                                        const std::shared_ptr<cor::MediaSample>&,
                                                                        std::shared_ptr<cor::MediaSample>&) {
  LLOG(WARNING) << "ExportRenderBase::RenderTurnBackMediaSample NOT IMPLEMENTED";
  return Fail("turn back: replayed frames are not rendered by the export render");
}

void ExportRenderBase::ClipExtensionCVMatEnd(const cor::MediaPosition&, cv::Mat&,
                                             const std::shared_ptr<cor::MediaPosition>&) {
  if (clipExtensionLogged_) return;
  clipExtensionLogged_ = true;
  LLOG(WARNING) << "ExportRenderBase::ClipExtensionCVMatEnd NOT IMPLEMENTED";
}

std::shared_ptr<cor::Error> ExportRenderBase::MatToMediaSample(std::shared_ptr<cor::MediaSample>& out,
                                                               const std::shared_ptr<cor::MediaPosition>&,
                                                               const cv::Mat& image) {
  // The thread is compared while the render is started; before Init and after ClipFinished an
  // image may be converted on another thread.
  if (initialized_) CheckThread();
  std::shared_ptr<AVFrame> frame;
  if (image.data && !image.empty()) {
    frame = FrameConversion::matToFrame(image, static_cast<AVPixelFormat>(ConversionFormat()));
    if (!frame) return Fail("image to sample: the image could not be converted");
  } else {
    // An image without pixels still becomes a sample of its size; nothing is drawn into that frame
    // here.
    frame = cor::NewVideoFrame(image.cols, image.rows, ConversionFormat(), 32);
    if (!frame) {
      return Fail("image to sample: no frame for an image of " + std::to_string(image.cols) + " x " +
                  std::to_string(image.rows));
    }
  }
  out = cor::NewMediaSampleWithFrame(frame);
  return nullptr;
}

std::shared_ptr<cor::Error> ExportRenderBase::RenderCutMediaSample(const cor::MediaPosition&,
                                                                   const std::shared_ptr<cor::MediaUnit>&,
                                                                   const cor::MediaPosition&,
                                                                   const std::shared_ptr<cor::MediaUnit>&,
                                                                   std::shared_ptr<cor::MediaSample>&) {
  LLOG(WARNING) << "ExportRenderBase::RenderCutMediaSample NOT IMPLEMENTED";
  return Fail("cut: transition frames are not rendered by the export render");
}

void ExportRenderBase::EndCutRender(void*, void*, void*) {
  LLOG(WARNING) << "ExportRenderBase::EndCutRender NOT IMPLEMENTED";
}

void ExportRenderBase::ClipFinished() {
  // The exporter ends every clip this way; a later clip's first unit starts
  // the render again instead of finding it released.
  initialized_ = false;
  // The source and the renderer both use the environment's app context, so they are deinitialised
  // first and the environment goes last, in the reverse order of Init.
  if (sequenceSource_) {
    sequenceSource_->Deinit();
    sequenceSource_.reset();
  }
  renderDelegate_.reset();
  framePool_.clear();
  if (offscreenRender_) {
    offscreenRender_->Deinit();
    offscreenRender_.reset();
  }
  offscreenEnv_.reset();
}

}  // namespace atelier
