#include "steadix/warp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "maps/bilinear_core.h"
#include "maps/remap_core.h"
#include "maps/row_bands.h"
#include "steadix/worker_pool.h"

namespace steadix {
namespace {

constexpr const char* kFunction = "steadix::remap";
// More bands than workers: rows inside and outside the lens cost differently.
constexpr int kRemapBands = 16;

// Where each destination column reads the map: cell column and fraction.
struct ColumnTable {
  std::vector<int> cell;
  std::vector<float> frac;
};

ColumnTable MakeColumns(int dstCols, int mapCols) {
  ColumnTable t;
  t.cell.resize(dstCols);
  t.frac.resize(dstCols);
  const double scale = static_cast<double>(mapCols - 1) / dstCols;
  for (int j = 0; j < dstCols; ++j) {
    const double x = scale * j;
    const double c = std::floor(x);
    t.cell[j] = static_cast<int>(c);
    t.frac[j] = static_cast<float>(x - c);
  }
  return t;
}

inline uint8_t ToByte(float v) {
  v = std::min(std::max(v, 0.0f), 255.0f);
  return static_cast<uint8_t>(static_cast<int>(v));
}

#if defined(__SSE2__)
// Channels 0..2 (and 3) of the two horizontally adjacent source pixels at p as
// float lanes. Eight bytes are read at once unless that would step past the
// row (then the pixels are read byte by byte).
template <int kSrcCn>
inline void LoadPair(const uint8_t* p, bool wide, __m128& left, __m128& right) {
  const __m128i z = _mm_setzero_si128();
  if (kSrcCn == 4 || wide) {
    const __m128i w16 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), z);
    left = _mm_cvtepi32_ps(_mm_unpacklo_epi16(w16, z));
    right = _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_srli_si128(w16, 2 * kSrcCn), z));
  } else {
    left = cor::bilinear::vec::loadPixel(p, 3);
    right = cor::bilinear::vec::loadPixel(p + 3, 3);
  }
}
#endif

// The source and the validity bounds of one call.
struct Source {
  const uint8_t* data;
  size_t step;
  float fcols, frows;
  float boundU, boundV;
  int lastX0, lastY0;  // the bounds keep X0 + 1 and Y0 + 1 inside
  int wideX0;          // below this column eight bytes from a pixel stay in its row

  explicit Source(const cv::Mat& src)
      : data(src.data),
        step(src.step[0]),
        fcols(static_cast<float>(src.cols)),
        frows(static_cast<float>(src.rows)),
        boundU(static_cast<float>(1.0 - 1.0 / (src.cols - 0.5))),
        boundV(static_cast<float>(1.0 - 1.0 / (src.rows - 0.5))),
        lastX0(src.cols - 2),
        lastY0(src.rows - 2),
        wideX0(src.cols - 3) {}
};

// The two map rows of one destination row and the row fraction.
struct MapRows {
  const float* m0;
  const float* m1;
  float fy, gy;
};

// One destination pixel: kSrcCn source channels, kMapCn map channels (3: with
// weight), kDstCn destination channels (4: with alpha). The vector forms run the
// same single-precision operations in the same order as the scalar one.
template <int kSrcCn, int kMapCn, int kDstCn>
inline void RemapPixel(const Source& S, const MapRows& M, int cell, float fx, uint8_t* out) {
  const int c = cell * kMapCn;
  const float gx = 1.0f - fx;
  float p[4];
#if defined(__SSE2__)
  {
    using cor::bilinear::vec::loadPixel;
    const __m128 vfx = _mm_set1_ps(fx), vgx = _mm_set1_ps(gx);
    const __m128 a = _mm_add_ps(_mm_mul_ps(vgx, loadPixel(M.m0 + c, kMapCn)),
                                _mm_mul_ps(vfx, loadPixel(M.m0 + c + kMapCn, kMapCn)));
    const __m128 b = _mm_add_ps(_mm_mul_ps(vgx, loadPixel(M.m1 + c, kMapCn)),
                                _mm_mul_ps(vfx, loadPixel(M.m1 + c + kMapCn, kMapCn)));
    _mm_storeu_ps(p, _mm_add_ps(_mm_mul_ps(a, _mm_set1_ps(M.gy)), _mm_mul_ps(b, _mm_set1_ps(M.fy))));
  }
#else
  for (int k = 0; k < kMapCn; ++k) {
    p[k] = (gx * M.m0[c + k] + fx * M.m0[c + kMapCn + k]) * M.gy +
           (gx * M.m1[c + k] + fx * M.m1[c + kMapCn + k]) * M.fy;
  }
#endif
  bool valid = p[0] >= 0.0f && p[1] >= 0.0f && p[0] < S.boundU && p[1] < S.boundV;
  if constexpr (kMapCn == 3) valid = valid && p[2] > 0.0f;
  if (!valid) {
    for (int k = 0; k < kDstCn; ++k) out[k] = 0;
    return;
  }
  const float X = S.fcols * p[0];
  const float Y = S.frows * p[1];
  // The clamps only guard the last rounding step (a weight of 1 on the far
  // pixel gives the same value).
  const int X0 = std::min(static_cast<int>(X), S.lastX0);
  const int Y0 = std::min(static_cast<int>(Y), S.lastY0);
  const float ax = X - static_cast<float>(X0);
  const float ay = Y - static_cast<float>(Y0);
  const float bx = 1.0f - ax;
  const float by = 1.0f - ay;
  const uint8_t* s0 = S.data + static_cast<size_t>(Y0) * S.step + static_cast<size_t>(X0) * kSrcCn;
  const uint8_t* s1 = s0 + S.step;
#if defined(__SSE2__)
  {
    const bool wide = X0 < S.wideX0;
    __m128 s00, s01, s10, s11;
    LoadPair<kSrcCn>(s0, wide, s00, s01);
    LoadPair<kSrcCn>(s1, wide, s10, s11);
    const __m128 vax = _mm_set1_ps(ax), vbx = _mm_set1_ps(bx);
    const __m128 t = _mm_add_ps(_mm_mul_ps(vbx, s00), _mm_mul_ps(vax, s01));
    const __m128 u = _mm_add_ps(_mm_mul_ps(vbx, s10), _mm_mul_ps(vax, s11));
    __m128 v = _mm_add_ps(_mm_mul_ps(t, _mm_set1_ps(by)), _mm_mul_ps(u, _mm_set1_ps(ay)));
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    const __m128i n = _mm_cvttps_epi32(v);
    const uint32_t bytes =
        static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(n, n), n)));
    out[0] = static_cast<uint8_t>(bytes);
    out[1] = static_cast<uint8_t>(bytes >> 8);
    out[2] = static_cast<uint8_t>(bytes >> 16);
  }
#else
  for (int k = 0; k < 3; ++k) {
    const float v = (bx * s0[k] + ax * s0[kSrcCn + k]) * by + (bx * s1[k] + ax * s1[kSrcCn + k]) * ay;
    out[k] = ToByte(v);
  }
#endif
  if constexpr (kDstCn == 4) {
    if constexpr (kMapCn == 3) {
      out[3] = ToByte(p[2] * 255.0f);
    } else {
      out[3] = 255;
    }
  }
}

#if defined(__x86_64__) || defined(__i386__)
#define STEADIX_REMAP_AVX2 1
// Pixel pairs (left pixel at byte 0, right pixel at byte kSrcCn of each of
// 4 + 4 quad words) into the left and the right pixels of 8 lanes.
template <int kSrcCn>
__attribute__((target("avx2"))) inline void SplitPairs(__m256i lo, __m256i hi, __m256i& left, __m256i& right) {
  const __m256i evens = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const __m256i a = _mm256_permutevar8x32_epi32(lo, evens);  // lefts of lo | high dwords of lo
  const __m256i b = _mm256_permutevar8x32_epi32(hi, evens);
  left = _mm256_permute2x128_si256(a, b, 0x20);
  if constexpr (kSrcCn == 4) {
    right = _mm256_permute2x128_si256(a, b, 0x31);
  } else {
    const __m256i ra = _mm256_permutevar8x32_epi32(_mm256_srli_epi64(lo, 24), evens);
    const __m256i rb = _mm256_permutevar8x32_epi32(_mm256_srli_epi64(hi, 24), evens);
    right = _mm256_permute2x128_si256(ra, rb, 0x20);
  }
}

// Eight destination pixels at once, lanes = pixels. Returns false (writing
// nothing) when a three-channel corner read could step past the image; the
// caller then takes the pixels one by one.
template <int kSrcCn, int kMapCn, int kDstCn>
__attribute__((target("avx2"))) bool RemapEight(const Source& S, const MapRows& M, const int* cells,
                                                const float* fracs, uint8_t* out) {
  const __m256i cn = _mm256_set1_epi32(kMapCn);
  const __m256i c = _mm256_mullo_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells)), cn);
  const __m256i c1 = _mm256_add_epi32(c, cn);
  const __m256 fx = _mm256_loadu_ps(fracs);
  const __m256 gx = _mm256_sub_ps(_mm256_set1_ps(1.0f), fx);
  const __m256 fy = _mm256_set1_ps(M.fy), gy = _mm256_set1_ps(M.gy);
  __m256 p[kMapCn];
  if (cells[7] - cells[0] <= 1 && cells[7] >= cells[0]) {
    // Two neighbouring cells at most (a destination wider than the map): the
    // corners are broadcasts, picked per lane.
    const __m256 second = _mm256_castsi256_ps(_mm256_cmpgt_epi32(c, _mm256_set1_epi32(cells[0] * kMapCn)));
    const int c0 = cells[0] * kMapCn;
    for (int k = 0; k < kMapCn; ++k) {
#define STEADIX_CORNER(m, at) \
  _mm256_blendv_ps(_mm256_set1_ps((m)[at]), _mm256_set1_ps((m)[(at) + kMapCn]), second)
      const __m256 a = _mm256_add_ps(_mm256_mul_ps(gx, STEADIX_CORNER(M.m0, c0 + k)),
                                     _mm256_mul_ps(fx, STEADIX_CORNER(M.m0, c0 + kMapCn + k)));
      const __m256 b = _mm256_add_ps(_mm256_mul_ps(gx, STEADIX_CORNER(M.m1, c0 + k)),
                                     _mm256_mul_ps(fx, STEADIX_CORNER(M.m1, c0 + kMapCn + k)));
#undef STEADIX_CORNER
      p[k] = _mm256_add_ps(_mm256_mul_ps(a, gy), _mm256_mul_ps(b, fy));
    }
  } else {
    for (int k = 0; k < kMapCn; ++k) {
      const __m256i ck = _mm256_add_epi32(c, _mm256_set1_epi32(k));
      const __m256i c1k = _mm256_add_epi32(c1, _mm256_set1_epi32(k));
      const __m256 a = _mm256_add_ps(_mm256_mul_ps(gx, _mm256_i32gather_ps(M.m0, ck, 4)),
                                     _mm256_mul_ps(fx, _mm256_i32gather_ps(M.m0, c1k, 4)));
      const __m256 b = _mm256_add_ps(_mm256_mul_ps(gx, _mm256_i32gather_ps(M.m1, ck, 4)),
                                     _mm256_mul_ps(fx, _mm256_i32gather_ps(M.m1, c1k, 4)));
      p[k] = _mm256_add_ps(_mm256_mul_ps(a, gy), _mm256_mul_ps(b, fy));
    }
  }
  const __m256 zero = _mm256_setzero_ps();
  __m256 valid = _mm256_and_ps(_mm256_cmp_ps(p[0], zero, _CMP_GE_OQ), _mm256_cmp_ps(p[1], zero, _CMP_GE_OQ));
  valid = _mm256_and_ps(valid, _mm256_cmp_ps(p[0], _mm256_set1_ps(S.boundU), _CMP_LT_OQ));
  valid = _mm256_and_ps(valid, _mm256_cmp_ps(p[1], _mm256_set1_ps(S.boundV), _CMP_LT_OQ));
  if constexpr (kMapCn == 3) valid = _mm256_and_ps(valid, _mm256_cmp_ps(p[2], zero, _CMP_GT_OQ));
  const __m256i validI = _mm256_castps_si256(valid);

  const __m256 X = _mm256_mul_ps(_mm256_set1_ps(S.fcols), p[0]);
  const __m256 Y = _mm256_mul_ps(_mm256_set1_ps(S.frows), p[1]);
  // Invalid lanes read pixel (0, 0) and are cleared below.
  const __m256i X0 = _mm256_and_si256(validI, _mm256_min_epi32(_mm256_cvttps_epi32(X), _mm256_set1_epi32(S.lastX0)));
  const __m256i Y0 = _mm256_and_si256(validI, _mm256_min_epi32(_mm256_cvttps_epi32(Y), _mm256_set1_epi32(S.lastY0)));
  if constexpr (kSrcCn == 3) {
    // An eight-byte read from the last row's last pixels would pass the
    // image's end (reads past other rows' ends stay inside the image).
    const __m256i edge = _mm256_and_si256(_mm256_cmpeq_epi32(Y0, _mm256_set1_epi32(S.lastY0)),
                                          _mm256_cmpgt_epi32(X0, _mm256_set1_epi32(S.wideX0 - 1)));
    if (!_mm256_testz_si256(edge, edge)) return false;
  }
  const __m256 ax = _mm256_sub_ps(X, _mm256_cvtepi32_ps(X0));
  const __m256 ay = _mm256_sub_ps(Y, _mm256_cvtepi32_ps(Y0));
  const __m256 bx = _mm256_sub_ps(_mm256_set1_ps(1.0f), ax);
  const __m256 by = _mm256_sub_ps(_mm256_set1_ps(1.0f), ay);
  const __m256i off = _mm256_add_epi32(_mm256_mullo_epi32(Y0, _mm256_set1_epi32(static_cast<int>(S.step))),
                                       _mm256_mullo_epi32(X0, _mm256_set1_epi32(kSrcCn)));
  // Each pixel's left and right corners in one eight-byte read per row.
  alignas(32) int32_t offsets[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(offsets), off);
  const uint8_t* row0 = S.data;
  const uint8_t* row1 = S.data + S.step;
#define STEADIX_PAIRS(base, e)                                                                   \
  _mm256_set_m128i(                                                                              \
      _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + offsets[e + 2])), \
                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + offsets[e + 3]))), \
      _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + offsets[e])),     \
                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + offsets[e + 1]))))
  __m256i g00, g01, g10, g11;
  SplitPairs<kSrcCn>(STEADIX_PAIRS(row0, 0), STEADIX_PAIRS(row0, 4), g00, g01);
  SplitPairs<kSrcCn>(STEADIX_PAIRS(row1, 0), STEADIX_PAIRS(row1, 4), g10, g11);
#undef STEADIX_PAIRS
  const __m256i byteMask = _mm256_set1_epi32(0xFF);
  const __m256 top = _mm256_set1_ps(255.0f);
  __m256i packed = _mm256_setzero_si256();
  // Byte k of every lane, as a float.
  const __m256i pick[3] = {
      _mm256_setr_epi8(0, -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12, -1, -1, -1, 0, -1, -1, -1, 4, -1,
                       -1, -1, 8, -1, -1, -1, 12, -1, -1, -1),
      _mm256_setr_epi8(1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1, 1, -1, -1, -1, 5, -1,
                       -1, -1, 9, -1, -1, -1, 13, -1, -1, -1),
      _mm256_setr_epi8(2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1, 2, -1, -1, -1, 6, -1,
                       -1, -1, 10, -1, -1, -1, 14, -1, -1, -1)};
  for (int k = 0; k < 3; ++k) {
#define STEADIX_CHANNEL(g) _mm256_cvtepi32_ps(_mm256_shuffle_epi8(g, pick[k]))
    const __m256 t = _mm256_add_ps(_mm256_mul_ps(bx, STEADIX_CHANNEL(g00)), _mm256_mul_ps(ax, STEADIX_CHANNEL(g01)));
    const __m256 u = _mm256_add_ps(_mm256_mul_ps(bx, STEADIX_CHANNEL(g10)), _mm256_mul_ps(ax, STEADIX_CHANNEL(g11)));
#undef STEADIX_CHANNEL
    __m256 v = _mm256_add_ps(_mm256_mul_ps(t, by), _mm256_mul_ps(u, ay));
    v = _mm256_min_ps(_mm256_max_ps(v, zero), top);
    packed = _mm256_or_si256(packed, _mm256_sll_epi32(_mm256_cvttps_epi32(v), _mm_cvtsi32_si128(8 * k)));
  }
  if constexpr (kDstCn == 4) {
    __m256i alpha;
    if constexpr (kMapCn == 3) {
      const __m256 w = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(p[2], top), zero), top);
      alpha = _mm256_cvttps_epi32(w);
    } else {
      alpha = byteMask;
    }
    packed = _mm256_or_si256(packed, _mm256_slli_epi32(alpha, 24));
  }
  packed = _mm256_and_si256(packed, validI);
  if constexpr (kDstCn == 4) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
  } else {
    // Four pixels of three bytes from each half.
    const __m128i pick = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m128i lo = _mm_shuffle_epi8(_mm256_castsi256_si128(packed), pick);
    const __m128i hi = _mm_shuffle_epi8(_mm256_extracti128_si256(packed, 1), pick);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), lo);  // its last 4 bytes are rewritten next
    alignas(16) uint8_t tail[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(tail), hi);
    std::memcpy(out + 12, tail, 12);
  }
  return true;
}
#endif

// Rows [first, end), walked in tiles so that the source area under a tile
// stays in cache (the order changes no result: every pixel is independent).
template <int kSrcCn, int kMapCn, int kDstCn>
void RemapRows(const cv::Mat& src, const cv::Mat& map, cv::Mat& dst, const ColumnTable& columns,
               int first, int end) {
  using cor::remapcore::kTileCols;
  using cor::remapcore::kTileRows;
  const Source S(src);
  const double rowScale = static_cast<double>(map.rows - 1) / dst.rows;
#if defined(STEADIX_REMAP_AVX2)
  static const bool avx2 = __builtin_cpu_supports("avx2");
#endif
  for (int r0 = first; r0 < end; r0 += kTileRows) {
    const int r1 = std::min(r0 + kTileRows, end);
    for (int c0 = 0; c0 < dst.cols; c0 += kTileCols) {
      const int c1 = std::min(c0 + kTileCols, dst.cols);
      for (int i = r0; i < r1; ++i) {
        const double y = rowScale * i;
        const double r = std::floor(y);
        MapRows M;
        M.fy = static_cast<float>(y - r);
        M.gy = 1.0f - M.fy;
        M.m0 = map.ptr<float>(static_cast<int>(r));
        M.m1 = map.ptr<float>(static_cast<int>(r) + 1);
        uint8_t* out = dst.ptr<uint8_t>(i);
        int j = c0;
#if defined(STEADIX_REMAP_AVX2)
        if (avx2) {
          for (; j + 8 <= c1; j += 8) {
            if (RemapEight<kSrcCn, kMapCn, kDstCn>(S, M, &columns.cell[j], &columns.frac[j],
                                                   out + j * kDstCn)) {
              continue;
            }
            for (int e = j; e < j + 8; ++e) {
              RemapPixel<kSrcCn, kMapCn, kDstCn>(S, M, columns.cell[e], columns.frac[e], out + e * kDstCn);
            }
          }
        }
#endif
        for (; j < c1; ++j) {
          RemapPixel<kSrcCn, kMapCn, kDstCn>(S, M, columns.cell[j], columns.frac[j], out + j * kDstCn);
        }
      }
    }
  }
}

template <int kSrcCn, int kMapCn, int kDstCn>
void RemapBanded(const cv::Mat& src, const cv::Mat& map, cv::Mat& dst) {
  const ColumnTable columns = MakeColumns(dst.cols, map.cols);
  cor::runRowBandsOnPool(SteadixPool(), cor::RowSplit::Ceiling, kRemapBands, dst.rows,
                         [&](int first, int end) {
                           RemapRows<kSrcCn, kMapCn, kDstCn>(src, map, dst, columns, first, end);
                         });
}

}  // namespace

void remap(cv::InputArray srcArray, cv::OutputArray dstArray, cv::InputArray mapArray) {
  const cv::Mat src = srcArray.getMat();
  const cv::Mat map = mapArray.getMat();
  const int st = src.type();
  const int mt = map.type();
  int dstType = -1;
  if ((st == CV_8UC3 || st == CV_8UC4) && mt == CV_32FC3) dstType = CV_8UC4;
  if (st == CV_8UC4 && mt == CV_32FC2) dstType = CV_8UC4;
  if (st == CV_8UC3 && mt == CV_32FC2) dstType = CV_8UC3;
  if (dstType < 0) cv::error(cv::Error::BadNumChannels, "Not supported channel", kFunction, __FILE__, __LINE__);
  if (map.rows < 2 || map.cols < 2) {
    cv::error(cv::Error::StsBadSize, "the map must have at least 2 x 2 elements", kFunction, __FILE__, __LINE__);
  }
  if (src.empty()) cv::error(cv::Error::StsBadSize, "empty source", kFunction, __FILE__, __LINE__);
  if (dstArray.empty()) {
    dstArray.create(map.rows, map.cols, dstType);
  } else if (dstArray.type() != dstType) {
    cv::error(cv::Error::StsUnmatchedFormats, "the destination does not have the variant's type",
              kFunction, __FILE__, __LINE__);
  }
  cv::Mat dst = dstArray.getMat();
  if (st == CV_8UC3 && mt == CV_32FC3) RemapBanded<3, 3, 4>(src, map, dst);
  if (st == CV_8UC4 && mt == CV_32FC3) RemapBanded<4, 3, 4>(src, map, dst);
  if (st == CV_8UC4 && mt == CV_32FC2) RemapBanded<4, 2, 4>(src, map, dst);
  if (st == CV_8UC3 && mt == CV_32FC2) RemapBanded<3, 2, 3>(src, map, dst);
}

}  // namespace steadix
