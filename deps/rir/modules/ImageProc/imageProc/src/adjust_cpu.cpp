/*
 * Computes the photo adjustments on host matrices, after turning integer amounts into the float
 * factors the loops use. Brightness and highlight work through lookup tables, tint and saturation
 * pixel by pixel in parallel rows, and clarity and unsharp masking compare the image with a
 * Gaussian blur of itself. Apart from clarity, the loops write into memory the caller has already
 * allocated and filled with the source, and some pixels or types rely on that copy by not being
 * written at all.
 */
#include "adjust_cpu.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "imageProc/imageProc.h"

namespace rir::imageProc {

namespace {

// Rows of the host loops, in parallel.
template <class Fn>
void forRows(int rows, const Fn& fn) {
  // Rows run concurrently and in no fixed order, so fn may write only to its own row.
  cv::parallel_for_(cv::Range(0, rows), [&](const cv::Range& r) {
    for (int y = r.start; y < r.end; ++y) fn(y);
  });
}

// e = max(e, lower - threshold), then min(e, upper), with OpenCV's vector
// loops. The saturating subtraction is exact here: a floor below 0 never
// raises an unsigned element.
void clampElements(cv::Mat& image, const cv::Mat& lower, const cv::Mat& upper, int threshold) {
  if (threshold == 0) {
    cv::max(image, lower, image);
  } else {
    cv::Mat floor;
    // Scalar::all matters: a bare number would lower only the first channel.
    cv::subtract(lower, cv::Scalar::all(threshold), floor);
    cv::max(image, floor, image);
  }
  // The upper bound comes last, so it wins if the raised floor lies above it.
  cv::min(image, upper, image);
}

// Compares the whole underlying buffers, so two separate regions of one image also count as
// overlapping; that costs a copy, not correctness.
bool overlaps(const cv::Mat& a, const cv::Mat& b) {
  return !a.empty() && !b.empty() && a.datastart < b.dataend && b.datastart < a.dataend;
}

}  // namespace

// Sizes and types must match exactly; anything else returns without a change or a message.
void clampToLocalRange(cv::Mat& image, const cv::Mat& lower, const cv::Mat& upper, int threshold) {
  if (image.channels() < 1 || image.channels() > 4) return;
  if (lower.size() != image.size() || upper.size() != image.size() || lower.type() != image.type() ||
      upper.type() != image.type()) {
    return;
  }
  if (image.depth() == CV_8U || image.depth() == CV_16U) clampElements(image, lower, upper, threshold);
}

namespace cpu {

// Opposite contrasts give reciprocal slopes: 50 gives 1 / 0.8 = 1.25 and -50 gives 0.8. The
// caller's clamp to 100 keeps c at 0.4 or less, far from the division by zero at 1.
BrightnessContrast brightnessContrastValues(int brightness, int contrast) {
  const float c = static_cast<float>(contrast) / 100.0f * 0.4f;
  return {static_cast<float>(brightness), c >= 0.0f ? 1.0f / (1.0f - c) : 1.0f + c};
}

// Not clamped: 40 gives 1.6, that is 1.6 of the source less 0.6 of the blur, and negative amounts
// fall below 1 and mix the blur in.
float clarityStrength(int amount) { return static_cast<float>(amount) * 1.5f / 100.0f + 1.0f; }

// Full tint gives 5, which the pixel loop multiplies by 0.05226 into a Q shift of 0.2613, half of
// the limit on Q. Full temperature gives a blend of 0.5.
TintTemperature tintTemperatureValues(int tint, int temperature) {
  return {static_cast<float>(tint) / 10.0f * 0.5f, static_cast<float>(temperature) / 100.0f * 0.5f};
}

float unsharpSigma() {
  // Computed at run time in single precision: about 8.154457.
  volatile float ln = std::log(1.0f / 255.0f);
  return std::sqrt(-12.0f * ln);
}

int brightnessConstrast(const cv::Mat& src, cv::Mat& dst, float brightness, float percent) {
  const double p = percent, b = brightness;
  if (src.type() == CV_8UC3) {
    cv::Mat table(1, 256, CV_8U);
    // Level 100 with slope 1.25 and brightness 10 becomes 103.125, stored as 103.
    for (int v = 0; v < 256; ++v) table.at<uint8_t>(v) = cv::saturate_cast<uint8_t>((v - 127.5) * p + 127.5 + b);
    cv::LUT(src, table, dst);
  } else if (src.type() == CV_16UC3) {
    // The table covers all 65536 values because the element type can hold any of them, even though
    // the midpoint is that of 10-bit data.
    std::vector<uint16_t> table(65536);
    for (int v = 0; v < 65536; ++v) table[v] = cv::saturate_cast<uint16_t>((v - 511.5) * p + 511.5 + b);
    const int n = src.cols * 3;
    forRows(src.rows, [&](int y) {
      const uint16_t* s = src.ptr<uint16_t>(y);
      uint16_t* d = dst.ptr<uint16_t>(y);
      for (int i = 0; i < n; ++i) d[i] = table[s[i]];
    });
  }
  return 0;
}

int clarity(const cv::Mat& srcIn, cv::Mat& dst, int ksize, float strength, double sigma, int threshold) {
  // In place (the night photo calls it so): the bands read rows that
  // neighbouring bands write, so they read a copy.
  const cv::Mat src = overlaps(srcIn, dst) ? srcIn.clone() : srcIn;
  dst.create(src.size(), src.type());
  if (src.empty()) return 0;
  const double alpha = strength;
  // The two weights add up to 1, so flat areas keep their level.
  const double beta = 1.0f - strength;
  const cv::Mat element(5, 5, CV_8U, cv::Scalar(255));
  const bool clamp = (src.depth() == CV_8U || src.depth() == CV_16U) && src.channels() <= 4;
  // Bands of rows, each through the whole chain while it is in the cache.
  // Each band's filters run on a copy of its rows with the rows its windows
  // reach beyond it (a whole image, not a region: OpenCV takes its exact
  // fixed-point Gaussian only for whole images), so a band's result is the
  // whole image's.
  constexpr int kBand = 64;
  // The larger of the blur's reach and the 2 rows of the 5 × 5 minimum and maximum; 3 for a kernel
  // of 7.
  const int reach = std::max(ksize / 2, 2);
  // Rounded up: 130 rows make 3 bands, the last with 2 rows.
  const int bands = (src.rows + kBand - 1) / kBand;
  cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range& r) {
    cv::Mat piece, blur, hi, lo;
    for (int b = r.start; b < r.end; ++b) {
      const int y0 = b * kBand, y1 = std::min(src.rows, y0 + kBand);
      // At the image's own top and bottom the extra rows are cut off, so the filters' border rules
      // apply just where they would on the whole image. Band 64..128 of 130 rows reads 61..130,
      // and inner then starts at row 3.
      const int top = std::max(0, y0 - reach), bottom = std::min(src.rows, y1 + reach);
      src.rowRange(top, bottom).copyTo(piece);
      const cv::Rect inner(0, y0 - top, src.cols, y1 - y0);
      const cv::Mat s = src.rowRange(y0, y1);
      // A view into dst: size and type match what addWeighted produces, so it writes straight into
      // the output rows.
      cv::Mat o = dst.rowRange(y0, y1);
      cv::GaussianBlur(piece, blur, cv::Size(ksize, ksize), sigma, sigma, cv::BORDER_REFLECT_101);
      cv::addWeighted(s, alpha, blur(inner), beta, 0.0, o);
      if (!clamp) continue;
      // The default border value makes pixels outside the image drop out of the maximum and
      // minimum.
      cv::dilate(piece, hi, element, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
      cv::erode(piece, lo, element, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
      clampElements(o, lo(inner), hi(inner), threshold);
    }
  });
  return 0;
}

int colortTintAndTemperature(const cv::Mat& src, cv::Mat& dst, float tint, float temperature) {
  const float keep = 1.0f - temperature;
  const float warm[3] = {0.0f, 0.54f, 0.93f};  // B, G, R
  forRows(src.rows, [&](int y) {
    const uint8_t* s = src.ptr<uint8_t>(y);
    uint8_t* d = dst.ptr<uint8_t>(y);
    for (int x = 0; x < src.cols; ++x, s += 3, d += 3) {
      const float B = s[0] / 255.0f, G = s[1] / 255.0f, R = s[2] / 255.0f;
      const float Y = 0.299f * R + 0.587f * G + 0.114f * B;
      const float I = 0.596f * R - 0.274f * G - 0.322f * B;
      float Q = 0.212f * R - 0.523f * G + 0.311f * B + tint * 0.05226f;
      // Keeps the shifted Q within the range that Q has for real colours.
      Q = std::min(std::max(Q, -0.5226f), 0.5226f);
      const float out[3] = {Y - 1.105f * I + 1.702f * Q, Y - 0.272f * I - 0.647f * Q, Y + 0.956f * I + 0.621f * Q};
      for (int c = 0; c < 3; ++c) {
        const float X = out[c];
        // Overlay: dark values are multiplied, bright ones screened. For green, 0.25 becomes 0.27
        // and 0.75 becomes 0.77. A negative temperature makes keep exceed 1 and pushes the pixel
        // away from this warm result.
        const float o = X < 0.5f ? 2.0f * X * warm[c] : 1.0f - 2.0f * (1.0f - X) * (1.0f - warm[c]);
        d[c] = cv::saturate_cast<uint8_t>((keep * X + temperature * o) * 255.0f + 0.5f);
      }
    }
  });
  return 0;
}

int highlightAndShadow(const cv::Mat& src, cv::Mat& dst, const float curve[256]) {
  cv::Mat table(1, 256, CV_8U);
  for (int v = 0; v < 256; ++v) table.at<uint8_t>(v) = cv::saturate_cast<uint8_t>(curve[v] + 0.5f);
  // A one-channel table is applied to all three channels alike.
  cv::LUT(src, table, dst);
  return 0;
}

int saturation(const cv::Mat& src, cv::Mat& dst, float percent) {
  forRows(src.rows, [&](int y) {
    const uint8_t* s = src.ptr<uint8_t>(y);
    uint8_t* d = dst.ptr<uint8_t>(y);
    for (int x = 0; x < src.cols; ++x, s += 3, d += 3) {
      const int mx = std::max({s[0], s[1], s[2]}), mn = std::min({s[0], s[1], s[2]});
      const float delta = static_cast<float>(mx - mn) / 255.0f;
      // Grey pixels have no colour to scale, and leaving here also avoids dividing by zero for
      // black (value 0) and white (2 - value is 0).
      if (delta == 0.0f) {
        d[0] = s[0], d[1] = s[1], d[2] = s[2];
        continue;
      }
      const float value = static_cast<float>(mx + mn) / 255.0f;
      const float L = value / 2.0f;
      const float m = L * 255.0f;
      const float c0 = s[0], c1 = s[1], c2 = s[2];
      if (percent >= 0.0f) {
        const float S = L < 0.5f ? delta / value : delta / (2.0f - value);
        // The gain stops where the pixel is fully saturated. Levels 50, 100, 150 have S = 0.5 and
        // middle 100: percent 0.2 gives alpha 0.25 and about 37.5, 100, 162.5, while 0.6 would
        // pass 1, so S is used and gives 0, 100, 200. This also keeps percent 1 from dividing by
        // zero.
        float alpha = S + percent >= 1.0f ? S : 1.0f - percent;
        alpha = 1.0f / alpha - 1.0f;
        d[0] = cv::saturate_cast<uint8_t>(c0 + (c0 - m) * alpha);
        d[1] = cv::saturate_cast<uint8_t>(c1 + (c1 - m) * alpha);
        d[2] = cv::saturate_cast<uint8_t>(c2 + (c2 - m) * alpha);
      } else {
        // Shrinks the distance to the middle level: -0.5 halves it and -1 leaves the pixel grey.
        const float k = 1.0f + percent;
        d[0] = cv::saturate_cast<uint8_t>(m + (c0 - m) * k);
        d[1] = cv::saturate_cast<uint8_t>(m + (c1 - m) * k);
        d[2] = cv::saturate_cast<uint8_t>(m + (c2 - m) * k);
      }
    }
  });
  return 0;
}

int unsharpMask(const cv::Mat& src, cv::Mat& dst, int ksize, float amount, float sigma, int threshold) {
  cv::Mat blur, grey, greyBlur;
  // With so wide a sigma on 5 taps, the outer weights are still about 0.97 of the centre's, so
  // this is nearly a plain average.
  cv::GaussianBlur(src, blur, cv::Size(ksize, ksize), sigma, sigma, cv::BORDER_REFLECT_101);
  cv::cvtColor(src, grey, cv::COLOR_BGR2GRAY);
  cv::cvtColor(blur, greyBlur, cv::COLOR_BGR2GRAY);
  const float gain = 1.0f + amount;
  forRows(src.rows, [&](int y) {
    const uint8_t* s = src.ptr<uint8_t>(y);
    const uint8_t* sb = blur.ptr<uint8_t>(y);
    const uint8_t* g = grey.ptr<uint8_t>(y);
    const uint8_t* gb = greyBlur.ptr<uint8_t>(y);
    uint8_t* d = dst.ptr<uint8_t>(y);
    for (int x = 0; x < src.cols; ++x) {
      // A skipped pixel keeps what dst holds, so the source must have been copied there first. A
      // difference equal to the threshold is skipped too.
      if (std::abs(static_cast<int>(g[x]) - static_cast<int>(gb[x])) <= threshold) continue;
      const float w = g[x] / 255.0f;
      for (int c = 3 * x; c < 3 * x + 3; ++c) {
        const float v = s[c];
        // Same as v + amount × (v - blur), clipped before the mix. With v 100, blur 80 and amount
        // 0.5 it is 110; a grey of 51 gives w = 0.2 and a result of 108.
        const float sharp = cv::saturate_cast<uint8_t>(gain * v - amount * sb[c]);
        d[c] = cv::saturate_cast<uint8_t>(sharp * (1.0f - w) + v * w);
      }
    }
  });
  return 0;
}

}  // namespace cpu
}  // namespace rir::imageProc
