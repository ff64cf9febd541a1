// Turned panorama points a row at a time.
#include "TemplateBlender/turned_rows.h"

#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace cor {

namespace {

constexpr float kTwoPi = 6.2831855f;  // the per-pixel turn's 2π
constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.57079633f;
constexpr float kQuarterPi = 0.785398163f;
constexpr float kTanEighthPi = 0.414213562f;
// atan(t) = t + t·z·P(z), z = t², on |t| <= tan(π/8).
constexpr float kP0 = 8.05374449538e-2f, kP1 = -1.38776856032e-1f, kP2 = 1.99777106478e-1f,
                kP3 = -3.33329491539e-1f;

}  // namespace

// Divides the smaller magnitude by the larger so the ratio stays within 0 to 1, then undoes the
// foldings from the inside out: eighth turn, swapped axes, negative x, negative y. For y = 1, x =
// −1 the ratio is 1, t is 0, r becomes π/4 and then π − π/4 = 3π/4.
float turnedAtan2(float y, float x) {
  const float ax = std::fabs(x), ay = std::fabs(y);
  const float mx = ax > ay ? ax : ay, mn = ax > ay ? ay : ax;
  float a = mn / mx;
  // At the origin 0/0 is NaN; this puts 0 in its place, so the result there is 0.
  if (!(mx > 0.0f)) a = 0.0f;
  // The shift keeps |t| inside the polynomial's range: a = 1 gives t = 0, and a just above 0.4142
  // gives t near −0.4142.
  const bool big = a > kTanEighthPi;
  const float t = big ? (a - 1.0f) / (a + 1.0f) : a;
  const float z = t * t;
  float r = (((kP0 * z + kP1) * z + kP2) * z + kP3) * z * t + t;
  if (big) r = r + kQuarterPi;
  if (ay > ax) r = kHalfPi - r;
  if (x < 0.0f) r = kPi - r;
  if (y < 0.0f) r = -r;
  return r;
}

namespace {

// One point of a row: the scalar loop and the vector loop's tail.
inline void turnPoint(float st, float ct, float a, float b, float e, float r2, float r5, float r8,
                      float xScale, float yScale, float& x, float& y) {
  // a, b and e carry the part that depends on the column, scaled by the row's sine; the third
  // matrix column is scaled by its cosine.
  const float X = st * a + ct * r2;
  const float Y = st * b + ct * r5;
  const float Z = st * e + ct * r8;
  float lon = turnedAtan2(Y, X);
  if (lon < 0.0f) lon = lon + kTwoPi;
  // A tiny negative longitude plus 2π can round to 2π itself: −1e-8 does, and becomes 0 here.
  // Longitude 0 then lands at x = W, not at 0.
  if (!(lon < kTwoPi)) lon = 0.0f;
  x = (kTwoPi - lon) * xScale;
  // The root is never negative, so the angle stays within 0 to π. Using atan2 rather than acos
  // needs no unit length and no clamping.
  y = turnedAtan2(std::sqrt(X * X + Y * Y), Z) * yScale;
}

#if defined(__x86_64__)
// Lets these functions use AVX2 while the rest of the file keeps its own target. Nothing here asks
// the processor, so callers may pass vector = true only where AVX2 exists.
#define COR_AVX2 __attribute__((target("avx2")))
#define COR_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// The intrinsic takes the "no" value first; this puts the arguments in the order of a ?:
// expression.
COR_AVX2_INLINE __m256 pick(__m256 mask, __m256 yes, __m256 no) {
  return _mm256_blendv_ps(no, yes, mask);
}

// turnedAtan2 eight lanes at a time, operation for operation.
COR_AVX2_INLINE __m256 atan2x8(__m256 y, __m256 x) {
  const __m256 sign = _mm256_set1_ps(-0.0f), zero = _mm256_setzero_ps();
  const __m256 ax = _mm256_andnot_ps(sign, x), ay = _mm256_andnot_ps(sign, y);
  const __m256 xBigger = _mm256_cmp_ps(ax, ay, _CMP_GT_OQ);
  const __m256 mx = pick(xBigger, ax, ay), mn = pick(xBigger, ay, ax);
  __m256 a = _mm256_div_ps(mn, mx);
  a = pick(_mm256_cmp_ps(mx, zero, _CMP_GT_OQ), a, zero);
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 big = _mm256_cmp_ps(a, _mm256_set1_ps(kTanEighthPi), _CMP_GT_OQ);
  const __m256 t = pick(big, _mm256_div_ps(_mm256_sub_ps(a, one), _mm256_add_ps(a, one)), a);
  const __m256 z = _mm256_mul_ps(t, t);
  __m256 p = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(kP0), z), _mm256_set1_ps(kP1));
  p = _mm256_add_ps(_mm256_mul_ps(p, z), _mm256_set1_ps(kP2));
  p = _mm256_add_ps(_mm256_mul_ps(p, z), _mm256_set1_ps(kP3));
  // Grouped as (p·z)·t like the scalar line, because float rounding depends on the grouping.
  __m256 r = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(p, z), t), t);
  r = pick(big, _mm256_add_ps(r, _mm256_set1_ps(kQuarterPi)), r);
  r = pick(_mm256_cmp_ps(ay, ax, _CMP_GT_OQ), _mm256_sub_ps(_mm256_set1_ps(kHalfPi), r), r);
  r = pick(_mm256_cmp_ps(x, zero, _CMP_LT_OQ), _mm256_sub_ps(_mm256_set1_ps(kPi), r), r);
  r = pick(_mm256_cmp_ps(y, zero, _CMP_LT_OQ), _mm256_sub_ps(zero, r), r);
  return r;
}

// Eight points of a row from their column tables' entries.
COR_AVX2_INLINE void turnEight(__m256 vs, __m256 c2, __m256 c5, __m256 c8, __m256 sx, __m256 sy,
                               __m256 A, __m256 B, __m256 E, float* xs, float* ys) {
  const __m256 zero = _mm256_setzero_ps(), twoPi = _mm256_set1_ps(kTwoPi);
  const __m256 X = _mm256_add_ps(_mm256_mul_ps(vs, A), c2);
  const __m256 Y = _mm256_add_ps(_mm256_mul_ps(vs, B), c5);
  const __m256 Z = _mm256_add_ps(_mm256_mul_ps(vs, E), c8);
  __m256 lon = atan2x8(Y, X);
  lon = pick(_mm256_cmp_ps(lon, zero, _CMP_LT_OQ), _mm256_add_ps(lon, twoPi), lon);
  lon = pick(_mm256_cmp_ps(lon, twoPi, _CMP_LT_OQ), lon, zero);
  _mm256_storeu_ps(xs, _mm256_mul_ps(_mm256_sub_ps(twoPi, lon), sx));
  const __m256 h = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(X, X), _mm256_mul_ps(Y, Y)));
  _mm256_storeu_ps(ys, _mm256_mul_ps(atan2x8(h, Z), sy));
}

// Points of one row eight at a time: the whole row (cols == nullptr, n
// points from column 0) or the n columns listed, their x and y stored in
// order. Returns how many it did (a multiple of eight).
COR_AVX2 int turnVector(float st, float ct, const float* a, const float* b, const float* e,
                        float r2, float r5, float r8, float xScale, float yScale, const int* cols,
                        int n, float* xs, float* ys) {
  const __m256 vs = _mm256_set1_ps(st), vc = _mm256_set1_ps(ct);
  const __m256 c2 = _mm256_mul_ps(vc, _mm256_set1_ps(r2));
  const __m256 c5 = _mm256_mul_ps(vc, _mm256_set1_ps(r5));
  const __m256 c8 = _mm256_mul_ps(vc, _mm256_set1_ps(r8));
  const __m256 sx = _mm256_set1_ps(xScale), sy = _mm256_set1_ps(yScale);
  int j = 0;
  if (!cols) {
    for (; j + 8 <= n; j += 8)
      turnEight(vs, c2, c5, c8, sx, sy, _mm256_loadu_ps(a + j), _mm256_loadu_ps(b + j),
                _mm256_loadu_ps(e + j), xs + j, ys + j);
    return j;
  }
  for (; j + 8 <= n; j += 8) {
    // The entries are element indices, and the gather's scale of 4 is the size of a float. They
    // are not range-checked: each must be a column that prepare filled.
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols + j));
    turnEight(vs, c2, c5, c8, sx, sy, _mm256_i32gather_ps(a, at, 4), _mm256_i32gather_ps(b, at, 4),
              _mm256_i32gather_ps(e, at, 4), xs + j, ys + j);
  }
  // The caller's scalar loop starts at this index: with n = 21 it is 16, leaving 16 to 20.
  return j;
}
#undef COR_AVX2_INLINE
#undef COR_AVX2
#endif

}  // namespace

// Must run before the other methods, which only read what it stores and so can share one object
// across threads. R is nine floats, row by row, and is not kept. Only the trigonometry of the
// columns is tabulated; each row adds its own sine and cosine later.
void TurnedRows::prepare(const float* R, int cols, float xStep, float yStep, int W, int H) {
  cols_ = cols;
  a_.resize(static_cast<size_t>(cols));
  b_.resize(static_cast<size_t>(cols));
  e_.resize(static_cast<size_t>(cols));
  for (int j = 0; j < cols; ++j) {
    // The longitude of the grid's column: φ = 2π − x·2π/W.
    const double x = static_cast<float>(j) * xStep;
    // With W = 800 and x = 200, φ is 3π/2, so c is about 0, s is −1 and a_ holds −R[1].
    const double phi = 2.0 * M_PI - x * 2.0 * M_PI / W;
    const double c = std::cos(phi), s = std::sin(phi);
    a_[static_cast<size_t>(j)] = static_cast<float>(R[0] * c + R[1] * s);
    b_[static_cast<size_t>(j)] = static_cast<float>(R[3] * c + R[4] * s);
    e_[static_cast<size_t>(j)] = static_cast<float>(R[6] * c + R[7] * s);
  }
  r2_ = R[2];
  r5_ = R[5];
  r8_ = R[8];
  yStep_ = yStep;
  // A single-row panorama has no H − 1 to divide by; both factors become 0, so every row angle and
  // every y is 0.
  rowAngle_ = H > 1 ? static_cast<float>(M_PI / (H - 1)) : 0.0f;
  W_ = static_cast<float>(W) / kTwoPi;
  yScale_ = H > 1 ? static_cast<float>((H - 1) / M_PI) : 0.0f;
}

void TurnedRows::rowAngle(int i, float& st, float& ct) const {
  // The colatitude of the grid's row: θ = y·π/(H − 1).
  const double theta = static_cast<double>(static_cast<float>(i) * yStep_) * rowAngle_;
  st = static_cast<float>(std::sin(theta));
  ct = static_cast<float>(std::cos(theta));
}

// Works out the row's sine and cosine on every call; row and points do so once for all their
// columns.
void TurnedRows::point(int i, int j, float& x, float& y) const {
  float st, ct;
  rowAngle(i, st, ct);
  const size_t c = static_cast<size_t>(j);
  turnPoint(st, ct, a_[c], b_[c], e_[c], r2_, r5_, r8_, W_, yScale_, x, y);
}

void TurnedRows::row(int i, float* x, float* y, bool vector) const {
  float st, ct;
  rowAngle(i, st, ct);
  int j = 0;
#if defined(__x86_64__)
  if (vector)
    j = turnVector(st, ct, a_.data(), b_.data(), e_.data(), r2_, r5_, r8_, W_, yScale_, nullptr,
                   cols_, x, y);
#else
  (void)vector;
#endif
  for (; j < cols_; ++j)
    turnPoint(st, ct, a_[static_cast<size_t>(j)], b_[static_cast<size_t>(j)],
              e_[static_cast<size_t>(j)], r2_, r5_, r8_, W_, yScale_, x[j], y[j]);
}

// Results are packed in list order, not by column: cols = {5, 9} fills x[0] and x[1]. Repeated
// columns are fine. cols must not be null, since turnVector reads null as "columns from 0".
void TurnedRows::points(int i, const int* cols, int n, float* x, float* y, bool vector) const {
  float st, ct;
  rowAngle(i, st, ct);
  int k = 0;
#if defined(__x86_64__)
  if (vector)
    k = turnVector(st, ct, a_.data(), b_.data(), e_.data(), r2_, r5_, r8_, W_, yScale_, cols, n, x,
                   y);
#else
  (void)vector;
#endif
  for (; k < n; ++k) {
    const size_t c = static_cast<size_t>(cols[k]);
    turnPoint(st, ct, a_[c], b_[c], e_[c], r2_, r5_, r8_, W_, yScale_, x[k], y[k]);
  }
}

}  // namespace cor
