// The state every underwater back end shares: the two tone tables (8-bit
// sRGB codes to 16-bit linear light and back), the temporal weight, the
// stretch fractions and histories, and the parameter check of the frames.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "isp/curve.h"
#include "rir/status.h"

namespace rir {

// The correction's parameters as the analysis leaves them; colour lanes in
// B, G, R order. Means are of linear values 0..1, points in 8-bit codes.
struct Param {
  float diff[4];      // mean G − mean R, mean B − mean R, mean G − mean B, unused
  float wb_ratio[4];  // gains B, G (1), R, 1
  float min[4];       // low points B, G, R, 0
  float scale[4];     // stretch factors B, G, R, 1
  float info[4];      // smallest low point, largest high point of the frame
};
static_assert(sizeof(Param) == 80, "Param is uploaded unchanged as a uniform block");

// The stretch of one frame: per channel low point, factor, and the common
// offset (the smallest low point) and ceiling (the frame's top high point).
struct StretchPoints {
  float low[3];
  float scale[3];
  float min_low;
  int32_t top;
};

// True for an image without data, elements or dimensions.
bool IsEmptyImage(const cv::Mat& image);

class UnderwaterCorrectionBase {
 public:
  UnderwaterCorrectionBase();
  virtual ~UnderwaterCorrectionBase();
  UnderwaterCorrectionBase(const UnderwaterCorrectionBase&) = delete;
  UnderwaterCorrectionBase& operator=(const UnderwaterCorrectionBase&) = delete;

  virtual Status Init(int width, int height);
  virtual Status ProcessImage(const cv::Mat& in, cv::Mat& out) = 0;
  virtual Status ProcessStream(const cv::Mat& in, cv::Mat& out) = 0;

  // −10 "input image size change", "input image empty", "output image size
  // change" or "output image empty" (the empty ones only when required).
  Status CheckParam(const cv::Mat& in, const cv::Mat& out, bool require_non_empty) const;
  // −10 "input type does not match pixel format" for an element type that
  // the configured layout cannot hold (16-bit BGRA passes when allowed).
  Status CheckInputType(const cv::Mat& in, bool allow_linear16) const;

  void SetTemporalWeight(float weight) { temporal_weight_ = weight; }
  float temporal_weight() const { return temporal_weight_; }
  void SetPixelFormat(int32_t format) { pixel_format_ = format; }
  int32_t pixel_format() const { return pixel_format_; }
  int width() const { return width_; }
  int height() const { return height_; }
  bool end_of_stream() const { return end_of_stream_; }
  const float* low_history() const { return low_history_; }
  const float* high_history() const { return high_history_; }
  const std::vector<std::vector<int32_t>>& histograms() const { return histograms_; }

  // The weight of the previous gains: 0.3 after a scene change (the
  // quotients of the gains differ by more than 1.5 or 1/0.66), else `weight`.
  static float GainWeight(float previous_quotient, float current_quotient, float weight);
  // Low and high points of the three histograms (bins 0 and 255 left out),
  // the high points raised to four fifths of the top one, smoothed with
  // `lows`/`highs` by `weight` when lows[0] is not −1 (which receive the
  // results), and the factors that stretch each channel onto the common range.
  static StretchPoints ComputeStretchPoints(const std::vector<std::vector<int32_t>>& hist, float low_fraction,
                                            float high_fraction, float lows[3], float highs[3], float weight);

 protected:
  int32_t analysis_width_ = 960;
  int32_t analysis_height_ = 540;
  isp::CurveLut<uint8_t> encode_curve_;
  isp::CurveLut<uint16_t> linear_curve_;
  float temporal_weight_ = 0.98f;
  float low_fraction_ = 0.002f;
  float high_fraction_ = 0.999f;
  float low_history_[3] = {0, 0, 0};
  float high_history_[3] = {0, 0, 0};
  uint8_t mode_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  float gain_history_[3] = {0, 0, 0};
  cv::Mat linear_image_;
  cv::Mat output_image_;
  std::vector<std::vector<int32_t>> histograms_;
  int32_t pixel_format_ = kPixelBGRA32;
  bool end_of_stream_ = false;
};

}  // namespace rir
