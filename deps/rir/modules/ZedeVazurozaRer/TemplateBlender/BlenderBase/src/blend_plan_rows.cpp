// The template blender's blend plan: the row loops (scalar, and AVX2 that
// gives the same bytes) and the switches of its paths.
#include "TemplateBlender/blend_plan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <opencv2/core/utility.hpp>

#include "TemplateBlender/SeamFinder.h"
#include "TemplateBlender/TemplateBlenderImpl.h"
#include "TemplateBlender/template_samplers.h"
#include "maps/row_bands.h"
#include "blend_plan_shared.h"
#include "template_cells.h"

namespace cor {

using namespace blend_plan_shared;

// ---------------------------------------------------------------------------
// Row loops

namespace {

std::atomic<bool> gVectorAllowed{true};
std::atomic<bool> gFastTurnsAllowed{true};
std::atomic<bool> gTurnedUpdatesInPart{true};
std::atomic<bool> gPackedSecond{true};

template <class E, int CN>
inline void sampleTap(const uint8_t* base, float x, float y, const BlendPlanInputs::Lens& L, E* p) {
  constexpr size_t es = sizeof(E) * CN;
  const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  const float ax = (1.0f - x) + static_cast<float>(x0);
  const float ay = (1.0f - y) + static_cast<float>(y0);
  const uint8_t* tl = base + static_cast<size_t>(y0) * L.step + static_cast<size_t>(x0) * es;
  const uint8_t* tr = x0 + 1 < L.cols ? tl + es : tl;
  const uint8_t* bl = y0 + 1 < L.rows ? tl + L.step : tl;
  const uint8_t* br = bl + (tr - tl);
  bilinear::interpolate<template_sampling::kSum>(
      reinterpret_cast<const E*>(tl), reinterpret_cast<const E*>(tr),
      reinterpret_cast<const E*>(bl), reinterpret_cast<const E*>(br),
      bilinear::cornerWeights(ax, ay), p, CN);
}

struct RowData {
  const uint8_t* kind;
  const float *xA, *yA, *xB, *yB, *wA, *wB;
};

// Columns [first, end) of one run, one pixel at a time.
template <class E, int CN>
void scalarRun(const RowData& d, uint8_t kind, const uint8_t* baseA, const uint8_t* baseB,
               const BlendPlanInputs::Lens& LA, const BlendPlanInputs::Lens& LB, E* out, int first,
               int end) {
  const uint8_t k = kind & BlendPlan::kKindMask;
  for (int j = first; j < end; ++j) {
    E* o = out + static_cast<ptrdiff_t>(j) * CN;
    if (k == BlendPlan::kZero) {
      for (int c = 0; c < CN; ++c) o[c] = 0;
      continue;
    }
    E pa[CN];
    sampleTap<E, CN>(baseA, d.xA[j], d.yA[j], LA, pa);
    if (k == BlendPlan::kOne) {
      for (int c = 0; c < CN; ++c) o[c] = pa[c];
      continue;
    }
    E pb[CN];
    sampleTap<E, CN>(baseB, d.xB[j], d.yB[j], LB, pb);
    const float wa = d.wA[j], wb = d.wB[j], ws = wa + wb;
    for (int c = 0; c < CN; ++c) {
      float acc = 0.0f;
      acc += static_cast<float>(pa[c]) * wa;
      acc += static_cast<float>(pb[c]) * wb;
      o[c] = static_cast<E>(static_cast<int>(acc / ws + 0.5f));
    }
  }
}

#if defined(__x86_64__)
// Eight pixels a step, one pixel a lane: the scalar loop's single-precision
// operations in the same order. The corners of one row of a cell come from
// one eight-byte read at its left corner (gathers are slow on many cores).
#define COR_AVX2 __attribute__((target("avx2")))
#define COR_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

COR_AVX2_INLINE __m256 byteAt(__m256i v, int shift) {
  return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(v, shift), _mm256_set1_epi32(0xFF)));
}

__attribute__((always_inline)) inline long long load8(const uint8_t* p) {
  long long v;
  std::memcpy(&v, p, 8);
  return v;
}

// The low (Hi = false) or high 32 bits of the eight-byte reads of eight
// pixels, in pixel order: qa holds pixels 0 1 4 5, qb pixels 2 3 6 7.
template <bool Hi>
COR_AVX2_INLINE __m256i words(__m256i qa, __m256i qb) {
  return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(qa), _mm256_castsi256_ps(qb),
                                               Hi ? _MM_SHUFFLE(3, 1, 3, 1)
                                                  : _MM_SHUFFLE(2, 0, 2, 0)));
}

// The cells of eight positions: each left-top corner's byte offset in the
// image and the four corner weights.
template <class E, int CN>
struct Cells8 {
  alignas(32) int32_t off[8];
  __m256 wtl, wtr, wbl, wbr;
};

template <class E, int CN>
COR_AVX2_INLINE void cells8(const float* xs, const float* ys, int step, Cells8<E, CN>& c) {
  // The sampler's cell: i0 = v truncated, a = (1 − v) + i0, per axis.
  const __m256 x = _mm256_loadu_ps(xs), y = _mm256_loadu_ps(ys);
  const __m256i x0 = _mm256_cvttps_epi32(x), y0 = _mm256_cvttps_epi32(y);
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 ax = _mm256_add_ps(_mm256_sub_ps(one, x), _mm256_cvtepi32_ps(x0));
  const __m256 ay = _mm256_add_ps(_mm256_sub_ps(one, y), _mm256_cvtepi32_ps(y0));
  _mm256_store_si256(reinterpret_cast<__m256i*>(c.off),
                     _mm256_add_epi32(_mm256_mullo_epi32(y0, _mm256_set1_epi32(step)),
                                      _mm256_mullo_epi32(x0, _mm256_set1_epi32(sizeof(E) * CN))));
  c.wtl = _mm256_mul_ps(ax, ay);
  c.wtr = _mm256_sub_ps(ay, c.wtl);
  c.wbl = _mm256_sub_ps(ax, c.wtl);
  c.wbr = _mm256_add_ps(_mm256_sub_ps(_mm256_sub_ps(one, ax), ay), c.wtl);
}

// Truncated samples (as 32-bit lanes, channel c) of eight cells of an image.
template <class E, int CN>
COR_AVX2_INLINE void samples8(const uint8_t* base, const Cells8<E, CN>& cell, int step,
                              __m256i out[CN]) {
  const int32_t* off = cell.off;
  const uint8_t* p[8];
  for (int l = 0; l < 8; ++l) p[l] = base + off[l];
  const __m256i ta = _mm256_setr_epi64x(load8(p[0]), load8(p[1]), load8(p[4]), load8(p[5]));
  const __m256i tb = _mm256_setr_epi64x(load8(p[2]), load8(p[3]), load8(p[6]), load8(p[7]));
  const __m256i ba = _mm256_setr_epi64x(load8(p[0] + step), load8(p[1] + step),
                                        load8(p[4] + step), load8(p[5] + step));
  const __m256i bb = _mm256_setr_epi64x(load8(p[2] + step), load8(p[3] + step),
                                        load8(p[6] + step), load8(p[7] + step));
  const __m256i tLo = words<false>(ta, tb), bLo = words<false>(ba, bb);
  for (int c = 0; c < CN; ++c) {
    __m256 TL, TR, BL, BR;
    if constexpr (std::is_same_v<E, uint16_t>) {
      const __m256i m = _mm256_set1_epi32(0xFFFF);
      TL = _mm256_cvtepi32_ps(_mm256_and_si256(tLo, m));
      TR = _mm256_cvtepi32_ps(_mm256_srli_epi32(tLo, 16));
      BL = _mm256_cvtepi32_ps(_mm256_and_si256(bLo, m));
      BR = _mm256_cvtepi32_ps(_mm256_srli_epi32(bLo, 16));
    } else {
      TL = byteAt(tLo, 8 * c);
      BL = byteAt(bLo, 8 * c);
      // The right neighbour starts CN bytes on: bytes 0..3 are the low
      // word, 4..7 the high one.
      const int r = c + CN;
      if (r < 4) {
        TR = byteAt(tLo, 8 * r);
        BR = byteAt(bLo, 8 * r);
      } else {
        TR = byteAt(words<true>(ta, tb), 8 * (r - 4));
        BR = byteAt(words<true>(ba, bb), 8 * (r - 4));
      }
    }
    __m256 v = _mm256_add_ps(_mm256_mul_ps(TR, cell.wtr), _mm256_mul_ps(TL, cell.wtl));
    v = _mm256_add_ps(v, _mm256_mul_ps(BL, cell.wbl));
    v = _mm256_add_ps(v, _mm256_mul_ps(BR, cell.wbr));
    out[c] = _mm256_cvttps_epi32(v);
  }
}

// Eight output pixels from eight 32-bit lanes per channel.
template <class E, int CN>
COR_AVX2_INLINE void store8(const __m256i v[CN], E* o) {
  if constexpr (std::is_same_v<E, uint16_t>) {
    const __m128i p = _mm_packus_epi32(_mm256_castsi256_si128(v[0]), _mm256_extracti128_si256(v[0], 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), p);
  } else if constexpr (CN == 1) {
    const __m128i p16 =
        _mm_packs_epi32(_mm256_castsi256_si128(v[0]), _mm256_extracti128_si256(v[0], 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(p16, p16));
  } else if constexpr (CN == 2) {
    const __m256i w = _mm256_or_si256(v[0], _mm256_slli_epi32(v[1], 8));
    const __m128i p = _mm_packus_epi32(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), p);
  } else {
    const __m256i w = _mm256_or_si256(_mm256_or_si256(v[0], _mm256_slli_epi32(v[1], 8)),
                                      _mm256_slli_epi32(v[2], 16));
    const __m128i pack3 = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m128i lo = _mm_shuffle_epi8(_mm256_castsi256_si128(w), pack3);
    const __m128i hi = _mm_shuffle_epi8(_mm256_extracti128_si256(w, 1), pack3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_or_si128(lo, _mm_slli_si128(hi, 12)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), _mm_srli_si128(hi, 4));
  }
}

// Returns the first column not done. P planes of one geometry (U and V)
// share the positions, cells and weights; plane p reads baseA[p] and
// baseB[p] and writes out[p].
template <class E, int CN, int P>
COR_AVX2 int vectorRun(const RowData& d, uint8_t kind, const uint8_t* const baseA[P],
                       const uint8_t* const baseB[P], int stepA, int stepB, E* const out[P],
                       int first, int end) {
  const uint8_t k = kind & BlendPlan::kKindMask;
  // Locals: the stores through E* may alias the row data as far as the
  // compiler knows, which would reload its pointers every step.
  const float* const xA = d.xA;
  const float* const yA = d.yA;
  const float* const xB = d.xB;
  const float* const yB = d.yB;
  const float* const wA = d.wA;
  const float* const wB = d.wB;
  int j = first;
  const __m256 half = _mm256_set1_ps(0.5f);
  for (; j + 8 <= end; j += 8) {
    Cells8<E, CN> ca;
    cells8<E, CN>(xA + j, yA + j, stepA, ca);
    __m256i pa[P][CN];
    for (int p = 0; p < P; ++p) samples8<E, CN>(baseA[p], ca, stepA, pa[p]);
    if (k == BlendPlan::kOne) {
      for (int p = 0; p < P; ++p) store8<E, CN>(pa[p], out[p] + static_cast<ptrdiff_t>(j) * CN);
      continue;
    }
    Cells8<E, CN> cb;
    cells8<E, CN>(xB + j, yB + j, stepB, cb);
    const __m256 wa = _mm256_loadu_ps(wA + j), wb = _mm256_loadu_ps(wB + j);
    const __m256 ws = _mm256_add_ps(wa, wb);
    for (int p = 0; p < P; ++p) {
      __m256i pb[CN];
      samples8<E, CN>(baseB[p], cb, stepB, pb);
      __m256i v[CN];
      for (int c = 0; c < CN; ++c) {
        const __m256 acc = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(pa[p][c]), wa),
                                         _mm256_mul_ps(_mm256_cvtepi32_ps(pb[c]), wb));
        v[c] = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_div_ps(acc, ws), half));
      }
      store8<E, CN>(v, out[p] + static_cast<ptrdiff_t>(j) * CN);
    }
  }
  return j;
}
#undef COR_AVX2
#undef COR_AVX2_INLINE
#endif

// ---------------------------------------------------------------------------
// Fixed-point row loops: a tap's bilinear sum is exact in integers at 14
// fraction bits; a one-lens pixel rounds it, a blend-zone pixel keeps kKeep
// fraction bits of each sample for the mix with the 15-bit share and rounds
// the mix. Every sum stays below 2^32 (unsigned): 16-bit samples keep one
// bit (131070 · 32768 < 2^32), 8-bit ones seven.

template <class E>
struct FixedRules {
  static constexpr int kTap = 2 * BlendPlan::kPositionBits;  // 14
  static constexpr int kKeep = std::is_same_v<E, uint16_t> ? 1 : 7;
  static constexpr int kDrop = kTap - kKeep;
  static constexpr int kMix = BlendPlan::kWeightBits + kKeep;
  static constexpr uint32_t kShare = 1u << BlendPlan::kWeightBits;
};

struct FixedRow {
  const int32_t *oA, *oB;
  const uint16_t *fA, *fB, *share;
};

// One tap's channels at 14 fraction bits.
template <class E, int CN>
inline void fixedTap(const uint8_t* base, int32_t offset, uint16_t frac, size_t step,
                     uint32_t* v) {
  constexpr uint32_t one = 1u << BlendPlan::kPositionBits;
  const E* t = reinterpret_cast<const E*>(base + offset);
  const E* b = reinterpret_cast<const E*>(base + offset + step);
  const uint32_t fx = frac & 0xFFu, fy = static_cast<uint32_t>(frac) >> 8;
  for (int c = 0; c < CN; ++c) {
    const uint32_t top = t[c] * (one - fx) + t[c + CN] * fx;
    const uint32_t bot = b[c] * (one - fx) + b[c + CN] * fx;
    v[c] = top * (one - fy) + bot * fy;
  }
}

template <class E, int CN>
void fixedScalarRun(const FixedRow& d, uint8_t kind, const uint8_t* baseA, const uint8_t* baseB,
                    size_t stepA, size_t stepB, E* out, int first, int end) {
  using R = FixedRules<E>;
  const uint8_t k = kind & BlendPlan::kKindMask;
  for (int j = first; j < end; ++j) {
    E* o = out + static_cast<ptrdiff_t>(j) * CN;
    if (k == BlendPlan::kZero) {
      for (int c = 0; c < CN; ++c) o[c] = 0;
      continue;
    }
    uint32_t va[CN];
    fixedTap<E, CN>(baseA, d.oA[j], d.fA[j], stepA, va);
    if (k == BlendPlan::kOne) {
      for (int c = 0; c < CN; ++c) o[c] = static_cast<E>((va[c] + (1u << (R::kTap - 1))) >> R::kTap);
      continue;
    }
    uint32_t vb[CN];
    fixedTap<E, CN>(baseB, d.oB[j], d.fB[j], stepB, vb);
    const uint32_t wa = d.share[j], wb = R::kShare - wa;
    for (int c = 0; c < CN; ++c) {
      const uint32_t sa = (va[c] + (1u << (R::kDrop - 1))) >> R::kDrop;
      const uint32_t sb = (vb[c] + (1u << (R::kDrop - 1))) >> R::kDrop;
      o[c] = static_cast<E>((sa * wa + sb * wb + (1u << (R::kMix - 1))) >> R::kMix);
    }
  }
}

#if defined(__x86_64__)
#define COR_AVX2 __attribute__((target("avx2")))
#define COR_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// The cell offsets and the horizontal and vertical weight pairs of eight
// cells, as 16-bit pairs (left | right << 16, top | bottom << 16) for madd.
struct FixedCells8 {
  const int32_t* offs;
  __m256i wx, wy;
};

COR_AVX2_INLINE void fixedCells8(const int32_t* offs, const uint16_t* fracs, FixedCells8& c) {
  const __m256i one = _mm256_set1_epi32(1 << BlendPlan::kPositionBits);
  c.offs = offs;
  const __m256i f =
      _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(fracs)));
  const __m256i fx = _mm256_and_si256(f, _mm256_set1_epi32(0xFF));
  const __m256i fy = _mm256_srli_epi32(f, 8);
  c.wx = _mm256_or_si256(_mm256_sub_epi32(one, fx), _mm256_slli_epi32(fx, 16));
  c.wy = _mm256_or_si256(_mm256_sub_epi32(one, fy), _mm256_slli_epi32(fy, 16));
}

__attribute__((always_inline)) inline int load4(const uint8_t* p) {
  int v;
  std::memcpy(&v, p, 4);
  return v;
}

// The four bytes at each cell's left corner (Shift bytes on) of one row:
// one scalar read a cell (the hardware gather is slower on many cores).
template <int Shift>
COR_AVX2_INLINE __m256i gather4(const uint8_t* row, const int32_t* offs) {
  const uint8_t* r = row + Shift;
  const __m128i lo = _mm_setr_epi32(load4(r + offs[0]), load4(r + offs[1]), load4(r + offs[2]),
                                    load4(r + offs[3]));
  const __m128i hi = _mm_setr_epi32(load4(r + offs[4]), load4(r + offs[5]), load4(r + offs[6]),
                                    load4(r + offs[7]));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// Shuffle index of byte a of the lane at byte l (a < 0: zero).
constexpr char laneByte(int l, int a) { return static_cast<char>(a < 0 ? -1 : l + a); }

// 16-bit pairs (left | right << 16) of bytes a and b of each 32-bit lane
// (a or b < 0: zero).
template <int A, int B>
COR_AVX2_INLINE __m256i pairOf(__m256i w) {
  const __m256i m = _mm256_setr_epi8(
      laneByte(0, A), -1, laneByte(0, B), -1, laneByte(4, A), -1, laneByte(4, B), -1,
      laneByte(8, A), -1, laneByte(8, B), -1, laneByte(12, A), -1, laneByte(12, B), -1,
      laneByte(0, A), -1, laneByte(0, B), -1, laneByte(4, A), -1, laneByte(4, B), -1,
      laneByte(8, A), -1, laneByte(8, B), -1, laneByte(12, A), -1, laneByte(12, B), -1);
  return _mm256_shuffle_epi8(w, m);
}

// Byte a of the lanes of w0 and byte b of those of w1 as pairs.
template <int A, int B>
COR_AVX2_INLINE __m256i pairOf2(__m256i w0, __m256i w1) {
  return _mm256_or_si256(pairOf<A, -1>(w0), pairOf<-1, B>(w1));
}

// w's unsigned 16-bit halves weighted by those of the pair p, summed.
COR_AVX2_INLINE __m256i pairSum16(__m256i w, __m256i p) {
  const __m256i lo = _mm256_set1_epi32(0xFFFF);
  return _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(w, lo), _mm256_and_si256(p, lo)),
                          _mm256_mullo_epi32(_mm256_srli_epi32(w, 16), _mm256_srli_epi32(p, 16)));
}

// The bilinear sums (14 fraction bits) of the CN channels of eight cells.
template <class E, int CN>
COR_AVX2_INLINE void fixedSamples8(const uint8_t* base, const FixedCells8& c, int step,
                                   __m256i v[CN]) {
  const uint8_t* bottom = base + step;
  if constexpr (std::is_same_v<E, uint16_t>) {
    static_assert(CN == 1, "16-bit vector rows of one channel");
    const __m256i lo = _mm256_set1_epi32(0xFFFF);
    const __m256i t = pairSum16(gather4<0>(base, c.offs), c.wx);
    const __m256i b = pairSum16(gather4<0>(bottom, c.offs), c.wx);
    v[0] = _mm256_add_epi32(_mm256_mullo_epi32(t, _mm256_and_si256(c.wy, lo)),
                            _mm256_mullo_epi32(b, _mm256_srli_epi32(c.wy, 16)));
  } else {
    // Per row: left and right corners of each channel as 16-bit pairs, the
    // horizontal sum by madd (at most 255 · 128); then top | bottom << 16
    // and the vertical sum by madd.
    __m256i t[CN], b[CN];
    if constexpr (CN == 1) {
      t[0] = pairOf<0, 1>(gather4<0>(base, c.offs));
      b[0] = pairOf<0, 1>(gather4<0>(bottom, c.offs));
    } else if constexpr (CN == 2) {
      const __m256i wt = gather4<0>(base, c.offs), wb = gather4<0>(bottom, c.offs);
      t[0] = pairOf<0, 2>(wt);
      t[1] = pairOf<1, 3>(wt);
      b[0] = pairOf<0, 2>(wb);
      b[1] = pairOf<1, 3>(wb);
    } else {
      // Bytes 0..3 and 2..5 of the cell's six: TL0 TL1 TL2 TR0 | TL2 TR0 TR1 TR2.
      const __m256i t0 = gather4<0>(base, c.offs), t1 = gather4<2>(base, c.offs);
      const __m256i b0 = gather4<0>(bottom, c.offs), b1 = gather4<2>(bottom, c.offs);
      t[0] = pairOf<0, 3>(t0);
      t[1] = pairOf2<1, 2>(t0, t1);
      t[2] = pairOf<0, 3>(t1);
      b[0] = pairOf<0, 3>(b0);
      b[1] = pairOf2<1, 2>(b0, b1);
      b[2] = pairOf<0, 3>(b1);
    }
    for (int ch = 0; ch < CN; ++ch) {
      const __m256i top = _mm256_madd_epi16(t[ch], c.wx);
      const __m256i bot = _mm256_madd_epi16(b[ch], c.wx);
      v[ch] = _mm256_madd_epi16(_mm256_or_si256(top, _mm256_slli_epi32(bot, 16)), c.wy);
    }
  }
}

template <class E, int CN, int P>
COR_AVX2 int fixedVectorRun(const FixedRow& d, uint8_t kind, const uint8_t* const baseA[P],
                            const uint8_t* const baseB[P], int stepA, int stepB, E* const out[P],
                            int first, int end) {
  using R = FixedRules<E>;
  const uint8_t k = kind & BlendPlan::kKindMask;
  const int32_t* const oA = d.oA;
  const int32_t* const oB = d.oB;
  const uint16_t* const fA = d.fA;
  const uint16_t* const fB = d.fB;
  const uint16_t* const share = d.share;
  const __m256i roundTap = _mm256_set1_epi32(1 << (R::kTap - 1));
  const __m256i roundDrop = _mm256_set1_epi32(1 << (R::kDrop - 1));
  const __m256i roundMix = _mm256_set1_epi32(1 << (R::kMix - 1));
  const __m256i total = _mm256_set1_epi32(static_cast<int>(R::kShare));
  int j = first;
  for (; j + 8 <= end; j += 8) {
    FixedCells8 ca;
    fixedCells8(oA + j, fA + j, ca);
    if (k == BlendPlan::kOne) {
      for (int p = 0; p < P; ++p) {
        __m256i v[CN];
        fixedSamples8<E, CN>(baseA[p], ca, stepA, v);
        for (int c = 0; c < CN; ++c)
          v[c] = _mm256_srli_epi32(_mm256_add_epi32(v[c], roundTap), R::kTap);
        store8<E, CN>(v, out[p] + static_cast<ptrdiff_t>(j) * CN);
      }
      continue;
    }
    FixedCells8 cb;
    fixedCells8(oB + j, fB + j, cb);
    const __m256i wa =
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(share + j)));
    const __m256i wb = _mm256_sub_epi32(total, wa);
    for (int p = 0; p < P; ++p) {
      __m256i va[CN], vb[CN];
      fixedSamples8<E, CN>(baseA[p], ca, stepA, va);
      fixedSamples8<E, CN>(baseB[p], cb, stepB, vb);
      for (int c = 0; c < CN; ++c) {
        const __m256i sa = _mm256_srli_epi32(_mm256_add_epi32(va[c], roundDrop), R::kDrop);
        const __m256i sb = _mm256_srli_epi32(_mm256_add_epi32(vb[c], roundDrop), R::kDrop);
        const __m256i m = _mm256_add_epi32(_mm256_mullo_epi32(sa, wa), _mm256_mullo_epi32(sb, wb));
        va[c] = _mm256_srli_epi32(_mm256_add_epi32(m, roundMix), R::kMix);
      }
      store8<E, CN>(va, out[p] + static_cast<ptrdiff_t>(j) * CN);
    }
  }
  return j;
}
#undef COR_AVX2
#undef COR_AVX2_INLINE
#endif

// The gain blend's arithmetic, shared by its row loops: a tap's sum to
// sample units and a share to its fraction (both exact powers of two), and
// the result clamped (a value that is not a number gives 0) and rounded to
// nearest, half to even.
template <class E>
struct GainRules {
  static constexpr float kTapUnit = 1.0f / static_cast<float>(1u << FixedRules<E>::kTap);
  static constexpr float kShareUnit = 1.0f / static_cast<float>(FixedRules<E>::kShare);
  static constexpr float kTop = std::is_same_v<E, uint16_t> ? 65535.0f : 255.0f;
};

// Pixel j of a run in levels, before the rounding: each lens's exact
// bilinear sum times its gains (ga, gb: per channel), in the plan's mix.
template <class E, int CN>
inline void fixedLevels(const FixedRow& d, uint8_t kind, const uint8_t* baseA,
                        const uint8_t* baseB, size_t stepA, size_t stepB, int j, const float* ga,
                        const float* gb, float* v) {
  using G = GainRules<E>;
  const uint8_t k = kind & BlendPlan::kKindMask;
  for (int c = 0; c < CN; ++c) v[c] = 0.0f;
  if (k == BlendPlan::kZero) return;
  uint32_t ta[CN];
  fixedTap<E, CN>(baseA, d.oA[j], d.fA[j], stepA, ta);
  if (k == BlendPlan::kOne) {
    for (int c = 0; c < CN; ++c) v[c] = (static_cast<float>(ta[c]) * G::kTapUnit) * ga[c];
    return;
  }
  uint32_t tb[CN];
  fixedTap<E, CN>(baseB, d.oB[j], d.fB[j], stepB, tb);
  const float sa = static_cast<float>(d.share[j]) * G::kShareUnit, sb = 1.0f - sa;
  for (int c = 0; c < CN; ++c)
    v[c] = (sa * (static_cast<float>(ta[c]) * G::kTapUnit)) * ga[c] +
           (sb * (static_cast<float>(tb[c]) * G::kTapUnit)) * gb[c];
}

// A pixel of three lenses or more: each tap's exact bilinear sum kept at
// kKeep fraction bits, times its share, summed and rounded to nearest once
// (the two-lens mix's arithmetic; the shares sum to one, so every sum stays
// below 2^32 as there).
template <class E, int CN>
inline void manyPixel(const BlendPlan::Tap* taps, int n, const uint8_t* const* bases,
                      const BlendPlanInputs::Lens* lenses, E* o) {
  using R = FixedRules<E>;
  uint32_t acc[CN] = {};
  for (int t = 0; t < n; ++t) {
    const BlendPlan::Tap& tap = taps[t];
    uint32_t v[CN];
    fixedTap<E, CN>(bases[tap.lens], tap.offset, tap.frac, lenses[tap.lens].step, v);
    for (int c = 0; c < CN; ++c)
      acc[c] += ((v[c] + (1u << (R::kDrop - 1))) >> R::kDrop) * tap.share;
  }
  for (int c = 0; c < CN; ++c) o[c] = static_cast<E>((acc[c] + (1u << (R::kMix - 1))) >> R::kMix);
}

// The same in levels before the rounding, each tap's exact sum times its
// share and its lens's gains (gainsOf(lens, g)), as fixedLevels mixes two.
template <class E, int CN, class GainsOf>
inline void manyLevels(const BlendPlan::Tap* taps, int n, const uint8_t* const* bases,
                       const BlendPlanInputs::Lens* lenses, GainsOf&& gainsOf, float* v) {
  using G = GainRules<E>;
  for (int c = 0; c < CN; ++c) v[c] = 0.0f;
  for (int t = 0; t < n; ++t) {
    const BlendPlan::Tap& tap = taps[t];
    uint32_t tv[CN];
    fixedTap<E, CN>(bases[tap.lens], tap.offset, tap.frac, lenses[tap.lens].step, tv);
    float g[CN];
    gainsOf(static_cast<int>(tap.lens), g);
    const float share = static_cast<float>(tap.share) * G::kShareUnit;
    for (int c = 0; c < CN; ++c) v[c] += (share * (static_cast<float>(tv[c]) * G::kTapUnit)) * g[c];
  }
}

// A logo by its opacity over levels v, when the strip covers point (x, y).
template <int CN>
inline void overLogo(const LogoStrip& logo, float x, float y, float* v) {
  uint8_t L[CN], opacity;
  if (!logo.at<CN>(x, y, L, opacity)) return;
  const float a = static_cast<float>(opacity) / 255.0f;
  for (int c = 0; c < CN; ++c) v[c] = v[c] * (1.0f - a) + static_cast<float>(L[c]) * a;
}

// Levels clamped (a value that is not a number gives 0) and rounded to
// nearest, half to even.
template <class E, int CN>
inline void writeLevels(const float* v, E* o) {
  for (int c = 0; c < CN; ++c) {
    const float t = v[c] >= 0.0f ? std::min(v[c], GainRules<E>::kTop) : 0.0f;
    o[c] = static_cast<E>(std::lrint(t));
  }
}

constexpr float kNoGains[4] = {1.0f, 1.0f, 1.0f, 1.0f};

#if defined(__x86_64__)
#define COR_AVX2 __attribute__((target("avx2")))

// Eight 8-bit BGR pixels of a gain run a step: the scalar loop's products and
// sums in the same order, one pixel a lane; the gains of the eight pixels
// (ga, gb: channel-major, eight a channel) are read by the scalar loop's own
// template reads. Returns the first column not done.
template <class GainsAt>
COR_AVX2 int gainVectorRun(const FixedRow& d, uint8_t kind, const uint8_t* baseA,
                           const uint8_t* baseB, int stepA, int stepB, uint8_t* out, int first,
                           int end, GainsAt&& gainsAt) {
  using G = GainRules<uint8_t>;
  const bool two = (kind & BlendPlan::kKindMask) == BlendPlan::kTwo;
  const __m256 unit = _mm256_set1_ps(G::kTapUnit), top = _mm256_set1_ps(G::kTop);
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  int j = first;
  for (; j + 8 <= end; j += 8) {
    alignas(32) float ga[3 * 8], gb[3 * 8];
    gainsAt(j, ga, two ? gb : nullptr);
    FixedCells8 ca;
    fixedCells8(d.oA + j, d.fA + j, ca);
    __m256i ta[3];
    fixedSamples8<uint8_t, 3>(baseA, ca, stepA, ta);
    __m256 v[3];
    if (!two) {
      for (int c = 0; c < 3; ++c)
        v[c] = _mm256_mul_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(ta[c]), unit),
                             _mm256_load_ps(ga + 8 * c));
    } else {
      FixedCells8 cb;
      fixedCells8(d.oB + j, d.fB + j, cb);
      __m256i tb[3];
      fixedSamples8<uint8_t, 3>(baseB, cb, stepB, tb);
      const __m256 sa = _mm256_mul_ps(
          _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(d.share + j)))),
          _mm256_set1_ps(G::kShareUnit));
      const __m256 sb = _mm256_sub_ps(one, sa);
      for (int c = 0; c < 3; ++c) {
        const __m256 a = _mm256_mul_ps(_mm256_mul_ps(sa, _mm256_mul_ps(_mm256_cvtepi32_ps(ta[c]), unit)),
                                       _mm256_load_ps(ga + 8 * c));
        const __m256 b = _mm256_mul_ps(_mm256_mul_ps(sb, _mm256_mul_ps(_mm256_cvtepi32_ps(tb[c]), unit)),
                                       _mm256_load_ps(gb + 8 * c));
        v[c] = _mm256_add_ps(a, b);
      }
    }
    __m256i q[3];
    // max first: a lane that is not a number takes the 0.
    for (int c = 0; c < 3; ++c) q[c] = _mm256_cvtps_epi32(_mm256_min_ps(_mm256_max_ps(v[c], zero), top));
    store8<uint8_t, 3>(q, out + static_cast<ptrdiff_t>(j) * 3);
  }
  return j;
}
#undef COR_AVX2
#endif

}  // namespace

bool BlendPlan::vectorRowsAvailable() {
#if defined(__x86_64__)
  static const bool have = cv::checkHardwareSupport(CV_CPU_AVX2);
  return have;
#else
  return false;
#endif
}

void BlendPlan::setVectorRowsAllowed(bool allowed) { gVectorAllowed = allowed; }
bool BlendPlan::vectorRowsAllowed() { return gVectorAllowed && vectorRowsAvailable(); }
void BlendPlan::setFastTurnsAllowed(bool allowed) { gFastTurnsAllowed = allowed; }
bool BlendPlan::fastTurnsAllowed() { return gFastTurnsAllowed; }
void BlendPlan::setTurnedUpdatesInPartAllowed(bool allowed) { gTurnedUpdatesInPart = allowed; }
bool BlendPlan::turnedUpdatesInPartAllowed() { return gTurnedUpdatesInPart; }
void BlendPlan::setPackedSecondAllowed(bool allowed) { gPackedSecond = allowed; }
bool BlendPlan::packedSecondAllowed() { return gPackedSecond; }

size_t BlendPlan::secondEntries() const {
  size_t n = 0;
  for (const PackedSecond& p : second_) n += p.size;
  return n;
}

template <class Fn>
void BlendPlan::forLogoSpans(const LogoStrip* logo, int i, int first, int end, Fn&& fn) const {
  if (first >= end) return;
  if (!logo) {
    fn(first, end, false);
    return;
  }
  if (!in_.turned()) {
    fn(first, end, logo->covers(static_cast<float>(i) * yStep()));
    return;
  }
  const float *tx, *ty;
  turnedPoints(i, tx, ty);
  (void)tx;
  for (int a = first; a < end;) {
    const bool in = logo->covers(ty[a]);
    int b = a + 1;
    while (b < end && logo->covers(ty[b]) == in) ++b;
    fn(a, b, in);
    a = b;
  }
}

template <class E, int CN>
void BlendPlan::blendRows(const cv::Mat* const images[2][BlendPlanInputs::kMaxLenses],
                          cv::Mat* const outs[2], int planes, int first, int end, bool vector,
                          const TemplateDirtyTiles* only, const LogoStrip* logo) const {
  const size_t cols = static_cast<size_t>(in_.outCols);
  // Every lens image's first byte, per plane (the tap lists read any lens).
  const uint8_t* bases[2][BlendPlanInputs::kMaxLenses] = {};
  for (int p = 0; p < planes; ++p)
    for (int k = 0; k < in_.count; ++k) bases[p][k] = images[p][k]->data;
  // U and V (one channel each) go together through the vector loops: their
  // positions, cells and weights are worked out once.
  constexpr bool kPairable = CN == 1;
  const bool together = kPairable && planes == 2 && vector;
  // Columns [j, e) of run r of row i on plane p (both planes when together),
  // through the loops of the plan's arithmetic (fixed: Fixed{} is true).
  auto spanWith = [&](auto fixedTag, const auto& d, int p, int i, const Run& r, int j, int e) {
    constexpr bool kFixed = decltype(fixedTag)::value;
    auto vectorLoop = [&](auto planesTag, const uint8_t* const* a, const uint8_t* const* b,
                          int stepA, int stepB, E* const* o) {
      constexpr int P = decltype(planesTag)::value;
      if constexpr (kFixed)
        return fixedVectorRun<E, CN, P>(d, r.kind, a, b, stepA, stepB, o, j, e);
      else
        return vectorRun<E, CN, P>(d, r.kind, a, b, stepA, stepB, o, j, e);
    };
    const int la = r.lensA(), lb = r.lensB();
    const BlendPlanInputs::Lens &LA = in_.lens[la], &LB = in_.lens[lb];
    auto scalarLoop = [&](const uint8_t* a, const uint8_t* b, E* o) {
      if constexpr (kFixed)
        fixedScalarRun<E, CN>(d, r.kind, a, b, LA.step, LB.step, o, j, e);
      else
        scalarRun<E, CN>(d, r.kind, a, b, LA, LB, o, j, e);
    };
    E* out = outs[p]->ptr<E>(i);
    const uint8_t* baseA = images[p][la]->data;
    const uint8_t* baseB = images[p][lb]->data;
#if defined(__x86_64__)
    const uint8_t kind = r.kind & kKindMask;
    const bool vectorRun8 = vector && kind != kZero && !(r.kind & (kEdgeA | kEdgeB | kNoVector));
    const int stepA = static_cast<int>(LA.step);
    const int stepB = static_cast<int>(LB.step);
    if constexpr (kPairable) {
      if (together) {
        const uint8_t* const a2[2] = {baseA, images[1][la]->data};
        const uint8_t* const b2[2] = {baseB, images[1][lb]->data};
        E* const o2[2] = {out, outs[1]->ptr<E>(i)};
        if (vectorRun8) j = vectorLoop(std::integral_constant<int, 2>{}, a2, b2, stepA, stepB, o2);
        if (j < e) {
          scalarLoop(a2[0], b2[0], o2[0]);
          scalarLoop(a2[1], b2[1], o2[1]);
        }
        return;
      }
    }
    if constexpr (CN == 1 || std::is_same_v<E, uint8_t>) {
      if (vectorRun8) {
        const uint8_t* const a1[1] = {baseA};
        const uint8_t* const b1[1] = {baseB};
        E* const o1[1] = {out};
        j = vectorLoop(std::integral_constant<int, 1>{}, a1, b1, stepA, stepB, o1);
      }
    }
#else
    (void)vector;
#endif
    if (j < e) scalarLoop(baseA, baseB, out);
  };
  const bool fixed = arithmetic_ == Arithmetic::Fixed;
  // The logo: fixed plans, one 8-bit plane.
  if (!(fixed && planes == 1 && std::is_same_v<E, uint8_t> && logo && !logo->empty()))
    logo = nullptr;
  auto span = [&](int p, int i, const Run& r, int j, int e) {
    const size_t at = static_cast<size_t>(i) * cols;
    if (fixed) {
      const SecondAt b = secondOf(i, r);
      const FixedRow d{oA_.get() + at, b.o, fA_.get() + at, b.f, b.share};
      if ((r.kind & kKindMask) == kMany) {
        // Tap lists, pixel by pixel (both planes of a pair blended together).
        const Tap* rowTaps = taps_[static_cast<size_t>(i)].data();
        const int pEnd = together ? 2 : p + 1;
        forLogoSpans(logo, i, j, e, [&](int a, int b, bool inStrip) {
          for (int q = p; q < pEnd; ++q) {
            E* out = outs[q]->ptr<E>(i);
            for (int col = a; col < b; ++col) {
              const Tap* t = rowTaps + d.oA[col];
              E* o = out + static_cast<ptrdiff_t>(col) * CN;
              if (!inStrip) {
                manyPixel<E, CN>(t, d.fA[col], bases[q], in_.lens, o);
                continue;
              }
              float v[CN], x, y;
              manyLevels<E, CN>(t, d.fA[col], bases[q], in_.lens,
                                [](int, float* g) { std::fill(g, g + CN, 1.0f); }, v);
              pointOf(i, col, x, y);
              overLogo<CN>(*logo, x, y, v);
              writeLevels<E, CN>(v, o);
            }
          }
        });
        return;
      }
      forLogoSpans(logo, i, j, e, [&](int a, int b, bool inStrip) {
        if (!inStrip) {
          spanWith(std::true_type{}, d, p, i, r, a, b);
          return;
        }
        const int la = r.lensA(), lb = r.lensB();
        const uint8_t* baseA = images[p][la]->data;
        const uint8_t* baseB = images[p][lb]->data;
        E* out = outs[p]->ptr<E>(i);
        for (int c = a; c < b; ++c) {
          float v[CN], x, y;
          fixedLevels<E, CN>(d, r.kind, baseA, baseB, in_.lens[la].step, in_.lens[lb].step, c,
                             kNoGains, kNoGains, v);
          pointOf(i, c, x, y);
          overLogo<CN>(*logo, x, y, v);
          writeLevels<E, CN>(v, out + static_cast<ptrdiff_t>(c) * CN);
        }
      });
    } else {
      const RowData d{kind_.get() + at, xA_.get() + at, yA_.get() + at, xB_.get() + at,
                      yB_.get() + at,   wA_.get() + at, wB_.get() + at};
      spanWith(std::false_type{}, d, p, i, r, j, e);
    }
  };
  const int planeLoops = together ? 1 : planes;
  if (only) {
    // The pixels under the marked tiles alone, row by row.
    for (int i = first; i < end; ++i) {
      const std::vector<Run>& runs = runs_[static_cast<size_t>(i)];
      for (int p = 0; p < planeLoops; ++p) {
        size_t k = 0;
        forColumnRangesUnder(*only, i, [&](int a, int b) {
          // Ranges come in column order but for the wrapped columns at the
          // end: for those the search starts again at the row's start.
          if (k >= runs.size() || runs[k].first > a) k = 0;
          while (k < runs.size() && runs[k].end <= a) ++k;
          for (size_t q = k; q < runs.size() && runs[q].first < b; ++q) {
            span(p, i, runs[q], std::max(runs[q].first, a), std::min(runs[q].end, b));
          }
        });
      }
    }
    return;
  }
  // Tiles of kTileRows × kTileCols output pixels: the lens-image area under a
  // tile stays in cache while its rows are blended.
  constexpr int kTileRows = 32, kTileCols = 256;
  size_t cursor[kTileRows];
  for (int r0 = first; r0 < end; r0 += kTileRows) {
    const int r1 = std::min(r0 + kTileRows, end);
    for (int p = 0; p < planeLoops; ++p) {
      for (int i = r0; i < r1; ++i) cursor[i - r0] = 0;
      for (int c0 = 0; c0 < in_.outCols; c0 += kTileCols) {
        const int c1 = std::min(c0 + kTileCols, in_.outCols);
        for (int i = r0; i < r1; ++i) {
          const std::vector<Run>& runs = runs_[static_cast<size_t>(i)];
          size_t& k = cursor[i - r0];
          for (; k < runs.size() && runs[k].first < c1; ++k) {
            const Run& r = runs[k];
            span(p, i, r, std::max(r.first, c0), std::min(r.end, c1));
            // A run that goes on into the next tile is taken up there.
            if (r.end > c1) break;
          }
        }
      }
    }
  }
}

// The row loops of the blend's output types.
using PlanImages = const cv::Mat* const[2][BlendPlanInputs::kMaxLenses];
template void BlendPlan::blendRows<uint8_t, 1>(PlanImages, cv::Mat* const[2], int, int, int, bool,
                                               const TemplateDirtyTiles*, const LogoStrip*) const;
template void BlendPlan::blendRows<uint8_t, 2>(PlanImages, cv::Mat* const[2], int, int, int, bool,
                                               const TemplateDirtyTiles*, const LogoStrip*) const;
template void BlendPlan::blendRows<uint8_t, 3>(PlanImages, cv::Mat* const[2], int, int, int, bool,
                                               const TemplateDirtyTiles*, const LogoStrip*) const;
template void BlendPlan::blendRows<uint16_t, 1>(PlanImages, cv::Mat* const[2], int, int, int, bool,
                                                const TemplateDirtyTiles*, const LogoStrip*) const;
template void BlendPlan::blendRows<uint16_t, 3>(PlanImages, cv::Mat* const[2], int, int, int, bool,
                                                const TemplateDirtyTiles*, const LogoStrip*) const;

template <class E>
void BlendPlan::blendGainRows(const cv::Mat* const images[BlendPlanInputs::kMaxLenses],
                              cv::Mat& out, const Gains& gains, int first, int end,
                              bool vector) const {
  constexpr int CN = 3;
  const uint8_t* bases[BlendPlanInputs::kMaxLenses] = {};
  for (int k = 0; k < in_.count; ++k) bases[k] = images[k]->data;
  const size_t cols = static_cast<size_t>(in_.outCols);
  const LogoStrip* logo = gains.logo.empty() ? nullptr : &gains.logo;
  const bool turned = in_.turned();
#if !defined(__x86_64__)
  (void)vector;
#endif
  for (int i = first; i < end; ++i) {
    const AxisCell& rowCell = rowCells_[static_cast<size_t>(i)];
    const size_t at = static_cast<size_t>(i) * cols;
    E* row = out.ptr<E>(i);
    const float *tx = nullptr, *ty = nullptr;
    if (turned) turnedPoints(i, tx, ty);
    for (const Run& r : runs_[static_cast<size_t>(i)]) {
      const SecondAt b = secondOf(i, r);
      const FixedRow d{oA_.get() + at, b.o, fA_.get() + at, b.f, b.share};
      const uint8_t k = r.kind & kKindMask;
      const int la = r.lensA(), lb = r.lensB();
      const uint8_t* baseA = bases[la];
      const uint8_t* baseB = bases[lb];
      const size_t stepA = in_.lens[la].step, stepB = in_.lens[lb].step;
      // The template cell of pixel j (of its turned point in a turned plan).
      auto cellOf = [&](int j, AxisCell& cx, AxisCell& cy) {
        cx = columns_[static_cast<size_t>(j)];
        cy = rowCell;
        if (turned) {
          cx = bilinear::resolveAxis<Border::Wrap>(tx[j], in_.W);
          cy = bilinear::resolveAxis<Border::Clamp>(ty[j], in_.H);
        }
      };
      // Lens A's (and B's) gains at the template cell of pixel j.
      auto gainsOf = [&](int j, float* ga, float* gb) {
        AxisCell cx, cy;
        cellOf(j, cx, cy);
        const bilinear::Weights cw = bilinear::cornerWeights(cx.a, cy.a);
        template_cells::atCell(gains.lens[la], cx, cy, cw, ga, CN);
        if (gb) template_cells::atCell(gains.lens[lb], cx, cy, cw, gb, CN);
      };
      forLogoSpans(logo, i, r.first, r.end, [&](int j, int e, bool inStrip) {
#if defined(__x86_64__)
        if constexpr (std::is_same_v<E, uint8_t>) {
          if (vector && !inStrip && (k == kOne || k == kTwo) && !(r.kind & kNoVector)) {
            auto eight = [&](int j0, float* ga, float* gb) {
              for (int l = 0; l < 8; ++l) {
                float a[CN], b[CN];
                gainsOf(j0 + l, a, gb ? b : nullptr);
                for (int c = 0; c < CN; ++c) {
                  ga[8 * c + l] = a[c];
                  if (gb) gb[8 * c + l] = b[c];
                }
              }
            };
            j = gainVectorRun(d, r.kind, baseA, baseB, static_cast<int>(stepA),
                              static_cast<int>(stepB), row, j, e, eight);
          }
        }
#endif
        for (; j < e; ++j) {
          float v[CN];
          if (k == kMany) {
            // Each tap by its own lens's gains.
            AxisCell cx, cy;
            cellOf(j, cx, cy);
            const bilinear::Weights cw = bilinear::cornerWeights(cx.a, cy.a);
            manyLevels<E, CN>(
                taps_[static_cast<size_t>(i)].data() + d.oA[j], d.fA[j], bases, in_.lens,
                [&](int lens, float* g) {
                  template_cells::atCell(gains.lens[lens], cx, cy, cw, g, CN);
                },
                v);
          } else {
            float ga[CN] = {}, gb[CN] = {};
            if (k != kZero) gainsOf(j, ga, k == kTwo ? gb : nullptr);
            fixedLevels<E, CN>(d, r.kind, baseA, baseB, stepA, stepB, j, ga, gb, v);
          }
          if (inStrip) {
            float x, y;
            pointOf(i, j, x, y);
            overLogo<CN>(*logo, x, y, v);
          }
          writeLevels<E, CN>(v, row + static_cast<ptrdiff_t>(j) * CN);
        }
      });
    }
  }
}

template void BlendPlan::blendGainRows<uint8_t>(const cv::Mat* const[BlendPlanInputs::kMaxLenses],
                                                cv::Mat&, const Gains&, int, int, bool) const;
template void BlendPlan::blendGainRows<uint16_t>(const cv::Mat* const[BlendPlanInputs::kMaxLenses],
                                                 cv::Mat&, const Gains&, int, int, bool) const;

}  // namespace cor
