// Pictures between decoded media frames (AVFrame, held by shared pointers
// that free them) and OpenCV images (8-bit BGR), conversions between pixel
// formats (also of CUDA hardware frames), and the upload of a plane to a GPU
// image. The frequent pairs use libyuv's direct converters (libyuv names
// bytes little-endian: its RGB24 is OpenCV's BGR, its ARGB is B, G, R, A in
// memory); every other pair goes through the calling thread's scaler pool.
// Reentrant.
#pragma once

#include <memory>

#include <opencv2/core.hpp>
#include <opencv2/core/cuda.hpp>

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVFrame;

namespace atelier {
namespace util {

class FrameConversion {
 public:
  // A new BGR image of the frame (a software frame); empty (with an E line)
  // when the frame cannot be converted.
  static std::shared_ptr<cv::Mat> frameToMat(const std::shared_ptr<AVFrame>& frame);
  // A new frame of the BGR image in the format; empty for the CUDA and
  // VideoToolbox formats and when the conversion fails (with an E line).
  static std::shared_ptr<AVFrame> matToFrame(const cv::Mat& image, AVPixelFormat format);
  // The frame in the format: the same frame when it is in it already; a CUDA
  // frame is downloaded first. Empty when no conversion is possible.
  static std::shared_ptr<AVFrame> ConvertFrameToFormat(const std::shared_ptr<AVFrame>& frame, AVPixelFormat format);
  // A new reference to the same buffers and properties.
  static std::shared_ptr<AVFrame> cloneFrame(const std::shared_ptr<AVFrame>& frame);
  // Bits of the first component.
  static int pixelFormatDepth(AVPixelFormat format);
  // Of a CUDA frame with a frames context: its software format's.
  static int frameDepth(const std::shared_ptr<AVFrame>& frame);

  // A header over one plane of a software frame: rows and columns of the
  // plane (chroma planes subsampled), one 8-bit or 16-bit channel per
  // sample of a pixel of that plane (NV12's chroma plane has two, BGR24's
  // only plane three). Empty for a hardware frame, a missing plane or a
  // layout that is not whole samples.
  static cv::Mat planeToMat(const std::shared_ptr<AVFrame>& frame, int plane);
  // The plane uploaded to a new GPU image, which owns its device memory.
  // Empty (with an E line) without a CUDA device or for a plane that
  // planeToMat cannot wrap.
  static std::shared_ptr<cv::cuda::GpuMat> frameToGpuMat(const std::shared_ptr<AVFrame>& frame, int plane);
};

}  // namespace util
}  // namespace atelier
