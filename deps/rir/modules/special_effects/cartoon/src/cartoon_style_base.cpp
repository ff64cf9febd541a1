/*
 * Builds the lookup tables once per Init, so that the per-pixel work of the back ends is reduced
 * to indexing. The tables depend on the parameter fields and not on the frame size, so a derived
 * class that changes dog_params_ has to do so before calling this Init.
 */
#include "rir/cartoon_style_base.h"

#include <cmath>
#include <sstream>

#include "rir/parallel_for.h"

namespace rir {
namespace {
#include "cartoon_color_lut.inc"

inline uint8_t roundSaturate(float v) {
  const long n = std::lrint(v);
  return static_cast<uint8_t>(n < 0 ? 0 : (n > 255 ? 255 : n));
}
}  // namespace

Status CartoonStyleBase::Init(int32_t width, int32_t height) {
  lic_weights_.resize(lic_length_);
  for (int k = 0; k < lic_length_; ++k) {
    // Fixed point with 256 as one, truncated: k = 0 gives 256, k = 1 gives 248, k = 9 gives 20.
    lic_weights_[k] = static_cast<int32_t>(std::exp(-static_cast<float>(k * k) / lic_spread_) * 256.0f);
  }
  quant_lut_.resize(256);
  for (int i = 0; i < 256; ++i) {
    // Rounds to the nearest multiple of 51: 25 becomes 0, 26 becomes 51, 100 becomes 102.
    quant_lut_[i] = roundSaturate(std::floor(static_cast<float>(i) * 0.019607844f + 0.5f) * 51.0f);
  }
  std::istringstream texts[3] = {std::istringstream(kColorLutText0), std::istringstream(kColorLutText1),
                                 std::istringstream(kColorLutText2)};
  for (auto& entry : color_lut_) {
    for (int n = 0; n < 3; ++n) {
      // Reset for each number, so an entry beyond the end of a text becomes 0.
      int v = 0;
      texts[n] >> v;
      entry[n] = static_cast<uint8_t>(v);
    }
  }
  edge_table_.assign(256, std::vector<uint8_t>(256));
  for (int j = 0; j < 256; ++j) {
    for (int k = 0; k < 256; ++k) {
      const float b = static_cast<float>(j) - static_cast<float>(k) * dog_params_[2];
      // j is the narrow blur, k the wide one. For j = 32, k = 33, b is -0.01 and the entry 230; at
      // b = -0.97 it is already 0.
      edge_table_[j][k] = b >= 0 ? 255 : roundSaturate((std::tanh(b * dog_params_[3]) + 1.0f) * 255.0f);
    }
  }
  width_ = width;
  height_ = height;
  return Status(kOk);
}

Status CartoonStyleBase::ProcessFrame(cv::Mat in, cv::Mat* /*out*/) {
  in.release();
  return Status(kNotImplement);
}

bool CartoonStyleBase::AcceptsFrame(const cv::Mat& frame) const {
  // The effect works on three-channel YUV made by the pixel conversion,
  // which takes BGR and BGRA frames.
  if (pixel_format_ == kPixelBGR24) return frame.type() == CV_8UC3;
  if (pixel_format_ == kPixelBGRA32) return frame.type() == CV_8UC4;
  return false;
}

void CartoonStyleBase::ApplyColorLut(cv::Mat& image) const {
  ParallelFor(image.rows, [&](int64_t first, int64_t last) {
    for (int y = static_cast<int>(first); y < last; ++y) {
      uint8_t* p = image.ptr<uint8_t>(y);
      for (int x = 0; x < image.cols; ++x, p += 3) {
        int cell[3], frac[3];
        for (int n = 0; n < 3; ++n) {
          cell[n] = p[n] >> 4;
          frac[n] = p[n] & 15;
        }
        int sum[3] = {0, 0, 0};
        for (int o = 0; o < 8; ++o) {
          const int o0 = o >> 2, o1 = (o >> 1) & 1, o2 = o & 1;
          // The eight weights add up to 16 * 16 * 16 = 4096, which the shift by 12 divides out. A
          // value of 200 splits into cell 12 and fraction 8, halfway to cell 13.
          const int w = (o0 ? frac[0] : 16 - frac[0]) * (o1 ? frac[1] : 16 - frac[1]) * (o2 ? frac[2] : 16 - frac[2]);
          const auto& e = color_lut_[256 * std::min(cell[0] + o0, 15) + 16 * std::min(cell[1] + o1, 15) +
                                     std::min(cell[2] + o2, 15)];
          for (int n = 0; n < 3; ++n) sum[n] += w * e[n];
        }
        for (int n = 0; n < 3; ++n) p[n] = static_cast<uint8_t>(sum[n] >> 12);
      }
    }
  });
}

}  // namespace rir
