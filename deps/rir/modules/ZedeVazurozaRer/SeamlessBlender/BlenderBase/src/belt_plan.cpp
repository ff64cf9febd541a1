#include "SeamlessBlender/belt_plan.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <opencv2/core/utility.hpp>

#include "maps/bilinear_core.h"
#include "maps/row_bands.h"
#include "TemplateBlender/blend_plan.h"

namespace cor {

namespace {
using bilinear::Border;
using bilinear::Coords;
}  // namespace

void BeltPlan::clear() {
  ready_ = false;
  factor_ = 1;
  slotCols_ = 0;
  stripRows_ = 1;
  taps_.clear();
  cell_.clear();
  ax_.clear();
  ay_.clear();
  strips_.clear();
  spans_.clear();
  stripBytes_ = 0;
  empty_.clear();
}

BeltPlan::Tap BeltPlan::tapAt(float x, float y, uint32_t at) const {
  // The remap's sampler: positions by the image size, both axes clamped.
  const bilinear::AxisCell cx =
      bilinear::resolveAxis<Border::Clamp>(bilinear::applyCoords<Coords::UnitBySize>(x, cols_), cols_);
  const bilinear::AxisCell cy =
      bilinear::resolveAxis<Border::Clamp>(bilinear::applyCoords<Coords::UnitBySize>(y, rows_), rows_);
  Tap t;
  t.offset = static_cast<int32_t>(static_cast<size_t>(cy.i0) * step_ + static_cast<size_t>(cx.i0));
  t.at = at | (cx.i1 == cx.i0 ? kFlatColumn : 0u) | (cy.i1 == cy.i0 ? kFlatRow : 0u);
  t.ax = cx.a;
  t.ay = cy.a;
  return t;
}

bool BeltPlan::start(const cv::Mat& beltMap, int cols, int rows, size_t step) {
  clear();
  if (beltMap.type() != CV_32FC2 || beltMap.empty() || cols < 1 || rows < 1 ||
      beltMap.total() > kPixel || static_cast<double>(step) * rows > 2147483647.0)
    return false;
  cols_ = cols;
  rows_ = rows;
  step_ = step;
  beltCols_ = beltMap.cols;
  beltRows_ = beltMap.rows;
  lastWord_ = static_cast<int64_t>(rows - 1) * static_cast<int64_t>(step) + cols - 4;
  return true;
}

void BeltPlan::build(const cv::Mat& map, int cols, int rows, size_t step) {
  if (!start(map, cols, rows, step)) return;
  taps_.reserve(map.total());
  for (int i = 0; i < map.rows; ++i) {
    const float* m = map.ptr<float>(i);
    for (int j = 0; j < map.cols; ++j) {
      const float x = m[2 * j], y = m[2 * j + 1];
      if (x == 0.0f && y == 0.0f) continue;
      taps_.push_back(tapAt(x, y, static_cast<uint32_t>(i * map.cols + j)));
    }
  }
  std::sort(taps_.begin(), taps_.end(),
            [](const Tap& a, const Tap& b) { return a.offset < b.offset; });
  ready_ = true;
}

void BeltPlan::buildReduced(const cv::Mat& fullPositions, const cv::Mat& workingMap, int factor,
                            int cols, int rows, size_t step) {
  if (!start(workingMap, cols, rows, step) || fullPositions.type() != CV_32FC2 || factor < 2 ||
      factor > 16 || fullPositions.cols != factor * workingMap.cols ||
      fullPositions.rows != factor * workingMap.rows)
    return;
  slotCols_ = (beltCols_ + 7) / 8 * 8;
  const int slots = factor * factor;
  const size_t rowTaps = static_cast<size_t>(slots) * static_cast<size_t>(beltCols_);
  const size_t taps = static_cast<size_t>(beltRows_) * rowTaps;
  // Eight more: the last lanes read on past a row's last taps.
  ax_.assign(taps + 8, 1.0f);
  ay_.assign(taps + 8, 1.0f);
  // The taps' cells as (row << 32 | column) keys (all bits set: no source)
  // and weights, by working row, eight columns (fewer at the row's end),
  // slot.
  std::vector<uint64_t> keys(taps, ~uint64_t{0});
  for (int r = 0; r < beltRows_; ++r) {
    for (int s = 0; s < slots; ++s) {
      const float* m = fullPositions.ptr<float>(r * factor + s / factor);
      for (int j = 0; j < beltCols_; ++j) {
        const int c = j * factor + s % factor;
        const float x = m[2 * c], y = m[2 * c + 1];
        if (x == 0.0f && y == 0.0f) continue;
        const bilinear::AxisCell cx = bilinear::resolveAxis<Border::Clamp>(
            bilinear::applyCoords<Coords::UnitBySize>(x, cols_), cols_);
        const bilinear::AxisCell cy = bilinear::resolveAxis<Border::Clamp>(
            bilinear::applyCoords<Coords::UnitBySize>(y, rows_), rows_);
        const int j0 = j / 8 * 8, lanes = std::min(8, beltCols_ - j0);
        const size_t t = static_cast<size_t>(r) * rowTaps + static_cast<size_t>(j0 * slots + s * lanes + j - j0);
        ax_[t] = cx.a;
        ay_[t] = cy.a;
        keys[t] = static_cast<uint64_t>(cy.i0) << 32 | static_cast<uint32_t>(cx.i0);
      }
    }
  }
  // Strips of as many working rows as keep each within the reach of a
  // cell's 16-bit offset.
  for (int stripRows = 32; stripRows >= 1; stripRows /= 2) {
    if (layOutStrips(keys, stripRows)) {
      empty_.assign(workingMap.total(), 0);
      for (int i = 0; i < beltRows_; ++i) {
        const float* e = workingMap.ptr<float>(i);
        for (int j = 0; j < beltCols_; ++j)
          empty_[static_cast<size_t>(i * beltCols_ + j)] = e[2 * j] == 0.0f && e[2 * j + 1] == 0.0f;
      }
      factor_ = factor;
      ready_ = true;
      return;
    }
  }
  clear();
}

bool BeltPlan::layOutStrips(const std::vector<uint64_t>& keys, int stripRows) {
  const size_t rowTaps = keys.size() / static_cast<size_t>(beltRows_);
  stripRows_ = stripRows;
  strips_.clear();
  spans_.clear();
  stripBytes_ = 0;
  cell_.assign(keys.size() + 8, 0);
  // A strip's taps that have a source, as (cell key, tap) in the cells'
  // order: each tap is given its cell's offset as the spans are laid out
  // (taps of one cell are given the same, whatever their order).
  std::vector<std::pair<uint64_t, uint32_t>> sorted, byColumn;
  // Sorted by column, then by row, each stably by counting: a strip holds
  // hundreds of thousands of taps, and a comparison sort of them cost more
  // than the rest of the plan's set-up.
  std::vector<uint32_t> columnStart(static_cast<size_t>(cols_) + 1), rowStart(static_cast<size_t>(rows_) + 1);
  const auto column = [](uint64_t key) { return static_cast<size_t>(key & 0xffffffffu); };
  const auto row = [](uint64_t key) { return static_cast<size_t>(key >> 32); };
  for (int first = 0; first < beltRows_; first += stripRows) {
    const size_t t0 = static_cast<size_t>(first) * rowTaps;
    const size_t t1 = static_cast<size_t>(std::min(first + stripRows, beltRows_)) * rowTaps;
    std::fill(columnStart.begin(), columnStart.end(), 0u);
    std::fill(rowStart.begin(), rowStart.end(), 0u);
    size_t count = 0;
    for (size_t t = t0; t < t1; ++t)
      if (keys[t] != ~uint64_t{0}) {
        ++columnStart[column(keys[t]) + 1];
        ++rowStart[row(keys[t]) + 1];
        ++count;
      }
    for (size_t i = 1; i < columnStart.size(); ++i) columnStart[i] += columnStart[i - 1];
    for (size_t i = 1; i < rowStart.size(); ++i) rowStart[i] += rowStart[i - 1];
    byColumn.resize(count);
    sorted.resize(count);
    for (size_t t = t0; t < t1; ++t)
      if (keys[t] != ~uint64_t{0})
        byColumn[columnStart[column(keys[t])]++] = {keys[t], static_cast<uint32_t>(t - t0)};
    for (const std::pair<uint64_t, uint32_t>& tap : byColumn) sorted[rowStart[row(tap.first)]++] = tap;
    // Each lens row's cells in spans of columns (gaps of a few columns are
    // copied with them), four zero bytes first.
    Strip strip;
    strip.spanBegin = static_cast<uint32_t>(spans_.size());
    uint32_t bytes = 4;
    constexpr int kGap = 8;
    for (size_t k = 0; k < sorted.size();) {
      const int y = static_cast<int>(sorted[k].first >> 32);
      const int x0 = static_cast<int>(sorted[k].first & 0xffffffffu);
      int x1 = x0;
      size_t e = k;
      for (; e < sorted.size() && static_cast<int>(sorted[e].first >> 32) == y &&
             static_cast<int>(sorted[e].first & 0xffffffffu) - x1 <= kGap;
           ++e) {
        x1 = static_cast<int>(sorted[e].first & 0xffffffffu);
        // (Past 16 bits the strip is refused below, and the layout with it.)
        cell_[t0 + sorted[e].second] = static_cast<uint16_t>(bytes + 2 * static_cast<uint32_t>(x1 - x0));
      }
      Span span;
      span.from = static_cast<int32_t>(static_cast<size_t>(y) * step_);
      span.below = y + 1 < rows_ ? static_cast<int32_t>(step_) : 0;
      span.first = x0;
      span.count = x1 + 2 - x0;  // each cell's second column too
      span.to = static_cast<int32_t>(bytes);
      spans_.push_back(span);
      bytes += 2 * static_cast<uint32_t>(span.count);
      k = e;
    }
    // A cell's four bytes start within 16 bits.
    if (bytes - 4 > 0xffffu) return false;
    strip.spanEnd = static_cast<uint32_t>(spans_.size());
    strip.bytes = bytes;
    strips_.push_back(strip);
    stripBytes_ = std::max(stripBytes_, bytes);
  }
  return true;
}

bool BeltPlan::fits(const cv::Mat& lens, const cv::Mat& belt) const {
  return ready_ && lens.type() == CV_8UC1 && lens.cols == cols_ && lens.rows == rows_ &&
         lens.step[0] == step_ && belt.type() == CV_8UC1 && belt.cols == beltCols_ &&
         belt.rows == beltRows_ && belt.isContinuous();
}

inline uint8_t BeltPlan::tapValue(const uint8_t* base, ptrdiff_t step, const Tap& t) {
  const uint8_t* p = base + t.offset;
  const ptrdiff_t dx = (t.at & kFlatColumn) ? 0 : 1;
  const ptrdiff_t dy = (t.at & kFlatRow) ? 0 : step;
  const bilinear::Weights w = bilinear::cornerWeights(t.ax, t.ay);
  const float v = bilinear::combine<bilinear::Sum::TopRightFirst>(
      static_cast<float>(p[0]), static_cast<float>(p[dx]), static_cast<float>(p[dy]),
      static_cast<float>(p[dy + dx]), w);
  return bilinear::storeValue<uint8_t>(v);
}

// The same eight-lane rows the blend plan takes, on the same processors.
bool BeltPlan::vectorAvailable() { return BlendPlan::vectorRowsAvailable(); }

#if defined(__x86_64__)
namespace {

#define COR_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// cornerWeights, then combine<TopRightFirst> of eight cells' corners (as
// 32-bit integers), ((tr·wtr + tl·wtl) + bl·wbl) + br·wbr, then
// storeValue<uint8_t>: truncated to int, then its low byte.
COR_AVX2_INLINE __m256i combined8(__m256i tlI, __m256i trI, __m256i blI, __m256i brI, __m256 ax,
                                  __m256 ay) {
  const __m256 wtl = _mm256_mul_ps(ax, ay);
  const __m256 wtr = _mm256_sub_ps(ay, wtl);
  const __m256 wbl = _mm256_sub_ps(ax, wtl);
  const __m256 wbr = _mm256_add_ps(_mm256_sub_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), ax), ay), wtl);
  __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(trI), wtr), _mm256_mul_ps(_mm256_cvtepi32_ps(tlI), wtl));
  v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_cvtepi32_ps(blI), wbl));
  v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_cvtepi32_ps(brI), wbr));
  return _mm256_and_si256(_mm256_cvttps_epi32(v), _mm256_set1_epi32(0xff));
}

// tapValue of eight cells, a lane each: their first corners' offsets, those
// of their second rows, where they have a second column (all bits set) and
// their weights; the values as 32-bit integers.
COR_AVX2_INLINE __m256i cornerValues8(const uint8_t* base, __m256i offset, __m256i lower,
                                      __m256i twoColumns, __m256 ax, __m256 ay) {
  const __m256i top = _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), offset, 1);
  const __m256i bottom = _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), lower, 1);
  const __m256i byte = _mm256_set1_epi32(0xff);
  const __m256i tlI = _mm256_and_si256(top, byte), blI = _mm256_and_si256(bottom, byte);
  const __m256i trI = _mm256_blendv_epi8(tlI, _mm256_and_si256(_mm256_srli_epi32(top, 8), byte), twoColumns);
  const __m256i brI =
      _mm256_blendv_epi8(blI, _mm256_and_si256(_mm256_srli_epi32(bottom, 8), byte), twoColumns);
  return combined8(tlI, trI, blI, brI, ax, ay);
}

#undef COR_AVX2_INLINE

}  // namespace

__attribute__((target("avx2"))) bool BeltPlan::eightValues(const uint8_t* base, ptrdiff_t step,
                                                           size_t k, size_t end, int32_t* at,
                                                           int32_t* value) const {
  // Eight taps of 16 bytes, two a register, turned into their four fields
  // (lanes in the order 0 2 4 6 1 3 5 7).
  const __m256i* p = reinterpret_cast<const __m256i*>(taps_.data() + k);
  const __m256i r0 = _mm256_loadu_si256(p), r1 = _mm256_loadu_si256(p + 1);
  const __m256i r2 = _mm256_loadu_si256(p + 2), r3 = _mm256_loadu_si256(p + 3);
  const __m256i t0 = _mm256_unpacklo_epi32(r0, r1), t1 = _mm256_unpackhi_epi32(r0, r1);
  const __m256i t2 = _mm256_unpacklo_epi32(r2, r3), t3 = _mm256_unpackhi_epi32(r2, r3);
  const __m256i offset = _mm256_unpacklo_epi64(t0, t2);
  const __m256i flags = _mm256_unpackhi_epi64(t0, t2);
  const __m256 ax = _mm256_castsi256_ps(_mm256_unpacklo_epi64(t1, t3));
  const __m256 ay = _mm256_castsi256_ps(_mm256_unpackhi_epi64(t1, t3));
  // The second row is `step` on but on a flat row; its four bytes from
  // there must lie in the image.
  const __m256i zero = _mm256_setzero_si256();
  const __m256i twoRows = _mm256_cmpeq_epi32(
      _mm256_and_si256(flags, _mm256_set1_epi32(static_cast<int32_t>(kFlatRow))), zero);
  const __m256i lower =
      _mm256_add_epi32(offset, _mm256_and_si256(twoRows, _mm256_set1_epi32(static_cast<int32_t>(step))));
  if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(lower, _mm256_set1_epi32(static_cast<int32_t>(lastWord_)))) != 0)
    return false;
  // The corners of the taps some taps ahead are asked for early: the reads
  // wait on memory far more than on the sums.
  constexpr size_t kAhead = 24;
  if (k + 8 + kAhead <= end) {
    for (size_t l = 0; l < 8; ++l) {
      const uint8_t* q = base + taps_[k + kAhead + l].offset;
      __builtin_prefetch(q);
      __builtin_prefetch(q + step);
    }
  }
  const __m256i twoColumns = _mm256_cmpeq_epi32(
      _mm256_and_si256(flags, _mm256_set1_epi32(static_cast<int32_t>(kFlatColumn))), zero);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(value), cornerValues8(base, offset, lower, twoColumns, ax, ay));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at),
                      _mm256_and_si256(flags, _mm256_set1_epi32(static_cast<int32_t>(kPixel))));
  return true;
}

__attribute__((target("avx2"))) void BeltPlan::rowSumsVector(const uint8_t* strip, int r,
                                                             int32_t* sums) const {
  // Per eight columns, each slot's eight taps: a cell's four bytes (its two
  // rows' first column, then their second) read at once.
  const int slots = factor_ * factor_;
  const size_t rowTaps = static_cast<size_t>(slots) * static_cast<size_t>(beltCols_);
  const uint16_t* cell = cell_.data() + static_cast<size_t>(r) * rowTaps;
  const float* ax = ax_.data() + static_cast<size_t>(r) * rowTaps;
  const float* ay = ay_.data() + static_cast<size_t>(r) * rowTaps;
  const __m256i byte = _mm256_set1_epi32(0xff);
  // Eight four-byte loads put together: on the processors measured they cost
  // less than a gather of the eight.
  const auto corner = [strip](const uint16_t* c) {
    int32_t v;
    std::memcpy(&v, strip + *c, 4);
    return v;
  };
  // A row's last columns take fewer lanes: the others read on and are not
  // looked at.
  for (int j = 0; j < beltCols_; j += 8) {
    const int lanes = std::min(8, beltCols_ - j);
    __m256i sum = _mm256_setzero_si256();
    for (int s = 0; s < slots; ++s, cell += lanes, ax += lanes, ay += lanes) {
      __m128i low = _mm_cvtsi32_si128(corner(cell));
      low = _mm_insert_epi32(low, corner(cell + 1), 1);
      low = _mm_insert_epi32(low, corner(cell + 2), 2);
      low = _mm_insert_epi32(low, corner(cell + 3), 3);
      __m128i high = _mm_cvtsi32_si128(corner(cell + 4));
      high = _mm_insert_epi32(high, corner(cell + 5), 1);
      high = _mm_insert_epi32(high, corner(cell + 6), 2);
      high = _mm_insert_epi32(high, corner(cell + 7), 3);
      const __m256i corners = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
      const __m256i tl = _mm256_and_si256(corners, byte);
      const __m256i bl = _mm256_and_si256(_mm256_srli_epi32(corners, 8), byte);
      const __m256i tr = _mm256_and_si256(_mm256_srli_epi32(corners, 16), byte);
      const __m256i br = _mm256_srli_epi32(corners, 24);
      sum = _mm256_add_epi32(sum, combined8(tl, tr, bl, br, _mm256_loadu_ps(ax), _mm256_loadu_ps(ay)));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + j), sum);
  }
}
#else
bool BeltPlan::eightValues(const uint8_t*, ptrdiff_t, size_t, size_t, int32_t*, int32_t*) const {
  return false;
}
void BeltPlan::rowSumsVector(const uint8_t* strip, int r, int32_t* sums) const { rowSums(strip, r, sums); }
#endif

void BeltPlan::fillStrip(const uint8_t* base, size_t k, uint8_t* strip) const {
  const Strip& st = strips_[k];
  for (uint32_t n = st.spanBegin; n < st.spanEnd; ++n) {
    const Span& span = spans_[n];
    // A new frame's lens rows come from memory: those of a span a few on
    // are asked for early.
    if (n + 4 < st.spanEnd) {
      const Span& ahead = spans_[n + 4];
      __builtin_prefetch(base + ahead.from + ahead.first);
      __builtin_prefetch(base + ahead.from + ahead.below + ahead.first);
    }
    const uint8_t* top = base + span.from;
    const uint8_t* below = top + span.below;
    uint8_t* out = strip + span.to;
    const int end = span.first + span.count;
    // Columns past the last one repeat it.
    const int inside = std::min(end, cols_);
    int x = span.first;
#if defined(__SSE2__)
    const auto sixteen = [&](int at) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + at));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + at));
      uint8_t* o = out + 2 * (at - span.first);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(a, b));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), _mm_unpackhi_epi8(a, b));
    };
    for (; x + 16 <= inside; x += 16) sixteen(x);
    // The last columns inside as sixteen that end there (writing some again).
    if (x < inside && inside - span.first >= 16) {
      sixteen(inside - 16);
      x = inside;
    }
#endif
    out += 2 * (x - span.first);
    for (; x < end; ++x, out += 2) {
      const int c = std::min(x, cols_ - 1);
      out[0] = top[c];
      out[1] = below[c];
    }
  }
}

void BeltPlan::rowSums(const uint8_t* strip, int r, int32_t* sums) const {
  const int slots = factor_ * factor_;
  size_t t = static_cast<size_t>(r) * static_cast<size_t>(slots) * static_cast<size_t>(beltCols_);
  std::fill(sums, sums + slotCols_, 0);
  for (int j = 0; j < beltCols_; j += 8) {
    const int lanes = std::min(8, beltCols_ - j);
    for (int s = 0; s < slots; ++s)
      for (int l = 0; l < lanes; ++l, ++t) {
        const uint8_t* p = strip + cell_[t];
        const bilinear::Weights w = bilinear::cornerWeights(ax_[t], ay_[t]);
        const float v = bilinear::combine<bilinear::Sum::TopRightFirst>(
            static_cast<float>(p[0]), static_cast<float>(p[2]), static_cast<float>(p[1]),
            static_cast<float>(p[3]), w);
        sums[j + l] += bilinear::storeValue<uint8_t>(v);
      }
  }
}

void BeltPlan::sampleReducedRows(const cv::Mat& lens, cv::Mat& belt, int first, int end,
                                 bool vector) const {
  const float scale = 1.0f / static_cast<float>(factor_ * factor_);
  std::vector<int32_t> sums(static_cast<size_t>(slotCols_));
  // The strip's bytes, four zeros first (a few more for the last reads).
  std::vector<uint8_t> strip(static_cast<size_t>(stripBytes_) + 4, 0);
  vector = vector && vectorAvailable();
  end = std::min(end, beltRows_);
  for (int r = std::max(first, 0); r < end;) {
    const size_t k = static_cast<size_t>(r / stripRows_);
    fillStrip(lens.data, k, strip.data());
    const int stripEnd = std::min(end, static_cast<int>(k + 1) * stripRows_);
    for (; r < stripEnd; ++r) {
      if (vector)
        rowSumsVector(strip.data(), r, sums.data());
      else
        rowSums(strip.data(), r, sums.data());
      // The reduction's rounding: the block's sum times the inverse area.
      uint8_t* out = belt.ptr<uint8_t>(r);
      const uint8_t* none = empty_.data() + static_cast<size_t>(r) * static_cast<size_t>(beltCols_);
      for (int j = 0; j < beltCols_; ++j)
        out[j] = none[j] ? uint8_t{0}
                         : cv::saturate_cast<uint8_t>(static_cast<float>(sums[static_cast<size_t>(j)]) * scale);
    }
  }
}

void BeltPlan::sample(const cv::Mat& lens, cv::Mat& belt, uint8_t fill, ThreadPool& pool,
                      int bands, bool vector) const {
  if (reduced() && bands <= 1) {
    sampleReducedRows(lens, belt, 0, beltRows_, vector);
    return;
  }
  if (reduced()) {
    runRowBandsOnPool(pool, RowSplit::Ceiling, std::max(bands, 1), beltRows_,
                      [&](int first, int end) { sampleReducedRows(lens, belt, first, end, vector); });
    return;
  }
  std::memset(belt.data, fill, belt.total());
  const uint8_t* base = lens.data;
  uint8_t* out = belt.data;
  const ptrdiff_t step = static_cast<ptrdiff_t>(step_);
  vector = vector && vectorAvailable();
  auto one = [&](size_t k, size_t end) {
    // The corners of a tap some taps ahead are asked for early: the reads
    // wait on memory far more than on the sums.
    constexpr size_t kAhead = 24;
    if (k + kAhead < end) {
      const uint8_t* q = base + taps_[k + kAhead].offset;
      __builtin_prefetch(q);
      __builtin_prefetch(q + step);
    }
    out[taps_[k].at & kPixel] = tapValue(base, step, taps_[k]);
  };
  auto part = [&](size_t first, size_t end) {
    size_t k = first;
    alignas(32) int32_t at[8], value[8];
    for (; vector && k + 8 <= end; k += 8) {
      if (eightValues(base, step, k, end, at, value)) {
        for (int l = 0; l < 8; ++l) out[at[l]] = static_cast<uint8_t>(value[l]);
      } else {
        for (size_t e = k; e < k + 8; ++e) one(e, end);
      }
    }
    for (; k < end; ++k) one(k, end);
  };
  const int count = static_cast<int>(taps_.size());
  if (bands <= 1) {
    part(0, taps_.size());
    return;
  }
  runRowBandsOnPool(pool, RowSplit::Ceiling, bands, count, [&](int first, int end) {
    part(static_cast<size_t>(first), static_cast<size_t>(std::min(end, count)));
  });
}

}  // namespace cor
