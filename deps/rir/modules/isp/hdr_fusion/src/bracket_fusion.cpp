/*
 * Blends three exposures pixel by pixel with weights stored at a smaller size.
 * MatchWeightsToLuminance rescales those weights in place so that the blend reaches a wanted
 * brightness; FuseBrackets and FuseBracketsLuminance then read weights of that form through the
 * shared loop fuse, and differ only in what they store per pixel. ScaleSaturation works separately
 * on a finished 8-bit image. Pixels are addressed by flat indices computed from the column count,
 * so the images must be continuous.
 */
#include "isp/bracket_fusion.h"

#include <algorithm>
#include <cstdint>

#include "isp/parallel.h"

namespace rir {
namespace {

// The cast drops the fraction towards zero before the clamp: 254.9 gives 254, and -0.5 gives 0.
inline uint8_t truncateToByte(float v) {
  const int i = static_cast<int>(v);
  return static_cast<uint8_t>(i <= 0 ? 0 : (i >= 255 ? 255 : i));
}

// Row y of the full-size image in the working-size maps: the two rows to
// blend and the fraction of the second.
struct Tap {
  int i0, i1;
  float f;
};

// With 8 full-size and 2 working rows the ratio is 0.25. Row 3 gives p = 0.75, so rows 0 and 1 are
// blended with fraction 0.75. Row 7 gives p = 1.75 and i0 = 1, where i1 is held at the last row,
// 1, and the blend reads the same row twice instead of running past the map.
inline Tap tapAt(int i, float ratio, int last) {
  const float p = static_cast<float>(i) * ratio;
  const int i0 = static_cast<int>(p);
  return {i0, std::min(last, i0 + 1), p - static_cast<float>(i0)};
}

// fn(y, x, v[3]) for every full-size pixel with its three fused, unrounded
// channel values.
template <class Fn>
void fuse(const cv::Mat& b0, const cv::Mat& b1, const cv::Mat& b2, const cv::Mat& w0, const cv::Mat& w1,
          const cv::Mat& w2, float s, float o, const Fn& fn) {
  const int R = b0.rows, C = b0.cols, r = w0.rows, c = w0.cols;
  const float ry = static_cast<float>(r) / static_cast<float>(R);
  const float rx = static_cast<float>(c) / static_cast<float>(C);
  const float* maps[3] = {w0.ptr<float>(), w1.ptr<float>(), w2.ptr<float>()};
  const uint8_t* brackets[3] = {b0.ptr<uint8_t>(), b1.ptr<uint8_t>(), b2.ptr<uint8_t>()};
  // fn is called from several threads at once, so it may write only to the place belonging to its
  // own y and x.
  isp::ParallelFor(R, [&](int64_t rowBegin, int64_t rowEnd) {
    for (int y = static_cast<int>(rowBegin); y < rowEnd; ++y) {
      const Tap ty = tapAt(y, ry, r - 1);
      for (int x = 0; x < C; ++x) {
        const Tap tx = tapAt(x, rx, c - 1);
        float W[3];
        for (int k = 0; k < 3; ++k) {
          const float* m0 = maps[k] + static_cast<size_t>(ty.i0) * c;
          const float* m1 = maps[k] + static_cast<size_t>(ty.i1) * c;
          // The four factors add up to 1. With ty.f = 0.25 and tx.f = 0.5 they are 0.375, 0.375,
          // 0.125 and 0.125.
          W[k] = (1 - ty.f) * (1 - tx.f) * m0[tx.i0] + (1 - ty.f) * tx.f * m0[tx.i1] +
                 ty.f * (1 - tx.f) * m1[tx.i0] + ty.f * tx.f * m1[tx.i1];
        }
        // The index is computed in size_t so that large images do not overflow int.
        const size_t at = (static_cast<size_t>(y) * C + x) * 3;
        float v[3];
        for (int ch = 0; ch < 3; ++ch) {
          // If the weights add up to 1, the offset cancels and a plain weighted mean remains.
          // Otherwise it counts: with s = 1.2, o = 42.5, three samples of 120 and a weight sum of
          // 1.1, each sample stands for 142.5, the sum is 156.75, and the result is 1.2 * (156.75
          // - 42.5) = 137.1 instead of 132.
          v[ch] = s * (W[0] * (brackets[0][at + ch] / s + o) + W[1] * (brackets[1][at + ch] / s + o) +
                       W[2] * (brackets[2][at + ch] / s + o) - o);
        }
        fn(y, x, v);
      }
    }
  });
}

}  // namespace

void MatchWeightsToLuminance(const cv::Mat& grey0, const cv::Mat& grey1, const cv::Mat& grey2,
                             const cv::Mat& target, float s, float o, bool cap, cv::Mat& weight0,
                             cv::Mat& weight1, cv::Mat& weight2) {
  const int64_t n = static_cast<int64_t>(grey0.rows) * grey0.cols;
  // The grey images are indexed with the target's channel count too, so they must have the same
  // number of channels.
  const int K = target.channels();
  const uint8_t* g[3] = {grey0.ptr<uint8_t>(), grey1.ptr<uint8_t>(), grey2.ptr<uint8_t>()};
  const float* t = target.ptr<float>();
  float* w[3] = {weight0.ptr<float>(), weight1.ptr<float>(), weight2.ptr<float>()};
  isp::ParallelFor(n, [&](int64_t begin, int64_t end) {
    for (int64_t p = begin; p < end; ++p) {
      int m[3];
      for (int k = 0; k < 3; ++k) {
        int sum = 0;
        for (int ch = 0; ch < K; ++ch) sum += g[k][p * K + ch];
        // Integer division truncates: 100, 101 and 101 give 100.
        m[k] = sum / K;
      }
      // From here to the end of the loop body the name means this pixel's mean target, hiding the
      // matrix parameter.
      float target = 0;
      for (int ch = 0; ch < K; ++ch) target += t[p * K + ch];
      target /= static_cast<float>(K);
      if (cap) target = std::min(target, static_cast<float>(std::max({m[0], m[1], m[2]})));
      float D = 0;
      for (int k = 0; k < 3; ++k) {
        // The normalised level is truncated to a whole number: a grey of 120 gives 142.5 with the
        // mergers' s and o, and 142 is used.
        const int level = static_cast<int>(static_cast<float>(m[k]) / s + o);
        D += static_cast<float>(level) * w[k][p];
      }
      // Guards the division below. With the mergers' offset a level is at least 42, so
      // non-negative weights reach 0 only when all three are 0. Such a pixel is not matched to the
      // target.
      if (D == 0.0f) {
        // No bracket weighs anything here: the brackets' mean.
        for (int k = 0; k < 3; ++k) w[k][p] = 1.0f / 3.0f;
        continue;
      }
      // Greys 60 and 120 with weights of 0.5 and a third weight of 0 give levels 92 and 142, so D
      // = 117. A target of 124.5 normalises to 146.25, f is 1.25, and both weights become 0.625.
      // One common factor keeps the brackets' proportions, but the weights need not add up to 1
      // afterwards.
      const float f = (target / s + o) / D;
      for (int k = 0; k < 3; ++k) w[k][p] *= f;
    }
  });
}

void FuseBrackets(const cv::Mat& bracket0, const cv::Mat& bracket1, const cv::Mat& bracket2,
                  const cv::Mat& weight0, const cv::Mat& weight1, const cv::Mat& weight2, float s, float o,
                  cv::Mat& out) {
  // The callback below writes through a flat index, so a view with gaps between its rows is
  // replaced as well; its old pixels stay untouched.
  if (out.size() != bracket0.size() || out.type() != CV_8UC3 || !out.isContinuous()) {
    out = cv::Mat::zeros(bracket0.size(), CV_8UC3);
  }
  uint8_t* dst = out.ptr<uint8_t>();
  const int C = bracket0.cols;
  fuse(bracket0, bracket1, bracket2, weight0, weight1, weight2, s, o, [&](int y, int x, const float* v) {
    uint8_t* px = dst + (static_cast<size_t>(y) * C + x) * 3;
    for (int ch = 0; ch < 3; ++ch) px[ch] = truncateToByte(v[ch]);
  });
}

void FuseBracketsLuminance(const cv::Mat& bracket0, const cv::Mat& bracket1, const cv::Mat& bracket2,
                           const cv::Mat& weight0, const cv::Mat& weight1, const cv::Mat& weight2, float s,
                           float o, cv::Mat& out) {
  if (out.size() != bracket0.size() || out.type() != CV_32FC1 || !out.isContinuous()) {
    out.create(bracket0.size(), CV_32FC1);
  }
  float* dst = out.ptr<float>();
  const int C = bracket0.cols;
  // v is in B, G, R order, so v[2] takes the red factor. The factors add up to 1: three channels
  // of 300 give a luminance of 300, leaving highlights above 255 for later steps to compress.
  fuse(bracket0, bracket1, bracket2, weight0, weight1, weight2, s, o, [&](int y, int x, const float* v) {
    dst[static_cast<size_t>(y) * C + x] =
        static_cast<float>(0.299 * static_cast<double>(v[2]) + 0.587 * static_cast<double>(v[1]) +
                           0.114 * static_cast<double>(v[0]));
  });
}

void ScaleSaturation(cv::Mat& image, float factor) {
  const int64_t n = static_cast<int64_t>(image.total());
  uint8_t* px = image.ptr<uint8_t>();
  isp::ParallelFor(n, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) {
      uint8_t* p = px + i * 3;
      // Taken before the channels are overwritten, so all three move around the same mean. For
      // 100, 150 and 200 the mean is 150, and a factor of 1.5 gives 75, 150 and 225.
      const float m = static_cast<float>(p[0] + p[1] + p[2]) / 3.0f;
      for (int ch = 0; ch < 3; ++ch) p[ch] = truncateToByte((static_cast<float>(p[ch]) - m) * factor + m);
    }
  });
}

}  // namespace rir
