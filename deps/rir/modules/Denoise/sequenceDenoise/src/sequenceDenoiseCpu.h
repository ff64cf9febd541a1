// The CPU back end of the multi-frame denoiser (compute types cpu and simd):
// flows on TBB tasks, the neighbours warped to the reference, the weighted
// average in parallel over rows.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "rir/sequenceDenoiseBase.h"

namespace rir {

class sequenceDenoiseCpu : public sequenceDenoiseBase {
 public:
  sequenceDenoiseCpu() = default;
  ~sequenceDenoiseCpu() override = default;

  Status init(int32_t width, int32_t height, int32_t mode) override;
  Status denoiseVideoFrame(const cv::Mat& frame, std::vector<cv::Mat>& outFrames) override;
  Status denoiseImage(std::vector<cv::Mat>& images, uint32_t refIndex, cv::Mat& output) override;

  // The output for the reference in slot r, appended to outFrames.
  void denoiseReference(int32_t r, std::vector<cv::Mat>& outFrames);

 private:
  // Appends a frame to the stores, reusing the buffers of the oldest frame
  // when the window is full.
  void storeFrame(const cv::Mat& frame);

  std::vector<cv::Mat> warped_;
  int32_t mode_ = 1;
  // Working buffers kept between outputs.
  cv::Mat spareFrame_;
  cv::Mat spareSmall_;
};

}  // namespace rir
