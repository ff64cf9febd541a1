/*
 * Corrects an 8-bit frame in linear light, then blends the result with the source pixel by pixel.
 * Run checks the matrices and sets the mode before Process carries out the stages in order. The
 * ratio map made early on is used twice: it weights the pixels that the white balance is estimated
 * from, and it sets the share of the corrected frame in the final blend. Gains, stretch history
 * and the frame count are members, so calls on one object depend on each other and must not
 * overlap.
 */
#include "rir/underwater_correction_cpu.h"

#include <algorithm>
#include <cmath>
#include <sstream>


#include "isp/tone_curve.h"
#include "isp/white_balance.h"
#include "llog/llog.h"
#include "rir/pixel_convert.h"
#include "underwater_common.h"

namespace rir {

namespace {

using underwater::ForRows;
using underwater::Logged;

}  // namespace

Status UnderwaterCorrectionCpu::ProcessImage(const cv::Mat& in, cv::Mat& out) { return Run(in, out, 0); }
Status UnderwaterCorrectionCpu::ProcessStream(const cv::Mat& in, cv::Mat& out) { return Run(in, out, 1); }

Status UnderwaterCorrectionCpu::Run(const cv::Mat& in, cv::Mat& out, uint8_t mode) {
  if (IsEmptyImage(in)) {
    // The end is remembered: after one empty frame, later calls through Run return kEof even with
    // a valid image.
    end_of_stream_ = true;
    return Status(kEof);
  }
  if (end_of_stream_) return Status(kEof);
  Status st = CheckParam(in, out, true);
  if (!st.ok()) return st;
  st = CheckInputType(in, false);
  if (!st.ok()) return st;
  mode_ = mode;
  return Process(in, out);
}

// Raises red, and either blue or green, in proportion to the gaps between the channel means.
// Returns false with the image unchanged when mean green does not exceed mean red.
bool UnderwaterCorrectionCpu::CompensateChannels(cv::Mat& linear, float means[3]) {
  CV_Assert(linear.type() == CV_16UC3);
  constexpr float kNorm = 1.0f / 65535.0f;
  double sum[3] = {0, 0, 0};
  int64_t count[3] = {0, 0, 0};
  for (int r0 = 0; r0 < linear.rows - 8; r0 += 8) {
    for (int c0 = 0; c0 < linear.cols - 8; c0 += 8) {
      double s[3] = {0, 0, 0};
      bool bright = false;
      for (int y = r0; y < r0 + 8 && !bright; ++y) {
        const uint16_t* p = linear.ptr<uint16_t>(y) + 3 * c0;
        for (int i = 0; i < 24; ++i) {
          const float v = p[i] * kNorm;
          if (v > 0.8f) {
            // One value above 0.8 rejects the whole 8x8 block, so highlights do not pull the
            // means; the partial sums in `s` are dropped with it.
            bright = true;
            break;
          }
          s[i % 3] += v;
        }
      }
      if (bright) continue;
      for (int c = 0; c < 3; ++c) {
        sum[c] += s[c];
        count[c] += 64;
      }
    }
  }
  float m[3];
  for (int c = 0; c < 3; ++c) m[c] = count[c] ? static_cast<float>(sum[c] / count[c]) : NAN;
  if (means) std::copy(m, m + 3, means);
  const float mB = m[0], mG = m[1], mR = m[2];
  const float dGR = mG - mR, dGB = mG - mB;
  // Written as a negation so that NaN means, left when no block was counted, also end here.
  if (!(dGR > 0)) return false;
  const bool green = dGB >= 0;
  const float kR = green ? dGR : mB - mR;
  ForRows(linear.rows, [&](int y) {
    uint16_t* p = linear.ptr<uint16_t>(y);
    for (int x = 0; x < linear.cols; ++x, p += 3) {
      const float B = p[0] * kNorm, G = p[1] * kNorm, R = p[2] * kNorm;
      // The lift grows with the pixel's green and shrinks as red rises. With kR = 0.4, R = 0.1 and
      // G = 0.5 it gives 0.1 + 0.4 * 1.4 * 0.5 = 0.38. B, G and R were read beforehand, so the
      // writes below do not feed into each other.
      const float R2 = R + kR * (1.5f - R) * G;
      p[2] = cv::saturate_cast<uint16_t>(R2 * 65535.0f);
      if (green) {
        p[0] = cv::saturate_cast<uint16_t>((B + dGB * (1.0f - B) * G) * 65535.0f);
      } else {
        // dGB and G - 1 are both negative or zero here, so green is raised: with dGB = -0.2, G =
        // 0.4 becomes 0.448.
        p[1] = cv::saturate_cast<uint16_t>((G + dGB * (G - 1.0f) * G) * 65535.0f);
      }
    }
  });
  return true;
}

cv::Mat UnderwaterCorrectionCpu::BuildRatioMap(const cv::Mat& linear) {
  cv::Mat ratio(linear.rows, linear.cols, CV_32FC1);
  const int cn = linear.channels();
  ForRows(linear.rows, [&](int y) {
    const uint16_t* p = linear.ptr<uint16_t>(y);
    float* q = ratio.ptr<float>(y);
    for (int x = 0; x < linear.cols; ++x, p += cn) {
      // Red over blue, times three, held to 0.1..0.8. The added 10 avoids a division by zero and
      // steadies dark pixels. Red 1000 and blue 9000 give about 0.34; equal values give 3 and end
      // at 0.8.
      const float v = static_cast<float>(p[2] + 10) / static_cast<float>(p[0] + 10) * 3.0f;
      q[x] = v < 0.1f ? 0.1f : std::min(v, 0.8f);
    }
  });
  return ratio;
}

cv::Mat UnderwaterCorrectionCpu::BuildBrightMask(const cv::Mat& linear, int full_scale) {
  cv::Mat mask(linear.rows, linear.cols, CV_32FC1, cv::Scalar(0));
  // Divides first, so 65535 gives 6553 * 9 = 58977.
  const int t = (full_scale / 10) * 9;
  const int cn = linear.channels();
  ForRows(linear.rows, [&](int y) {
    const uint16_t* p = linear.ptr<uint16_t>(y);
    float* q = mask.ptr<float>(y);
    for (int x = 0; x < linear.cols; ++x, p += cn) {
      if (p[1] > t || p[0] > t) q[x] = 1.0f;
    }
  });
  return mask;
}

void UnderwaterCorrectionCpu::WeightByRatio(const cv::Mat& linear, const cv::Mat& ratio, const cv::Mat& mask,
                                            cv::Mat& weighted) {
  weighted.create(linear.rows, linear.cols, CV_16UC3);
  ForRows(linear.rows, [&](int y) {
    const uint16_t* p = linear.ptr<uint16_t>(y);
    const float* f = ratio.ptr<float>(y);
    const float* m = mask.ptr<float>(y);
    uint16_t* q = weighted.ptr<uint16_t>(y);
    for (int x = 0; x < linear.cols; ++x) {
      // Spreads ratios 0.2..0.8 over 0..1. A ratio below 0.2 turns negative, and the comparison
      // with the mask, which is at least 0, lifts it back to 0. Bright pixels get the full weight
      // of 1.
      float w = (f[x] - 0.2f) / 0.6f;
      if (m[x] > w) w = m[x];
      for (int c = 0; c < 3; ++c) q[3 * x + c] = cv::saturate_cast<uint16_t>(p[3 * x + c] * w);
    }
  });
}

void UnderwaterCorrectionCpu::StretchLevels(cv::Mat& image, float low_fraction, float high_fraction, float lows[3],
                                            float highs[3], float weight) {
  CV_Assert(image.type() == CV_8UC3);
  if (histograms_.size() != 3) histograms_.assign(3, std::vector<int32_t>(256, 0));
  // The counts are per frame; only the low and high points carry over.
  for (auto& h : histograms_) std::fill(h.begin(), h.end(), 0);
  for (int y = 0; y < image.rows; ++y) {
    const uint8_t* p = image.ptr<uint8_t>(y);
    for (int x = 0; x < image.cols; ++x, p += 3) {
      ++histograms_[0][p[0]];
      ++histograms_[1][p[1]];
      ++histograms_[2][p[2]];
    }
  }
  const StretchPoints s = ComputeStretchPoints(histograms_, low_fraction, high_fraction, lows, highs, weight);
  const float top = static_cast<float>(s.top);
  ForRows(image.rows, [&](int y) {
    uint8_t* p = image.ptr<uint8_t>(y);
    for (int x = 0; x < image.cols; ++x, p += 3) {
      for (int c = 0; c < 3; ++c) {
        float v = (static_cast<float>(p[c]) - s.low[c]) * s.scale[c] + s.min_low;
        // Adding a half makes the truncating cast below round to nearest; the clamp keeps the
        // value within what the cast can hold.
        v = static_cast<float>(static_cast<double>(v) + 0.5);
        v = std::max(std::min(v, top), 0.0f);
        p[c] = static_cast<uint8_t>(v);
      }
    }
  });
}

void UnderwaterCorrectionCpu::StretchLevels(cv::Mat& image, float low_fraction, float high_fraction) {
  // The -1 entries make a still image use its own points, leaving the stream's history untouched.
  float fresh_low[3] = {-1, -1, -1}, fresh_high[3] = {-1, -1, -1};
  if (mode_ == 1) {
    StretchLevels(image, low_fraction, high_fraction, low_history_, high_history_, temporal_weight_);
  } else {
    StretchLevels(image, low_fraction, high_fraction, fresh_low, fresh_high, temporal_weight_);
  }
}

// The ratio is the share of the corrected frame: source 100, corrected 200 and ratio 0.5 give 150.
// As the map stays within 0.1..0.8, some of the source always remains, most where red is weak
// against blue.
void UnderwaterCorrectionCpu::BlendWithSource(cv::Mat& result, const cv::Mat& source, const cv::Mat& ratio) {
  ForRows(result.rows, [&](int y) {
    uint8_t* p = result.ptr<uint8_t>(y);
    const uint8_t* s = source.ptr<uint8_t>(y);
    const float* f = ratio.ptr<float>(y);
    for (int x = 0; x < result.cols; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int i = 3 * x + c;
        p[i] = static_cast<uint8_t>(s[i] * (1.0f - f[x]) + p[i] * f[x]);
      }
    }
  });
}

Status UnderwaterCorrectionCpu::Process(const cv::Mat& in, cv::Mat& out) {
  // 1. The frame as 8-bit BGR, a copy of its own.
  Status st = ConvertPixelFormat(in, pixel_format_, kPixelBGR24, bgr_, true);
  if (!st.ok()) return Logged(st);
  // 2. Linear light.
  bgr_.convertTo(linear_image_, CV_16UC3);
  // Widening left the codes at 0..255, the range this curve is indexed by. bgr_ itself must stay
  // unchanged until the blend.
  st = isp::UseCurve(linear_image_, linear_image_, CV_16UC3, linear_curve_);
  if (!st.ok()) return Logged(st);
  // 3 to 6. Compensation, ratio map, bright mask and the weighted copy.
  CompensateChannels(linear_image_);
  // Map and mask have to be taken before step 9, which overwrites linear_image_ with balanced
  // values.
  ratio_ = BuildRatioMap(linear_image_);
  mask_ = BuildBrightMask(linear_image_, 65535);
  WeightByRatio(linear_image_, ratio_, mask_, weighted_);
  // 7. Grey-world ratios of the weighted copy.
  float n[3] = {0, 0, 0};
  st = isp::BgrAutoWBAnalyze(weighted_, 65535, n);
  if (!st.ok()) return Logged(st);
  // 8. Smoothed over a stream; a useless ratio keeps the previous gains.
  // The analysis starts its sums at a thousandth, so "zero" is any ratio
  // below 1e-3 (a gain of a thousand or more).
  auto usable_ratio = [](float r) { return std::isfinite(r) && r >= 1e-3f; };
  const bool usable = usable_ratio(n[0]) && usable_ratio(n[2]);
  if (!usable) {
    LLOG(VERBOSE) << "white balance ratios unusable (" << n[0] << ", " << n[2] << "): previous gains kept";
    // With no earlier gains to keep, gains of 1 leave the colours as they are.
    if (frame_count_ == 0 || !(gains_[0] > 0 && gains_[2] > 0)) gains_[0] = gains_[1] = gains_[2] = 1.0f;
  } else if (mode_ == 1 && frame_count_ != 0) {
    const float a = GainWeight(gains_[0] / gains_[2], n[0] / n[2], temporal_weight_);
    // gains_ is also set by still images, so a stream frame that follows one is smoothed from that
    // image's gains.
    for (int c = 0; c < 3; ++c) gains_[c] = a * gains_[c] + (1.0f - a) * n[c];
  } else {
    std::copy(n, n + 3, gains_);
  }
  // 9. White balance.
  st = isp::BgrAutoWBApply(linear_image_, linear_image_, 65535, gains_);
  if (!st.ok()) return Logged(st);
  // 10. Back to sRGB codes.
  if (result_.empty()) result_.create(bgr_.rows, bgr_.cols, CV_8UC3);
  st = isp::UseCurve(linear_image_, result_, CV_8UC3, encode_curve_);
  if (!st.ok()) return Logged(st);
  // 11, 12. Stretch, then blend with the input.
  StretchLevels(result_, 0.002f, 0.999f);
  BlendWithSource(result_, bgr_, ratio_);
  // 13. The caller's layout (BGR24 shares result_).
  st = ConvertPixelFormat(result_, kPixelBGR24, pixel_format_, out, false);
  if (!st.ok()) return Logged(st);
  // Counted only once every step has succeeded, so if the first frame fails, the next one still
  // takes its gains unsmoothed.
  ++frame_count_;
  return Status(kOk);
}

}  // namespace rir
