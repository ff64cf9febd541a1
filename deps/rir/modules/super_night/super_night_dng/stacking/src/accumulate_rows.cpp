#include "accumulate_rows.h"

#include <algorithm>
#include <cstdlib>

#include <immintrin.h>

namespace rir::stacking_detail {

namespace {

constexpr int kTable = 65536;

inline int Difference(const ColourRow& row, const uint8_t* tone, int k) {
  const int channel = k % 3;
  return std::abs(static_cast<int>(row.referenceTone[k]) - static_cast<int>(tone[channel * kTable + row.guide[k]]));
}

// Pixels [from, row.cols) one at a time.
void ScalarTail(const ColourRow& row, const uint8_t* tone, const uint8_t* weight, int from) {
  for (int j = from; j < row.cols; ++j) {
    const int k = 3 * j;
    const int d = std::max(Difference(row, tone, k), std::max(Difference(row, tone, k + 1), Difference(row, tone, k + 2)));
    const int32_t w = weight[d];
    row.weights[j] = static_cast<uint16_t>(row.weights[j] + w);
    row.sums[k] += w * row.frame[k];
    row.sums[k + 1] += w * row.frame[k + 1];
    row.sums[k + 2] += w * row.frame[k + 2];
  }
}

}  // namespace

void AccumulateColourRowScalar(const ColourRow& row, const uint8_t* tone, const uint8_t* weight) {
  ScalarTail(row, tone, weight, 0);
}

bool CpuHasAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

// Eight pixels (24 values) a step, all in vectors: the guide's tones
// gathered from the one table (channel offset by value position), the
// differences, the three channels of each pixel brought into one lane by
// permutes to take their largest, its weight gathered, the weights added,
// and the weight spread back over the three values of its pixel for the
// sums.
__attribute__((target("avx2"))) void AccumulateColourRowAvx2(const ColourRow& row, const uint8_t* tone,
                                                              const uint8_t* weight) {
  const __m256i offsets[3] = {
      _mm256_setr_epi32(0, kTable, 2 * kTable, 0, kTable, 2 * kTable, 0, kTable),
      _mm256_setr_epi32(2 * kTable, 0, kTable, 2 * kTable, 0, kTable, 2 * kTable, 0),
      _mm256_setr_epi32(kTable, 2 * kTable, 0, kTable, 2 * kTable, 0, kTable, 2 * kTable)};
  // Value 3p + m of the 24 lies in register (3p + m) / 8, lane (3p + m) % 8.
  // Per channel m: the lanes to pick from each register and which register
  // serves pixel p.
  const __m256i pick[3] = {_mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5), _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6),
                           _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7)};
  // Pixel p's value of channel m comes from register (3p + m) / 8.
  const __m256i from1[3] = {_mm256_setr_epi32(0, 0, 0, -1, -1, -1, 0, 0), _mm256_setr_epi32(0, 0, 0, -1, -1, 0, 0, 0),
                            _mm256_setr_epi32(0, 0, -1, -1, -1, 0, 0, 0)};
  const __m256i from2[3] = {_mm256_setr_epi32(0, 0, 0, 0, 0, 0, -1, -1), _mm256_setr_epi32(0, 0, 0, 0, 0, -1, -1, -1),
                            _mm256_setr_epi32(0, 0, 0, 0, 0, -1, -1, -1)};
  const __m256i spread[3] = {_mm256_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2), _mm256_setr_epi32(2, 3, 3, 3, 4, 4, 4, 5),
                             _mm256_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7)};
  const __m256i low = _mm256_set1_epi32(0xFF);
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  const int* table = reinterpret_cast<const int*>(tone);
  const int* weights = reinterpret_cast<const int*>(weight);
  int j = 0;
  for (; j + 8 <= row.cols; j += 8) {
    const int k0 = 3 * j;
    __m256i d[3];
    for (int c = 0; c < 3; ++c) {
      const __m256i q = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row.guide + k0 + 8 * c)));
      const __m256i t = _mm256_and_si256(_mm256_i32gather_epi32(table, _mm256_add_epi32(q, offsets[c]), 1), low);
      const __m256i r =
          _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.referenceTone + k0 + 8 * c)));
      d[c] = _mm256_abs_epi32(_mm256_sub_epi32(r, t));
    }
    __m256i worst = _mm256_setzero_si256();
    for (int m = 0; m < 3; ++m) {
      const __m256i a = _mm256_permutevar8x32_epi32(d[0], pick[m]);
      const __m256i b = _mm256_permutevar8x32_epi32(d[1], pick[m]);
      const __m256i c = _mm256_permutevar8x32_epi32(d[2], pick[m]);
      const __m256i channel = _mm256_blendv_epi8(_mm256_blendv_epi8(a, b, from1[m]), c, from2[m]);
      worst = _mm256_max_epi32(worst, channel);
    }
    const __m256i w = _mm256_and_si256(_mm256_i32gather_epi32(weights, worst, 1), low);
    // Weight sums in 16 bits, wrapping as the scalar loop's do.
    __m128i* ws = reinterpret_cast<__m128i*>(row.weights + j);
    const __m256i sum16 = _mm256_and_si256(_mm256_add_epi32(_mm256_cvtepu16_epi32(_mm_loadu_si128(ws)), w), low16);
    _mm_storeu_si128(ws, _mm_packus_epi32(_mm256_castsi256_si128(sum16), _mm256_extracti128_si256(sum16, 1)));
    for (int c = 0; c < 3; ++c) {
      int32_t* s = row.sums + k0 + 8 * c;
      const __m256i f = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row.frame + k0 + 8 * c)));
      const __m256i wc = _mm256_permutevar8x32_epi32(w, spread[c]);
      const __m256i sum = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(s), _mm256_add_epi32(sum, _mm256_mullo_epi32(wc, f)));
    }
  }
  ScalarTail(row, tone, weight, j);
}

}  // namespace rir::stacking_detail
