// Pictures between decoded media frames (AVFrame) and images: a plane of a
// frame as an image header, and its upload to a GPU image.
#pragma once

#include <memory>

#include <opencv2/core.hpp>
#include <opencv2/core/cuda.hpp>

struct AVFrame;

namespace atelier {
namespace util {

class FrameConversion {
 public:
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
