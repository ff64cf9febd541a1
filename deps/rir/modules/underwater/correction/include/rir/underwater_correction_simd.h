// The underwater correction with SSE4.1 vectors on 16-bit linear BGRA: the
// same stages as the CPU back end with its own grey-world grid and
// histograms, and no blend: the output is the fully corrected frame. With an
// empty output a pass only analyses and leaves `param()` and `ratio_map()`.
#pragma once

#include <cstdint>

#include "rir/underwater_correction_base.h"

namespace rir {

class UnderwaterCorrectionSimd : public UnderwaterCorrectionBase {
 public:
  UnderwaterCorrectionSimd();
  ~UnderwaterCorrectionSimd() override;

  // `in`: 8-bit in the configured layout or 16-bit linear BGRA (corrected
  // in place); `out`: empty or CV_8UC4 of the frame size.
  Status ProcessImage(const cv::Mat& in, cv::Mat& out) override;
  Status ProcessStream(const cv::Mat& in, cv::Mat& out) override;
  Status Process(const cv::Mat& in, cv::Mat& out);

  const Param& param() const { return param_; }
  const cv::Mat& ratio_map() const { return ratio_map_; }
  const cv::Mat& bright_mask() const { return bright_mask_; }
  const cv::Mat& linear_image() const { return linear_image_; }
  const float* gain_history() const { return gain_history_; }
  int32_t frame_count() const { return frame_count_; }

 private:
  // The means (of the 8-bit codes through the decoding table, when given)
  // and the lift they call for.
  void CompensateChannels(const cv::Mat* codes);
  // One pass: linear values (from the codes), the lift, the ratio map, the
  // bright mask and the weighted copy.
  void WeightByRatio(const cv::Mat* codes);
  void EstimateGains(float gains[3]);
  void ApplyGains();
  void ComputeStretch();
  void BuildHistograms();
  void ApplyStretch(cv::Mat& out);

  Param param_;
  cv::Mat ratio_map_;
  cv::Mat bright_mask_;
  cv::Mat weighted_;
  uint32_t partial_hist_[6][3][256];
  int32_t frame_count_ = 0;
  cv::Mat bgra_;
  cv::Mat own_output_;
  bool lift_ = false;
  float lift_k_[4] = {0, 0, 0, 0};
  float lift_base_[4] = {0, 0, 0, 0};
};

}  // namespace rir
