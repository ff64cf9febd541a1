// The template blender's blend plan turned in closed form: rows of turned
// points a grid's step apart worked out in full, the pixels between along
// the line between them, and the measure that picks the grid per layout.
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
#include "maps/rotation.h"
#include "maps/row_bands.h"
#include "blend_plan_shared.h"
#include "template_cells.h"

namespace cor {

using namespace blend_plan_shared;

namespace blend_plan_shared {
thread_local size_t tClosedFormPixels = 0;
}  // namespace blend_plan_shared

// Pixels between two worked out in full (a turn grid's columns or rows
// apart) of one kind, reading the same lens or lenses at positions near
// each other, are of that kind too, at positions (and in the blend zone a
// share of the first lens) along the line between theirs: the turn, the lens
// maps and the weights are smooth over a few pixels, so the positions are
// off by far less than the plan's rounding. Such pixels are spans of one
// kind whose positions are rounded together.
namespace {
constexpr float kNear = 16.0f;  // lens pixels apart, at most
// Pixels worked out in full whose template cells are fetched ahead.
constexpr int kPrefetchAhead = 4;

// Pixels of a row to work out in full (columns and turned points), handed
// on eight at a time.
class EightPixels {
 public:
  template <class Flush>
  void add(int j, float x, float y, Flush&& flush) {
    cols_[n_] = j;
    xs_[n_] = x;
    ys_[n_] = y;
    if (++n_ == 8) finish(flush);
  }
  template <class Flush>
  void finish(Flush&& flush) {
    if (n_ > 0) flush(cols_, xs_, ys_, n_);
    n_ = 0;
  }

 private:
  int cols_[8];
  float xs_[8], ys_[8];
  int n_ = 0;
};
}  // namespace

void BlendPlan::TapRows::resize(size_t cols) {
  store.resize(7 * cols);
  zone.resize(cols);
  second.resize(cols);
  float** rows[7] = {&ua, &va, &ub, &vb, &share, &x, &y};
  for (size_t k = 0; k < 7; ++k) *rows[k] = store.data() + k * cols;
}

// (Both inlined: they run for every pixel a turned plan builds.)
__attribute__((always_inline)) inline bool BlendPlan::alongTheLine(uint8_t k0, uint8_t k1, uint8_t p0, uint8_t p1, const TapRows& t0,
                             size_t j0, const TapRows& t1, size_t j1) const {
  if (k0 != k1 || p0 != p1) return false;
  const uint8_t k = k0 & kKindMask;
  if (k != kOne && k != kTwo) return false;  // no lens, or a tap list
  auto near = [&](const float* u0, const float* v0, const float* u1, const float* v1, int lens) {
    const BlendPlanInputs::Lens& L = in_.lens[lens];
    return std::fabs((u1[j1] - u0[j0]) * static_cast<float>(L.cols)) <= kNear &&
           std::fabs((v1[j1] - v0[j0]) * static_cast<float>(L.rows)) <= kNear;
  };
  if (!near(t0.ua, t0.va, t1.ua, t1.va, p0 & 15)) return false;
  return k == kOne || near(t0.ub, t0.vb, t1.ub, t1.vb, p0 >> 4);
}

void BlendPlan::setSpan(size_t at, int first, int end, uint8_t kind, uint8_t pair, TapRows& t,
                        uint8_t* kindRow) {
  setKindAndPair(at, first, end, kind, pair, kindRow);
  SecondRow& second = t.second;
  setFixedTaps(pair & 15, false, at, first, end, t.ua, t.va, kindRow, second);
  if ((kind & kKindMask) != kTwo) return;
  setFixedTaps(pair >> 4, true, at, first, end, t.ub, t.vb, kindRow, second);
  uint16_t* share = second.share.data();
  int j = first;
#if defined(__x86_64__)
  if (vectorRowsAllowed()) j = sharesVector(t.share, first, end, share);
#endif
  for (; j < end; ++j) share[j] = static_cast<uint16_t>(std::lrint(t.share[j] * (1 << kWeightBits)));
}

namespace {
bool bitOf(const uint64_t* row, int j) { return (row[j >> 6] >> (j & 63)) & 1u; }
void setBit(uint64_t* row, int j, bool on) {
  const uint64_t b = uint64_t{1} << (j & 63);
  row[j >> 6] = on ? row[j >> 6] | b : row[j >> 6] & ~b;
}
}  // namespace

bool BlendPlan::zoneSegmentAt(int i, int a) const {
  return bitOf(zoneSegments_.data() + static_cast<size_t>(i) * zoneWords_, a);
}

bool BlendPlan::redoZoneSegments(int i, const std::vector<int>& redone, TapRows& t,
                                 uint8_t* kindRow, bool& tooMany) {
  const int step = zoneStep_;
  const uint64_t* segments = zoneSegments_.data() + static_cast<size_t>(i) * zoneWords_;
  uint64_t* pixels = zonePixels_.data() + static_cast<size_t>(i) * zoneWords_;
  thread_local std::vector<int> starts;
  thread_local std::vector<uint64_t> done;
  starts.clear();
  for (int j : redone) {
    if (j >= step && bitOf(segments, j - step)) starts.push_back(j - step);
    if (bitOf(segments, j)) starts.push_back(j);
  }
  if (starts.empty()) return false;
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  // (The pixels worked out in full already, theirs in t.)
  done.assign(zoneWords_, 0);
  for (int j : redone) setBit(done.data(), j, true);
  auto inFull = [&](int j) {
    float x, y;
    turnedRows_.point(i, j, x, y);
    fullTurnedPixel(i, j, x, y, t, tooMany);
    setBit(done.data(), j, true);
  };
  // An end the rewrite left alone: its taps, its entries as they are (a
  // run of pixels on the line may have written them).
  const size_t at = static_cast<size_t>(i) * static_cast<size_t>(in_.outCols);
  auto tapsOf = [&](int j) {
    const size_t c = static_cast<size_t>(j);
    const uint8_t kind = kindRow[j], pair = pair_[at + c];
    const int32_t o = oA_[at + c], o2 = t.second.o[c];
    const uint16_t f = fA_[at + c], f2 = t.second.f[c], share = t.second.share[c];
    inFull(j);
    kindRow[j] = kind;
    pair_[at + c] = pair;
    oA_[at + c] = o;
    fA_[at + c] = f;
    t.second.o[c] = o2;
    t.second.f[c] = f2;
    t.second.share[c] = share;
  };
  // The kinds of the pixels between as they were; the ends' taps (the
  // rewritten worked out in full, the others as they are); then chains of
  // segments one after another as the build takes them.
  thread_local std::vector<uint8_t> before;
  thread_local std::vector<int> later;
  before.resize(starts.size() * static_cast<size_t>(step));
  later.clear();
  for (size_t s = 0; s < starts.size(); ++s) {
    const int a = starts[s], b = a + step;
    for (int e : {a, b})
      if (!bitOf(done.data(), e)) tapsOf(e);
    std::memcpy(before.data() + s * static_cast<size_t>(step), kindRow + a + 1, static_cast<size_t>(step - 1));
    // (Pixels on the line read no cell of their own: none is kept as one
    // that reads the zone.)
    for (int j = a + 1; j < b; ++j) setBit(pixels, j, false);
  }
  for (size_t s = 0; s < starts.size();) {
    size_t e = s + 1;
    while (e < starts.size() && starts[e] == starts[e - 1] + step) ++e;
    zoneChain(i, starts[s], static_cast<int>(e - s), t, kindRow, later);
    s = e;
  }
  for (int j : later) inFull(j);
  bool changed = false;
  for (size_t s = 0; s < starts.size(); ++s)
    changed |= std::memcmp(before.data() + s * static_cast<size_t>(step), kindRow + starts[s] + 1,
                           static_cast<size_t>(step - 1)) != 0;
  return changed;
}

void BlendPlan::prefetchCells(const TapRows& t, int j) const {
  if (j >= in_.outCols) return;
  const float x = t.x[j], y = t.y[j];
  // (The cell's corner columns and rows as resolveAxis takes them but for
  // the wrap: a fetch too few is only a slower read.)
  const int x0 = std::clamp(static_cast<int>(x), 0, in_.W - 1);
  const int y0 = std::clamp(static_cast<int>(y), 0, in_.H - 1);
  const int y1 = std::min(y0 + 1, in_.H - 1);
  // (The coverage too, and every lens's cells: reading the coverage now
  // would wait for it.)
  for (int r : {y0, y1}) __builtin_prefetch(coverageView_.pixel(x0, r));
  for (int k = 0; k < in_.count; ++k) {
    for (int r : {y0, y1}) {
      __builtin_prefetch(weightViews_[k].pixel(x0, r));
      __builtin_prefetch(mapViews_[k].pixel(x0, r));
    }
  }
}

void BlendPlan::fullTurnedPixel(int i, int j, float x, float y, TapRows& t, bool& tooMany) {
  const size_t at = static_cast<size_t>(i) * static_cast<size_t>(in_.outCols);
  const AxisCell cx = bilinear::resolveAxis<Border::Wrap>(x, in_.W);
  const AxisCell cy = bilinear::resolveAxis<Border::Clamp>(y, in_.H);
  PixelTaps taps;
  buildPixel(i, j, cx, cy, template_cells::coverageBits(coverageView_, x, y), kind_.get() + at,
             t.second, tooMany, &taps);
  const bool zone = zone_ && zone_->touches(cx, cy);
  t.zone[static_cast<size_t>(j)] = zone;
  if (zone) markZonePixel(i, j);
  t.ua[j] = taps.a[0];
  t.va[j] = taps.a[1];
  t.ub[j] = taps.b[0];
  t.vb[j] = taps.b[1];
  t.share[j] = taps.share;
}

void BlendPlan::fullTurnedPixels(int i, const int* cols, const float* xs, const float* ys, int n,
                                 TapRows& t, bool& tooMany) {
  tClosedFormPixels += static_cast<size_t>(n);
  int k = 0;
#if defined(__x86_64__)
  if (eightAtOnce_ && vectorRowsAllowed())
    for (; k + 8 <= n; k += 8) fullTurnedEight(i, cols + k, xs + k, ys + k, t);
#endif
  for (; k < n && !tooMany; ++k) fullTurnedPixel(i, cols[k], xs[k], ys[k], t, tooMany);
}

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

#if defined(__x86_64__)
namespace {
// The pixels of rows[0..n) between columns `step` apart (a divisor of
// eight) from `first` on, each on the line between the two around it: the
// scalar loop's operations, eight columns at a time while the columns
// around them lie at `last` or before; returns where it stopped.
__attribute__((target("avx2"))) int alongStepsVector(float* const* rows, int n, int step, int first,
                                                     int last) {
  alignas(32) int32_t at[8];
  alignas(32) float f[8];
  for (int l = 0; l < 8; ++l) {
    at[l] = l & ~(step - 1);
    f[l] = static_cast<float>(l & (step - 1)) / static_cast<float>(step);
  }
  const __m256i idx = _mm256_load_si256(reinterpret_cast<const __m256i*>(at));
  const __m256 vf = _mm256_load_ps(f);
  // (The columns a step apart keep their own.)
  const __m256 keep = _mm256_cmp_ps(vf, _mm256_setzero_ps(), _CMP_EQ_OQ);
  int j = first;
  for (; j + 8 <= last; j += 8) {
    for (int r = 0; r < n; ++r) {
      float* d = rows[r] + j;
      const __m256 own = _mm256_loadu_ps(d);
      const __m256 a = _mm256_permutevar8x32_ps(own, idx);
      const __m256 b = _mm256_permutevar8x32_ps(_mm256_loadu_ps(d + step), idx);
      const __m256 v = _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), vf));
      _mm256_storeu_ps(d, _mm256_blendv_ps(v, own, keep));
    }
  }
  return j;
}
}  // namespace
#endif

namespace {
// The pixels of the five tap rows between columns `step` apart from `first`
// to `last` (the last step may be shorter), each on the line between the
// two around it.
void alongSteps(float* const* lines, int step, int first, int last, bool vector) {
  int j0 = first;
#if defined(__x86_64__)
  if (vector && 8 % step == 0) j0 = alongStepsVector(lines, 5, step, first, last);
#else
  (void)vector;
#endif
  for (; j0 < last;) {
    const int j1 = std::min(j0 + step, last);
    const float span = static_cast<float>(j1 - j0);
    for (int j = j0 + 1; j < j1; ++j) {
      const float f = static_cast<float>(j - j0) / span;
      for (int r = 0; r < 5; ++r) lines[r][j] = lines[r][j0] + (lines[r][j1] - lines[r][j0]) * f;
    }
    j0 = j1;
  }
}
}  // namespace

void BlendPlan::zoneChain(int i, int first, int n, TapRows& t, uint8_t* kindRow,
                          std::vector<int>& later) {
  const size_t at = static_cast<size_t>(i) * static_cast<size_t>(in_.outCols);
  const int step = zoneStep_;
  const uint8_t* pairRow = pair_.get() + at;
  uint64_t* const segments = zoneSegments_.data() + static_cast<size_t>(i) * zoneWords_;
  uint64_t* const along = zoneAlong_.data() + static_cast<size_t>(i) * zoneWords_;
  float* const lines[5] = {t.ua, t.va, t.ub, t.vb, t.share};
  const bool vector = vectorRowsAllowed();
  SecondRow& second = t.second;
  // A run of segments on the line, of one kind and lens pair, from ends
  // runFirst to runEnd: the pixels between on it, and their entries as
  // setSpan writes them (the ends inside keep theirs).
  int runFirst = -1, runEnd = -1;
  uint8_t runKind = 0, runPair = 0;
  struct Kept {
    uint8_t kind, pair;
    int32_t o, o2;
    uint16_t f, f2, share;
  };
  thread_local std::vector<Kept> kept;
  auto finishRun = [&] {
    if (runFirst < 0) return;
    alongSteps(lines, step, runFirst, runEnd, vector);
    kept.clear();
    for (int e = runFirst + step; e < runEnd; e += step) {
      const size_t c = static_cast<size_t>(e);
      kept.push_back({kindRow[e], pairRow[e], oA_[at + c], second.o[c], fA_[at + c], second.f[c],
                      second.share[c]});
    }
    setSpan(at, runFirst + 1, runEnd, runKind, runPair, t, kindRow);
    size_t k = 0;
    for (int e = runFirst + step; e < runEnd; e += step, ++k) {
      const size_t c = static_cast<size_t>(e);
      const Kept& v = kept[k];
      kindRow[e] = v.kind;
      pair_[at + c] = v.pair;
      oA_[at + c] = v.o;
      fA_[at + c] = v.f;
      second.o[c] = v.o2;
      second.f[c] = v.f2;
      second.share[c] = v.share;
    }
    runFirst = -1;
  };
  for (int s = 0; s < n; ++s) {
    const int a = first + s * step, b = a + step;
    const uint8_t k0 = static_cast<uint8_t>(kindRow[a] & ~kNoVector);
    const uint8_t k1 = static_cast<uint8_t>(kindRow[b] & ~kNoVector);
    const uint8_t p0 = pairRow[a];
    setBit(segments, a, true);
    const bool on = alongTheLine(k0, k1, p0, pairRow[b], t, static_cast<size_t>(a), t,
                                 static_cast<size_t>(b));
    setBit(along, a, on);
    if (!on) {
      finishRun();
      for (int m = a + 1; m < b; ++m) later.push_back(m);
      continue;
    }
    if (runFirst >= 0 && (runEnd != a || runKind != k0 || runPair != p0)) finishRun();
    if (runFirst < 0) {
      runFirst = a;
      runKind = k0;
      runPair = p0;
    }
    runEnd = b;
  }
  finishRun();
}

// Columns [a, b] of turned row i as a row's build takes them (a whole row,
// or the grid cells of one built again): the columns a grid's step apart
// turned and worked out in full first, then spans of them of one kind and
// lens pair set together, runs of them with the pixels between along the
// line between theirs, and the pixels between worked out in full, eight
// at a time.
class BlendPlan::TurnedCols {
 public:
  TurnedCols(BlendPlan& plan, int i, int a, int b, TapRows& t, bool& tooMany)
      : at(static_cast<size_t>(i) * static_cast<size_t>(plan.in_.outCols)),
        kindRow(plan.kind_.get() + at),
        pairRow(plan.pair_.get() + at),
        step(plan.turnGrid_.cols),
        vector(plan.vectorRowsAllowed()),
        some(scratch().some),
        plan_(plan),
        i_(i),
        a_(a),
        b_(b),
        t_(t),
        tooMany_(tooMany),
        px_(scratch().px),
        py_(scratch().py) {
    // The turned points where they are read: the pixels the grid's step
    // apart (and b) first, then those worked out in full between them.
    some.clear();
    for (int j = a; j < b; j += step) some.push_back(j);
    some.push_back(b);
    turn(some);
  }

  // The turned points of columns js.
  void turn(const std::vector<int>& js) {
    const int n = static_cast<int>(js.size());
    px_.resize(js.size());
    py_.resize(js.size());
    plan_.turnedRows_.points(i_, js.data(), n, px_.data(), py_.data(), vector);
    for (int k = 0; k < n; ++k) {
      t_.x[js[static_cast<size_t>(k)]] = px_[static_cast<size_t>(k)];
      t_.y[js[static_cast<size_t>(k)]] = py_[static_cast<size_t>(k)];
    }
  }
  // Pixel j in full from its turned point (handed on eight at a time).
  void full(int j) { full_.add(j, t_.x[j], t_.y[j], flush()); }
  // The columns a step apart in full, from a to b; before each, the
  // pixels between it and the one before that between(j0, j1) takes.
  template <class Between>
  void stepsInFull(Between&& between) {
    const int s = step, b = b_;
    full(a_);
    for (int j = a_; j < b;) {
      const int j0 = j;
      j = std::min(j + s, b);
      if (j + kPrefetchAhead * s <= b) plan_.prefetchCells(t_, j + kPrefetchAhead * s);
      between(j0, j);
      full(j);
    }
    full_.finish(flush());
  }
  // Columns j0 and j1 have the pixels between on the line between theirs.
  bool onTheLine(int j0, int j1) const {
    return plan_.alongTheLine(static_cast<uint8_t>(kindRow[j0] & ~kNoVector),
                              static_cast<uint8_t>(kindRow[j1] & ~kNoVector), pairRow[j0], pairRow[j1], t_,
                              static_cast<size_t>(j0), t_, static_cast<size_t>(j1));
  }
  // The steps from column j0 to j1 whose pixels between takes(j0, j1)
  // works out in full: 2 in inFull at j0, those pixels in `some` (to be
  // turned).
  template <class InFull>
  void markInFull(uint8_t* inFull, InFull&& takes) {
    const int s = step, b = b_;
    some.clear();
    for (int j0 = a_; j0 < b;) {
      const int j1 = std::min(j0 + s, b);
      if (takes(j0, j1)) {
        inFull[j0] = 2;
        for (int m = j0 + 1; m < j1; ++m) some.push_back(m);
      }
      j0 = j1;
    }
  }
  // The steps as inFull marks them (until there are too many taps): 0,
  // the pixels between on the line between theirs (with the steps before
  // one span and one run); 2, those pixels in full; 1, as inZone(j0, j1)
  // takes them (the span and the run closed before).
  template <class InZone>
  void spansAndRuns(const uint8_t* inFull, InZone&& inZone) {
    const int s = step, b = b_;
    for (int j0 = a_; j0 < b && !tooMany_;) {
      const int j1 = std::min(j0 + s, b);
      if (inFull[j0] == 0) {
        if (spanFirst_ < 0) {
          spanFirst_ = j0;
          spanKind_ = static_cast<uint8_t>(kindRow[j0] & ~kNoVector);
          spanPair_ = pairRow[j0];
        }
        if (runFirst_ < 0) runFirst_ = j0;
        runEnd_ = j1;
      } else {
        closeAt(j0);
        if (inFull[j0] == 1)
          inZone(j0, j1);
        else
          for (int j = j0 + 1; j < j1; ++j) full(j);
      }
      j0 = j1;
    }
    endRun();
  }
  // The pixels in full still held handed on, and the span open set.
  void finish() {
    full_.finish(flush());
    closeSpan(b_ + 1);
  }

  const size_t at;
  uint8_t* const kindRow;
  const uint8_t* const pairRow;
  const int step;
  const bool vector;
  std::vector<int>& some;

 private:
  struct Scratch {
    std::vector<int> some;
    std::vector<float> px, py;
  };
  static Scratch& scratch() {
    thread_local Scratch s;
    return s;
  }
  // Pixels in full handed on to fullTurnedPixels.
  struct Flush {
    TurnedCols& to;
    void operator()(const int* c, const float* xs, const float* ys, int n) const {
      to.plan_.fullTurnedPixels(to.i_, c, xs, ys, n, to.t_, to.tooMany_);
    }
  };
  Flush flush() { return Flush{*this}; }
  // The run of columns a step apart [runFirst_, runEnd_] each on the line
  // between its two: the pixels between on it (eight at a time where the
  // step divides eight).
  void endRun() {
    if (runFirst_ < 0) return;
    std::memset(t_.zone.data() + runFirst_ + 1, 0, static_cast<size_t>(runEnd_ - runFirst_ - 1));
    float* const lines[5] = {t_.ua, t_.va, t_.ub, t_.vb, t_.share};
    alongSteps(lines, step, runFirst_, runEnd_, vector);
    runFirst_ = -1;
  }
  void closeSpan(int end) {
    if (spanFirst_ >= 0) plan_.setSpan(at, spanFirst_, end, spanKind_, spanPair_, t_, kindRow);
    spanFirst_ = -1;
  }
  // The run and the span end at column j0.
  void closeAt(int j0) {
    endRun();
    closeSpan(j0 + 1);
  }

  BlendPlan& plan_;
  const int i_, a_, b_;
  TapRows& t_;
  bool& tooMany_;
  std::vector<float>& px_;
  std::vector<float>& py_;
  EightPixels full_;
  int spanFirst_ = -1, runFirst_ = -1, runEnd_ = -1;
  uint8_t spanKind_ = 0, spanPair_ = 0;
};

void BlendPlan::buildTurnedCols(int i, int a, int b, TapRows& t, bool& tooMany) {
  TurnedCols build(*this, i, a, b, t, tooMany);
  clearZoneCols(i, a, b);
  if (t.inFull.size() != static_cast<size_t>(in_.outCols)) t.inFull.assign(static_cast<size_t>(in_.outCols), 0);
  uint8_t* const inFull = t.inFull.data();
  std::memset(inFull + a, 0, static_cast<size_t>(b - a + 1));
  build.stepsInFull([](int, int) {});
  // Then the pixels between two not on the line between theirs, and the
  // rest on it.
  build.markInFull(inFull, [&](int j0, int j1) { return !build.onTheLine(j0, j1); });
  if (!build.some.empty()) build.turn(build.some);
  build.spansAndRuns(inFull, [](int, int) {});
  build.finish();
}

void BlendPlan::buildTurnedRow(int i, TapRows& t, bool& tooMany) {
  // (A zone that does not shape the plan: as without one.)
  if (!zone_ || cellsFollow_) {
    buildTurnedCols(i, 0, in_.outCols - 1, t, tooMany);
    return;
  }
  const int cols = in_.outCols;
  // (The row's turned points: those the grid's step apart and the last
  // first, then those the row works out in full between them, the bits
  // row() gives each.)
  TurnedCols build(*this, i, 0, cols - 1, t, tooMany);
  uint8_t* const kindRow = build.kindRow;
  const int step = build.step;
  std::vector<int>& some = build.some;
  clearZoneRow(i);
  // Where one of two pixels a step apart reads the rewrite zone, every
  // pixel between them is worked out in full: they go with the pixels the
  // step apart, as one run of columns (all the row's points turned at once
  // where they are more than half of it).
  auto readsTheZone = [&](int j) {
    return zone_ && zone_->touches(bilinear::resolveAxis<Border::Wrap>(t.x[j], in_.W),
                                   bilinear::resolveAxis<Border::Clamp>(t.y[j], in_.H));
  };
  std::vector<uint8_t>& inFull = t.inFull;
  inFull.assign(static_cast<size_t>(cols), 0);
  bool all = false;
  if (zone_) {
    some.clear();
    bool zoneBefore = readsTheZone(0);
    for (int j = 0; j < cols - 1;) {
      const int j0 = j;
      j = std::min(j + step, cols - 1);
      const bool zoneHere = readsTheZone(j);
      if (zoneBefore || zoneHere) {
        inFull[static_cast<size_t>(j0)] = 1;
        for (int m = j0 + 1; m < j; ++m) some.push_back(m);
      }
      zoneBefore = zoneHere;
    }
    all = some.size() * 2 > static_cast<size_t>(cols);
    if (all)
      turnedRows_.row(i, t.x, t.y, build.vector);
    else
      build.turn(some);
  }
  // Those in full first; eight at a time. (Around the zone, of the pixels
  // between two a step apart those the zone's step apart alone where its
  // segments fit; the others follow from them.)
  const int zoneStep = zoneStep_;
  auto segmentMiddle = [&](int j0, int j1, int m) {
    const int a = j0 + (m - j0) / zoneStep * zoneStep;
    return zoneStep > 1 && a != m && a + zoneStep <= j1;
  };
  build.stepsInFull([&](int j0, int j1) {
    if (inFull[static_cast<size_t>(j0)])
      for (int m = j0 + 1; m < j1; ++m)
        if (!segmentMiddle(j0, j1, m)) build.full(m);
  });
  // Then the pixels between two not on the line between theirs, and the
  // rest on it. (Through locals: a byte store may alias any member.)
  uint8_t* const zone = t.zone.data();
  thread_local std::vector<int> segments, middles;
  segments.clear();
  // (Never along the line from a pixel that reads the rewrite zone.)
  build.markInFull(inFull.data(), [&](int j0, int j1) {
    return !inFull[static_cast<size_t>(j0)] &&
           !(!zone[static_cast<size_t>(j0)] && !zone[static_cast<size_t>(j1)] && build.onTheLine(j0, j1));
  });
  if (!all && !some.empty()) build.turn(some);
  // The zone's segments from chainFirst on, one after another: the pixels
  // between those not on the line in full with the others.
  int chainFirst = -1, chainSegments = 0;
  auto chain = [&] {
    if (chainSegments > 0) {
      middles.clear();
      zoneChain(i, chainFirst, chainSegments, t, kindRow, middles);
      for (int m : middles) build.full(m);
    }
    chainFirst = -1;
    chainSegments = 0;
  };
  // (Those taken in full above: never along the line but in the zone's
  // segments.)
  build.spansAndRuns(inFull.data(), [&](int j0, int j1) {
    if (zoneStep > 1) {
      // (Spans one after another make one chain of segments.)
      const int n = (j1 - j0) / zoneStep;
      for (int s = 0; s < n; ++s) segments.push_back(j0 + s * zoneStep);
      if (chainFirst < 0 || chainFirst + chainSegments * zoneStep != j0) {
        chain();
        chainFirst = j0;
      }
      chainSegments += n;
      if ((j1 - j0) % zoneStep != 0) chain();
    }
  });
  chain();
  build.finish();
  // A segment's pixels between read the zone for the rows between where
  // they or its ends do, taken along the line or not (so that what those
  // rows take from them never depends on the zone's maps).
  for (int a : segments) {
    const int b = a + zoneStep;
    const uint8_t ends = zone[static_cast<size_t>(a)] | zone[static_cast<size_t>(b)];
    for (int m = a + 1; m < b; ++m) zone[static_cast<size_t>(m)] = ends | readsTheZone(m);
  }
}

namespace {

// Eight bytes at p, each with `clear` taken away, are all `value`.
inline bool allEight(const uint8_t* p, uint8_t value, uint8_t clear) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  constexpr uint64_t kEach = 0x0101010101010101ull;
  return (v & ~(kEach * clear)) == kEach * value;
}

#if defined(__x86_64__)
// alongTheLine's nearness of one lens for eight columns at once, in its
// operations: |(u1 − u0)·cols| and |(v1 − v0)·rows| at most kNear.
__attribute__((target("avx2"))) bool nearEight(const float* u0, const float* v0, const float* u1,
                                               const float* v1, float cols, float rows,
                                               float bound) {
  const __m256 sign = _mm256_set1_ps(-0.0f), vb = _mm256_set1_ps(bound);
  const __m256 du = _mm256_andnot_ps(
      sign, _mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(u1), _mm256_loadu_ps(u0)), _mm256_set1_ps(cols)));
  const __m256 dv = _mm256_andnot_ps(
      sign, _mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(v1), _mm256_loadu_ps(v0)), _mm256_set1_ps(rows)));
  const __m256 ok = _mm256_and_ps(_mm256_cmp_ps(du, vb, _CMP_LE_OQ), _mm256_cmp_ps(dv, vb, _CMP_LE_OQ));
  return _mm256_movemask_ps(ok) == 0xff;
}
#endif

}  // namespace

void BlendPlan::betweenColumns(int r0, int r1, const TapRows& t0, const TapRows& t1,
                               BetweenColumns& c) const {
  const size_t cols = static_cast<size_t>(in_.outCols);
  const RowMarks m{kind_.get() + static_cast<size_t>(r0) * cols, kind_.get() + static_cast<size_t>(r1) * cols,
                   pair_.get() + static_cast<size_t>(r0) * cols, pair_.get() + static_cast<size_t>(r1) * cols,
                   t0.zone.data(), t1.zone.data()};
  betweenColumnsOf(m, t0, t1, 0, in_.outCols, c);
}

void BlendPlan::betweenColumnsOf(const RowMarks& m, const TapRows& t0, const TapRows& t1, int first, int width,
                                 BetweenColumns& c) const {
  c.spans.clear();
  c.full.clear();
  const uint8_t* above = m.kind0;
  const uint8_t* below = m.kind1;
  const uint8_t* pairAbove = m.pair0;
  const uint8_t* pairBelow = m.pair1;
  int spanFirst = -1;
  uint8_t spanKind = 0, spanPair = 0;
  auto close = [&](int end) {
    if (spanFirst >= 0) c.spans.push_back({spanFirst, end, spanKind, spanPair});
    spanFirst = -1;
  };
#if defined(__x86_64__)
  const bool vector = vectorRowsAllowed();
#endif
  // (A zone that does not shape the plan takes no part.)
  const bool zoneShapes = !cellsFollow_;
  // Eight columns after one on the line that are on it too, of its kind and
  // lenses (alongTheLine's test, eight at a time).
  auto sameEight = [&](int j, uint8_t kind, uint8_t pair) {
#if defined(__x86_64__)
    if (!vector || j + 8 > width) return false;
    if (!allEight(above + j, kind, kNoVector) || !allEight(below + j, kind, kNoVector) ||
        !allEight(pairAbove + j, pair, 0) || !allEight(pairBelow + j, pair, 0) ||
        (zoneShapes && (!allEight(m.zone0 + j, 0, 0) || !allEight(m.zone1 + j, 0, 0))))
      return false;
    const BlendPlanInputs::Lens& A = in_.lens[pair & 15];
    if (!nearEight(t0.ua + j, t0.va + j, t1.ua + j, t1.va + j, static_cast<float>(A.cols),
                   static_cast<float>(A.rows), kNear))
      return false;
    if ((kind & kKindMask) != kTwo) return true;
    const BlendPlanInputs::Lens& B = in_.lens[pair >> 4];
    return nearEight(t0.ub + j, t0.vb + j, t1.ub + j, t1.vb + j, static_cast<float>(B.cols),
                     static_cast<float>(B.rows), kNear);
#else
    (void)j, (void)kind, (void)pair;
    return false;
#endif
  };
  for (int j = first; j < width;) {
    const uint8_t k0 = static_cast<uint8_t>(above[j] & ~kNoVector);
    const uint8_t k1 = static_cast<uint8_t>(below[j] & ~kNoVector);
    const uint8_t p0 = pairAbove[j], p1 = pairBelow[j];
    const size_t col = static_cast<size_t>(j);
    if ((!zoneShapes || (!m.zone0[col] && !m.zone1[col])) && alongTheLine(k0, k1, p0, p1, t0, col, t1, col)) {
      if (spanFirst >= 0 && (spanKind != k0 || spanPair != p0)) close(j);
      if (spanFirst < 0) {
        spanFirst = j;
        spanKind = k0;
        spanPair = p0;
      }
      ++j;
      while (sameEight(j, k0, p0)) j += 8;
      continue;
    }
    close(j);
    c.full.push_back(j);
    ++j;
  }
  close(width);
}

namespace {
// d = a + (b − a)·f over [first, end).
void lerpSpan(const float* a, const float* b, float f, int first, int end, float* d) {
  int j = first;
#if defined(__x86_64__)
  if (BlendPlan::vectorRowsAllowed()) j = lerpVector(a, b, f, first, end, d);
#endif
  for (; j < end; ++j) d[j] = a[j] + (b[j] - a[j]) * f;
}
}  // namespace

void BlendPlan::setSpanBetween(size_t at, const BetweenColumns::Span& s, float f, const TapRows& t0,
                               const TapRows& t1, TapRows& t, uint8_t* kindRow) {
  const bool two = (s.kind & kKindMask) == kTwo;
#if defined(__x86_64__)
  if (vectorRowsAllowed() && s.end - s.first >= 8) {
    // (The positions on the line rounded as they are worked out, in the
    // operations of lerpSpan and setSpan: the same bits.)
    setKindAndPair(at, s.first, s.end, s.kind, s.pair, kindRow);
    SecondRow& second = t.second;
    auto taps = [&](int lens, bool b, const float* u0, const float* u1, const float* v0, const float* v1) {
      const auto [offsets, fracs] = tapsOut(b, at, second);
      const BlendPlanInputs::Lens& L = in_.lens[lens];
      const int a = s.first;
      int j = a + fixedTapsBetweenVector(u0 + a, u1 + a, v0 + a, v1 + a, f, s.end - a, L.cols, L.rows,
                                         static_cast<int>(L.step), L.elemSize, lastVectorRead(lens), offsets + a,
                                         fracs + a, kindRow + a);
      for (; j < s.end; ++j) {
        const float uv[2] = {u0[j] + (u1[j] - u0[j]) * f, v0[j] + (v1[j] - v0[j]) * f};
        setFixedTap(lens, uv, offsets[j], fracs[j], kindRow[j]);
      }
    };
    taps(s.pair & 15, false, t0.ua, t1.ua, t0.va, t1.va);
    if (!two) return;
    taps(s.pair >> 4, true, t0.ub, t1.ub, t0.vb, t1.vb);
    uint16_t* share = second.share.data();
    int j = sharesBetweenVector(t0.share, t1.share, f, s.first, s.end, share);
    for (; j < s.end; ++j)
      share[j] = static_cast<uint16_t>(
          std::lrint((t0.share[j] + (t1.share[j] - t0.share[j]) * f) * (1 << kWeightBits)));
    return;
  }
#endif
  lerpSpan(t0.ua, t1.ua, f, s.first, s.end, t.ua);
  lerpSpan(t0.va, t1.va, f, s.first, s.end, t.va);
  // (A one-lens span reads no second lens and no share.)
  if (two) {
    lerpSpan(t0.ub, t1.ub, f, s.first, s.end, t.ub);
    lerpSpan(t0.vb, t1.vb, f, s.first, s.end, t.vb);
    lerpSpan(t0.share, t1.share, f, s.first, s.end, t.share);
  }
  setSpan(at, s.first, s.end, s.kind, s.pair, t, kindRow);
}

void BlendPlan::buildBetweenRow(int i, float f, const BetweenColumns& c, const TapRows& t0,
                                const TapRows& t1, TapRows& t, bool& tooMany) {
  const size_t at = static_cast<size_t>(i) * static_cast<size_t>(in_.outCols);
  uint8_t* kindRow = kind_.get() + at;
  for (const BetweenColumns::Span& s : c.spans) setSpanBetween(at, s, f, t0, t1, t, kindRow);
  // (More than half the row in full, as across the rewrite zone: the row's
  // turned points at once, the bits point() gives each; fewer, just their
  // points, eight at a time as well: the gathered columns cost less than
  // turning the pixels not asked for.)
  const bool wholeRow = c.full.size() * 2 > static_cast<size_t>(in_.outCols);
  // Of runs of such columns, the zone's segments (a multiple of its step to
  // the next): their ends first, the pixels between from them.
  thread_local std::vector<int> first, segments;
  const std::vector<int>* now = &c.full;
  segments.clear();
  const int step = zoneStep_;
  if (step > 1) {
    first.clear();
    const std::vector<int>& f = c.full;
    for (size_t k = 0; k < f.size();) {
      size_t e = k;
      while (e + 1 < f.size() && f[e + 1] == f[e] + 1) ++e;
      // Columns f[k] .. f[e]: segments from the first multiple of the step.
      int a = (f[k] + step - 1) / step * step;
      for (int j = f[k]; j <= f[e]; ++j) {
        if (j == a && a + step <= f[e]) {
          segments.push_back(a);
          first.push_back(a);
          j = a + step - 1;  // (its end starts the next, or is added below)
          a += step;
          continue;
        }
        if (j == a) a += step;
        first.push_back(j);
      }
      k = e + 1;
    }
    now = &first;
  }
  thread_local std::vector<float> px, py;
  auto turnAndBuild = [&](const std::vector<int>& js) {
    const int many = static_cast<int>(js.size());
    if (!wholeRow) {
      px.resize(js.size());
      py.resize(js.size());
      turnedRows_.points(i, js.data(), many, px.data(), py.data(), vectorRowsAllowed());
    }
    // (Eight at a time.)
    EightPixels full;
    auto flush = [&](const int* cols, const float* xs, const float* ys, int n) {
      fullTurnedPixels(i, cols, xs, ys, n, t, tooMany);
    };
    for (int k = 0; k < many; ++k) {
      if (tooMany) break;
      const int j = js[static_cast<size_t>(k)];
      if (wholeRow)
        full.add(j, t.x[j], t.y[j], flush);
      else
        full.add(j, px[static_cast<size_t>(k)], py[static_cast<size_t>(k)], flush);
    }
    full.finish(flush);
  };
  if (wholeRow) turnedRows_.row(i, t.x, t.y, vectorRowsAllowed());
  turnAndBuild(*now);
  if (segments.empty() || tooMany) return;
  thread_local std::vector<int> later;
  later.clear();
  for (size_t s = 0; s < segments.size();) {
    // (Segments one after another in one chain.)
    size_t e = s + 1;
    while (e < segments.size() && segments[e] == segments[e - 1] + step) ++e;
    zoneChain(i, segments[s], static_cast<int>(e - s), t, kindRow, later);
    s = e;
  }
  if (!later.empty()) turnAndBuild(later);
}

// The check of the closed-form turn. A layout takes it where, at sample
// pixels over the grid under a few turns (a small yaw, the poles brought to
// the equator, an oblique one), the lens positions and blend shares it gives
// stay within kFastTurnLevels levels of the formula's, the bound the plan's
// tests hold the row turn to against the per-pixel turn: a position error
// of e lens pixels counts kEdgeLevels·e levels (the steepest edge of a lens
// image: a lens spreads a hard edge of 255 levels over two pixels at
// least), a share error of s 255·s, a lens alone where the formula mixes
// it with another by a share s of it 255·(1 − s). Pixels of another kind or
// lens pair altogether (a coverage edge passing between two sample points)
// may be kFastTurnOtherKinds of the samples at most, as the tests let 2 % of
// the values differ at all. It measures the three things the fast build
// differs in: the closed-form point itself, and the pixel halfway between
// two worked out in full a grid's step of columns and of rows apart, on the
// line between theirs. Measured on the 4 x 4 grid: 1.3 to 1.8 levels on the
// 5760 x 2880 and 2880 x 1440 grids of a 5760 template, 1.0 on the
// 1920 x 960 grid of a 1920 template, 2.03 on its 960 x 480 grid (the rows
// between a step of 4 apart; 0.03 for the point itself, so the grid of two
// rows holds there); 80 and more on a 64 x 32 template or a 160 x 80
// panorama.
//
// The error of a pixel taken along the line grows with the square of the
// step, and a step of panorama pixels spans more of the sphere (and of the
// lens) the smaller the panorama: the grid is chosen per layout, the
// coarsest of kTurnGrids whose measure holds (over the whole grid first,
// then outside the rewrite zone), down to every pixel worked out in full
// from the closed-form turn; the per-pixel turn only where even the point
// does not hold.
namespace {
constexpr float kFastTurnLevels = 2.0f;
constexpr float kFastTurnOtherKinds = 0.01f;
constexpr float kEdgeLevels = 128.0f;
constexpr int kProbeCols = 48, kProbeRows = 24;
// Columns and rows apart of the pixels worked out in full, coarsest first.
constexpr BlendPlan::TurnGrid kTurnGrids[] = {{4, 4}, {4, 2}, {2, 2}, {2, 1}, {1, 1}};
bool holdsTheBound(const BlendPlan::TurnMeasure& m) {
  return m.levels <= kFastTurnLevels && m.otherKinds <= kFastTurnOtherKinds;
}
std::atomic<bool> gZoneSegments{true};
std::atomic<bool> gGridCells{true};

}  // namespace

BlendPlan::Probe BlendPlan::probeAt(float x, float y) const {
  constexpr int kMax = BlendPlanInputs::kMaxLenses;
  const AxisCell cx = bilinear::resolveAxis<Border::Wrap>(x, in_.W);
  const AxisCell cy = bilinear::resolveAxis<Border::Clamp>(y, in_.H);
  int lensOf[kMax] = {};
  float w[kMax] = {};
  float uv[kMax][2] = {};
  const int n = lensesAt(cx, cy, template_cells::coverageBits(coverageView_, x, y), lensOf, w, uv);
  Probe p;
  if (n == 0 || n > 2) {
    p.kind = n == 0 ? kZero : kMany;
    return p;
  }
  p.kind = n == 1 && plainWeight(w[0]) ? kOne : kTwo;
  const int b = n == 2 ? 1 : 0;
  p.pair = static_cast<uint8_t>(p.kind == kOne ? lensOf[0] : lensOf[0] | lensOf[b] << 4);
  for (int k = 0; k < 2; ++k) {
    const BlendPlanInputs::Lens& L = in_.lens[lensOf[k == 0 ? 0 : b]];
    p.px[k] = uv[k == 0 ? 0 : b][0] * static_cast<float>(L.cols);
    p.py[k] = uv[k == 0 ? 0 : b][1] * static_cast<float>(L.rows);
  }
  if (p.kind == kTwo) {
    const double w0 = w[0], w1 = n == 2 ? w[1] : 0.0;
    double r = w0 / (w0 + w1);
    if (!(r >= 0.0 && r <= 1.0)) r = w0 >= w1 ? 1.0 : 0.0;
    p.share = static_cast<float>(r);
  }
  return p;
}

float BlendPlan::levelsOff(const Probe& a, const Probe& b) {
  // One lens against a mix of it and another (the edge of the blend zone
  // between two pixels worked out in full): the mix's share of the other.
  const bool aOne = a.kind == kOne && b.kind == kTwo && (b.pair & 15) == a.pair;
  const bool bOne = b.kind == kOne && a.kind == kTwo && (a.pair & 15) == b.pair;
  if (aOne || bOne) {
    const Probe& one = aOne ? a : b;
    const Probe& two = aOne ? b : a;
    const float e = std::max(std::fabs(one.px[0] - two.px[0]), std::fabs(one.py[0] - two.py[0]));
    return std::max(kEdgeLevels * e, 255.0f * (1.0f - two.share));
  }
  if (a.kind != b.kind || a.pair != b.pair) return -1.0f;
  if (a.kind != kOne && a.kind != kTwo) return 0.0f;
  const int taps = a.kind == kTwo ? 2 : 1;
  float e = 0.0f;
  for (int k = 0; k < taps; ++k)
    e = std::max({e, std::fabs(a.px[k] - b.px[k]), std::fabs(a.py[k] - b.py[k])});
  const float share = a.kind == kTwo ? std::fabs(a.share - b.share) : 0.0f;
  return std::max(kEdgeLevels * e, 255.0f * share);
}

BlendPlan::TurnMeasure BlendPlan::measureFastTurn(const TemplateRewriteZone* zone, TurnGrid grid) const {
  const float xs = xStep(), ys = yStep();
  const int cols = in_.outCols, rows = in_.outRows;
  const int step = grid.cols, stepRows = grid.rows;
  TurnMeasure m;
  if (cols <= step || rows <= stepRows) {
    m.levels = 255.0f;
    return m;
  }
  int probes = 0, others = 0;
  auto count = [&](float levels) {
    ++probes;
    if (levels < 0.0f)
      ++others;
    else
      m.levels = std::max(m.levels, levels);
  };
  // Pixels the fast build takes in full and the ones halfway between.
  auto lerp = [](const Probe& a, const Probe& b) {
    Probe m = a;
    for (int k = 0; k < 2; ++k) {
      m.px[k] = a.px[k] + (b.px[k] - a.px[k]) * 0.5f;
      m.py[k] = a.py[k] + (b.py[k] - a.py[k]) * 0.5f;
    }
    m.share = a.share + (b.share - a.share) * 0.5f;
    return m;
  };
  // Two pixels a few apart that the build takes along the line.
  auto along = [&](const Probe& a, const Probe& b) {
    if (a.kind != b.kind || a.pair != b.pair || (a.kind != kOne && a.kind != kTwo)) return false;
    const int taps = a.kind == kTwo ? 2 : 1;
    for (int k = 0; k < taps; ++k)
      if (std::fabs(a.px[k] - b.px[k]) > kNear || std::fabs(a.py[k] - b.py[k]) > kNear) return false;
    return true;
  };
  // (Pixels that read the rewrite zone are worked out in full from the maps
  // as a rewrite leaves them, and no pixel is taken along the line from
  // one: the samples that would read it are left out.)
  auto inZone = [&](float x, float y) {
    return zone && zone->touches(bilinear::resolveAxis<Border::Wrap>(x, in_.W),
                                 bilinear::resolveAxis<Border::Clamp>(y, in_.H));
  };
  static const float kTurns[][4] = {{0, 0, 1, 30}, {1, 0, 0, 90}, {0.3f, 0.8f, 0.5f, 45}};
  TurnedRows fast;
  for (const auto& t : kTurns) {
    float R[9];
    axisRotation(t[0], t[1], t[2], t[3], R);
    fast.prepare(R, cols, xs, ys, in_.W, in_.H);
    bool zoned = false;
    auto closedForm = [&](int i, int j) {
      float x, y;
      fast.point(i, j, x, y);
      zoned = inZone(x, y);
      return probeAt(x, y);
    };
    auto formula = [&](int i, int j) {
      float x = static_cast<float>(j) * xs, y = static_cast<float>(i) * ys;
      rotatePanoramaPoint(x, y, R, in_.directions, in_.W, in_.H);
      zoned = inZone(x, y);
      return probeAt(x, y);
    };
    for (int si = 0; si < kProbeRows; ++si) {
      const int i = (rows - 1 - stepRows) * si / (kProbeRows - 1) / stepRows * stepRows;
      for (int sj = 0; sj < kProbeCols; ++sj) {
        const int j = (cols - 1 - step) * sj / (kProbeCols - 1) / step * step;
        const Probe p = closedForm(i, j);
        if (zoned) continue;
        const Probe exact = formula(i, j);
        if (!zoned) count(levelsOff(p, exact));
        // (A step of one takes no pixel along the line.)
        const Probe right = step > 1 ? closedForm(i, j + step) : Probe{};
        if (step > 1 && !zoned && along(p, right)) {
          const Probe half = formula(i, j + step / 2);
          if (!zoned) count(levelsOff(lerp(p, right), half));
        }
        const Probe below = stepRows > 1 ? closedForm(i + stepRows, j) : Probe{};
        if (stepRows > 1 && !zoned && along(p, below)) {
          const Probe half = formula(i + stepRows / 2, j);
          if (!zoned) count(levelsOff(lerp(p, below), half));
        }
      }
    }
  }
  m.otherKinds = probes ? static_cast<float>(others) / static_cast<float>(probes) : 0.0f;
  return m;
}

void BlendPlan::setZoneSegmentsAllowed(bool allowed) { gZoneSegments = allowed; }
bool BlendPlan::zoneSegmentsAllowed() { return gZoneSegments; }
void BlendPlan::setGridCellUpdatesAllowed(bool allowed) { gGridCells = allowed; }
bool BlendPlan::gridCellUpdatesAllowed() { return gGridCells; }

void BlendPlan::updateCells(const TemplateDirtyTiles& dirty, ThreadPool& pool, int bands) {
  const int rows = in_.outRows, cols = in_.outCols, step = turnGrid_.cols;
  using Ranges = std::vector<std::pair<int, int>>;
  cellRanges_.resize(static_cast<size_t>(rows));
  // (Strips as the build takes them: its rows built in full are the same.)
  runRowStripsOnPool(pool, bands, rows, buildBandRows(), [&](int first, int end) {
    thread_local TapRows t0, t1, tb;
    thread_local BetweenColumns between;
    thread_local std::vector<int> grid;
    thread_local std::vector<Ranges> gridRanges;
    thread_local Ranges cells;
    for (TapRows* t : {&t0, &t1, &tb}) t->resize(static_cast<size_t>(cols));
    for (int i = first; i < end; ++i) cellRanges_[static_cast<size_t>(i)].clear();
    // The columns of row i that may change, grid columns apart: from two
    // steps before the step of each pixel that reads a marked tile to two
    // after (the steps at either end keep both ends, so their pixels and
    // those ends' entries are what they were).
    auto around = [&](int i, Ranges& out) {
      forZonePixelsUnder(dirty, i, [&](int j, float, float, const AxisCell&, const AxisCell&) {
        const int g = j / step * step;
        out.emplace_back(std::max(0, g - 2 * step), std::min(cols - 1, g + 2 * step));
      });
    };
    auto merge = [](Ranges& r) {
      if (r.empty()) return;
      std::sort(r.begin(), r.end());
      size_t n = 0;
      for (const auto& [a, b] : r) {
        if (n > 0 && a <= r[n - 1].second)
          r[n - 1].second = std::max(r[n - 1].second, b);
        else
          r[n++] = {a, b};
      }
      r.resize(n);
    };
    bool tooMany = false;
    // A row built in full again over the ranges (their taps in t), as the
    // build builds it; an end inside the row keeps its entries.
    auto gridRow = [&](int r, TapRows& t, const Ranges& over) {
      const size_t at = static_cast<size_t>(r) * static_cast<size_t>(cols);
      uint8_t* kindRow = kind_.get() + at;
      unpackSecond(r, t.second);
      for (const auto& [a, b] : over) {
        struct Kept {
          int j;
          uint8_t kind, pair;
          int32_t o, o2;
          uint16_t f, f2, share;
        } kept[2];
        int n = 0;
        for (int e : {a, b})
          if (e > 0 && e < cols - 1) {
            const size_t c = static_cast<size_t>(e);
            kept[n++] = {e, kindRow[e], pair_[at + c], oA_[at + c], t.second.o[c], fA_[at + c], t.second.f[c],
                         t.second.share[c]};
          }
        buildTurnedCols(r, a, b, t, tooMany);
        for (int k = 0; k < n; ++k) {
          const Kept& v = kept[k];
          const size_t c = static_cast<size_t>(v.j);
          kindRow[v.j] = v.kind;
          pair_[at + c] = v.pair;
          oA_[at + c] = v.o;
          fA_[at + c] = v.f;
          t.second.o[c] = v.o2;
          t.second.f[c] = v.f2;
          t.second.share[c] = v.share;
        }
        keepGridCols(r, t, a, b);
      }
      cutRuns(r, t.second);
    };
    grid.clear();
    grid.push_back(first);
    for (int r = first; r < end - 1;) grid.push_back(r = std::min(r + turnGrid_.rows, end - 1));
    gridRanges.resize(grid.size());
    for (size_t k = 0; k < grid.size(); ++k) {
      gridRanges[k].clear();
      around(grid[k], gridRanges[k]);
    }
    if (grid.size() == 1) {
      merge(gridRanges[0]);
      if (!gridRanges[0].empty()) gridRow(grid[0], t0, gridRanges[0]);
      for (const auto& [a, b] : gridRanges[0]) cellRanges_[static_cast<size_t>(first)].emplace_back(a, b + 1);
      return true;
    }
    for (size_t k = 0; k + 1 < grid.size() && !tooMany; ++k) {
      const int r0 = grid[k], r1 = grid[k + 1];
      // The cell's columns that may change: those of its rows.
      cells = gridRanges[k];
      cells.insert(cells.end(), gridRanges[k + 1].begin(), gridRanges[k + 1].end());
      for (int i = r0 + 1; i < r1; ++i) around(i, cells);
      merge(cells);
      if (cells.empty()) continue;
      gridRow(r0, t0, cells);
      gridRow(r1, t1, cells);
      for (int i = r0; i <= r1; ++i)
        for (const auto& [a, b] : cells) cellRanges_[static_cast<size_t>(i)].emplace_back(a, b + 1);
      const size_t c0 = static_cast<size_t>(r0) * static_cast<size_t>(cols);
      const size_t c1 = static_cast<size_t>(r1) * static_cast<size_t>(cols);
      const RowMarks m{kind_.get() + c0, kind_.get() + c1, pair_.get() + c0, pair_.get() + c1, t0.zone.data(),
                       t1.zone.data()};
      for (int i = r0 + 1; i < r1 && !tooMany; ++i) {
        const float f = static_cast<float>(i - r0) / static_cast<float>(r1 - r0);
        unpackSecond(i, tb.second);
        for (const auto& [a, b] : cells) {
          betweenColumnsOf(m, t0, t1, a, b + 1, between);
          clearZoneCols(i, a, b);
          buildBetweenRow(i, f, between, t0, t1, tb, tooMany);
        }
        cutRuns(i, tb.second);
      }
    }
    // (A row built in full lies in two cells: its ranges once.)
    for (int i = first; i < end; ++i) {
      Ranges& r = cellRanges_[static_cast<size_t>(i)];
      for (auto& [a, b] : r) --b;
      merge(r);
      for (auto& [a, b] : r) ++b;
    }
    return true;
  });
}

int BlendPlan::zoneStepFor(TurnGrid grid) const {
  // (The coarsest first: the grid's columns, then halves of them.)
  for (int step = grid.cols; step >= 2; step /= 2) {
    if (grid.cols % step != 0) continue;
    if (holdsTheBound(measureFastTurn(nullptr, TurnGrid{step, 1}))) return step;
  }
  return 1;
}

BlendPlan::FastTurn BlendPlan::fastTurnHolds() {
  const TurnLayout key{in_.W,           in_.H,          in_.outRows,     in_.outCols,
                       in_.maps.data,   in_.maps.step,  in_.weights.data, in_.coverage.data,
                       in_.directions.identity()};
  const TemplateRewriteZone* zone = zoneOf(in_);
  bool same = turnChecked_ && key == turnLayout_ && turnZone_ == zone;
  for (int k = 0; same && k < in_.count; ++k) same = turnLenses_[k] == in_.lens[k];
  if (!same) {
    turnLayout_ = key;
    turnZone_ = zone;
    for (int k = 0; k < in_.count; ++k) turnLenses_[k] = in_.lens[k];
    // The coarsest grid that holds. At each, over the whole grid first:
    // where it holds, the plan is the one it was without a zone (a rewrite
    // builds it again whole). Else outside the zone, whose pixels are then
    // worked out in full.
    turnForm_ = FastTurn::None;
    for (const TurnGrid& grid : kTurnGrids) {
      const TurnMeasure whole = measureFastTurn(nullptr, grid);
      // (The measure of the coarsest grid is kept where none holds.)
      if (&grid == kTurnGrids) turnMeasure_ = whole;
      if (holdsTheBound(whole)) {
        turnMeasure_ = whole;
        turnForm_ = FastTurn::Whole;
      } else if (zone) {
        const TurnMeasure outside = measureFastTurn(zone, grid);
        if (holdsTheBound(outside)) {
          turnMeasure_ = outside;
          turnForm_ = FastTurn::OutsideTheZone;
        }
      }
      if (turnForm_ != FastTurn::None) {
        turnGrid_ = grid;
        break;
      }
    }
    // Around the zone (worked out in full but for its segments), the
    // columns apart that hold over the whole grid.
    turnZoneStep_ = turnForm_ == FastTurn::OutsideTheZone ? zoneStepFor(turnGrid_) : 1;
    turnChecked_ = true;
  }
  return turnForm_;
}

void BlendPlan::buildTurnedRows(int first, int end, bool& tooMany) {
  // Rows the grid's step apart (and the strip's last) in full, the rows between
  // from them: a row between takes the turned points of the pixels it works
  // out in full alone.
  const size_t cols = static_cast<size_t>(in_.outCols);
  thread_local TapRows rows[3];
  thread_local BetweenColumns between;
  for (TapRows& r : rows) r.resize(cols);
  TapRows* t0 = &rows[0];
  TapRows* t1 = &rows[1];
  buildTurnedRow(first, *t0, tooMany);
  keepGridRow(first, *t0);
  cutRuns(first, t0->second);
  // Rows handed on (see build) a grid's step at a time, as soon as they
  // are done: those from `done` to the last row built in full.
  int done = first;
  for (int r0 = first; r0 < end - 1 && !tooMany;) {
    const int r1 = std::min(r0 + turnGrid_.rows, end - 1);
    buildTurnedRow(r1, *t1, tooMany);
    keepGridRow(r1, *t1);
    cutRuns(r1, t1->second);
    if (r1 - r0 > 1) betweenColumns(r0, r1, *t0, *t1, between);
    for (int i = r0 + 1; i < r1 && !tooMany; ++i) {
      const float f = static_cast<float>(i - r0) / static_cast<float>(r1 - r0);
      clearZoneRow(i);
      buildBetweenRow(i, f, between, *t0, *t1, rows[2], tooMany);
      cutRuns(i, rows[2].second);
    }
    if (rowsBuilt_ && !tooMany) {
      (*rowsBuilt_)(done, r1 + 1);
      done = r1 + 1;
    }
    std::swap(t0, t1);
    r0 = r1;
  }
  if (rowsBuilt_ && !tooMany && done < end) (*rowsBuilt_)(done, end);
}

}  // namespace cor
