// rir::dctDenoise: single-image denoising by hard thresholding of 8x8 block
// DCT coefficients, one block per 4 x 4 cell at a jittered position, the
// overlapping filtered blocks averaged by their coverage.
#pragma once

#include <memory>

#include <opencv2/core.hpp>

#include "rir/status.h"

namespace rir {

class dctDenoiseImpl;

class dctDenoise {
 public:
  dctDenoise();
  // A BGR image (three channels) changed in place; only its luma is
  // filtered. The block positions and coverage are kept for the next image
  // of the same size.
  Status denoise(cv::Mat& image, float sigma);
  // One channel; dst may be src. Nothing is kept between calls.
  Status denoiseGrayscale(const cv::Mat& src, cv::Mat& dst, float sigma);

  const std::shared_ptr<dctDenoiseImpl>& impl() const { return impl_; }

 private:
  std::shared_ptr<dctDenoiseImpl> impl_;
};

}  // namespace rir
