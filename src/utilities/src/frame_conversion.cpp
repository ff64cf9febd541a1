/*
 * Converts pictures between AVFrame, cv::Mat and GPU images, and frames from one pixel format to
 * another. Common 8-bit layouts go straight through libyuv; the others fall back on
 * ConvertFrameToFormat, which first downloads a CUDA frame and ends at the per-thread scaler.
 * Conversion failures come back as a null pointer or an empty Mat, so callers must test each
 * result. Some results share memory with their input: an unneeded conversion returns the same
 * frame, and a plane view points into the frame's buffer.
 */
#include "utilities/frame_conversion.h"

#include <libyuv.h>

#include <cstring>

#include <av_toolbox/frame_util.h>

#include "llog/llog.h"
#include "rir/gpu_availability.h"
#include "utilities/scaler_pool.h"

#if COR_WITH_CUDA
#include <cuda_runtime.h>

#include "cumat/cumat.h"
#endif

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace atelier {
namespace util {

namespace {

// Rows of frames made with this alignment may be padded, so step through them by linesize, never
// by width.
constexpr int kAlign = 32;

std::shared_ptr<AVFrame> NewFrame(int width, int height, AVPixelFormat format) {
  return cor::NewVideoFrame(width, height, format, kAlign);
}

// The image's rows copied into a BGR24 frame's plane.
std::shared_ptr<AVFrame> BgrFrameOf(const cv::Mat& image) {
  // Alignment 1 asks for rows without padding, which lets the single memcpy below serve the usual
  // continuous image.
  std::shared_ptr<AVFrame> frame = cor::NewVideoFrame(image.cols, image.rows, AV_PIX_FMT_BGR24, 1);
  if (!frame) return nullptr;
  const size_t row = static_cast<size_t>(image.cols) * 3;
  // One block copy is valid only if both sides have the same stride and the image has no gaps. A
  // cropped Mat keeps its parent's step and takes the row loop.
  if (frame->linesize[0] == static_cast<int>(image.step[0]) && image.isContinuous())
    std::memcpy(frame->data[0], image.data, row * image.rows);
  else
    for (int y = 0; y < image.rows; ++y) std::memcpy(frame->data[0] + y * frame->linesize[0], image.ptr(y), row);
  return frame;
}

// Through the calling thread's scaler to a frame of the same size.
std::shared_ptr<AVFrame> Scale(const std::shared_ptr<AVFrame>& frame, AVPixelFormat format) {
  // Only describes the wanted size and format for the scaler lookup; it gets no pixel buffers
  // here, and the picture arrives in `out`.
  std::shared_ptr<AVFrame> target = cor::NewAVFrame();
  target->width = frame->width;
  target->height = frame->height;
  target->format = format;
  const std::shared_ptr<cor::Scaler> scaler = ScalerPool::getScaler(frame, target);
  std::shared_ptr<AVFrame> out;
  if (!scaler || scaler->ScaleFrame(frame, out) < 0 || !out) {
    LLOG(ERROR) << "no scaler converts " << av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format))
                << " to " << av_get_pix_fmt_name(format);
    return nullptr;
  }
  return out;
}

bool IsYuv420(int format) { return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P; }

#if COR_WITH_CUDA
// The NV12 / P010 / P016 planes of a CUDA frame into a software frame.
std::shared_ptr<AVFrame> Download(const std::shared_ptr<AVFrame>& frame, AVPixelFormat target) {
  // The frame must have a hw_frames_ctx; ConvertFrameToFormat checks this before the call.
  const auto* frames = reinterpret_cast<const AVHWFramesContext*>(frame->hw_frames_ctx->data);
  // frame->format says only CUDA; the real sample layout is in the context's sw_format.
  const int depth = FrameConversion::pixelFormatDepth(frames->sw_format);
  AVPixelFormat format = AV_PIX_FMT_NV12;
  // P010 and P016 both use two-byte samples with the significant bits at the top, so the same byte
  // copy fills either. P016 is picked only when the target itself has 16 bits.
  if (depth > 8) format = FrameConversion::pixelFormatDepth(target) == 16 ? AV_PIX_FMT_P016LE : AV_PIX_FMT_P010LE;
  std::shared_ptr<AVFrame> soft = NewFrame(frame->width, frame->height, format);
  if (!soft) return nullptr;
  // Widths passed to cudaMemcpy2D are in bytes: a 1920x1080 picture copies 1920 bytes per row at 8
  // bits and 3840 above that. The interleaved chroma plane has equally long rows but only 540 of
  // them.
  const size_t sample = depth > 8 ? 2 : 1;
  const bool ok =
      cudaMemcpy2D(soft->data[0], soft->linesize[0], frame->data[0], frame->linesize[0], frame->width * sample,
                   frame->height, cudaMemcpyDeviceToHost) == cudaSuccess &&
      cudaMemcpy2D(soft->data[1], soft->linesize[1], frame->data[1], frame->linesize[1],
                   (frame->width / 2) * 2 * sample, frame->height / 2, cudaMemcpyDeviceToHost) == cudaSuccess;
  if (!ok) {
    LLOG(ERROR) << "failed to download a CUDA frame";
    return nullptr;
  }
  // The planes were copied by hand, so timestamps and colour properties have to be carried over
  // separately.
  av_frame_copy_props(soft.get(), frame.get());
  return soft;
}
#endif

}  // namespace

std::shared_ptr<cv::Mat> FrameConversion::frameToMat(const std::shared_ptr<AVFrame>& frame) {
  if (!frame || frame->width <= 0 || frame->height <= 0) return nullptr;
  // Allocates its own pixels, so the result stays valid after the frame is released. libyuv's
  // RGB24 is B, G, R in memory, which is OpenCV's channel order.
  auto image = std::make_shared<cv::Mat>(frame->height, frame->width, CV_8UC3);
  const int w = frame->width, h = frame->height;
  uint8_t* dst = image->data;
  const int stride = static_cast<int>(image->step[0]);
  const uint8_t* const* d = frame->data;
  const int* s = frame->linesize;
  switch (frame->format) {
    case AV_PIX_FMT_YUV420P:
      libyuv::I420ToRGB24(d[0], s[0], d[1], s[1], d[2], s[2], dst, stride, w, h);
      return image;
    case AV_PIX_FMT_YUVJ420P:
      // Full-range levels: the J converter.
      libyuv::J420ToRGB24(d[0], s[0], d[1], s[1], d[2], s[2], dst, stride, w, h);
      return image;
    // Goes in two steps through a temporary four-channel image, using the J converter because the
    // levels are full range.
    case AV_PIX_FMT_YUVJ422P: {
      cv::Mat argb(h, w, CV_8UC4);
      libyuv::J422ToARGB(d[0], s[0], d[1], s[1], d[2], s[2], argb.data, static_cast<int>(argb.step[0]), w, h);
      libyuv::ARGBToRGB24(argb.data, static_cast<int>(argb.step[0]), dst, stride, w, h);
      return image;
    }
    case AV_PIX_FMT_NV12:
      libyuv::NV12ToRGB24(d[0], s[0], d[1], s[1], dst, stride, w, h);
      return image;
    case AV_PIX_FMT_BGR24:
      // Copied row by row because the frame's linesize may include padding that the Mat does not
      // have.
      for (int y = 0; y < h; ++y) std::memcpy(image->ptr(y), d[0] + y * s[0], static_cast<size_t>(w) * 3);
      return image;
    default: {
      // Every other format through the scaler.
      const std::shared_ptr<AVFrame> bgr = ConvertFrameToFormat(frame, AV_PIX_FMT_BGR24);
      // Null for a VideoToolbox frame, a failed CUDA download or a conversion the scaler refuses.
      if (!bgr) return nullptr;
      for (int y = 0; y < h; ++y)
        std::memcpy(image->ptr(y), bgr->data[0] + y * bgr->linesize[0], static_cast<size_t>(w) * 3);
      return image;
    }
  }
}

std::shared_ptr<AVFrame> FrameConversion::matToFrame(const cv::Mat& image, AVPixelFormat format) {
  // Only 8-bit three-channel images are accepted, read as BGR. Hardware formats are refused
  // because the frames built here live in host memory.
  if (image.empty() || image.type() != CV_8UC3 || format == AV_PIX_FMT_CUDA || format == AV_PIX_FMT_VIDEOTOOLBOX)
    return nullptr;
  const int w = image.cols, h = image.rows;
  const int stride = static_cast<int>(image.step[0]);
  switch (format) {
    case AV_PIX_FMT_YUV420P: {
      std::shared_ptr<AVFrame> frame = NewFrame(w, h, format);
      if (!frame) return nullptr;
      libyuv::RGB24ToI420(image.data, stride, frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1],
                          frame->data[2], frame->linesize[2], w, h);
      return frame;
    }
    // Both formats are reached through a temporary ARGB image; the J variant then writes
    // full-range levels.
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_NV12: {
      std::shared_ptr<AVFrame> frame = NewFrame(w, h, format);
      if (!frame) return nullptr;
      cv::Mat argb(h, w, CV_8UC4);
      const int argbStride = static_cast<int>(argb.step[0]);
      libyuv::RGB24ToARGB(image.data, stride, argb.data, argbStride, w, h);
      if (format == AV_PIX_FMT_NV12)
        libyuv::ARGBToNV12(argb.data, argbStride, frame->data[0], frame->linesize[0], frame->data[1],
                           frame->linesize[1], w, h);
      else
        libyuv::ARGBToJ420(argb.data, argbStride, frame->data[0], frame->linesize[0], frame->data[1],
                           frame->linesize[1], frame->data[2], frame->linesize[2], w, h);
      return frame;
    }
    default: {
      // UYVY, 10-bit 4:2:2 and every other format: a BGR24 frame through
      // the scaler.
      const std::shared_ptr<AVFrame> bgr = BgrFrameOf(image);
      // Asking for BGR24 itself ends here too: ConvertFrameToFormat sees equal formats and hands
      // the new frame straight back.
      return bgr ? ConvertFrameToFormat(bgr, format) : nullptr;
    }
  }
}

std::shared_ptr<AVFrame> FrameConversion::ConvertFrameToFormat(const std::shared_ptr<AVFrame>& frame,
                                                               AVPixelFormat format) {
  if (!frame) return nullptr;
  if (frame->format == AV_PIX_FMT_CUDA) {
    CHECK(frame->hw_frames_ctx != nullptr) << "hwframe_buffer != NULL: no hw_frames_ctx in frame";
    if (format == AV_PIX_FMT_CUDA) return frame;
#if COR_WITH_CUDA
    const std::shared_ptr<AVFrame> soft = Download(frame, format);
    // The downloaded frame is a software one, so this recursion goes only one level deep. If the
    // download already has the wanted format, it is returned as it is.
    return soft ? ConvertFrameToFormat(soft, format) : nullptr;
#else
    LLOG(ERROR) << "built without CUDA: a CUDA frame cannot be downloaded";
    return nullptr;
#endif
  }
  // Stands before the equality test, so a VideoToolbox frame gives null even when VideoToolbox is
  // the requested format.
  if (frame->format == AV_PIX_FMT_VIDEOTOOLBOX) return nullptr;
  // Returns the caller's own frame, not a copy: writing to the result changes the input as well.
  if (frame->format == format) return frame;
  const int w = frame->width, h = frame->height;
  // Both layouts hold the same 4:2:0 samples, so only the U and V planes are interleaved and no
  // scaler is needed.
  if (IsYuv420(frame->format) && format == AV_PIX_FMT_NV12) {
    std::shared_ptr<AVFrame> out = NewFrame(w, h, format);
    if (!out) return nullptr;
    // Copies metadata such as timestamps, not pixels; without it the new frame would lose its
    // place in the stream.
    av_frame_copy_props(out.get(), frame.get());
    libyuv::I420ToNV12(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1], frame->data[2],
                       frame->linesize[2], out->data[0], out->linesize[0], out->data[1], out->linesize[1], w, h);
    return out;
  }
  if (frame->format == AV_PIX_FMT_NV12 && IsYuv420(format)) {
    std::shared_ptr<AVFrame> out = NewFrame(w, h, format);
    if (!out) return nullptr;
    av_frame_copy_props(out.get(), frame.get());
    libyuv::NV12ToI420(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1], out->data[0],
                       out->linesize[0], out->data[1], out->linesize[1], out->data[2], out->linesize[2], w, h);
    return out;
  }
  return Scale(frame, format);
}

std::shared_ptr<AVFrame> FrameConversion::cloneFrame(const std::shared_ptr<AVFrame>& frame) {
  // For a reference-counted frame this adds a reference to the same buffers rather than copying
  // pixels, so a write through the clone shows in the original. The argument must not be null.
  AVFrame* dst_frame = av_frame_clone(frame.get());
  CHECK(dst_frame != nullptr);
  // The frame has to be released by av_frame_free, which also drops its buffer references; a plain
  // delete would not.
  return std::shared_ptr<AVFrame>(dst_frame, [](AVFrame* f) { av_frame_free(&f); });
}

// Bits of the first component, such as 8 for NV12 and 10 for P010, or 0 for a format FFmpeg does
// not know.
int FrameConversion::pixelFormatDepth(AVPixelFormat format) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  return desc ? desc->comp[0].depth : 0;
}

int FrameConversion::frameDepth(const std::shared_ptr<AVFrame>& frame) {
  if (!frame) return 0;
  // The CUDA format describes no components of its own, so the depth is read from the software
  // format behind it.
  if (frame->format == AV_PIX_FMT_CUDA && frame->hw_frames_ctx)
    return pixelFormatDepth(reinterpret_cast<const AVHWFramesContext*>(frame->hw_frames_ctx->data)->sw_format);
  return pixelFormatDepth(static_cast<AVPixelFormat>(frame->format));
}

// Returns a view without copying: the Mat does not keep the frame alive, so the frame must outlive
// it. An empty Mat means the plane cannot be shown this way.
cv::Mat FrameConversion::planeToMat(const std::shared_ptr<AVFrame>& frame, int plane) {
  if (!frame || plane < 0 || plane >= AV_NUM_DATA_POINTERS || !frame->data[plane]) return cv::Mat();
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  // Data pointers of hardware frames are not host pixel addresses, so no Mat may be laid over
  // them.
  if (!desc || (desc->flags & AV_PIX_FMT_FLAG_HWACCEL) ||
      plane >= av_pix_fmt_count_planes(static_cast<AVPixelFormat>(frame->format)))
    return cv::Mat();
  // Chroma planes of YUV formats are subsampled; luma, alpha and the
  // planes of planar RGB are full size.
  const bool chroma = !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components >= 3 && (plane == 1 || plane == 2);
  // Subsampled sizes round up: with 4:2:0 a width of 5 gives a chroma width of 3, so the last odd
  // column is kept.
  const int width = chroma ? AV_CEIL_RSHIFT(frame->width, desc->log2_chroma_w) : frame->width;
  const int height = chroma ? AV_CEIL_RSHIFT(frame->height, desc->log2_chroma_h) : frame->height;
  const int rowBytes = av_image_get_linesize(static_cast<AVPixelFormat>(frame->format), frame->width, plane);
  const int sampleBytes = desc->comp[0].depth > 8 ? 2 : 1;
  // The channel count is derived from the bytes in a row: plane 1 of a 1920-wide NV12 frame has
  // 1920 bytes over 960 samples, giving 2 channels. A remainder means the layout is not made of
  // whole pixels, and it is refused.
  if (width <= 0 || height <= 0 || rowBytes <= 0 || rowBytes % (width * sampleBytes) != 0) return cv::Mat();
  const int channels = rowBytes / (width * sampleBytes);
  // cv::Mat could not step through a stride shorter than its row; this also turns away the
  // negative linesize of a bottom-up frame.
  if (channels < 1 || channels > 4 || frame->linesize[plane] < rowBytes) return cv::Mat();
  return cv::Mat(height, width, CV_MAKETYPE(sampleBytes == 2 ? CV_16U : CV_8U, channels), frame->data[plane],
                 static_cast<size_t>(frame->linesize[plane]));
}

std::shared_ptr<cv::cuda::GpuMat> FrameConversion::frameToGpuMat(const std::shared_ptr<AVFrame>& frame, int plane) {
  const cv::Mat host = planeToMat(frame, plane);
  if (host.empty()) {
    LLOG(ERROR) << "plane " << plane << " of the frame cannot be uploaded";
    return nullptr;
  }
#if COR_WITH_CUDA
  if (rir::IsCudaAvailable()) {
    auto device = std::make_shared<rir::CUMat>(host.rows, host.cols, host.type());
    // `host` is only a view of the frame's plane, so the upload has to read it while the caller's
    // frame is still held.
    device->copyFrom(host);
    // The image is a header over the device memory, which lives as long as
    // the image does.
    return std::shared_ptr<cv::cuda::GpuMat>(new cv::cuda::GpuMat(device->toGpuMat()),
                                             [device](cv::cuda::GpuMat* image) { delete image; });
  }
#endif
  // Reached in a build without CUDA and also when no usable device is found at run time; there is
  // no host fallback, so callers must handle null.
  LLOG(ERROR) << "no CUDA device: the picture is not uploaded";
  return nullptr;
}

}  // namespace util
}  // namespace atelier
