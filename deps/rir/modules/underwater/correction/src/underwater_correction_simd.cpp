// Built with -msse4.1: every vector here is four 32-bit lanes, one BGRA
// pixel, so no loop reads or writes past a row (the grey-world grid takes
// pixel pairs and finishes an odd row with the single last pixel); the
// stretch rule runs on vectors once per 8-bit code and then as a table.
#include "rir/underwater_correction_simd.h"

#include <smmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "rir/parallel_for.h"
#include "llog/llog.h"
#include "rir/pixel_convert.h"
#include "underwater_common.h"

namespace rir {

namespace {

constexpr int kChunks = 6;

using underwater::ForRows;
using underwater::Logged;

inline __m128 LoadPixel(const uint16_t* p) {
  return _mm_cvtepi32_ps(_mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

// Truncated toward zero, clamped to 0..65535.
inline void StorePixel(uint16_t* p, __m128 v) {
  const __m128i i = _mm_cvttps_epi32(_mm_min_ps(v, _mm_set1_ps(65535.0f)));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi32(i, i));
}

inline float Lane(__m128 v, int i) {
  alignas(16) float f[4];
  _mm_store_ps(f, v);
  return f[i];
}

}  // namespace

UnderwaterCorrectionSimd::UnderwaterCorrectionSimd() {
  std::memset(&param_, 0, sizeof(param_));
  std::memset(partial_hist_, 0, sizeof(partial_hist_));
}

UnderwaterCorrectionSimd::~UnderwaterCorrectionSimd() = default;

Status UnderwaterCorrectionSimd::ProcessImage(const cv::Mat& in, cv::Mat& out) {
  Status st = CheckParam(in, out, false);
  if (!st.ok()) return st;
  mode_ = 0;
  return Process(in, out);
}

Status UnderwaterCorrectionSimd::ProcessStream(const cv::Mat& in, cv::Mat& out) {
  Status st = CheckParam(in, out, false);
  if (!st.ok()) return st;
  mode_ = 1;
  return Process(in, out);
}

Status UnderwaterCorrectionSimd::Process(const cv::Mat& in, cv::Mat& out) {
  // 1. Nothing to analyse.
  if (!in.data || in.total() == 0) {
    LLOG(VERBOSE) << "input image is empty";
    return Status(kInvalidParam);
  }
  Status st = CheckInputType(in, true);
  if (!st.ok()) return st;
  if (!IsEmptyImage(out) && (out.type() != CV_8UC4 || out.size() != in.size())) {
    LLOG(VERBOSE) << "output image must be BGRA32 of the input's size";
    return Status(kInvalidParam, "output image must be BGRA32 of the input's size");
  }
  // 2. The linear working image (a 16-bit input is worked on in place; an
  // 8-bit one goes through the decoding table in the pass of step 4).
  const cv::Mat* codes = nullptr;
  if (in.type() == CV_16UC4) {
    linear_image_ = in;
  } else {
    st = ConvertPixelFormat(in, pixel_format_, kPixelBGRA32, bgra_, false);
    if (!st.ok()) return Logged(st);
    linear_image_.create(bgra_.rows, bgra_.cols, CV_16UC4);
    codes = &bgra_;
  }
  // 3. The channel means and the lift; 4 to 6 in one pass over the pixels:
  // linear values, the lift, the ratio map, the bright mask and the
  // weighted copy.
  CompensateChannels(codes);
  WeightByRatio(codes);
  // 7, 8. Grey-world gains, smoothed over a stream.
  float cur[3];
  EstimateGains(cur);
  float next[3];
  if (mode_ == 1 && frame_count_ > 0) {
    const float a = GainWeight(gain_history_[0] / gain_history_[2], cur[0] / cur[2], temporal_weight_);
    for (int c = 0; c < 3; ++c) next[c] = a * gain_history_[c] + (1.0f - a) * cur[c];
  } else {
    std::copy(cur, cur + 3, next);
  }
  for (int c = 0; c < 3; ++c) gain_history_[c] = param_.wb_ratio[c] = next[c];
  param_.wb_ratio[3] = 1.0f;
  // 9, 10. Balanced, then encoded into the output (or a working image).
  if (!IsEmptyImage(out)) {
    output_image_ = out;
  } else {
    // Never a caller's image of an earlier pass.
    own_output_.create(in.rows, in.cols, CV_8UC4);
    output_image_ = own_output_;
  }
  ApplyGains();  // and the encoding table, in the same pass
  // 11, 12.
  ComputeStretch();
  if (!IsEmptyImage(out)) ApplyStretch(out);
  ++frame_count_;
  return Status(kOk);
}

void UnderwaterCorrectionSimd::CompensateChannels(const cv::Mat* codes) {
  const cv::Mat& img = codes ? *codes : linear_image_;
  const uint16_t* table = linear_curve_.table.get();
  const __m128 limit = _mm_set1_ps(52428.0f), norm = _mm_set1_ps(1.0f / 65535.0f), one = _mm_set1_ps(1.0f);
  __m128 sum = _mm_setzero_ps(), count = _mm_setzero_ps();
  // Every 8th pixel in memory order.
  int64_t index = 0;
  for (int y = 0; y < img.rows; ++y) {
    const int first = static_cast<int>((8 - index % 8) % 8);
    for (int x = first; x < img.cols; x += 8) {
      __m128 v;
      if (codes) {
        const uint8_t* c = img.ptr<uint8_t>(y) + 4 * x;
        v = _mm_setr_ps(table[c[0]], table[c[1]], table[c[2]], table[c[3]]);
      } else {
        v = LoadPixel(img.ptr<uint16_t>(y) + 4 * x);
      }
      const __m128 keep = _mm_cmple_ps(v, limit);
      sum = _mm_add_ps(sum, _mm_and_ps(keep, _mm_mul_ps(v, norm)));
      count = _mm_add_ps(count, _mm_and_ps(keep, one));
    }
    index += img.cols;
  }
  const __m128 mean = _mm_mul_ps(sum, _mm_rcp_ps(count));
  const float mB = Lane(mean, 0), mG = Lane(mean, 1), mR = Lane(mean, 2);
  param_.diff[0] = mG - mR;
  param_.diff[1] = mB - mR;
  param_.diff[2] = mG - mB;
  lift_ = false;
  // A channel without a sampled value has no mean: nothing is lifted.
  if (Lane(count, 0) == 0 || Lane(count, 1) == 0 || Lane(count, 2) == 0) {
    param_.diff[0] = param_.diff[1] = param_.diff[2] = 0.0f;
    return;
  }
  if (!(param_.diff[0] > 0)) return;
  lift_ = true;
  if (param_.diff[2] >= 0) {  // green dominant: red and blue lifted
    const float k[4] = {param_.diff[2], 0.0f, param_.diff[0], 0.0f}, base[4] = {1.0f, 0.0f, 1.5f, 0.0f};
    std::copy(k, k + 4, lift_k_);
    std::copy(base, base + 4, lift_base_);
  } else {  // blue dominant: red and green lifted
    const float k[4] = {0.0f, -param_.diff[2], param_.diff[1], 0.0f}, base[4] = {0.0f, 1.0f, 1.5f, 0.0f};
    std::copy(k, k + 4, lift_k_);
    std::copy(base, base + 4, lift_base_);
  }
}

void UnderwaterCorrectionSimd::WeightByRatio(const cv::Mat* codes) {
  cv::Mat& img = linear_image_;
  ratio_map_.create(img.rows, img.cols, CV_32FC1);
  bright_mask_.create(img.rows, img.cols, CV_32FC1);
  weighted_.create(img.rows, img.cols, CV_16UC4);
  const uint16_t* table = linear_curve_.table.get();
  const int threshold = (65535 / 10) * 9;
  const bool lift = lift_;
  const __m128 k = _mm_loadu_ps(lift_k_), base = _mm_loadu_ps(lift_base_);
  const __m128 norm = _mm_set1_ps(1.0f / 65535.0f), full = _mm_set1_ps(65535.0f);
  ForRows(img.rows, [&](int y) {
    uint16_t* p = img.ptr<uint16_t>(y);
    const uint8_t* c = codes ? codes->ptr<uint8_t>(y) : nullptr;
    float* ratio = ratio_map_.ptr<float>(y);
    float* mask = bright_mask_.ptr<float>(y);
    uint16_t* w = weighted_.ptr<uint16_t>(y);
    for (int x = 0; x < img.cols; ++x, p += 4, w += 4) {
      // The pixel stays in registers: stored once, never read back.
      __m128i px;
      if (c) {
        px = _mm_setr_epi32(table[c[4 * x]], table[c[4 * x + 1]], table[c[4 * x + 2]], table[c[4 * x + 3]]);
      } else {
        px = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
      }
      if (lift) {
        const __m128 v = _mm_mul_ps(_mm_cvtepi32_ps(px), norm);
        const __m128 g = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 r = _mm_add_ps(v, _mm_mul_ps(_mm_mul_ps(k, _mm_sub_ps(base, v)), g));
        const __m128i lifted =
            _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(r, full), _mm_setzero_ps()), full));
        // Alpha as it was (the round trip through 0..1 could lose a code).
        px = _mm_blend_epi16(lifted, px, 0xC0);
      }
      _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi32(px, px));
      const int b = _mm_cvtsi128_si32(px), gr = _mm_extract_epi32(px, 1), red = _mm_extract_epi32(px, 2);
      const __m128 q = _mm_mul_ss(_mm_set_ss(static_cast<float>(red + 10)),
                                  _mm_rcp_ss(_mm_set_ss(static_cast<float>(b + 10))));
      const float f = std::min(std::max(3.0f * _mm_cvtss_f32(q), 0.1f), 0.8f);
      const float m = (b > threshold || gr > threshold) ? 1.0f : 0.0f;
      ratio[x] = f;
      mask[x] = m;
      const float weight = std::max((f - 0.2f) * 1.6666666f, m);
      const __m128 wv = _mm_mul_ps(_mm_cvtepi32_ps(px), _mm_setr_ps(weight, weight, weight, 1.0f));
      StorePixel(w, _mm_max_ps(wv, _mm_setzero_ps()));
    }
  });
}

void UnderwaterCorrectionSimd::EstimateGains(float gains[3]) {
  const cv::Mat& img = weighted_;
  // A pair of pixels (x, x + 1), x even, counts for the quarter of x:
  // quarter j starts at the first x with 4x >= j · cols.
  int start[5];
  for (int j = 0; j < 4; ++j) start[j] = ((j * img.cols + 3) / 4 + 1) & ~1;
  start[4] = img.cols;
  // Each row band in four parts, summed apart and added in order.
  double parts[16][4][3] = {};
  ParallelFor(16, [&](int64_t begin, int64_t end) {
    const __m128 clip = _mm_set1_ps(65510.0f);
    for (int t = static_cast<int>(begin); t != end; ++t) {
      const int band = t / 4, part = t % 4;
      const int b0 = band * img.rows / 4, b1 = (band + 1) * img.rows / 4;
      const int y0 = b0 + part * (b1 - b0) / 4, y1 = b0 + (part + 1) * (b1 - b0) / 4;
      for (int y = y0; y < y1; ++y) {
        const uint16_t* p = img.ptr<uint16_t>(y);
        for (int j = 0; j < 4; ++j) {
          __m128 sum = _mm_setzero_ps();
          for (int x = start[j]; x < start[j + 1]; x += 2) {
            __m128 v = LoadPixel(p + 4 * x);
            v = _mm_andnot_ps(_mm_cmpgt_ps(v, clip), v);
            if (x + 1 < img.cols) {
              const __m128 u = LoadPixel(p + 4 * (x + 1));
              v = _mm_add_ps(v, _mm_andnot_ps(_mm_cmpgt_ps(u, clip), u));
            }
            sum = _mm_add_ps(sum, v);
          }
          for (int c = 0; c < 3; ++c) parts[t][j][c] += Lane(sum, c);
        }
      }
    }
  });
  double cells[16][3] = {};
  for (int t = 0; t < 16; ++t)
    for (int j = 0; j < 4; ++j)
      for (int c = 0; c < 3; ++c) cells[4 * (t / 4) + j][c] += parts[t][j][c];
  // The cells with the extreme ratios of each colour are left out.
  int maxB = -1, minB = -1, maxR = -1, minR = -1;
  double hiB = 0, loB = 10000, hiR = 0, loR = 10000;
  double sum[3] = {0, 0, 0};
  bool zero_green = false;
  for (int n = 0; n < 16; ++n) {
    for (int c = 0; c < 3; ++c) sum[c] += cells[n][c];
    if (cells[n][1] == 0) {
      zero_green = true;
      continue;
    }
    const double rb = cells[n][0] / cells[n][1], rr = cells[n][2] / cells[n][1];
    if (rb > hiB) hiB = rb, maxB = n;
    if (rb < loB) loB = rb, minB = n;
    if (rr > hiR) hiR = rr, maxR = n;
    if (rr < loR) loR = rr, minR = n;
  }
  auto gain = [&](int ch, int a, int b) {
    if (zero_green || a < 0 || b < 0) return 1.0f;
    const double num = sum[ch] - cells[a][ch] - cells[b][ch];
    const double den = sum[1] - cells[a][1] - cells[b][1];
    const float g = static_cast<float>(num / den);
    // A grid without green (or whose remainder holds none) is not balanced.
    return (den > 0 && std::isfinite(g) && g > 0) ? g : 1.0f;
  };
  gains[0] = gain(0, maxB, minB);
  gains[1] = 1.0f;
  gains[2] = gain(2, maxR, minR);
}

void UnderwaterCorrectionSimd::ApplyGains() {
  cv::Mat& img = linear_image_;
  // Approximate reciprocals of the colour gains; alpha's gain is exactly 1.
  const __m128 inv = _mm_blend_ps(_mm_rcp_ps(_mm_loadu_ps(param_.wb_ratio)), _mm_set1_ps(1.0f), 0x8);
  const uint8_t* table = encode_curve_.table.get();
  ForRows(img.rows, [&](int y) {
    uint16_t* p = img.ptr<uint16_t>(y);
    uint8_t* q = output_image_.ptr<uint8_t>(y);
    for (int x = 0; x < img.cols; ++x, p += 4, q += 4) {
      const __m128i i = _mm_cvttps_epi32(_mm_min_ps(_mm_mul_ps(LoadPixel(p), inv), _mm_set1_ps(65535.0f)));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi32(i, i));
      // Looked up from the register, not from the row just written.
      q[0] = table[_mm_cvtsi128_si32(i)];
      q[1] = table[_mm_extract_epi32(i, 1)];
      q[2] = table[_mm_extract_epi32(i, 2)];
      q[3] = table[_mm_extract_epi32(i, 3)];
    }
  });
}

void UnderwaterCorrectionSimd::BuildHistograms() {
  // Each task counts into its own partial histogram; the sums below read
  // them only after the loop has returned.
  const cv::Mat& img = output_image_;
  std::memset(partial_hist_, 0, sizeof(partial_hist_));
  ParallelFor(kChunks, [&](int64_t begin, int64_t end) {
    for (int k = static_cast<int>(begin); k != end; ++k) {
      const int y0 = k * img.rows / kChunks, y1 = (k + 1) * img.rows / kChunks;
      for (int y = y0; y < y1; ++y) {
        const uint8_t* p = img.ptr<uint8_t>(y);
        for (int x = 0; x < img.cols; ++x, p += 4) {
          ++partial_hist_[k][0][p[0]];
          ++partial_hist_[k][1][p[1]];
          ++partial_hist_[k][2][p[2]];
        }
      }
    }
  });
  if (histograms_.size() != 3) histograms_.assign(3, std::vector<int32_t>(256, 0));
  for (int c = 0; c < 3; ++c) {
    for (int b = 0; b < 256; ++b) {
      uint32_t n = 0;
      for (int k = 0; k < kChunks; ++k) n += partial_hist_[k][c][b];
      histograms_[c][b] = static_cast<int32_t>(n);
    }
  }
}

void UnderwaterCorrectionSimd::ComputeStretch() {
  BuildHistograms();
  float fresh_low[3] = {-1, -1, -1}, fresh_high[3] = {-1, -1, -1};
  float* lows = mode_ == 1 ? low_history_ : fresh_low;
  float* highs = mode_ == 1 ? high_history_ : fresh_high;
  const StretchPoints s = ComputeStretchPoints(histograms_, low_fraction_, high_fraction_, lows, highs, temporal_weight_);
  for (int c = 0; c < 3; ++c) {
    param_.min[c] = s.low[c];
    param_.scale[c] = s.scale[c];
  }
  param_.min[3] = 0.0f;
  param_.scale[3] = 1.0f;
  param_.info[0] = s.min_low;
  param_.info[1] = static_cast<float>(s.top);
}

void UnderwaterCorrectionSimd::ApplyStretch(cv::Mat& out) {
  const __m128 mn = _mm_loadu_ps(param_.min), sc = _mm_loadu_ps(param_.scale);
  const __m128 offset = _mm_set1_ps(param_.info[0] + 0.5f);
  const __m128i opaque = _mm_set1_epi32(255);
  const __m128i ceiling = _mm_set1_epi32(std::min(255, static_cast<int>(param_.info[1])));
  auto stretch = [&](uint32_t px) {
    const __m128i orig = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(px)));
    const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_cvtepi32_ps(orig), mn), sc), offset);
    __m128i i = _mm_cvttps_epi32(_mm_max_ps(v, _mm_setzero_ps()));
    i = _mm_min_epi32(i, ceiling);
    i = _mm_blend_epi16(i, opaque, 0xC0);  // an opaque output, as on the CPU
    const __m128i b = _mm_packus_epi16(_mm_packus_epi32(i, i), _mm_setzero_si128());
    return static_cast<uint32_t>(_mm_cvtsi128_si32(b));
  };
  // Every input is an 8-bit code: the rule, evaluated once per code and
  // channel, becomes a table.
  uint8_t table[4][256];
  for (uint32_t v = 0; v < 256; ++v) {
    const uint32_t r = stretch(v * 0x01010101u);
    for (int c = 0; c < 4; ++c) table[c][v] = static_cast<uint8_t>(r >> (8 * c));
  }
  ForRows(out.rows, [&](int y) {
    uint8_t* p = out.ptr<uint8_t>(y);
    for (int x = 0; x < out.cols; ++x, p += 4) {
      p[0] = table[0][p[0]];
      p[1] = table[1][p[1]];
      p[2] = table[2][p[2]];
      p[3] = 255;
    }
  });
}

}  // namespace rir
