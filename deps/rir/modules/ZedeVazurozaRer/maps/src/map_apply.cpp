#include "maps/map_apply.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "maps/row_bands.h"
#include "maps/wrap_samplers.h"

namespace cor {
namespace {

constexpr int kTileRows = 32;
constexpr int kTileCols = 256;

// One output row of remapBilinear; the arithmetic of every pixel is
//   x0 = ⌊x⌋, fx = x − x0, gx = 1 − fx (y likewise),
//   w00 = gx·gy, w10 = fx·gy, w01 = gx·fy, w11 = ((w00 + 1) − gx) − gy,
//   v = (((w00·p00 + w10·p10) + w01·p01) + w11·p11) + 0.5, truncated.
template <int kC>
void remapBilinearRow(const uint8_t* src, uint8_t* orow, const float* mrow, int Ws, int Hs, int Wd,
                      float sx, float sy, int C) {
  const int cn = kC > 0 ? kC : C;
  const float lastX = static_cast<float>(Ws - 1);
  const float lastY = static_cast<float>(Hs - 1);
  const size_t rowBytes = static_cast<size_t>(Ws) * cn;
  for (int c = 0; c < Wd; ++c) {
    float x = sx * mrow[2 * c];
    float y = sy * mrow[2 * c + 1];
    uint8_t* o = orow + static_cast<size_t>(c) * cn;
    if (!(x >= 0.0f) || !(y >= 0.0f)) {
      for (int k = 0; k < cn; ++k) o[k] = 0;
      continue;
    }
    if (!(x < lastX)) x = lastX;
    if (!(y < lastY)) y = lastY;
    const int x0 = static_cast<int>(x);
    const int y0 = static_cast<int>(y);
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    const float gx = 1.0f - fx;
    const float gy = 1.0f - fy;
    const float w00 = gx * gy;
    const float w10 = fx * gy;
    const float w01 = gx * fy;
    const float w11 = ((w00 + 1.0f) - gx) - gy;
    const uint8_t* p00 = src + static_cast<size_t>(y0) * rowBytes + static_cast<size_t>(x0) * cn;
    const uint8_t* p10 = x0 < Ws - 1 ? p00 + cn : p00;
    const uint8_t* p01 = y0 < Hs - 1 ? p00 + rowBytes : p00;
    const uint8_t* p11 = x0 < Ws - 1 ? p01 + cn : p01;
    for (int k = 0; k < cn; ++k) {
      const float v = ((w00 * p00[k] + w10 * p10[k]) + w01 * p01[k]) + w11 * p11[k];
      o[k] = static_cast<uint8_t>(static_cast<int>(v + 0.5f));
    }
  }
}

#if defined(__x86_64__)
// The same arithmetic for 3- and 4-channel images, eight pixels at a time, one
// pixel per lane. Every operation is the scalar row's single-precision one in
// the same order, so both give the same bytes. Returns the number of columns
// done; the caller finishes the row.
//
// Lanes hold the pixels in the order 0 1 4 5 2 3 6 7 (what a per-half shuffle
// of two vectors gives); the result is put back in order before it is stored.
// The two corners of one source row come from one eight-byte read: the right
// neighbour starts kC bytes after the left one, except on the last column.
// The low 32 bits of the 64-bit lanes of a and b, per 128-bit half.
__attribute__((target("avx2"))) inline __m256 lowWords(__m256i a, __m256i b) {
  return _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0));
}

// One byte of every 32-bit lane as a float.
__attribute__((target("avx2"))) inline __m256 channelValues(__m256 p, __m256i select) {
  return _mm256_cvtepi32_ps(_mm256_shuffle_epi8(_mm256_castps_si256(p), select));
}

template <int kC>
__attribute__((target("avx2"))) int remapBilinearRowAvx2(const uint8_t* src, size_t srcBytes,
                                                         uint8_t* orow, const float* mrow, int Ws,
                                                         int Hs, int Wd, float sx, float sy) {
  static_assert(kC == 3 || kC == 4);
  const int rowBytes = Ws * kC;
  const __m256 vsx = _mm256_set1_ps(sx);
  const __m256 vsy = _mm256_set1_ps(sy);
  const __m256 lastX = _mm256_set1_ps(static_cast<float>(Ws - 1));
  const __m256 lastY = _mm256_set1_ps(static_cast<float>(Hs - 1));
  const __m256 zero = _mm256_setzero_ps();
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 half = _mm256_set1_ps(0.5f);
  const __m256i lastXi = _mm256_set1_epi32(Ws - 1);
  const __m256i lastYi = _mm256_set1_epi32(Hs - 1);
  const __m256i stepX = _mm256_set1_epi32(kC);
  const __m256i stepY = _mm256_set1_epi32(rowBytes);
  const __m256i limit = _mm256_set1_epi32(static_cast<int>(srcBytes - 8));
  // Byte k of every 32-bit lane, zero-extended.
  __m256i channelOf[kC];
  for (int k = 0; k < kC; ++k) {
    const int s0 = k | 0x80808000, s1 = (4 + k) | 0x80808000;
    const int s2 = (8 + k) | 0x80808000, s3 = (12 + k) | 0x80808000;
    channelOf[k] = _mm256_setr_epi32(s0, s1, s2, s3, s0, s1, s2, s3);
  }
  // Four 32-bit pixels to twelve bytes (3 channels).
  const __m128i pack3 = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  alignas(32) int top[8];
  alignas(32) int bottom[8];
  auto load8 = [src](int o) {
    long long v;
    std::memcpy(&v, src + o, 8);
    return v;
  };
  int c = 0;
  for (; c + 8 <= Wd; c += 8) {
    const __m256 m0 = _mm256_loadu_ps(mrow + 2 * c);      // pixels 0..3
    const __m256 m1 = _mm256_loadu_ps(mrow + 2 * c + 8);  // pixels 4..7
    __m256 x = _mm256_mul_ps(vsx, _mm256_shuffle_ps(m0, m1, _MM_SHUFFLE(2, 0, 2, 0)));
    __m256 y = _mm256_mul_ps(vsy, _mm256_shuffle_ps(m0, m1, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m256 valid =
        _mm256_and_ps(_mm256_cmp_ps(x, zero, _CMP_GE_OQ), _mm256_cmp_ps(y, zero, _CMP_GE_OQ));
    x = _mm256_and_ps(valid, _mm256_blendv_ps(lastX, x, _mm256_cmp_ps(x, lastX, _CMP_LT_OQ)));
    y = _mm256_and_ps(valid, _mm256_blendv_ps(lastY, y, _mm256_cmp_ps(y, lastY, _CMP_LT_OQ)));
    const __m256i x0 = _mm256_cvttps_epi32(x);
    const __m256i y0 = _mm256_cvttps_epi32(y);
    const __m256 hasRight = _mm256_castsi256_ps(_mm256_cmpgt_epi32(lastXi, x0));
    const __m256i dy = _mm256_and_si256(_mm256_cmpgt_epi32(lastYi, y0), stepY);
    const __m256i o00 =
        _mm256_add_epi32(_mm256_mullo_epi32(y0, stepY), _mm256_mullo_epi32(x0, stepX));
    const __m256i o01 = _mm256_add_epi32(o00, dy);
    // An eight-byte read near the source's end would pass it.
    if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(o01, limit)) != 0) break;
    _mm256_store_si256(reinterpret_cast<__m256i*>(top), o00);
    _mm256_store_si256(reinterpret_cast<__m256i*>(bottom), o01);
    // Lane order 0 1 4 5 2 3 6 7: pixels 0..3 are top[0, 1, 4, 5].
    const __m256i qa =
        _mm256_setr_epi64x(load8(top[0]), load8(top[1]), load8(top[4]), load8(top[5]));
    const __m256i qb =
        _mm256_setr_epi64x(load8(top[2]), load8(top[3]), load8(top[6]), load8(top[7]));
    const __m256i ra =
        _mm256_setr_epi64x(load8(bottom[0]), load8(bottom[1]), load8(bottom[4]), load8(bottom[5]));
    const __m256i rb =
        _mm256_setr_epi64x(load8(bottom[2]), load8(bottom[3]), load8(bottom[6]), load8(bottom[7]));
    const __m256 p00 = lowWords(qa, qb);
    const __m256 p10 = _mm256_blendv_ps(
        p00, lowWords(_mm256_srli_epi64(qa, 8 * kC), _mm256_srli_epi64(qb, 8 * kC)), hasRight);
    const __m256 p01 = lowWords(ra, rb);
    const __m256 p11 = _mm256_blendv_ps(
        p01, lowWords(_mm256_srli_epi64(ra, 8 * kC), _mm256_srli_epi64(rb, 8 * kC)), hasRight);
    const __m256 fx = _mm256_sub_ps(x, _mm256_cvtepi32_ps(x0));
    const __m256 fy = _mm256_sub_ps(y, _mm256_cvtepi32_ps(y0));
    const __m256 gx = _mm256_sub_ps(one, fx);
    const __m256 gy = _mm256_sub_ps(one, fy);
    const __m256 w00 = _mm256_mul_ps(gx, gy);
    const __m256 w10 = _mm256_mul_ps(fx, gy);
    const __m256 w01 = _mm256_mul_ps(gx, fy);
    const __m256 w11 = _mm256_sub_ps(_mm256_sub_ps(_mm256_add_ps(w00, one), gx), gy);
    __m256i px = _mm256_setzero_si256();
    for (int k = 0; k < kC; ++k) {
      __m256 acc = _mm256_add_ps(_mm256_mul_ps(w00, channelValues(p00, channelOf[k])),
                                 _mm256_mul_ps(w10, channelValues(p10, channelOf[k])));
      acc = _mm256_add_ps(acc, _mm256_mul_ps(w01, channelValues(p01, channelOf[k])));
      acc = _mm256_add_ps(acc, _mm256_mul_ps(w11, channelValues(p11, channelOf[k])));
      const __m256i v = _mm256_cvttps_epi32(_mm256_add_ps(acc, half));
      px = _mm256_or_si256(px, _mm256_slli_epi32(v, 8 * k));
    }
    px = _mm256_and_si256(px, _mm256_castps_si256(valid));
    px = _mm256_permute4x64_epi64(px, _MM_SHUFFLE(3, 1, 2, 0));  // back to 0..7
    uint8_t* o = orow + static_cast<size_t>(c) * kC;
    // Eight pixels are 24 or 32 bytes.
    if constexpr (kC == 4) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), px);
    } else {
      const __m128i lo = _mm_shuffle_epi8(_mm256_castsi256_si128(px), pack3);
      const __m128i hi = _mm_shuffle_epi8(_mm256_extracti128_si256(px, 1), pack3);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_or_si128(lo, _mm_slli_si128(hi, 12)));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), _mm_srli_si128(hi, 4));
    }
  }
  return c;
}

bool haveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#endif

}  // namespace

void remapBilinear(const uint8_t* src, uint8_t* out, const float* map, int Ws, int Hs, int Wd,
                   int Hd, int C, int normalised) {
  // Every pixel of the bands is written (0 where there is no source), so the
  // output is cleared here only when nothing is sampled.
  if (C < 1 || Ws < 1 || Hs < 1) {
    if (C > 0) std::memset(out, 0, static_cast<size_t>(Wd) * Hd * C);
    return;
  }
  const float sx = static_cast<float>(normalised == 1 ? Ws : 1);
  const float sy = static_cast<float>(normalised == 1 ? Hs : 1);
  const size_t srcBytes = static_cast<size_t>(Ws) * Hs * C;
#if defined(__x86_64__)
  const bool vector = haveAvx2() && (C == 3 || C == 4) && srcBytes >= 8 && srcBytes < (1u << 31);
#endif
  // One piece of an output row: columns [c0, c1) of row r.
  auto piece = [&](int r, int c0, int c1) {
    const float* mrow = map + (static_cast<size_t>(r) * Wd + c0) * 2;
    uint8_t* orow = out + (static_cast<size_t>(r) * Wd + c0) * C;
    const int width = c1 - c0;
    int done = 0;
#if defined(__x86_64__)
    if (vector) {
      done = C == 3 ? remapBilinearRowAvx2<3>(src, srcBytes, orow, mrow, Ws, Hs, width, sx, sy)
                    : remapBilinearRowAvx2<4>(src, srcBytes, orow, mrow, Ws, Hs, width, sx, sy);
    }
#endif
    orow += static_cast<size_t>(done) * C;
    mrow += 2 * static_cast<size_t>(done);
    const int rest = width - done;
    switch (C) {
      case 1:
        remapBilinearRow<1>(src, orow, mrow, Ws, Hs, rest, sx, sy, C);
        break;
      case 3:
        remapBilinearRow<3>(src, orow, mrow, Ws, Hs, rest, sx, sy, C);
        break;
      case 4:
        remapBilinearRow<4>(src, orow, mrow, Ws, Hs, rest, sx, sy, C);
        break;
      default:
        remapBilinearRow<0>(src, orow, mrow, Ws, Hs, rest, sx, sy, C);
        break;
    }
  };
  // A band walks its rows in tiles of kTileRows × kTileCols pixels: the source
  // area under a tile stays in cache when the map turns or tilts the image.
  runRowBandsAsync(RowSplit::Floor, 8, Hd, [&](int first, int end) {
    for (int r0 = first; r0 < end; r0 += kTileRows) {
      const int r1 = std::min(r0 + kTileRows, end);
      for (int c0 = 0; c0 < Wd; c0 += kTileCols) {
        const int c1 = std::min(c0 + kTileCols, Wd);
        for (int r = r0; r < r1; ++r) piece(r, c0, c1);
      }
    }
  });
}

uint8_t* createRemapped(const uint8_t* src, const float* map, int Ws, int Hs, int Wd, int Hd,
                        int C) {
  uint8_t* out = new uint8_t[static_cast<size_t>(Wd) * Hd * std::max(C, 0)]();
  remapBilinear(src, out, map, Ws, Hs, Wd, Hd, C, 0);
  return out;
}

void remapResampled(const uint8_t* src, uint8_t* out, const float* map, int Ws, int Hs, int Wd,
                    int Hd, int Cs, int Cd, int normalised) {
  const int n = std::min(Cs, Cd);
  runRowBandsAsync(RowSplit::Floor, 6, Hd, [&](int first, int end) {
    for (int r = first; r < end; ++r) {
      for (int c = 0; c < Wd; ++c) {
        remapPixelToBytes(src, map, static_cast<float>(c), static_cast<float>(r),
                          out + (static_cast<size_t>(r) * Wd + c) * Cd, Ws, Hs, Wd, Hd, Cs, n,
                          normalised);
      }
    }
  });
}

uint8_t* createRemappedResampled(const uint8_t* src, const float* map, int Ws, int Hs, int Wd,
                                 int Hd, int Cs, int Cd, int normalised) {
  uint8_t* out = new uint8_t[static_cast<size_t>(Wd) * Hd * Cd]();
  remapResampled(src, out, map, Ws, Hs, Wd, Hd, Cs, Cd, normalised);
  return out;
}

void buildMapMask(uint8_t* mask, const float* map, int W, int H) {
  std::memset(mask, 0, static_cast<size_t>(W) * H);
  runRowBandsAsync(RowSplit::Floor, 6, H, [&](int first, int end) {
    for (int r = first; r < end; ++r) {
      const float* m = map + static_cast<size_t>(r) * W * 2;
      uint8_t* o = mask + static_cast<size_t>(r) * W;
      for (int c = 0; c < W; ++c) o[c] = (m[2 * c] >= 0.0f && m[2 * c + 1] >= 0.0f) ? 1 : 0;
    }
  });
}

uint8_t* createMapMask(const float* map, int W, int H) {
  uint8_t* mask = new uint8_t[static_cast<size_t>(W) * H]();
  buildMapMask(mask, map, W, H);
  return mask;
}

}  // namespace cor
