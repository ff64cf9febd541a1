// Ghost suppression by histogram matching: every non-reference bracket keeps
// its pixels where they fit the reference mapped to its exposure and takes
// the mapped reference where they do not.
#include <algorithm>
#include <array>
#include <cmath>

#include "isp/parallel.h"
#include "mbb_hdr/MBB_HDR.h"

namespace rir {

void HistogramMatchLut(const cv::Mat& reference, const cv::Mat& other, std::vector<int32_t>& table) {
  const int R = other.rows, C = other.cols, ch = other.channels();
  // The larger side sets the step: 4000 x 3000 pixels give max(1, 3, 5) = 5. Both images are read
  // at the same offsets, so they must be continuous and equal in size and channels.
  const int s = std::max({1, R / 800, C / 800});
  std::array<int64_t, 256> hr{}, ho{};
  const uint8_t* pr = reference.ptr<uint8_t>();
  const uint8_t* po = other.ptr<uint8_t>();
  for (int y = 0; y < R; y += s) {
    for (int x = 0; x < C; x += s) {
      const size_t at = (static_cast<size_t>(y) * C + x) * ch;
      for (int k = 0; k < ch; ++k) {
        ++hr[pr[at + k]];
        ++ho[po[at + k]];
      }
    }
  }
  // Turns the counts into cumulative ones. Both end at the same total because equally many samples
  // were taken, so the search below finds a level by 255 at the latest. If hr[10] is 500 and ho
  // first reaches 500 at level 37, table[10] becomes 37.
  for (int i = 1; i < 256; ++i) {
    hr[i] += hr[i - 1];
    ho[i] += ho[i - 1];
  }
  table.assign(256, 255);
  int j = 0;
  for (int i = 0; i < 256; ++i) {
    // Both cumulative counts rise, so the search goes on where it stopped.
    while (j < 255 && ho[j] < hr[i]) ++j;
    table[i] = j;
  }
}

namespace {

inline uint8_t roundToByte(float v) {
  const int i = static_cast<int>(std::nearbyint(v));
  return static_cast<uint8_t>(std::clamp(i, 0, 255));
}

// Keep weight of one channel value x against the band edges of its
// reference level: 1 inside [a, c], 0 outside [b, d], a ramp between.
inline float keepWeight(int x, int a, int b, int c, int d) {
  if (x >= a && x <= c) return 1.f;
  if (x < b || x > d) return 0.f;
  if (x < a) return (static_cast<float>(x - b) + 0.001f) / (static_cast<float>(a - b) + 0.001f);
  return (static_cast<float>(d - x) + 0.001f) / (static_cast<float>(d - c) + 0.001f);
}

}  // namespace

void MBB_HDR::suppressGhosts(const cv::Mat& reference, cv::Mat& other) const {
  const int mRef = static_cast<int>(meanBrightness(reference) + 0.5f);
  const int mOther = static_cast<int>(meanBrightness(other) + 0.5f);
  std::vector<int32_t> lut;
  HistogramMatchLut(reference, other, lut);
  std::array<int, 256> A{}, B{}, Cb{}, D{};
  for (int k = 0; k < 256; ++k) {
    // An edge lies 5 output levels away or where the curve maps a reference 5 levels darker,
    // whichever is further, so steep parts of the curve tolerate more. With lut[100] = 150 and
    // lut[95] = 140, A[100] is min(145, 140) = 140. The outer edges do the same with 10.
    A[k] = std::max(0, std::min(lut[k] - 5, lut[std::max(k - 5, 0)]));
    B[k] = std::max(0, std::min(lut[k] - 10, lut[std::max(k - 10, 0)]));
    Cb[k] = std::min(255, std::max(lut[k] + 5, lut[std::min(k + 5, 255)]));
    D[k] = std::min(255, std::max(lut[k] + 10, lut[std::min(k + 10, 255)]));
  }
  // Reference grey levels between which a darker bracket gradually keeps its own pixels. T2 <= T1
  // <= 255 holds, so both can index lut. With mOther = 20 and lut[250] = 60, T1 is min(80, 60) =
  // 60 and T2 at most 54.
  const int T1 = std::min(4 * mOther, static_cast<int>(lut[250]));
  const int T2 = std::min(static_cast<int>(0.9 * T1), static_cast<int>(lut[240]));
  const bool brighter = mRef < mOther;

  const int R = other.rows, C = other.cols;
  // Rounded up so that eight bands cover all rows; late bands may be empty, as with 9 rows, where
  // band is 2 and the sixth would start at row 10. Bands share no rows, so the threads write to
  // separate pixels.
  const int band = (R + 7) / 8;
  const uint8_t* ref = reference.ptr<uint8_t>();
  uint8_t* oth = other.ptr<uint8_t>();
  isp::ParallelFor(8, [&](int64_t first, int64_t last) {
    for (int64_t t = first; t < last; ++t) {
      const int y0 = static_cast<int>(t) * band, y1 = std::min(R, y0 + band);
      for (int y = y0; y < y1; ++y) {
        for (int x = 0; x < C; ++x) {
          const size_t at = (static_cast<size_t>(y) * C + x) * 3;
          const uint8_t* r = ref + at;
          uint8_t* o = oth + at;
          float k = 1.f;
          // The worst channel decides for the whole pixel, so its three channels are blended in
          // one proportion.
          for (int c = 0; c < 3; ++c) k = std::min(k, keepWeight(o[c], A[r[c]], B[r[c]], Cb[r[c]], D[r[c]]));
          if (brighter) {
            for (int c = 0; c < 3; ++c)
              o[c] = roundToByte(static_cast<float>(lut[r[c]]) * (1.f - k) + static_cast<float>(o[c]) * k);
            continue;
          }
          const int g = (r[0] + r[1] + r[2]) / 3;
          // One gain for all three channels keeps the reference's colour ratios: g = 200 mapped to
          // 50 turns 180, 200, 220 into about 45, 50, 55. The constant keeps the gain finite at g
          // = 0.
          const float G = (static_cast<float>(lut[g]) + 0.001f) / (static_cast<float>(g) + 0.001f);
          float h;
          if (g > T1) {
            h = 1.f;
          } else if (g > T2) {
            // The constants avoid 0 / 0 where the curve is flat between T2 and T1; h is then 1.
            h = (static_cast<float>(lut[g] - lut[T2]) + 0.001f) / (static_cast<float>(lut[T1] - lut[T2]) + 0.001f);
          } else {
            h = 0.f;
          }
          for (int c = 0; c < 3; ++c) {
            const float xv = static_cast<float>(o[c]);
            // h overrides the ghost decision. A mapped reference of 50 and an own value of 80 with
            // k = 0.25 give 57.5, and h = 0.5 lifts that to 68.75, stored as 69.
            const float v = ((static_cast<float>(r[c]) * G) * (1.f - k) + xv * k) * (1.f - h) + xv * h;
            o[c] = roundToByte(v);
          }
        }
      }
    }
  });
}

// Sorts indices along with the means and leaves the list alone. Means 80, 20, 50 give the index
// order 1, 2, 0, so bracket 2 is returned; an empty list returns 0.
int MBB_HDR::selectReference(const std::vector<cv::Mat>& list) const {
  const int n = static_cast<int>(list.size());
  std::vector<float> means(n);
  std::vector<int> index(n);
  for (int i = 0; i < n; ++i) {
    means[i] = meanBrightness(list[i]);
    index[i] = i;
  }
  for (int p = 0; p < n; ++p) {
    for (int k = p + 1; k < n; ++k) {
      if (means[k] < means[p]) {
        std::swap(means[k], means[p]);
        std::swap(index[k], index[p]);
      }
    }
  }
  return n == 0 ? 0 : index[n / 2];
}

}  // namespace rir
