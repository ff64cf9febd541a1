// The night video on the CPU (compute types cpu and simd): the gain of the
// previous frame applied on one worker thread while the calling thread
// computes the gain map of the current one; the denoiser's CPU back end.
#pragma once

#include "rir/superNightVideoBase.h"

namespace rir {

class superNightVideoCpu : public superNightVideoBase {
 public:
  explicit superNightVideoCpu(bool simd) : simd_(simd) {}

  Status init(int32_t width, int32_t height) override;
  Status run(cv::Mat& frame, std::vector<cv::Mat>& outFrames) override;

  // Starts the gain of prevFrame_ on a thread, computes the gain map of
  // `current` into gainFull_; -20 when there was no previous frame.
  Status adjustBrightness(cv::Mat& current);
  // c' = c g + (g - 1) (1 - s) 255 / s, rounded, on a BGR frame.
  void applyGain(cv::Mat& frame, const cv::Mat& gain) const;

  bool simd() const { return simd_; }
  const cv::Mat& prevFrame() const { return prevFrame_; }
  const cv::Mat& prevGain() const { return prevGain_; }

 private:
  cv::Mat prevFrame_;
  cv::Mat prevGain_;
  bool simd_ = false;
};

}  // namespace rir
