/*
 * Turns fisheye images into strips of an equirectangular panorama, or into maps of normalised
 * source positions. Each output pixel becomes a direction, the stored rotation takes it into the
 * lens frame, and its angle from the lens axis gives a radius and so a source position.
 * remapToEquirect looks that radius up in a table from buildLensRadiusTable, made with the same
 * step, while the map builders evaluate the polynomial directly. Offset, ranges and rotation are
 * set beforehand, and outputs arrive allocated, because their size defines the grid. SeamUnwrapper
 * drives the projector to unwrap a band around the seam for each lens.
 */
#include "DirectStitcher/FisheyeProjector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <opencv2/imgproc.hpp>

#include "LensOffset/LensPolynomial.h"
#include "Source/LensTables.h"
#include "SeamlessBlender/seamless_samplers.h"
#include "llog/llog.h"
#include "maps/rotation.h"
#include "maps/row_bands.h"

namespace cor {

namespace {
constexpr float kDegree = 0.017453292f;
constexpr float kTwoPi = 6.2831855f;
constexpr double kPi = 3.14159265358979323846;

// The rotation's nine entries, or the identity.
struct Rot3 {
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};
}  // namespace

// Tabulates the lens polynomial over incidence angles in degrees, one entry per step, so that the
// remap can replace its evaluation with a rounded lookup. The range ends 20 degrees past the half
// field of view, while remapToEquirect accepts directions up to 10 degrees past it, so accepted
// angles fall inside the table. A zero, negative or NaN step gives an empty table, which
// remapToEquirect answers with a black image. The coefficient list must hold at least five values.
std::vector<float> buildLensRadiusTable(int lensType, float step, bool squareInFloat) {
  std::vector<double> c;
  orxrender::ResolveLensDistortionCoefficients(c, lensType);
  const float limit = static_cast<float>(orxrender::ResolveLensFovDegrees(lensType) * 0.5) + 20.0f;
  std::vector<float> table;
  if (!(step > 0.0f)) return table;
  table.reserve(static_cast<size_t>(limit / step) + 2);
  // The angle is a running float sum, so an entry belongs to that sum with its accumulated
  // rounding rather than to an exact multiple of step.
  for (float a = 0.0f; a <= limit; a += step) {
    const double d = a;
    double v;
    if (squareInFloat) {
      // The square is rounded to float before it is widened, which gives slightly different radii
      // from the all-double branch below; callers choose which rounding they need.
      const double a2 = static_cast<double>(a * a);
      v = c[0] + c[1] * d + c[2] * a2 + c[3] * a2 * d + c[4] * a2 * a2;
    } else {
      v = c[0] + c[1] * d + c[2] * d * d + c[3] * d * d * d + c[4] * d * d * d * d;
    }
    table.push_back(static_cast<float>(v));
  }
  return table;
}

// Geometry of one lens as filled by lensGeometry, in pixels of the image size recorded in the
// offset, which need not be the size of the image being sampled.
struct FisheyeProjector::Lens {
  float cx = 0, cy = 0, R = 0;
  int W = 0, H = 0;
  int type = 0;
  float F = 0;  // half field of view, degrees
  float k = 0;  // pixels per polynomial unit
  int cameraType = 0;
};

FisheyeProjector::FisheyeProjector() = default;
FisheyeProjector::~FisheyeProjector() = default;

// Keeps the text form in step with the record, so both describe the same calibration after this
// call.
void FisheyeProjector::setOffset(const LensOffset& o) {
  offset = o;
  offset.GetOffset(offsetText);
}

// Stores the text even when parsing fails, so the caller has to look at the returned status, where
// 0 means success.
int FisheyeProjector::setOffsetText(const std::string& text) {
  offsetText = text;
  return offset.SetOffset(text);
}

void FisheyeProjector::setThreadCount(int count) { threadCount = count; }

// Accepts the two bounds in either order. For panoramas the values are degrees down from the pole
// and only the lower one is used, since the row count comes from the output image. buildViewMap
// halves both and uses them as bounds on the angle from the view axis.
void FisheyeProjector::setLatitudeRange(float a, float b) {
  latitudeLow = std::min(a, b);
  latitudeHigh = std::max(a, b);
}

// Accepts the bounds in either order. Their difference tells how much of a full turn the output
// width covers, and so sets the scale of the whole panorama.
void FisheyeProjector::setLongitudeRange(float a, float b) {
  longitudeLow = std::min(a, b);
  longitudeHigh = std::max(a, b);
}

// Later code reads the matrix as float, so other depths are converted here. A float matrix is only
// shared, as cv::Mat assignment copies no pixels, so later writes to the caller's matrix also
// change this rotation.
void FisheyeProjector::setRotation(const cv::Mat& m) {
  if (!m.empty() && m.depth() != CV_32F) {
    m.convertTo(rotation, CV_32F);
  } else {
    rotation = m;
  }
}

bool FisheyeProjector::rotationSet() const {
  return rotation.data != nullptr && rotation.dims > 0 && rotation.total() != 0;
}

// Collects what the projection needs for one lens and returns false when a lookup fails or the
// recorded image size is not positive. The type must be known before F, and F before k. The camera
// type is optional: its lookup is not checked and does not fail the call.
bool FisheyeProjector::lensGeometry(int lens, Lens& g) const {
  if (offset.GetCenterAndRadiusOfLens(g.cx, g.cy, g.R, lens) != 1) return false;
  if (offset.GetImageSizeOfLens(g.W, g.H, lens) != 1) return false;
  if (offset.GetLensType(g.type, lens) != 1) return false;
  offset.GetCameraType(g.cameraType);
  g.F = static_cast<float>(orxrender::ResolveLensFovDegrees(g.type) * 0.5);
  // Scales the polynomial so that a ray at the half field of view lands exactly R pixels from the
  // centre. With R = 1000 and a polynomial value of 2 at F, k is 500.
  g.k = g.R / evalLensPolynomial(g.F, g.type);
  return g.W > 0 && g.H > 0;
}

namespace {

// Copies nine floats in row order. An unset matrix, one with fewer than nine elements or one with
// gaps between its rows gives the identity instead. The float read relies on the conversion in
// setRotation.
Rot3 rotationOf(const cv::Mat& m, bool set) {
  Rot3 r;
  if (set && m.total() >= 9 && m.isContinuous()) {
    const float* p = m.ptr<float>();
    std::copy(p, p + 9, r.m);
  }
  return r;
}

// Direction into the lens frame: incidence ψ (degrees) and the unit (u, w) in
// the image plane. False when the direction is F + 10 or more off the axis.
struct LensRay {
  float psi, u, w;
};

// Rotates (vx, vy, vz) into the lens frame and measures its angle from the z axis. The limit is in
// degrees, and cosLimit must come from cosLimitOf for that same limit, or the cheap test could
// drop directions that the exact one accepts.
inline bool toLens(const Rot3& R, float vx, float vy, float vz, float limit, float cosLimit,
                   LensRay& ray) {
  const float* m = R.m;
  const float x = m[0] * vx + m[1] * vy + m[2] * vz;
  const float y = m[3] * vx + m[4] * vy + m[5] * vz;
  const float z = m[6] * vx + m[7] * vy + m[8] * vz;
  const float n = std::sqrt(x * x + y * y + z * z);
  const float cz = z / n;
  // Cheap rejection well outside the limit; the exact test follows.
  if (cz < cosLimit) return false;
  ray.psi = std::acos(cz) / kDegree;
  // Written as a negated acceptance so that a NaN angle, from a zero-length direction or a cosine
  // above 1, is rejected as well.
  if (!(ray.psi >= 0.0f && ray.psi < limit)) return false;
  // This pair has length sin ψ, not 1. mapEntry takes only its angle, so the scale does not matter
  // there.
  ray.u = x / n;
  ray.w = y / n;
  return true;
}

// cos of the limit, lowered a little so that the rejection never drops a
// direction the exact test accepts.
float cosLimitOf(float limitDegrees) {
  // From 180 degrees on, every direction is within the limit, yet the cosine would start rising
  // again and reject some. A bound of -2 lets all cosines through.
  if (limitDegrees >= 180.0f) return -2.0f;
  // For a limit of 110 degrees this gives about -0.3420 - 0.0001 = -0.3421.
  return static_cast<float>(std::cos(static_cast<double>(limitDegrees) * kPi / 180.0)) - 1e-4f;
}

// The normalised lens position of a lens-frame ray with the polynomial
// evaluated directly (the map builders); false off the lens image.
inline bool mapEntry(const LensRay& ray, int type, float k, float cx, float cy, float W, float H,
                     cv::Vec2f& out) {
  const float rho = evalLensPolynomial(ray.psi, type) * k;
  const float a = std::atan2(ray.w, ray.u);
  const float px = cx + rho * std::cos(a);
  if (!(px > 0.0f && px < W)) return false;
  const float py = cy + rho * std::sin(a);
  if (!(py > 0.0f && py < H)) return false;
  out = cv::Vec2f(px / W, py / H);
  return true;
}

// Places an output image inside a full panorama of Wf by Hf pixels, with its top left corner at
// row r0 and column c0. Sines and cosines are kept per row and per column, because a direction
// splits into a row part and a column part; no trigonometry is then needed per pixel to build it.
struct EquirectGrid {
  int r0 = 0, c0 = 0;
  float Wf = 0, Hf = 0;
  std::vector<float> sinTheta, cosTheta, sinPhi, cosPhi;
};

// Derives the full panorama from the output width and the longitude span. A width of 1024 over 0
// to 360 degrees gives 1024 by 512; with latLow = 79.8046875 the first row is 512 * 79.8046875 /
// 180 = 227. A width of 512 over 180 degrees gives the same panorama.
EquirectGrid equirectGrid(int rows, int cols, float latLow, float lonLow, float lonHigh) {
  EquirectGrid g;
  const int wf = static_cast<int>(static_cast<float>(cols) / ((lonHigh - lonLow) / 360.0f));
  const int hf = wf / 2;
  g.Wf = static_cast<float>(wf);
  g.Hf = static_cast<float>(hf);
  g.r0 = static_cast<int>(g.Hf * latLow / 180.0f);
  g.c0 = static_cast<int>(g.Wf * lonLow / 360.0f);
  g.sinTheta.resize(rows);
  g.cosTheta.resize(rows);
  for (int i = 0; i < rows; ++i) {
    // Dividing by hf - 1 puts the last row of the full panorama exactly on the pole at π. Columns
    // divide by Wf instead, because column Wf would repeat column 0.
    const float theta = static_cast<float>(static_cast<double>(static_cast<float>(g.r0 + i)) * kPi /
                                           static_cast<double>(hf - 1));
    g.sinTheta[i] = std::sin(theta);
    g.cosTheta[i] = std::cos(theta);
  }
  g.sinPhi.resize(cols);
  g.cosPhi.resize(cols);
  for (int j = 0; j < cols; ++j) {
    // Azimuth falls as the column grows: in a panorama 1024 wide, column 0 is 2π and column 256 is
    // 3π/2. LensReach::row inverts this formula, so the two must change together.
    const float phi = kTwoPi - static_cast<float>(g.c0 + j) * kTwoPi / g.Wf;
    g.sinPhi[j] = std::sin(phi);
    g.cosPhi[j] = std::cos(phi);
  }
  return g;
}

// Which columns of a panorama row can see the lens at all. For a rotation
// with orthonormal rows, the lens-frame z of direction (θ, φ) is
//   z'(φ) = sin θ · A · cos(φ − φ0) + m8 · cos θ,  A = |(m6, m7)|, φ0 = atan2(m7, m6),
// so the pixels whose cz can pass the cheap cone test (cz ≥ cosLimit) lie in
// one arc of azimuth per row, or in none. The arc is taken wide (1e-3 in the
// cosine, two columns on each side), far beyond the rounding of the per-pixel
// arithmetic, so it never leaves out a pixel the per-pixel rule would sample;
// the per-pixel rule still decides every pixel inside it. Any other rotation
// gives whole rows.
class LensReach {
 public:
  static constexpr int kMaxSpans = 3;
  // Spans are in ascending order and do not overlap; entries from `count` on are not initialised.
  // A count of 0 means that the whole row can be skipped.
  struct Spans {
    int count = 0;
    int begin[kMaxSpans], end[kMaxSpans];  // output columns [begin, end)
  };

  // Leaves active_ false, and so whole rows in use, when the width or the matrix is not finite or
  // the rows are not orthonormal.
  LensReach(const Rot3& R, float cosLimit, float Wf, int c0, int cols)
      : cols_(cols), c0_(c0), Wf_(Wf), need_(static_cast<double>(cosLimit) - kCosMargin) {
    const float* m = R.m;
    bool finite = std::isfinite(Wf) && Wf >= 1.0f;
    for (int k = 0; k < 9; ++k) finite = finite && std::isfinite(m[k]);
    if (!finite) return;
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) {
        const double dot = double(m[3 * a]) * m[3 * b] + double(m[3 * a + 1]) * m[3 * b + 1] +
                           double(m[3 * a + 2]) * m[3 * b + 2];
        // The arc formula treats the rotated z as the cosine itself, which holds only when the
        // rotation keeps the length of a unit direction at 1.
        if (std::abs(dot - (a == b ? 1.0 : 0.0)) > 1e-5) return;
      }
    }
    amplitude_ = std::hypot(double(m[6]), double(m[7]));
    phi0_ = std::atan2(double(m[7]), double(m[6]));
    m8_ = m[8];
    active_ = true;
  }

  // Example with m6 = 1, m7 = m8 = 0, θ = 90° and a limit of 110°: need_ is -0.3431, the half arc
  // 110.07°, and at Wf = 1024 the half width 313.1 + 2 columns. The centre is column 1024, which
  // is column 0 again, so a full-width row gets two spans, [0, 316) and [709, 1024).
  Spans row(float sinTheta, float cosTheta) const {
    Spans out;
    auto whole = [&] {
      out.count = 1;
      out.begin[0] = 0;
      out.end[0] = cols_;
      return out;
    };
    if (!active_ || !std::isfinite(sinTheta) || !std::isfinite(cosTheta)) return whole();
    const double amp = std::abs(double(sinTheta)) * amplitude_;
    const double base = m8_ * double(cosTheta);
    // base + amp is the largest z in this row and base - amp the smallest. The first below need_
    // rules out the row, the second at or above need_ admits all of it.
    if (base + amp < need_) return out;  // the row never comes near the lens
    // With hardly any amplitude, z is the same along the row and the division below would be
    // meaningless.
    if (amp < 1e-9 || base - amp >= need_) return whole();
    const double halfArc = std::acos(std::min(1.0, (need_ - base) / amp));
    // amp uses |sin θ|, so a negative sine is made up for by turning the peak half a turn.
    const double centre = sinTheta >= 0.0f ? phi0_ : phi0_ + kPi;
    // Panorama column u of azimuth φ: φ = 2π − u·2π/Wf.
    const double perRadian = double(Wf_) / (2.0 * kPi);
    const double halfWidth = halfArc * perRadian + kColumnMargin;
    // An arc this wide would meet its own copy one turn further on, so the row is taken whole.
    if (2.0 * halfWidth >= double(Wf_)) return whole();
    const double uc = (2.0 * kPi - centre) * perRadian;
    const double lo = uc - halfWidth, hi = uc + halfWidth;
    const double first = double(c0_), last = double(c0_) + cols_;  // [first, last)
    const double wf = Wf_;
    // The arc repeats every Wf columns. Each copy that can touch the output is clipped to it,
    // which handles arcs that cross the panorama's edge and outputs that start at any column.
    for (double k = std::floor((first - hi) / wf); k <= std::ceil((last - lo) / wf); k += 1.0) {
      const double a = std::max(first, std::ceil(lo + k * wf));
      const double b = std::min(last, std::floor(hi + k * wf) + 1.0);
      if (!(a < b)) continue;
      const int ia = static_cast<int>(a - first), ib = static_cast<int>(b - first);
      // Touching or overlapping pieces are joined, so no column is processed twice.
      if (out.count > 0 && ia <= out.end[out.count - 1]) {
        out.end[out.count - 1] = std::max(out.end[out.count - 1], ib);
        continue;
      }
      // More pieces than the array can hold: a whole row costs time but loses no pixel.
      if (out.count == kMaxSpans) return whole();
      out.begin[out.count] = ia;
      out.end[out.count] = ib;
      ++out.count;
    }
    return out;
  }

 private:
  static constexpr double kCosMargin = 1e-3;
  static constexpr double kColumnMargin = 2.0;
  bool active_ = false;
  int cols_, c0_;
  float Wf_;
  // The lowest cosine a row must reach. When cosLimitOf returned -2, every row passes this bound
  // and is taken whole.
  double need_;
  double amplitude_ = 0.0, phi0_ = 0.0, m8_ = 0.0;
};

#if defined(__x86_64__)
// acos of four doubles in [−1, 1], within 2.5e-9 of the true value: the series
// of asin up to s^21 on |s| ≤ 1/2 (Estrin's scheme), with acos x = π/2 − asin x
// for |x| ≤ 1/2 and acos |x| = 2·asin √((1 − |x|)/2) beyond (mirrored for
// x < 0).
__attribute__((target("avx2"))) inline __m256d fold(__m256d lo, __m256d hi, __m256d u) {
  return _mm256_add_pd(lo, _mm256_mul_pd(hi, u));
}
__attribute__((target("avx2"))) inline __m256d line(double c0, double c1, __m256d u) {
  return fold(_mm256_set1_pd(c0), _mm256_set1_pd(c1), u);
}
// Both ranges are computed in all lanes and blended at the end. For x = 0.75, s2 is 0.125, s is
// 0.35355, asin s is 0.36137 and the result is twice that, 0.72273; for -0.75 it is π minus that.
// NaN stays NaN, and an input above 1 becomes NaN through the square root, as with std::acos.
__attribute__((target("avx2"))) inline __m256d acosNear(__m256d x) {
  const __m256d one = _mm256_set1_pd(1.0), half = _mm256_set1_pd(0.5);
  const __m256d ax = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
  const __m256d big = _mm256_cmp_pd(ax, half, _CMP_GT_OQ);
  const __m256d s2 =
      _mm256_blendv_pd(_mm256_mul_pd(ax, ax), _mm256_mul_pd(_mm256_sub_pd(one, ax), half), big);
  const __m256d s = _mm256_blendv_pd(ax, _mm256_sqrt_pd(s2), big);
  const __m256d s4 = _mm256_mul_pd(s2, s2), s8 = _mm256_mul_pd(s4, s4);
  // q0 holds the terms s2^0 to s2^3, q1 the next four and q2 the last three; s^8 and s^16 shift q1
  // and q2 into place.
  const __m256d q0 = fold(line(1.0, 0.16666666666666666, s2),
                          line(0.075, 0.044642857142857144, s2), s4);
  const __m256d q1 = fold(line(0.030381944444444444, 0.022372159090909092, s2),
                          line(0.017352764423076924, 0.01396484375, s2), s4);
  const __m256d q2 = fold(line(0.011551800896139705, 0.009761609529194078, s2),
                          _mm256_set1_pd(0.008390335809616815), s4);
  __m256d p = fold(fold(q0, q1, s8), q2, _mm256_mul_pd(s8, s8));
  p = _mm256_mul_pd(p, s);  // asin s
  const __m256d neg = _mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_LT_OQ);
  const __m256d halfPi = _mm256_set1_pd(kPi / 2.0), twoP = _mm256_add_pd(p, p);
  const __m256d nearZero =
      _mm256_blendv_pd(_mm256_sub_pd(halfPi, p), _mm256_add_pd(halfPi, p), neg);
  const __m256d nearOne =
      _mm256_blendv_pd(twoP, _mm256_sub_pd(_mm256_set1_pd(kPi), twoP), neg);
  return _mm256_blendv_pd(nearZero, nearOne, big);
}

// Floats at or below (at or above) every float within two ulps of a value that
// lies within 2.5e-9 of `a`.
__attribute__((target("avx2"))) inline __m128 belowNear(__m256d a) {
  return _mm256_cvtpd_ps(
      _mm256_sub_pd(_mm256_mul_pd(a, _mm256_set1_pd(1.0 - 2.4e-7)), _mm256_set1_pd(1e-8)));
}
__attribute__((target("avx2"))) inline __m128 aboveNear(__m256d a) {
  return _mm256_cvtpd_ps(
      _mm256_add_pd(_mm256_mul_pd(a, _mm256_set1_pd(1.0 + 2.4e-7)), _mm256_set1_pd(1e-8)));
}
#endif

// The rows of remapToEquirect for sources of CN channels (1 or 3).
template <int CN>
class EquirectRemap {
 public:
  const cv::Mat* src;
  cv::Mat* dst;
  const EquirectGrid* g;
  Rot3 R;
  float cx, cy, k, invW, invH;
  bool mirror;
  float limit, cosLimit;
  const float* table;
  size_t tableSize;
  // Reciprocal of the step the table was built with; any other value would pick radii for the
  // wrong angles.
  float invStep;
  bool vector;  // the AVX2 row loop

  // Handles output rows [first, end). Columns outside the spans, and rejected ones inside them,
  // are not written, so the black fill made before the remap shows through.
  void rows(const LensReach& reach, int first, int end) const {
    const auto view = bilinear::viewOf<uint8_t>(*src, CN);
    for (int i = first; i < end; ++i) {
      uint8_t* out = dst->ptr<uint8_t>(i);
      const float st = g->sinTheta[i], ct = g->cosTheta[i];
      const LensReach::Spans spans = reach.row(st, ct);
      for (int n = 0; n < spans.count; ++n) {
#if defined(__x86_64__)
        if (vector) {
          spanAvx2(view, st, ct, spans.begin[n], spans.end[n], out);
          continue;
        }
#endif
        for (int j = spans.begin[n]; j < spans.end[n]; ++j) pixel(view, st, ct, j, out);
      }
    }
  }

 private:
  // One output pixel, the whole rule.
  COR_BILINEAR_INLINE void pixel(const bilinear::ImageView<uint8_t>& view, float st, float ct,
                                 int j, uint8_t* out) const {
    // The arithmetic order here is binding: spanAvx2 repeats it lane by lane, and a regrouped sum
    // could round differently and make the two paths disagree.
    const float* m = R.m;
    const float vx = g->cosPhi[j] * st, vy = g->sinPhi[j] * st, vz = ct;
    const float x = m[0] * vx + m[1] * vy + m[2] * vz;
    const float y = m[3] * vx + m[4] * vy + m[5] * vz;
    const float z = m[6] * vx + m[7] * vy + m[8] * vz;
    const float xy2 = x * x + y * y;
    const float n = std::sqrt(xy2 + z * z);
    const float cz = z / n;
    if (cz < cosLimit) return;
    const float psi = std::acos(cz) / kDegree;
    if (!(psi >= 0.0f && psi < limit)) return;
    // Picks the nearest entry: with a step of 0.5, an angle of 12.3 gives 12.3 * 2 + 0.5 = 25.1,
    // so entry 25, which stands for 12.5 degrees.
    const size_t idx = static_cast<size_t>(psi * invStep + 0.5f);
    if (idx >= tableSize) return;
    const float rho = table[idx] * k;
    // (u, w) / |(u, w)| with u = x/|v'|, w = y/|v'|: the norm cancels.
    float px, py;
    // Almost on the axis the length below is too small to divide by. atan2 gives a usable angle
    // even for (0, 0), and the radius then decides the position.
    if (std::sqrt(xy2) < 1e-6f * n) {
      const float a = std::atan2(y, x);
      px = cx + rho * std::cos(a);
      py = cy + rho * std::sin(a);
    } else {
      // Scaling x and y replaces the sine and cosine of the angle. For x = 0.3, y = 0.4 and rho =
      // 100, s is 200, so the point lies 60 right of the centre and 80 below it.
      const float s = rho / std::sqrt(xy2);
      px = cx + x * s;
      py = cy + y * s;
    }
    float X = px * invW;
    if (mirror) X = 1.0f - X;
    // Positions on the border count as outside, and so does NaN, because the comparison is
    // negated.
    if (!(X > 0.0f && X < 1.0f)) return;
    const float Y = py * invH;
    if (!(Y > 0.0f && Y < 1.0f)) return;
    sampleAt(view, X, Y, out + CN * j);
  }

  // The sampler behind cor::bilinearSampleNormalized (one channel) and
  // cor::bilinearSampleNormalizedBgr (three).
  static COR_BILINEAR_INLINE void sampleAt(const bilinear::ImageView<uint8_t>& view, float X,
                                           float Y, uint8_t* out) {
    bilinear::sampleInline<uint8_t, uint8_t, bilinear::Border::Clamp, bilinear::Border::Clamp,
                           bilinear::Coords::UnitBySize, seamless_detail::kSum>(view, X, Y, out,
                                                                                CN);
  }

#if defined(__x86_64__)
  // Columns [j0, j1) of one row, eight at a time: the same single-precision
  // operations as `pixel` in the same order, lane by lane, so both write the
  // same bytes. The table index needs the library's acos only where a close
  // vector acos leaves it in doubt; pixels on the optical axis take `pixel`.
  __attribute__((target("avx2"))) void spanAvx2(const bilinear::ImageView<uint8_t>& source,
                                                float st, float ct, int j0, int j1,
                                                uint8_t* out) const {
    // Local copies: the byte stores of the samples could alias anything reached
    // through a pointer, and would make every sample reload them.
    const bilinear::ImageView<uint8_t> view = source;
    const float* cosPhi = g->cosPhi.data();
    const float* sinPhi = g->sinPhi.data();
    const float* m = R.m;
    const __m256 vst = _mm256_set1_ps(st);
    const __m256 m0 = _mm256_set1_ps(m[0]), m1 = _mm256_set1_ps(m[1]);
    const __m256 m3 = _mm256_set1_ps(m[3]), m4 = _mm256_set1_ps(m[4]);
    const __m256 m6 = _mm256_set1_ps(m[6]), m7 = _mm256_set1_ps(m[7]);
    // ct is constant along the row, so these products are formed once. They are the same products
    // that `pixel` forms, and adding them last keeps its order of rounding.
    const __m256 xz = _mm256_set1_ps(m[2] * ct), yz = _mm256_set1_ps(m[5] * ct);
    const __m256 zz = _mm256_set1_ps(m[8] * ct);
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 vCosLimit = _mm256_set1_ps(cosLimit), vLimit = _mm256_set1_ps(limit);
    const __m256 degree = _mm256_set1_ps(kDegree), vInvStep = _mm256_set1_ps(invStep);
    const __m256 half = _mm256_set1_ps(0.5f), entries = _mm256_set1_ps(float(tableSize));
    const __m256 vk = _mm256_set1_ps(k), axisEps = _mm256_set1_ps(1e-6f);
    const __m256 vcx = _mm256_set1_ps(cx), vcy = _mm256_set1_ps(cy);
    const __m256 vInvW = _mm256_set1_ps(invW), vInvH = _mm256_set1_ps(invH);
    alignas(32) float czs[8], Xs[8], Ys[8];
    int j = j0;
    for (; j + 8 <= j1; j += 8) {
      const __m256 vx = _mm256_mul_ps(_mm256_loadu_ps(cosPhi + j), vst);
      const __m256 vy = _mm256_mul_ps(_mm256_loadu_ps(sinPhi + j), vst);
      const __m256 x = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m0, vx), _mm256_mul_ps(m1, vy)), xz);
      const __m256 y = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m3, vx), _mm256_mul_ps(m4, vy)), yz);
      const __m256 z = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m6, vx), _mm256_mul_ps(m7, vy)), zz);
      const __m256 xy2 = _mm256_add_ps(_mm256_mul_ps(x, x), _mm256_mul_ps(y, y));
      const __m256 n = _mm256_sqrt_ps(_mm256_add_ps(xy2, _mm256_mul_ps(z, z)));
      const __m256 cz = _mm256_div_ps(z, n);
      // The unordered comparison lets a NaN cosine through, as the scalar `if` does; such lanes
      // are turned down later by `reject`.
      const __m256 cone = _mm256_cmp_ps(cz, vCosLimit, _CMP_NLT_UQ);  // !(cz < cosLimit)
      unsigned lanes = static_cast<unsigned>(_mm256_movemask_ps(cone));
      if (!lanes) continue;
      // The table index from an acos close to the library's: the window of
      // every float within two ulps of it gives one index (or a rejection) in
      // nearly every lane; the few others take the library's acos.
      const __m256d aLow = acosNear(_mm256_cvtps_pd(_mm256_castps256_ps128(cz)));
      const __m256d aHigh = acosNear(_mm256_cvtps_pd(_mm256_extractf128_ps(cz, 1)));
      // Division by a positive constant, and the scaling and shift after it, keep the order of
      // values, so the library's angle and index lie between the two ends of the window.
      const __m256 psiLo = _mm256_div_ps(_mm256_set_m128(belowNear(aHigh), belowNear(aLow)), degree);
      const __m256 psiHi = _mm256_div_ps(_mm256_set_m128(aboveNear(aHigh), aboveNear(aLow)), degree);
      const __m256 tLo = _mm256_add_ps(_mm256_mul_ps(psiLo, vInvStep), half);
      const __m256 tHi = _mm256_add_ps(_mm256_mul_ps(psiHi, vInvStep), half);
      const __m256i idxLo = _mm256_cvttps_epi32(tLo);
      // psi ≥ 0 holds upward, psi < limit and t < size hold downward.
      const __m256 lowOk = _mm256_cmp_ps(psiLo, zero, _CMP_GE_OQ);
      const __m256 highOk = _mm256_and_ps(_mm256_cmp_ps(psiHi, vLimit, _CMP_LT_OQ),
                                          _mm256_cmp_ps(tHi, entries, _CMP_LT_OQ));
      // A lane is accepted when both ends of the window pass all tests and give the same index;
      // the exact angle then cannot change the outcome.
      const __m256 accept = _mm256_and_ps(
          _mm256_and_ps(lowOk, highOk),
          _mm256_castsi256_ps(_mm256_cmpeq_epi32(idxLo, _mm256_cvttps_epi32(tHi))));
      // A lane is rejected when even the favourable end of the window fails a test. The unordered
      // comparisons place NaN here too.
      const __m256 reject = _mm256_or_ps(
          _mm256_cmp_ps(psiHi, zero, _CMP_NGE_UQ),
          _mm256_or_ps(_mm256_cmp_ps(psiLo, vLimit, _CMP_NLT_UQ),
                       _mm256_cmp_ps(tLo, entries, _CMP_NLT_UQ)));
      __m256 ok = _mm256_and_ps(cone, accept);
      __m256i idx = idxLo;
      // Lanes inside the cone whose window straddles a limit or an index boundary. Lanes outside
      // the cone need no decision.
      const unsigned unsure = lanes & ~static_cast<unsigned>(_mm256_movemask_ps(
                                          _mm256_or_ps(accept, reject)));
      if (unsure) {
        alignas(32) int32_t idxs[8], oks[8];
        _mm256_store_ps(czs, cz);
        _mm256_store_si256(reinterpret_cast<__m256i*>(idxs), idx);
        _mm256_store_si256(reinterpret_cast<__m256i*>(oks), _mm256_castps_si256(ok));
        // Visits the set bits from lowest to highest; b &= b - 1 clears the one just handled.
        for (unsigned b = unsure; b; b &= b - 1) {
          const int l = __builtin_ctz(b);
          const float psi = std::acos(czs[l]) / kDegree;
          const float t = psi * invStep + 0.5f;
          // The range tests come first, so a NaN or negative value is never cast to an unsigned
          // type.
          const bool take = psi >= 0.0f && psi < limit && static_cast<size_t>(t) < tableSize;
          oks[l] = take ? -1 : 0;
          idxs[l] = take ? static_cast<int32_t>(t) : 0;
        }
        idx = _mm256_load_si256(reinterpret_cast<const __m256i*>(idxs));
        ok = _mm256_castsi256_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(oks)));
      }
      if (!_mm256_movemask_ps(ok)) continue;
      // The mask matters: lanes that are not ok may hold an index outside the table, and a masked
      // gather does not read memory for them.
      const __m256 entry = _mm256_mask_i32gather_ps(zero, table, idx, ok, sizeof(float));
      const __m256 rho = _mm256_mul_ps(entry, vk);
      const __m256 r = _mm256_sqrt_ps(xy2);
      const __m256 axis = _mm256_cmp_ps(r, _mm256_mul_ps(axisEps, n), _CMP_LT_OQ);
      // On-axis lanes may divide by zero here. Their results are dropped by `take`, and those
      // columns are computed by `pixel` instead.
      const __m256 s = _mm256_div_ps(rho, r);
      const __m256 px = _mm256_add_ps(vcx, _mm256_mul_ps(x, s));
      const __m256 py = _mm256_add_ps(vcy, _mm256_mul_ps(y, s));
      __m256 X = _mm256_mul_ps(px, vInvW);
      if (mirror) X = _mm256_sub_ps(one, X);
      const __m256 Y = _mm256_mul_ps(py, vInvH);
      const __m256 inside = _mm256_and_ps(
          _mm256_and_ps(_mm256_cmp_ps(X, zero, _CMP_GT_OQ), _mm256_cmp_ps(X, one, _CMP_LT_OQ)),
          _mm256_and_ps(_mm256_cmp_ps(Y, zero, _CMP_GT_OQ), _mm256_cmp_ps(Y, one, _CMP_LT_OQ)));
      // Not combined with `inside`, since the position computed above is unusable on the axis;
      // `pixel` makes its own bounds test.
      const unsigned onAxis = static_cast<unsigned>(_mm256_movemask_ps(_mm256_and_ps(ok, axis)));
      const unsigned take = static_cast<unsigned>(
          _mm256_movemask_ps(_mm256_andnot_ps(axis, _mm256_and_ps(ok, inside))));
      _mm256_store_ps(Xs, X);
      _mm256_store_ps(Ys, Y);
      for (unsigned b = take; b; b &= b - 1) {
        const int l = __builtin_ctz(b);
        sampleAt(view, Xs[l], Ys[l], out + CN * (j + l));
      }
      for (unsigned b = onAxis; b; b &= b - 1) pixel(view, st, ct, j + __builtin_ctz(b), out);
    }
    // The fewer than eight columns left over take the scalar path, which writes the same bytes.
    for (; j < j1; ++j) pixel(view, st, ct, j, out);
  }
#endif
};

#if defined(__x86_64__)
// The processor is asked once; the static keeps the answer for later calls.
bool haveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#endif

}  // namespace

// Fills dst with the part of the panorama that the ranges and the size of dst describe, as seen by
// one lens. dst must already have the type of src, 8 bit with one or three channels. It is cleared
// before the checks, so a failed call leaves a black image. The table must belong to the lens type
// and have been built with `step`.
void FisheyeProjector::remapToEquirect(const cv::Mat& src, cv::Mat& dst, int lens,
                                       const std::vector<float>& table, const float& step) {
  dst.setTo(cv::Scalar::all(0));
  // An upper longitude of 0 stands for the full turn. The member itself is changed, so later calls
  // on this object see 360 too.
  if (longitudeHigh == 0.0f) longitudeHigh = 360.0f;
  const int cn = src.channels();
  if (src.empty() || src.depth() != CV_8U || (cn != 1 && cn != 3)) {
    LLOG(ERROR) << "remapToEquirect: unsupported source type " << src.type();
    return;
  }
  if (dst.type() != src.type()) {
    LLOG(ERROR) << "remapToEquirect: destination type " << dst.type() << " differs from source type "
                << src.type();
    return;
  }
  Lens L;
  if (!lensGeometry(lens, L) || table.empty() || !(step > 0.0f) || dst.empty()) return;
  const EquirectGrid g =
      equirectGrid(dst.rows, dst.cols, latitudeLow, longitudeLow, longitudeHigh);
  const Rot3 R = rotationOf(rotation, rotationSet());
  // Directions up to 10 degrees past the half field of view are still tried: F = 100 gives a limit
  // of 110, with table entries reaching about 120.
  const float limit = L.F + 10.0f;
  const float cosLimit = cosLimitOf(limit);
  // For lens 0 of camera type 5 the horizontal position is mirrored, so a computed X of 0.25 reads
  // the source at 0.75.
  const bool mirror = lens == 0 && L.cameraType == 5;
  // Positions are normalised by the size in the record, not by the size of src, so a scaled
  // version of the image can be sampled with the same calibration.
  const float invW = 1.0f / static_cast<float>(L.W), invH = 1.0f / static_cast<float>(L.H);
  const LensReach reach(R, cosLimit, g.Wf, g.c0, dst.cols);
  // A generic lambda, because the one- and three-channel remaps are different types with the same
  // fields.
  auto run = [&](auto remap) {
    remap.src = &src;
    remap.dst = &dst;
    remap.g = &g;
    remap.R = R;
    remap.cx = L.cx;
    remap.cy = L.cy;
    remap.k = L.k;
    remap.invW = invW;
    remap.invH = invH;
    remap.mirror = mirror;
    remap.limit = limit;
    remap.cosLimit = cosLimit;
    remap.table = table.data();
    remap.tableSize = table.size();
    remap.invStep = 1.0f / step;
    remap.vector = false;
#if defined(__x86_64__)
    // The table index is compared as a float: exact below 2^24 entries.
    remap.vector = haveAvx2() && table.size() < (size_t(1) << 24);
#endif
    // Bands write separate rows and share everything else read-only, so they need no lock. The
    // lambda refers to locals, so all bands have to end before this function returns.
    runRowBandsOnThreads(RowSplit::Ceiling, threadCount, dst.rows,
                         [&](int first, int end) { remap.rows(reach, first, end); });
  };
  if (cn == 1) {
    run(EquirectRemap<1>{});
  } else {
    run(EquirectRemap<3>{});
  }
}

// Stores for each panorama pixel the position it would be read from, as fractions of the lens
// image size, without touching any image. The map must arrive allocated as CV_32FC2; another type
// is cleared and left at that.
void FisheyeProjector::buildEquirectMap(cv::Mat& map, int lens) {
  map.setTo(cv::Scalar::all(0));
  if (longitudeHigh == 0.0f) longitudeHigh = 360.0f;
  Lens L;
  if (map.type() != CV_32FC2 || map.empty() || !lensGeometry(lens, L)) return;
  const EquirectGrid g =
      equirectGrid(map.rows, map.cols, latitudeLow, longitudeLow, longitudeHigh);
  const Rot3 R = rotationOf(rotation, rotationSet());
  const float limit = L.F + 10.0f;
  const float cosLimit = cosLimitOf(limit);
  const float W = static_cast<float>(L.W), H = static_cast<float>(L.H);
  runRowBandsOnThreads(RowSplit::Ceiling, threadCount, map.rows, [&](int first, int end) {
    for (int i = first; i < end; ++i) {
      cv::Vec2f* out = map.ptr<cv::Vec2f>(i);
      const float st = g.sinTheta[i], ct = g.cosTheta[i];
      for (int j = 0; j < map.cols; ++j) {
        LensRay ray;
        if (!toLens(R, g.cosPhi[j] * st, g.sinPhi[j] * st, ct, limit, cosLimit, ray)) continue;
        // The result can be ignored, because a rejected ray leaves the cleared entry as it is.
        mapEntry(ray, L.type, L.k, L.cx, L.cy, W, H, out[j]);
      }
    }
  });
}

// Maps a round view in which the distance from the centre is proportional to the angle from the
// view axis. With 1000 columns and high = 90, a pixel 250 away from the centre looks 250 * 90 /
// 500 = 45 degrees off the axis. The centre comes from the width for both directions, so the axis
// is in the middle of a square map.
void FisheyeProjector::buildViewMap(cv::Mat& map, int lens) {
  map.setTo(cv::Scalar::all(0));
  Lens L;
  if (map.type() != CV_32FC2 || map.empty() || !lensGeometry(lens, L)) return;
  const int C = map.cols;
  const float centre = static_cast<float>(C - 1) / 2.0f;
  const float viewRadius = static_cast<float>(C) / 2.0f;
  // The range is given as full opening angles: 0 to 180 becomes 0 to 90 degrees off the axis. An
  // upper bound of 0 selects the half field of view of the lens.
  const float low = latitudeLow / 2.0f;
  const float high = latitudeHigh / 2.0f == 0.0f ? L.F : latitudeHigh / 2.0f;
  const Rot3 R = rotationOf(rotation, rotationSet());
  const float limit = L.F + 10.0f;
  const float cosLimit = cosLimitOf(limit);
  const float W = static_cast<float>(L.W), H = static_cast<float>(L.H);
  runRowBandsOnThreads(RowSplit::Ceiling, threadCount, map.rows, [&](int first, int end) {
    for (int i = first; i < end; ++i) {
      cv::Vec2f* out = map.ptr<cv::Vec2f>(i);
      const float dy = static_cast<float>(i) - centre;
      for (int j = 0; j < C; ++j) {
        const float dx = static_cast<float>(j) - centre;
        const float a = std::sqrt(dx * dx + dy * dy) * high / viewRadius;
        // Keeps a ring from low up to but not including high; pixels outside it, such as the
        // corners of a square map, stay zero.
        if (!(a >= low && a < high)) continue;
        const float beta = std::atan2(dy, dx);
        const float ar = a * kDegree;
        const float sa = std::sin(ar);
        LensRay ray;
        if (!toLens(R, std::cos(beta) * sa, std::sin(beta) * sa, std::cos(ar), limit, cosLimit,
                    ray)) {
          continue;
        }
        mapEntry(ray, L.type, L.k, L.cx, L.cy, W, H, out[j]);
      }
    }
  });
}

// --- seam unwrapper ------------------------------------------------------------

cv::Mat seamBandRotation(float roll, float pitch, float yaw, int lens) {
  cv::Mat M = cv::Mat::eye(3, 3, CV_32F);
  float* m = M.ptr<float>();
  rotateY(pitch + 90.0f, m);
  rotateZ(yaw, m);
  rotateX(roll, m);
  if (lens == 0) rotateZ(180.0f, m);
  rotateY(90.0f, m);
  return M;
}

SeamUnwrapper::SeamUnwrapper() = default;
SeamUnwrapper::~SeamUnwrapper() = default;

SeamUnwrapper& SeamUnwrapper::setOffset(const LensOffset& o) {
  offset = o;
  return *this;
}

// Unwraps one lens into a band that starts near `latitude` and reaches about as far beyond 90
// degrees as it starts before it. A width of 1200 and a latitude of 80 give 10 * 1200 / 180 = 66
// rows. A lens without Euler angles leaves the band allocated but black.
void SeamUnwrapper::unwrapLens(const cv::Mat& src, cv::Mat& band, int lens,
                               const std::vector<float>& table, float step, int width,
                               float latitude) {
  std::vector<float> roll, pitch, yaw;
  offset.GetEulerAngles(roll, pitch, yaw);
  FisheyeProjector projector;
  projector.setOffset(offset);
  const float w = static_cast<float>(width);
  // Moves the start onto a whole panorama row, each being 360 / width degrees high: for 1200 and
  // 80 degrees, 266.67 becomes 266, which is 79.8 degrees.
  const float snapped = static_cast<float>(static_cast<int>(w * latitude / 360.0f)) * 360.0f / w;
  projector.setLatitudeRange(snapped, 180.0f);
  projector.setLongitudeRange(0.0f, 360.0f);
  const int rows = static_cast<int>((90.0f - latitude) * w / 180.0f);
  // Allocated with the type of src, which remapToEquirect demands. Negative sizes are clamped to 0
  // and end in the empty test below.
  band = cv::Mat::zeros(std::max(rows, 0), std::max(width, 0), src.type());
  if (lens < 0 || static_cast<size_t>(lens) >= roll.size() || lens >= static_cast<int>(pitch.size()) ||
      lens >= static_cast<int>(yaw.size()) || band.empty()) {
    return;
  }
  projector.setThreadCount(2);
  projector.setRotation(seamBandRotation(roll[lens], pitch[lens], yaw[lens], lens));
  projector.remapToEquirect(src, band, lens, table, step);
}

// Produces two smoothed float bands of 56 by 1024, which start at row 227 of a panorama 512 rows
// high. The intermediate bands are 8 bit with one channel, so the images must be too, or the remap
// refuses them and the band stays black.
void SeamUnwrapper::unwrapBothLenses(const std::vector<cv::Mat>& images, cv::Mat& band0,
                                     cv::Mat& band1, const std::vector<float>& table,
                                     float step) {
  std::vector<float> roll, pitch, yaw;
  offset.GetEulerAngles(roll, pitch, yaw);
  FisheyeProjector projector;
  projector.setOffset(offset);
  projector.setLatitudeRange(79.8046875f, 180.0f);
  projector.setLongitudeRange(0.0f, 360.0f);
  cv::Mat out0 = cv::Mat::zeros(56, 1024, CV_8UC1);
  cv::Mat out1 = cv::Mat::zeros(56, 1024, CV_8UC1);
  if (images.size() >= 2 && roll.size() >= 2 && pitch.size() >= 2 && yaw.size() >= 2) {
    int cameraType = 0;
    offset.GetCameraType(cameraType);
    cv::Mat lens0 = images[0];
    if (cameraType == 5) cv::flip(images[0], lens0, 1);  // a mirrored copy
    // The projector is reused, so the rotation has to be replaced before each lens is remapped.
    projector.setRotation(seamBandRotation(roll[0], pitch[0], yaw[0], 0));
    projector.setThreadCount(2);
    projector.remapToEquirect(lens0, out0, 0, table, step);
    projector.setRotation(seamBandRotation(roll[1], pitch[1], yaw[1], 1));
    projector.remapToEquirect(images[1], out1, 1, table, step);
  }
  // Runs even when images or angles were lacking, so the callers get bands of the same size and
  // type in every case.
  out0.convertTo(band0, CV_32F);
  out1.convertTo(band1, CV_32F);
  cv::GaussianBlur(band0, band0, cv::Size(11, 11), 5.0, 5.0, cv::BORDER_REFLECT_101);
  cv::GaussianBlur(band1, band1, cv::Size(11, 11), 5.0, 5.0, cv::BORDER_REFLECT_101);
}

}  // namespace cor
