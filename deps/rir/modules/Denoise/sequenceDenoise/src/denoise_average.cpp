/*
 * Averages a reference plane with its aligned neighbours, in AVX2 groups where the processor has
 * them and pixel by pixel otherwise. averageLuma cuts the plane into bands of whole rows and gives
 * each to averageLumaRange, where the vector loops run first and the scalar loop finishes from the
 * pixel they stopped at. Bands only read the shared inputs and write separate parts of the output,
 * so they need no lock. The weight table must cover indices 1 to 511: a byte difference of -255 to
 * 255 plus 256.
 */
#include "denoise_average.h"

#include <algorithm>

#include <immintrin.h>

#include "rir/parallel_for.h"

namespace rir {

namespace {

// Only the marked functions are compiled for AVX2, so they may be entered only after kHasAvx2 was
// tested; other processors would stop at an illegal instruction.
#define COR_AVX2 __attribute__((target("avx2")))

COR_AVX2 inline __m256i load8(const uint8_t* src) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src)));
}

// trunc(sum / wsum + 0.5) of eight pixels (0..255 in every lane) as bytes.
COR_AVX2 inline void store8(uint8_t* dst, __m256 sum, __m256 wsum) {
  const __m256i q = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_div_ps(sum, wsum), _mm256_set1_ps(0.5f)));
  // Splitting into 128-bit halves keeps the pixels in order, as the 256-bit pack instructions
  // treat each half separately and would interleave the groups.
  const __m128i lo = _mm256_castsi256_si128(q), hi = _mm256_extracti128_si256(q, 1);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(_mm_packs_epi32(lo, hi), _mm_setzero_si128()));
}

// Eight pixels at a time: the same operations in the same order as the
// scalar loop (a multiply and an add, never fused; an IEEE division; the
// sum truncated), so both give the same bytes.
COR_AVX2 size_t averageAvx2(const uint8_t* ref, const uint8_t* const* neighbours, int count, const float* weights,
                            uint8_t* out, size_t first, size_t end) {
  const __m256i centre = _mm256_set1_epi32(256);
  const __m256 one = _mm256_set1_ps(1.0f);
  // Four groups of eight side by side: each pixel's additions stay in
  // order, the groups' chains overlap.
  constexpr int G = 4;
  size_t p = first;
  for (; p + 8 * G <= end; p += 8 * G) {
    __m256i dc[G];
    __m256 sum[G], wsum[G];
    for (int g = 0; g < G; ++g) {
      const __m256i d = load8(ref + p + 8 * g);
      dc[g] = _mm256_add_epi32(d, centre);
      sum[g] = _mm256_cvtepi32_ps(d);
      wsum[g] = one;
    }
    for (int k = 0; k < count; ++k) {
      for (int g = 0; g < G; ++g) {
        const __m256i h = load8(neighbours[k] + p + 8 * g);
        // The gather checks no bounds. d = 10 and h = 12 read entry 254; the 4 is the size of a
        // float in bytes.
        const __m256 w = _mm256_i32gather_ps(weights, _mm256_sub_epi32(dc[g], h), 4);
        sum[g] = _mm256_add_ps(sum[g], _mm256_mul_ps(_mm256_cvtepi32_ps(h), w));
        wsum[g] = _mm256_add_ps(wsum[g], w);
      }
    }
    for (int g = 0; g < G; ++g) store8(out + p + 8 * g, sum[g], wsum[g]);
  }
  for (; p + 8 <= end; p += 8) {
    const __m256i d = load8(ref + p);
    const __m256i dc = _mm256_add_epi32(d, centre);
    __m256 sum = _mm256_cvtepi32_ps(d), wsum = one;
    for (int k = 0; k < count; ++k) {
      const __m256i h = load8(neighbours[k] + p);
      const __m256 w = _mm256_i32gather_ps(weights, _mm256_sub_epi32(dc, h), 4);
      sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_cvtepi32_ps(h), w));
      wsum = _mm256_add_ps(wsum, w);
    }
    store8(out + p, sum, wsum);
  }
  // Fewer than eight pixels remain: a range of 45 takes one step of 32 and one of 8, leaving 5 to
  // the scalar loop.
  return p;
}

#undef COR_AVX2

const bool kHasAvx2 = __builtin_cpu_supports("avx2");

}  // namespace

void averageLumaRangeScalar(const uint8_t* ref, const uint8_t* const* neighbours, int count, const float* weights,
                      uint8_t* out, size_t first, size_t end) {
  const float* centre = weights + 256;
  for (size_t p = first; p < end; ++p) {
    const int d = ref[p];
    float sum = static_cast<float>(d);
    // The reference counts with weight 1, so the divisor is not zero even if each neighbour weighs
    // 0. With d = 100 and one neighbour 104 of weight 0.5: 152 / 1.5 + 0.5 = 101.83, stored as
    // 101.
    float wsum = 1.0f;
    for (int k = 0; k < count; ++k) {
      const int h = neighbours[k][p];
      const float w = centre[d - h];
      sum += static_cast<float>(h) * w;
      wsum += w;
    }
    out[p] = static_cast<uint8_t>(static_cast<int>(sum / wsum + 0.5f));
  }
}

void averageLumaRange(const uint8_t* ref, const uint8_t* const* neighbours, int count, const float* weights,
                      uint8_t* out, size_t first, size_t end) {
  if (kHasAvx2) first = averageAvx2(ref, neighbours, count, weights, out, first, end);
  averageLumaRangeScalar(ref, neighbours, count, weights, out, first, end);
}

void averageLuma(const uint8_t* ref, const uint8_t* const* neighbours, int count, const float* weights,
                 uint8_t* out, size_t pixels, size_t rowPixels) {
  if (pixels == 0) return;
  rowPixels = std::max<size_t>(rowPixels, 1);
  // Rounded up so that a short last row is covered: 1000 pixels in rows of 300 make 4 rows, and
  // the min below ends the last at 1000.
  const size_t rows = (pixels + rowPixels - 1) / rowPixels;
  ParallelFor(
      static_cast<int64_t>(rows),
      [&](int64_t first, int64_t last) {
        averageLumaRange(ref, neighbours, count, weights, out, static_cast<size_t>(first) * rowPixels,
                         std::min(pixels, static_cast<size_t>(last) * rowPixels));
      },
      4);
}

}  // namespace rir
