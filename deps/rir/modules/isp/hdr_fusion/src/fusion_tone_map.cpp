/*
 * Adjusts the tones of float images whose nominal range is 0 to 255 but whose values may lie
 * outside it, writing the result in place. One route splits the image into a filtered base and a
 * remainder, bends the base by tail levels measured on the image, then adds the remainder back
 * amplified. Another spreads values through a histogram with limited bin counts, and a third
 * shifts and scales them to tail positions taken from two 8-bit references. Parallel loops write
 * disjoint elements or rows; sampling and histogram counting stay on the calling thread.
 */
#include "isp/fusion_tone_map.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "isp/box_guided_filter.h"
#include "isp/parallel.h"

namespace rir {
namespace {

// fn may touch only what belongs to element i, since ranges can run concurrently and nothing here
// locks or orders them.
template <class Fn>
void forEachElement(int64_t n, const Fn& fn) {
  isp::ParallelFor(n, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) fn(i);
  });
}

void tailLevels(const cv::Mat& image, float lowThreshold, float lowFraction, float highFraction, float& lo,
                float& hi) {
  lo = 0.0f;
  hi = 255.0f;
  const int rows = image.rows, cols = image.cols, ch = image.channels();
  const int f = cols >= 400 ? cols / 400 : 1;
  // N estimates all sampled values, not just those in a tail, so both fractions are shares of the
  // whole sample. A 600 x 800 image with 3 channels has f = 2 and N = 301 * 401 * 3 = 362103.
  const size_t N = static_cast<size_t>(rows / f + 1) * static_cast<size_t>(cols / f + 1) * ch;
  std::vector<float> low, high;
  low.reserve(N);
  high.reserve(N);
  for (int y = 0; y < rows; y += f) {
    const float* row = image.ptr<float>(y);
    for (int x = 0; x < cols; x += f) {
      for (int c = 0; c < ch; ++c) {
        const float v = row[x * ch + c];
        if (v < lowThreshold) low.push_back(v);
        if (v > 255.0f) high.push_back(v);
      }
    }
  }
  std::sort(low.begin(), low.end());
  std::sort(high.begin(), high.end());
  // With that N and a fraction of 0.001, i is 362: lo leaves 0 only if at least 363 samples lie
  // under the threshold.
  const int i = static_cast<int>(static_cast<float>(N) * lowFraction);
  if (i >= 0 && static_cast<size_t>(i) < low.size()) lo = low[i];
  // Counts back from the largest value; a tail that is too short makes j negative and hi stays
  // 255.
  const int j = static_cast<int>(static_cast<float>(high.size()) - 1.0f - static_cast<float>(N) * highFraction);
  if (j >= 0 && static_cast<size_t>(j) < high.size()) hi = high[j];
}

}  // namespace

void TailLevels(const cv::Mat& image, float lowFraction, float highFraction, float& lo, float& hi) {
  tailLevels(image, 0.0f, lowFraction, highFraction, lo, hi);
}

void DarkTailLevels(const cv::Mat& image, float lowFraction, float highFraction, float& lo, float& hi) {
  tailLevels(image, 50.0f, lowFraction, highFraction, lo, hi);
}

void StretchTones(cv::Mat& image, float kneeLow, float kneeHigh, float lo, float hi) {
  // Both lines pass through their knee, so the curve has no jump. For kneeLow = 64 and lo = -16,
  // a1 = 0.8 and c1 = 12.8: -16 goes to 0 and 64 stays 64. Values beyond lo or hi still land
  // outside 0..255.
  const float a1 = kneeLow / (kneeLow - lo), c1 = -(a1 * lo);
  const float a2 = (255.0f - kneeHigh) / (hi - kneeHigh), c2 = kneeHigh - a2 * kneeHigh;
  // The flat index k needs a continuous matrix without row padding.
  float* v = image.ptr<float>();
  forEachElement(static_cast<int64_t>(image.total()) * image.channels(), [&](int64_t k) {
    if (v[k] < kneeLow) {
      v[k] = v[k] * a1 + c1;
    } else if (v[k] > kneeHigh) {
      v[k] = v[k] * a2 + c2;
    }
  });
}

void DetailToneMap(cv::Mat& image) {
  const int64_t n = static_cast<int64_t>(image.total()) * image.channels();
  if (n == 0) return;
  cv::Mat base;
  SelfGuidedFilter(image, 21, 0.01, base);
  cv::Mat detail(image.size(), image.type());
  float* b = base.ptr<float>();
  float* d = detail.ptr<float>();
  const float* in = image.ptr<float>();
  forEachElement(n, [&](int64_t k) {
    const float scaled = b[k] * 255.0f;
    const float dv = in[k] - scaled;
    float e = 0.0f;
    // Beyond 15 only a third of the difference stays detail and the rest moves to the base, so the
    // two still add up to the input. For dv = 45, e = 45 - 24.9 = 20.1 and the detail is 24.9.
    if (dv > 15.0f) {
      e = dv - ((dv - 15.0f) * 0.33f + 15.0f);
    } else if (dv < -15.0f) {
      e = dv - ((dv + 15.0f) * 0.33f - 15.0f);
    }
    d[k] = dv - e;
    b[k] = scaled + e;
  });
  float lo, hi;
  // Must run before the last loop overwrites image. Here lo <= 0 and hi >= 255, so neither divisor
  // in the stretch can reach zero with knees 64 and 192.
  TailLevels(image, 0.001f, 0.001f, lo, hi);
  StretchTones(base, 64.0f, 192.0f, lo, hi);

  std::array<float, 256> gain;
  // Q makes the bell curve fall to 0.8 at a distance of 95.5 from 127.5 (95.5 squared is 9120.25).
  // There 1.25 * 0.8 = 1, so detail is amplified between 32 and 223 and left as it is outside.
  const float Q = -9120.25f / std::log(0.8f);
  for (int i = 0; i < 256; ++i) {
    const float fi = static_cast<float>(i);
    gain[i] = std::max(1.0f, 1.25f * std::pow(2.71828f, (127.5f - fi) * (fi - 127.5f) / Q));
  }
  float* out = image.ptr<float>();
  forEachElement(n, [&](int64_t k) {
    // Only the table index is clamped; the output may leave 0..255.
    const int i = std::clamp(static_cast<int>(b[k]), 0, 255);
    out[k] = gain[i] * d[k] + b[k];
  });
}

void EqualizeToneMap(cv::Mat& image) {
  const int rows = image.rows, cols = image.cols * image.channels();
  const int64_t P = static_cast<int64_t>(rows) * cols;
  if (P == 0) return;
  // The start values are the clamp limits swapped, so the first value of a row replaces them or
  // equals them.
  std::vector<float> rowMin(rows, 1000.0f), rowMax(rows, -500.0f);
  isp::ParallelFor(rows, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      float* v = image.ptr<float>(static_cast<int>(y));
      float mn = rowMin[y], mx = rowMax[y];
      for (int x = 0; x < cols; ++x) {
        float value = v[x];
        if (!(value > -500.0f)) value = -500.0f;  // NaN too
        if (value >= 1000.0f) value = 1000.0f;
        v[x] = value;
        mn = std::min(mn, value);
        mx = std::max(mx, value);
      }
      rowMin[y] = mn;
      rowMax[y] = mx;
    }
  });
  float m = 1000.0f, M = -500.0f;
  for (int y = 0; y < rows; ++y) {
    m = std::min(m, rowMin[y]);
    M = std::max(M, rowMax[y]);
  }
  const bool flat = M == m;
  // A flat image has no range to divide by; every value then goes to bin 0.
  const float k = flat ? 0.0f : 1499.0f / (M - m);
  auto binOf = [&](float v) {
    if (flat) return 0;
    const int bin = static_cast<int>((v - m) * k + 0.5f);
    return bin <= 0 ? 0 : (bin > 1499 ? 1499 : bin);
  };
  std::vector<int64_t> hist(1500, 0);
  for (int y = 0; y < rows; ++y) {
    const float* v = image.ptr<float>(y);
    for (int x = 0; x < cols; ++x) ++hist[binOf(v[x])];
  }
  // At least one count a bin above: on images of fewer than 1250 values the
  // flat share rounds to 0, which would cut every bin to nothing.
  const int64_t upper = std::max<int64_t>(static_cast<int64_t>(static_cast<float>(P) * 1.2f / 1500.0f), 1);
  const int64_t lower = static_cast<int64_t>(static_cast<float>(P) / 1.2f / 1500.0f);
  std::vector<float> C(1500);
  float sum = 0.0f;
  for (int j = 0; j < 1500; ++j) {
    int64_t h = hist[j];
    // Limiting the counts keeps the curve's slope near that of a straight line. With P = 1500000
    // the mean is 1000 a bin, and counts are held between 833 and 1200.
    if (h > upper) {
      h = upper;
    } else if (h < lower) {
      h = lower;
    }
    sum += static_cast<float>(h);
    C[j] = sum;
  }
  // Clipping changes the total, so the scale comes from the accumulated sum rather than from P.
  const float scale = 255.0f / C[1499];
  for (float& c : C) c *= scale;
  isp::ParallelFor(rows, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      float* v = image.ptr<float>(static_cast<int>(y));
      for (int x = 0; x < cols; ++x) v[x] = C[binOf(v[x])];
    }
  });
}

void MatchRangeToBrackets(cv::Mat& image, const cv::Mat& brightRef, const cv::Mat& darkRef, int channel) {
  const int rows = image.rows;
  const int64_t pixels = static_cast<int64_t>(rows) * image.cols;
  const int ch = image.channels();
  const int offset = ch == 3 ? channel : 0;
  const int64_t d = 2 * (rows / 2000) + 2;
  std::array<int64_t, 256> bright{}, dark{}, own{};
  int64_t S = 0;
  const uint8_t* br = brightRef.ptr<uint8_t>();
  const uint8_t* dk = darkRef.ptr<uint8_t>();
  float* v = image.ptr<float>();
  for (int64_t q = 0; q < pixels; q += d) {
    const int64_t e = q * ch + offset;
    // One index serves all three matrices: they must be continuous, with equal size and channel
    // count.
    ++bright[br[e]];
    ++dark[dk[e]];
    // Values outside -0.5 .. 255.5 count in the end bins.
    const int bin = static_cast<int>(std::clamp(v[e], -0.5f, 255.49f) + 0.5f);
    ++own[std::clamp(bin, 0, 255)];
    ++S;
  }
  // Fewer than 2000 samples give F = 0, and the image stays unchanged.
  const int64_t F = static_cast<int64_t>(static_cast<float>(S) * 0.0005f);
  if (F <= 0) return;
  auto fromBottom = [&](const std::array<int64_t, 256>& h) {
    int64_t sum = 0;
    int count = 0;
    while (count < 256 && sum < F) sum += h[count++];
    return count;
  };
  auto fromTop = [&](const std::array<int64_t, 256>& h) {
    int64_t sum = 0;
    int count = 0;
    while (count < 256 && sum < F) sum += h[255 - count++];
    return 255 - count;
  };
  const int dLow = fromBottom(dark), iLow = fromBottom(own);
  const int bHigh = fromTop(bright), iHigh = fromTop(own);
  // Tails that coincide (or, on a nearly constant image, cross after their
  // one-bin shift inwards) give no gain: the image stays as it is.
  if (iHigh <= iLow) return;
  // Maps iLow to dLow and iHigh to bHigh. With 20, 220, 5 and 245, g = 1.2, so 20 becomes 5 and
  // 220 becomes 245.
  const float g = static_cast<float>(bHigh - dLow) / static_cast<float>(iHigh - iLow);
  const float lowF = static_cast<float>(iLow), darkF = static_cast<float>(dLow);
  if (ch == 3) {
    forEachElement(pixels, [&](int64_t p) {
      float& x = v[p * 3 + offset];
      x = (x - lowF) * g + darkF;
    });
  } else {
    forEachElement(pixels * ch, [&](int64_t k) { v[k] = (v[k] - lowF) * g + darkF; });
  }
}

}  // namespace rir
