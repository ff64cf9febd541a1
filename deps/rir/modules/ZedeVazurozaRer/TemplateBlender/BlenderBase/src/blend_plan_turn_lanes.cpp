// The eight-lane (AVX2) work of the blend plan's closed-form turn: the
// template cells of eight pixels read a corner pair at a time, their
// coverage and zone bits, the stores of their plan entries, and
// fullTurnedEight, the full pixel of a two-lens plan eight at once in the
// scalar twin's (fullTurnedPixel's) operations and order.
#include "TemplateBlender/blend_plan.h"

#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "blend_plan_shared.h"

namespace cor {

using namespace blend_plan_shared;

#if defined(__x86_64__)
namespace {
struct CellWeights8 {
  __m256 tl, tr, bl, br;
};
// The two floats at byte offsets o of eight lanes, a pair in one 64-bit
// read: the first and the second in the lane order 0 1 4 5 2 3 6 7.
__attribute__((target("avx2"), always_inline)) inline void floatPairs8(const float* base, __m256i o,
                                                                       __m256& first, __m256& second) {
  // (The masked form with every lane set: the plain one's undefined source
  // draws a warning from GCC 12.)
  const double* d = reinterpret_cast<const double*>(base);
  const __m256d none = _mm256_setzero_pd();
  const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  const __m256 a = _mm256_castpd_ps(_mm256_mask_i32gather_pd(none, d, _mm256_castsi256_si128(o), all, 1));
  const __m256 b = _mm256_castpd_ps(_mm256_mask_i32gather_pd(none, d, _mm256_extracti128_si256(o, 1), all, 1));
  first = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
  second = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}

// Lanes 0 1 2 3 4 5 6 7 to 0 1 4 5 2 3 6 7, and back.
__attribute__((target("avx2"), always_inline)) inline __m256 swapMiddlePairs(__m256 a) {
  return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(a), _MM_SHUFFLE(3, 1, 2, 0)));
}

// The template sampler's sum ((tr·wtr + tl·wtl) + bl·wbl) + br·wbr of eight
// lanes in the order 0 1 4 5 2 3 6 7, put back in order.
__attribute__((target("avx2"), always_inline)) inline __m256 cornerSum8(__m256 TL, __m256 TR, __m256 BL,
                                                                        __m256 BR, const CellWeights8& w) {
  __m256 v = _mm256_add_ps(_mm256_mul_ps(TR, w.tr), _mm256_mul_ps(TL, w.tl));
  v = _mm256_add_ps(v, _mm256_mul_ps(BL, w.bl));
  return swapMiddlePairs(_mm256_add_ps(v, _mm256_mul_ps(BR, w.br)));
}

// atCell of eight cells of a one-float grid (byte offsets of their top and
// bottom left corners) with the weights in the lane order 0 1 4 5 2 3 6 7:
// a row's two corners in one read.
__attribute__((target("avx2"), always_inline)) inline __m256 cellSum8(const float* base, __m256i top,
                                                                      __m256i bottom,
                                                                      const CellWeights8& w) {
  __m256 TL, TR, BL, BR;
  floatPairs8(base, top, TL, TR);
  floatPairs8(base, bottom, BL, BR);
  return cornerSum8(TL, TR, BL, BR, w);
}

// The same of both channels of a two-float map (the right corners 8 bytes
// on): each corner's u and v in one read.
__attribute__((target("avx2"), always_inline)) inline void mapSum8(const float* base, __m256i top,
                                                                   __m256i bottom,
                                                                   const CellWeights8& w, __m256& u,
                                                                   __m256& v) {
  const __m256i right = _mm256_set1_epi32(8);
  __m256 TLu, TLv, TRu, TRv, BLu, BLv, BRu, BRv;
  floatPairs8(base, top, TLu, TLv);
  floatPairs8(base, _mm256_add_epi32(top, right), TRu, TRv);
  floatPairs8(base, bottom, BLu, BLv);
  floatPairs8(base, _mm256_add_epi32(bottom, right), BRu, BRv);
  u = cornerSum8(TLu, TRu, BLu, BRu, w);
  v = cornerSum8(TLv, TRv, BLv, BRv, w);
}

#define COR_AVX2_WB __attribute__((target("avx2"), always_inline)) inline
// Lane by lane the first where take0 is set, else the second.
COR_AVX2_WB __m256i pickLens(__m256i of0, __m256i of1, __m256i take0) {
  return _mm256_blendv_epi8(of1, of0, take0);
}
COR_AVX2_WB __m256i loadOffsets(const int32_t* o) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(o));
}
COR_AVX2_WB __m256i loadFracs(const uint16_t* f) {
  return _mm256_cvtepu16_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(f)));
}
COR_AVX2_WB __m256i loadFlags(const uint8_t* f) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(f)));
}
// Bit b of 32-bit word r + w of `bits`, eight lanes (in bit 0).
COR_AVX2_WB __m256i zoneBits8(const int* bits, __m256i r, __m256i w, __m256i b) {
  return _mm256_srlv_epi32(_mm256_i32gather_epi32(bits, _mm256_add_epi32(r, w), 4), b);
}
// Eight 32-bit lanes (below 2^16) as 16-bit values in order.
COR_AVX2_WB __m128i words16(__m256i v) {
  return _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}
// Eight lanes (below 2^8) as bytes at d.
COR_AVX2_WB void storeBytes8(uint8_t* d, __m256i v) {
  const __m128i w = words16(v);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(w, w));
}
// Eight lanes (below 2^16) as 16-bit values at d where their mask is set;
// the others keep theirs.
COR_AVX2_WB void storeMasked16(uint16_t* d, __m256i v, __m256i mask) {
  __m128i* p = reinterpret_cast<__m128i*>(d);
  const __m128i m = _mm_packs_epi32(_mm256_castsi256_si128(mask), _mm256_extracti128_si256(mask, 1));
  _mm_storeu_si128(p, _mm_blendv_epi8(_mm_loadu_si128(p), words16(v), m));
}
// coverageBits's column (outside [0, cols) column 0) and row offset (rows
// clamp) of eight points.
COR_AVX2_WB __m256i coverageColumn8(__m256 v, int cols) {
  const __m256i i = _mm256_cvttps_epi32(v);
  return _mm256_and_si256(i, _mm256_and_si256(_mm256_cmpgt_epi32(i, _mm256_set1_epi32(-1)),
                                              _mm256_cmpgt_epi32(_mm256_set1_epi32(cols), i)));
}
COR_AVX2_WB __m256i coverageRow8(__m256 v, int rows, size_t step) {
  const __m256i i = _mm256_min_epi32(_mm256_max_epi32(_mm256_cvttps_epi32(v), _mm256_setzero_si256()),
                                     _mm256_set1_epi32(rows - 1));
  return _mm256_mullo_epi32(i, _mm256_set1_epi32(static_cast<int>(step)));
}
// template_cells::coverageBits of eight points: the four cells' offsets
// in lanes, their bytes read one by one.
COR_AVX2_WB __m256i coverageBits8(const bilinear::ImageView<uint8_t>& c, __m256 x, __m256 y) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256i x0 = coverageColumn8(x, c.cols), x1 = coverageColumn8(_mm256_add_ps(x, one), c.cols);
  const __m256i r0 = coverageRow8(y, c.rows, c.step);
  const __m256i r1 = coverageRow8(_mm256_add_ps(y, one), c.rows, c.step);
  alignas(32) int32_t o[4][8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(o[0]), _mm256_add_epi32(r0, x0));
  _mm256_store_si256(reinterpret_cast<__m256i*>(o[1]), _mm256_add_epi32(r0, x1));
  _mm256_store_si256(reinterpret_cast<__m256i*>(o[2]), _mm256_add_epi32(r1, x0));
  _mm256_store_si256(reinterpret_cast<__m256i*>(o[3]), _mm256_add_epi32(r1, x1));
  alignas(32) int32_t bits[8];
  for (int l = 0; l < 8; ++l)
    bits[l] = c.data[o[0][l]] | c.data[o[1][l]] | c.data[o[2][l]] | c.data[o[3][l]];
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(bits));
}
// Eight lanes at d, d + S, ..., d + 7·S (the entries between kept), S one
// or two: of 32 bits where `mask`, of 16 bits (below 2^16) where `mask`,
// bytes (below 2^8).
template <int S>
COR_AVX2_WB void put32(int32_t* d, __m256i v, __m256i mask) {
  if constexpr (S == 1) {
    _mm256_maskstore_epi32(d, mask, v);
  } else {
    const __m256i even = _mm256_setr_epi32(-1, 0, -1, 0, -1, 0, -1, 0);
    for (int h = 0; h < 2; ++h) {
      const __m256i at8 =
          h ? _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7) : _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
      const __m256i m = _mm256_and_si256(_mm256_permutevar8x32_epi32(mask, at8), even);
      __m256i* p = reinterpret_cast<__m256i*>(d + 8 * h);
      _mm256_storeu_si256(p, _mm256_blendv_epi8(_mm256_loadu_si256(p), _mm256_permutevar8x32_epi32(v, at8), m));
    }
  }
}
template <int S>
COR_AVX2_WB void put16(uint16_t* d, __m256i v, __m256i mask) {
  if constexpr (S == 1) {
    storeMasked16(d, v, mask);
  } else {
    const __m256i m = _mm256_and_si256(mask, _mm256_set1_epi32(0xffff));
    __m256i* p = reinterpret_cast<__m256i*>(d);
    _mm256_storeu_si256(p, _mm256_blendv_epi8(_mm256_loadu_si256(p), _mm256_cvtepu16_epi32(words16(v)), m));
  }
}
template <int S>
COR_AVX2_WB void put8(uint8_t* d, __m256i v) {
  if constexpr (S == 1) {
    storeBytes8(d, v);
  } else {
    __m128i* p = reinterpret_cast<__m128i*>(d);
    _mm_storeu_si128(p, _mm_blendv_epi8(_mm_loadu_si128(p), words16(v), _mm_set1_epi16(0xff)));
  }
}
template <int S>
COR_AVX2_WB void putFloats(float* d, __m256 v) {
  if constexpr (S == 1)
    _mm256_storeu_ps(d, v);
  else
    put32<S>(reinterpret_cast<int32_t*>(d), _mm256_castps_si256(v), _mm256_set1_epi32(-1));
}

// The entries of eight pixels S columns apart that fullTurnedEight works
// out in the lanes, and where they go (at the first pixel's).
struct EightEntries {
  __m256i offsetA, fracA, offsetB, fracB, share, pair, kind, inZone, any, mixed;
  __m256 taps[5];  // ua, va, ub, vb, share
};
struct EightPlaces {
  int32_t *oA, *oB;
  uint16_t *fA, *fB, *shares;
  uint8_t *pair, *kind, *zone;
  float* taps[5];
  uint64_t* zoneRow;  // the row's zone bits (null without a zone)
  int j0;             // the first pixel's column
};
template <int S>
COR_AVX2_WB void storeEight(const EightPlaces& d, const EightEntries& e) {
  put32<S>(d.oA, e.offsetA, e.any);
  put16<S>(d.fA, e.fracA, e.any);
  put32<S>(d.oB, e.offsetB, e.mixed);
  put16<S>(d.fB, e.fracB, e.mixed);
  put16<S>(d.shares, e.share, e.mixed);
  put8<S>(d.pair, e.pair);
  put8<S>(d.kind, e.kind);
  put8<S>(d.zone, e.inZone);
  if (d.zoneRow) {
    const unsigned marks = static_cast<unsigned>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(e.inZone, _mm256_setzero_si256()))));
    if constexpr (S == 1) {
      const int sh = d.j0 & 63;
      d.zoneRow[d.j0 >> 6] |= uint64_t{marks} << sh;
      if (sh > 56) d.zoneRow[(d.j0 >> 6) + 1] |= uint64_t{marks} >> (64 - sh);
    } else {
      for (unsigned b = marks; b; b &= b - 1) {
        const int j = d.j0 + S * __builtin_ctz(b);
        d.zoneRow[j >> 6] |= uint64_t{1} << (j & 63);
      }
    }
  }
  for (int k = 0; k < 5; ++k) putFloats<S>(d.taps[k], e.taps[k]);
}
#undef COR_AVX2_WB
}  // namespace

// fullTurnedPixel of a two-lens plan for eight pixels, one a lane: the
// template cell (its column inside the template: the others, wrapped or not
// numbers, go through fullTurnedPixel), both lenses' weights and map
// entries, the lens or lenses the pixel reads, the first lens's share (in
// double, rounded as lrint rounds) and the fixed taps, all in the scalar
// operations and order; the coverage, the zone and the plan's entries a lane
// at a time.
__attribute__((target("avx2"))) void BlendPlan::fullTurnedEight(int i, const int* cols,
                                                                const float* xs, const float* ys,
                                                                TapRows& t) {
  const size_t at = static_cast<size_t>(i) * static_cast<size_t>(in_.outCols);
  uint8_t* kindRow = kind_.get() + at;
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  const __m256 X = _mm256_loadu_ps(xs), Y = _mm256_loadu_ps(ys);
  const __m256i ix = _mm256_cvttps_epi32(X);
  // resolveAxis<Wrap> keeps x where 0 <= x < W; its second column is the
  // next one but in the last column.
  const __m256 inside = _mm256_and_ps(
      _mm256_and_ps(_mm256_cmp_ps(X, zero, _CMP_GE_OQ),
                    _mm256_cmp_ps(X, _mm256_set1_ps(static_cast<float>(in_.W)), _CMP_LT_OQ)),
      _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(in_.W - 1), ix)));
  const unsigned plain = static_cast<unsigned>(_mm256_movemask_ps(inside));
  // (The other lanes read cell 0 and are worked out again below.)
  const __m256 x = _mm256_and_ps(X, inside);
  const __m256i x0 = _mm256_and_si256(ix, _mm256_castps_si256(inside));
  const __m256 ax = _mm256_add_ps(_mm256_sub_ps(one, x), _mm256_cvtepi32_ps(x0));
  // resolveAxis<Clamp>: v < last ? v : last, then v > 0 ? v : 0.
  const __m256 y =
      _mm256_max_ps(_mm256_min_ps(Y, _mm256_set1_ps(static_cast<float>(in_.H - 1))), zero);
  const __m256i y0 = _mm256_cvttps_epi32(y);
  const __m256i y1 =
      _mm256_min_epi32(_mm256_add_epi32(y0, _mm256_set1_epi32(1)), _mm256_set1_epi32(in_.H - 1));
  const __m256 ay = _mm256_add_ps(_mm256_sub_ps(one, y), _mm256_cvtepi32_ps(y0));
  // cornerWeights.
  const __m256 wtl = _mm256_mul_ps(ax, ay);
  const __m256 wtr = _mm256_sub_ps(ay, wtl);
  const __m256 wbl = _mm256_sub_ps(ax, wtl);
  const __m256 wbr = _mm256_add_ps(_mm256_sub_ps(_mm256_sub_ps(one, ax), ay), wtl);
  // (In the lane order of the reads of corner pairs.)
  const CellWeights8 cwPairs{swapMiddlePairs(wtl), swapMiddlePairs(wtr), swapMiddlePairs(wbl),
                             swapMiddlePairs(wbr)};
  const __m256i bits = coverageBits8(coverageView_, X, Y);
  __m256 w[2], u[2], v[2], has[2];
  for (int k = 0; k < 2; ++k) {
    const bilinear::ImageView<float>& wv = weightViews_[k];
    const bilinear::ImageView<float>& mv = mapViews_[k];
    const __m256i ws = _mm256_set1_epi32(static_cast<int>(wv.step));
    const __m256i ms = _mm256_set1_epi32(static_cast<int>(mv.step));
    const __m256i wx = _mm256_slli_epi32(x0, 2), mx = _mm256_slli_epi32(x0, 3);
    const float* wb = reinterpret_cast<const float*>(wv.data);
    const float* mb = reinterpret_cast<const float*>(mv.data);
    w[k] = cellSum8(wb, _mm256_add_epi32(_mm256_mullo_epi32(y0, ws), wx),
                    _mm256_add_epi32(_mm256_mullo_epi32(y1, ws), wx), cwPairs);
    const __m256i mt = _mm256_add_epi32(_mm256_mullo_epi32(y0, ms), mx);
    const __m256i mbo = _mm256_add_epi32(_mm256_mullo_epi32(y1, ms), mx);
    mapSum8(mb, mt, mbo, cwPairs, u[k], v[k]);
    // The lens counts where its coverage bit is set and its weight above 0.
    const __m256i bit = _mm256_cmpgt_epi32(_mm256_and_si256(bits, _mm256_set1_epi32(1 << k)),
                                           _mm256_setzero_si256());
    has[k] = _mm256_and_ps(_mm256_castsi256_ps(bit), _mm256_cmp_ps(w[k], zero, _CMP_GT_OQ));
  }
  // The first lens the pixel reads (lens 0 where it counts), and the
  // second: lens 1 where both count, else the first again.
  const __m256 both = _mm256_and_ps(has[0], has[1]);
  const __m256 wA = _mm256_blendv_ps(w[1], w[0], has[0]);
  const __m256 uA = _mm256_blendv_ps(u[1], u[0], has[0]);
  const __m256 vA = _mm256_blendv_ps(v[1], v[0], has[0]);
  const __m256 uB = _mm256_blendv_ps(uA, u[1], both);
  const __m256 vB = _mm256_blendv_ps(vA, v[1], both);
  const __m256 wB = _mm256_and_ps(w[1], both);  // 0 where one lens counts
  const unsigned mask0 = static_cast<unsigned>(_mm256_movemask_ps(has[0]));
  const unsigned mask1 = static_cast<unsigned>(_mm256_movemask_ps(has[1]));
  const unsigned twoMask = static_cast<unsigned>(_mm256_movemask_ps(both));
  // plainWeight of the one lens.
  const __m256 plainWeight = _mm256_and_ps(_mm256_cmp_ps(wA, _mm256_set1_ps(1e-30f), _CMP_GE_OQ),
                                           _mm256_cmp_ps(wA, _mm256_set1_ps(1e30f), _CMP_LE_OQ));
  const unsigned plainW = static_cast<unsigned>(_mm256_movemask_ps(plainWeight));
  // The share w0 / (w0 + w1) in double; outside [0, 1] (infinite weights)
  // 1 where w0 >= w1, else 0.
  alignas(32) float shareF[8];
  alignas(32) int32_t shareQ[8];
  for (int h = 0; h < 2; ++h) {
    const __m256d a =
        _mm256_cvtps_pd(h ? _mm256_extractf128_ps(wA, 1) : _mm256_castps256_ps128(wA));
    const __m256d b =
        _mm256_cvtps_pd(h ? _mm256_extractf128_ps(wB, 1) : _mm256_castps256_ps128(wB));
    __m256d r = _mm256_div_pd(a, _mm256_add_pd(a, b));
    const __m256d ok = _mm256_and_pd(_mm256_cmp_pd(r, _mm256_setzero_pd(), _CMP_GE_OQ),
                                     _mm256_cmp_pd(r, _mm256_set1_pd(1.0), _CMP_LE_OQ));
    const __m256d other = _mm256_and_pd(_mm256_cmp_pd(a, b, _CMP_GE_OQ), _mm256_set1_pd(1.0));
    r = _mm256_blendv_pd(other, r, ok);
    _mm_store_ps(shareF + 4 * h, _mm256_cvtpd_ps(r));
    _mm_store_si128(reinterpret_cast<__m128i*>(shareQ + 4 * h),
                    _mm256_cvtpd_epi32(
                        _mm256_mul_pd(r, _mm256_set1_pd(static_cast<double>(1 << kWeightBits)))));
  }
  alignas(32) float ua[8], va[8], ub[8], vb[8];
  _mm256_store_ps(ua, uA);
  _mm256_store_ps(va, vA);
  _mm256_store_ps(ub, uB);
  _mm256_store_ps(vb, vB);
  // The fixed taps by each lens's geometry (one set where the lenses share it).
  alignas(32) int32_t offA[2][8], offB[2][8];
  alignas(16) uint16_t fracA[2][8], fracB[2][8];
  uint8_t flagA[2][8] = {}, flagB[2][8] = {};
  const bool sameLenses = in_.lens[0] == in_.lens[1] && imageBytes_[0] == imageBytes_[1];
  for (int k = 0; k < (sameLenses ? 1 : 2); ++k) {
    const BlendPlanInputs::Lens& L = in_.lens[k];
    const int64_t lastVector = lastVectorRead(k);
    fixedTapsVector(ua, va, 8, L.cols, L.rows, static_cast<int>(L.step), L.elemSize, lastVector,
                    offA[k], fracA[k], flagA[k]);
    fixedTapsVector(ub, vb, 8, L.cols, L.rows, static_cast<int>(L.step), L.elemSize, lastVector,
                    offB[k], fracB[k], flagB[k]);
  }
  alignas(32) int32_t cx0[8], cy0[8], cy1[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(cx0), x0);
  _mm256_store_si256(reinterpret_cast<__m256i*>(cy0), y0);
  _mm256_store_si256(reinterpret_cast<__m256i*>(cy1), y1);
  // (The plan's arrays through locals: a byte store may alias any member,
  // so the compiler would load every pointer again after each one.)
  int32_t* const oA = oA_.get();
  uint16_t* const fA = fA_.get();
  // (Lens B's entries by column: the row's own.)
  int32_t* const oB = t.second.o.data();
  uint16_t* const fB = t.second.f.data();
  uint16_t* const shares = t.second.share.data();
  uint8_t* const pairRow = pair_.get() + at;
  float* const tUa = t.ua;
  float* const tVa = t.va;
  float* const tUb = t.ub;
  float* const tVb = t.vb;
  float* const tShare = t.share;
  uint8_t* const tZone = t.zone.data();
  const TemplateRewriteZone* const zone = zone_;
  uint64_t* const zoneRow = zone ? zonePixels_.data() + static_cast<size_t>(i) * zoneWords_ : nullptr;
  if (plain == 0xffu) {
    // The entries the loop below writes, a lane each, worked out in the
    // lanes: of eight neighbours in vector stores (the plan's arrays only
    // where it writes them), else lane by lane.
    const __m256i one32 = _mm256_set1_epi32(1);
    const __m256i first = _mm256_castps_si256(has[0]);
    const __m256i any = _mm256_castps_si256(_mm256_or_ps(has[0], has[1]));
    const __m256i two = _mm256_castps_si256(both);
    const __m256i single = _mm256_andnot_si256(two, _mm256_castps_si256(plainWeight));
    const __m256i mixed = _mm256_andnot_si256(single, any);
    // The lens indices a and b, and each lane's fixed taps by them.
    const __m256i lensA = _mm256_andnot_si256(first, one32);
    const __m256i lensB = _mm256_or_si256(lensA, _mm256_and_si256(two, one32));
    const __m256i firstB = _mm256_andnot_si256(two, first);  // b is lens 0
    const int g1 = sameLenses ? 0 : 1;
    const __m256i offsetA = pickLens(loadOffsets(offA[0]), loadOffsets(offA[g1]), first);
    const __m256i fracA8 = pickLens(loadFracs(fracA[0]), loadFracs(fracA[g1]), first);
    const __m256i flagA8 = pickLens(loadFlags(flagA[0]), loadFlags(flagA[g1]), first);
    const __m256i offsetB = pickLens(loadOffsets(offB[0]), loadOffsets(offB[g1]), firstB);
    const __m256i fracB8 = pickLens(loadFracs(fracB[0]), loadFracs(fracB[g1]), firstB);
    const __m256i flagB8 = pickLens(loadFlags(flagB[0]), loadFlags(flagB[g1]), firstB);
    // kind: kOne or kTwo with the taps' flags (the second's where mixed),
    // kZero where no lens counts; pair: a, or a | b << 4 where mixed.
    __m256i kind8 = _mm256_blendv_epi8(_mm256_set1_epi32(kTwo), _mm256_set1_epi32(kOne), single);
    kind8 = _mm256_or_si256(_mm256_or_si256(kind8, flagA8), _mm256_and_si256(flagB8, mixed));
    kind8 = _mm256_and_si256(kind8, any);
    __m256i pair8 = _mm256_or_si256(lensA, _mm256_and_si256(_mm256_slli_epi32(lensB, 4), mixed));
    pair8 = _mm256_and_si256(pair8, any);
    // The zone's bits at the cells' four corners (bit c % 32 of 32-bit word
    // c / 32 of a row).
    __m256i inZone = _mm256_setzero_si256();
    if (zone) {
      const int* bitsOfZone = reinterpret_cast<const int*>(zone->data());
      const __m256i rowWords = _mm256_set1_epi32(static_cast<int>(2 * zone->words()));
      const __m256i x1 = _mm256_add_epi32(x0, one32);
      const __m256i r0 = _mm256_mullo_epi32(y0, rowWords), r1 = _mm256_mullo_epi32(y1, rowWords);
      const __m256i w0 = _mm256_srli_epi32(x0, 5), w1 = _mm256_srli_epi32(x1, 5);
      const __m256i b0 = _mm256_and_si256(x0, _mm256_set1_epi32(31));
      const __m256i b1 = _mm256_and_si256(x1, _mm256_set1_epi32(31));
      inZone = _mm256_and_si256(_mm256_or_si256(_mm256_or_si256(zoneBits8(bitsOfZone, r0, w0, b0),
                                                                 zoneBits8(bitsOfZone, r0, w1, b1)),
                                                 _mm256_or_si256(zoneBits8(bitsOfZone, r1, w0, b0),
                                                                 zoneBits8(bitsOfZone, r1, w1, b1))),
                                 one32);
    }
    const __m256 anyF = _mm256_castsi256_ps(any), mixedF = _mm256_castsi256_ps(mixed);
    const __m256i share8 = _mm256_load_si256(reinterpret_cast<const __m256i*>(shareQ));
    // Eight neighbours, or (the ends of the zone's segments) eight pixels
    // two columns apart whose sixteen entries lie in the row: in vector
    // stores (the entries between kept); else lane by lane.
    const bool neighbours = cols[7] == cols[0] + 7;
    bool everyOther = !neighbours && cols[0] + 15 < in_.outCols;
    for (int l = 1; l < 8 && everyOther; ++l) everyOther = cols[l] == cols[0] + 2 * l;
    if (!neighbours && !everyOther) {
      alignas(32) int32_t oa[8], ob[8], fa[8], fb[8], k8[8], p8[8], z8[8], anyL[8], mixL[8];
      alignas(32) float lua[8], lva[8], lub[8], lvb[8], lsh[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(oa), offsetA);
      _mm256_store_si256(reinterpret_cast<__m256i*>(ob), offsetB);
      _mm256_store_si256(reinterpret_cast<__m256i*>(fa), fracA8);
      _mm256_store_si256(reinterpret_cast<__m256i*>(fb), fracB8);
      _mm256_store_si256(reinterpret_cast<__m256i*>(k8), kind8);
      _mm256_store_si256(reinterpret_cast<__m256i*>(p8), pair8);
      _mm256_store_si256(reinterpret_cast<__m256i*>(z8), inZone);
      _mm256_store_si256(reinterpret_cast<__m256i*>(anyL), any);
      _mm256_store_si256(reinterpret_cast<__m256i*>(mixL), mixed);
      _mm256_store_ps(lua, _mm256_and_ps(uA, anyF));
      _mm256_store_ps(lva, _mm256_and_ps(vA, anyF));
      _mm256_store_ps(lub, _mm256_and_ps(uB, mixedF));
      _mm256_store_ps(lvb, _mm256_and_ps(vB, mixedF));
      _mm256_store_ps(lsh, _mm256_and_ps(_mm256_load_ps(shareF), mixedF));
      for (int l = 0; l < 8; ++l) {
        const int j = cols[l];
        const size_t idx = at + static_cast<size_t>(j);
        if (anyL[l]) {
          oA[idx] = oa[l];
          fA[idx] = static_cast<uint16_t>(fa[l]);
        }
        if (mixL[l]) {
          oB[j] = ob[l];
          fB[j] = static_cast<uint16_t>(fb[l]);
          shares[j] = static_cast<uint16_t>(shareQ[l]);
        }
        pairRow[j] = static_cast<uint8_t>(p8[l]);
        kindRow[j] = static_cast<uint8_t>(k8[l]);
        tZone[j] = static_cast<uint8_t>(z8[l]);
        if (z8[l]) zoneRow[j >> 6] |= uint64_t{1} << (j & 63);
        tUa[j] = lua[l];
        tVa[j] = lva[l];
        tUb[j] = lub[l];
        tVb[j] = lvb[l];
        tShare[j] = lsh[l];
      }
      return;
    }
    const int j0 = cols[0];
    const size_t idx = at + static_cast<size_t>(j0);
    const EightPlaces places{oA + idx,
                             oB + j0,
                             fA + idx,
                             fB + j0,
                             shares + j0,
                             pairRow + j0,
                             kindRow + j0,
                             tZone + j0,
                             {tUa + j0, tVa + j0, tUb + j0, tVb + j0, tShare + j0},
                             zoneRow,
                             j0};
    const EightEntries entries{offsetA, fracA8, offsetB, fracB8, share8, pair8, kind8, inZone, any, mixed,
                               {_mm256_and_ps(uA, anyF), _mm256_and_ps(vA, anyF), _mm256_and_ps(uB, mixedF),
                                _mm256_and_ps(vB, mixedF), _mm256_and_ps(_mm256_load_ps(shareF), mixedF)}};
    if (neighbours)
      storeEight<1>(places, entries);
    else
      storeEight<2>(places, entries);
    return;
  }
  bool tooMany = false;
  for (int l = 0; l < 8; ++l) {
    const int j = cols[l];
    if (!((plain >> l) & 1u)) {
      fullTurnedPixel(i, j, xs[l], ys[l], t, tooMany);
      continue;
    }
    const size_t idx = at + static_cast<size_t>(j);
    const bool h0 = (mask0 >> l) & 1u, h1 = (mask1 >> l) & 1u;
    const int a = h0 ? 0 : 1;
    const int ga = sameLenses ? 0 : a;
    uint8_t kind = kZero, pair = 0;
    float tua = 0.0f, tva = 0.0f, tub = 0.0f, tvb = 0.0f, tshare = 0.0f;
    if (h0 || h1) {
      const bool two = (twoMask >> l) & 1u;
      const bool single = !two && ((plainW >> l) & 1u);
      const int b = two ? 1 : a;
      const int gb = sameLenses ? 0 : b;
      kind = single ? kOne : kTwo;
      pair = static_cast<uint8_t>(single ? a : (a | b << 4));
      oA[idx] = offA[ga][l];
      fA[idx] = fracA[ga][l];
      kind |= flagA[ga][l];
      tua = ua[l];
      tva = va[l];
      if (!single) {
        oB[j] = offB[gb][l];
        fB[j] = fracB[gb][l];
        kind |= flagB[gb][l];
        shares[j] = static_cast<uint16_t>(shareQ[l]);
        tub = ub[l];
        tvb = vb[l];
        tshare = shareF[l];
      }
    }
    pairRow[j] = pair;
    kindRow[j] = kind;
    const AxisCell cx{cx0[l], cx0[l] + 1, 0.0f}, cy{cy0[l], cy1[l], 0.0f};
    const bool inZone = zone && zone->touches(cx, cy);
    tZone[j] = inZone;
    if (inZone) zoneRow[j >> 6] |= uint64_t{1} << (j & 63);
    tUa[j] = tua;
    tVa[j] = tva;
    tUb[j] = tub;
    tVb[j] = tvb;
    tShare[j] = tshare;
  }
}
#endif

}  // namespace cor
