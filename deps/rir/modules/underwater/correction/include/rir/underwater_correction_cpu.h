// The underwater correction on the CPU: the frame linearised, the weak red
// (and blue or green) lifted towards the dominant channel, grey-world gains
// of a ratio-weighted copy divided out (smoothed over a stream), encoded
// back to sRGB, each channel stretched between its percentiles, and the
// result blended with the input by the red-to-blue ratio map.
#pragma once

#include "rir/underwater_correction_base.h"

namespace rir {

class UnderwaterCorrectionCpu : public UnderwaterCorrectionBase {
 public:
  UnderwaterCorrectionCpu() = default;
  ~UnderwaterCorrectionCpu() override = default;

  // −21 for an empty input (and for every call after it); `out` must be
  // allocated at the frame size.
  Status ProcessImage(const cv::Mat& in, cv::Mat& out) override;
  Status ProcessStream(const cv::Mat& in, cv::Mat& out) override;
  Status Process(const cv::Mat& in, cv::Mat& out);

  // The stages, on 16-bit linear BGR (CV_16UC3). Compensation in place;
  // `means` (B, G, R), when given, receives the block means (NaN when no
  // block counted); false when the image is left unchanged.
  static bool CompensateChannels(cv::Mat& linear, float means[3] = nullptr);
  static cv::Mat BuildRatioMap(const cv::Mat& linear);
  static cv::Mat BuildBrightMask(const cv::Mat& linear, int full_scale);
  // Weighted copy: each value times max((ratio − 0.2) / 0.6, mask).
  static void WeightByRatio(const cv::Mat& linear, const cv::Mat& ratio, const cv::Mat& mask, cv::Mat& weighted);
  // On 8-bit BGR in place; the points are smoothed with `lows`/`highs`.
  void StretchLevels(cv::Mat& image, float low_fraction, float high_fraction, float lows[3], float highs[3],
                     float weight);
  // With the stream histories in stream mode, fresh points otherwise.
  void StretchLevels(cv::Mat& image, float low_fraction, float high_fraction);
  // result = trunc(source · (1 − f) + result · f), f from the ratio map.
  static void BlendWithSource(cv::Mat& result, const cv::Mat& source, const cv::Mat& ratio);

  const float* gains() const { return gains_; }
  int32_t frame_count() const { return frame_count_; }
  const cv::Mat& result() const { return result_; }

 private:
  Status Run(const cv::Mat& in, cv::Mat& out, uint8_t mode);

  float gains_[3] = {0, 0, 0};  // red/green, 1, blue/green
  cv::Mat result_;
  int32_t frame_count_ = 0;
  cv::Mat bgr_, ratio_, mask_, weighted_;
};

}  // namespace rir
