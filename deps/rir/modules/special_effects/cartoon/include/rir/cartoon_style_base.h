// The cartoon style's back-end base: the effect's parameters, the tables
// built at Init (LIC weights, luma quantiser, soft edge threshold, colour
// look), the colour look-up, and the images of the three-stage frame
// pipeline.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "rir/status.h"

namespace rir {

class CartoonStyleBase {
 public:
  virtual ~CartoonStyleBase() = default;

  // Builds the tables and stores the frame size; cannot fail.
  virtual Status Init(int32_t width, int32_t height);
  // One frame in, maybe one frame out. The base does nothing (-2).
  virtual Status ProcessFrame(cv::Mat in, cv::Mat* out);

  // The colour look, in place, on a three-channel 8-bit image: trilinear in
  // the 16-level cells with integer weights and a 12-bit shift.
  void ApplyColorLut(cv::Mat& image) const;

  // Whether frames of this type can be taken in `pixel_format_`.
  virtual bool AcceptsFrame(const cv::Mat& frame) const;

  int32_t pixelFormat() const { return pixel_format_; }
  void setPixelFormat(int32_t format) { pixel_format_ = format; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  const std::vector<int32_t>& licWeights() const { return lic_weights_; }
  const std::vector<uint8_t>& quantLut() const { return quant_lut_; }
  const std::vector<std::vector<uint8_t>>& edgeTable() const { return edge_table_; }
  const std::array<std::array<uint8_t, 3>, 4096>& colorLut() const { return color_lut_; }

 protected:
  int32_t lic_length_ = 10;
  float vk_scale_ = 0.7f;
  float lic_epsilon_ = 1e-10f;
  float lic_spread_ = 32.0f;
  float color_scale_ = 0.2f;
  std::vector<float> dog_params_ = {4.5f, 0.8f, 0.97f, 10.0f};
  std::vector<int32_t> lic_weights_;
  cv::Mat grad_x_, grad_y_;
  cv::Mat tensor_, tensor_blur_;
  cv::Mat small_yuv_, small_filtered_;
  cv::Mat blur_narrow_, blur_wide_;
  std::vector<uint8_t> quant_lut_;
  std::vector<std::vector<uint8_t>> edge_table_;
  std::array<std::array<uint8_t, 3>, 4096> color_lut_{};
  int32_t width_ = 0;
  int32_t height_ = 0;
  cv::Mat front_yuv_, front_luma_, front_edges_, front_flow_;
  cv::Mat mid_yuv_, mid_edges_, mid_luma_, mid_flow_;
  cv::Mat back_edges_, back_yuv_;
  int32_t stage_ = 0;
  int32_t pixel_format_ = kPixelBGR24;
};

}  // namespace rir
