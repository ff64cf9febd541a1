// Host runs of the CUDA kernels' element rules against the CPU rules and
// closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "Cuda/cuda_cor.h"
#include "Cuda/cuda_kernel_rules.h"
#include "OpenclDewarp/kernel_lens_table.h"
#include "SeamlessBlender/seam_maps.h"
#include "SeamlessBlender/seamless_samplers.h"
#include "Source/LensTables.h"
#include "TemplateBlender/TemplateBlenderImpl.h"
#include "maps/bilinear_core.h"
#include "maps/rotation.h"

namespace {

using namespace cor::cuda_rules;
constexpr double kPiD = 3.14159265358979323846;

// Built on first use and shared by the tests that call the CPU blender's threaded functions; it
// lives until the process ends.
ThreadPool& pool() {
  static ThreadPool p(4, "cuda rules test");
  return p;
}

// Wraps the matrix without copying, so the matrix must outlive the header and later in-place
// writes show through it. T is not checked against the matrix type; the caller has to match them.
template <class T>
Img<T> img(cv::Mat& m) {
  return Img<T>(m.rows, m.cols, reinterpret_cast<T*>(m.data), m.step);
}

// ---------------------------------------------------------------------------
// Seam kernels

TEST(CudaSeamRules, MapMergeWrapsColumnsAndClampsRows) {
  const int P = 800, Q = 40;
  cv::Mat B(Q, P, CV_32FC2);
  // The first component grows with the column alone, so a sampled value tells which columns were
  // read. Across the wrap it falls from 0.809 to 0.01, which makes a clamped column easy to tell
  // from a wrapped one.
  for (int y = 0; y < Q; ++y)
    for (int x = 0; x < P; ++x) B.at<cv::Vec2f>(y, x) = {0.001f * x + 0.01f, 0.02f * y + 0.003f * (x % 7)};
  struct Case {
    float u, v;
  };
  // Wrapped by hand: −801 becomes 799, and 1599.75 becomes 799.75, between columns 799 and 0. Rows
  // −4 and 50 clamp to 0 and 39. For −1e-9 the sum with 800 rounds to exactly 800 in single
  // precision, which wrapf turns into 0 so that no index reaches P.
  const Case cases[] = {{-1.f, 3.f},  {800.5f, 3.25f}, {-801.f, 5.f}, {1599.75f, 38.9f},
                        {12.3f, -4.f}, {799.9f, 50.f},  {0.f, 0.f},    {-1e-9f, 1.f}};
  cv::Mat A(1, static_cast<int>(std::size(cases)), CV_32FC2);
  for (size_t k = 0; k < std::size(cases); ++k) A.at<cv::Vec2f>(0, k) = {cases[k].u, cases[k].v};
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Vec2 got = mapMergeAt(img<Vec2>(A), img<Vec2>(B), static_cast<int>(k), 0, P, Q);
    // The CPU blender's sampler for 360-degree maps: columns wrap, rows clamp.
    float ref[2];
    cor::bilinearSampleWrapX(B, {cases[k].u, cases[k].v}, ref, 2);
    EXPECT_NEAR(got.x, ref[0], 1e-5) << k;
    EXPECT_NEAR(got.y, ref[1], 1e-5) << k;
  }
  // The CPU blender's merge (it wraps rows as well) on positions whose rows
  // lie inside the map.
  cv::Mat inside(4, 8, CV_32FC2), cpu(4, 8, CV_32FC2);
  // u runs from −900 to 2116.3, more than one turn out on both sides, while v runs from 0.3 to
  // 34.4 and stays below the last row, 39, where the two merges would part.
  for (int k = 0; k < 32; ++k) inside.at<cv::Vec2f>(k / 8, k % 8) = {-900.f + 97.3f * k, 0.3f + 1.1f * k};
  cor::mergeFisheye2LineMap(B, inside, cpu);
  for (int k = 0; k < 32; ++k) {
    const Vec2 g = mapMergeAt(img<Vec2>(inside), img<Vec2>(B), k % 8, k / 8, P, Q);
    EXPECT_NEAR(g.x, cpu.at<cv::Vec2f>(k / 8, k % 8)[0], 1e-5) << k;
    EXPECT_NEAR(g.y, cpu.at<cv::Vec2f>(k / 8, k % 8)[1], 1e-5) << k;
  }
  // u = −1 samples column 799; u = 800.5 lies between columns 0 and 1.
  const Vec2 a = mapMergeAt(img<Vec2>(A), img<Vec2>(B), 0, 0, P, Q);
  EXPECT_NEAR(a.x, B.at<cv::Vec2f>(3, 799)[0], 1e-6);
  const Vec2 b = mapMergeAt(img<Vec2>(A), img<Vec2>(B), 1, 0, P, Q);
  // The sample's row is 3.25, but the first component does not vary with the row, so row 3 alone
  // gives the expected value.
  EXPECT_NEAR(b.x, 0.5f * (B.at<cv::Vec2f>(3, 0)[0] + B.at<cv::Vec2f>(3, 1)[0]), 1e-6);
}

TEST(CudaSeamRules, FiltersCutEachRowAtItsFirstJump) {
  const int cols = 20;
  cv::Mat left(3, cols, CV_32FC2), right(3, cols, CV_32FC2);
  // Neighbours differ by 0.004, just under the 0.005 threshold, so an unmodified row must pass
  // whole.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < cols; ++x)
      left.at<cv::Vec2f>(y, x) = right.at<cv::Vec2f>(y, x) = {0.3f + 0.004f * x, 0.5f};
  // Row 1: one jump at column 14 (left) and 4 (right), smooth again after.
  for (int x = 14; x < cols; ++x) left.at<cv::Vec2f>(1, x)[0] += 0.2f;
  // Columns 4 and 5 now differ by 0.204. Columns 0 to 4 keep their smooth slope, so clearing them
  // all shows that a cut lasts to the edge instead of being decided anew at each column.
  for (int x = 0; x <= 4; ++x) right.at<cv::Vec2f>(1, x)[0] -= 0.2f;
  // The filters work in place, so the untouched maps are kept both as input for the CPU run and as
  // the expected values of uncut entries.
  const cv::Mat left0 = left.clone(), right0 = right.clone();
  for (int y = 0; y < 3; ++y) {
    // From start 10 the left filter first compares columns 11 and 10 and moves right; the right
    // filter first compares the same pair and moves left. Each one leaves the other half of its
    // map alone.
    filterLeftRow(img<Vec2>(left), y, cols, cols / 2, 0.005f);
    filterRightRow(img<Vec2>(right), y, cols, cols / 2, 0.005f);
  }
  // The CPU blender's filter on the same maps.
  cv::Mat cpuLeft = left0.clone(), cpuRight = right0.clone();
  cor::filterFisheye2LineMaps(cpuLeft, cpuRight, pool(), 4);
  // Equality is exact because the filters do no arithmetic on stored values: an entry is either
  // kept or set to zero.
  EXPECT_EQ(cv::norm(left, cpuLeft, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(right, cpuRight, cv::NORM_INF), 0.0);
  for (int x = 0; x < cols; ++x) {
    for (int y : {0, 2}) {  // smooth rows stay
      EXPECT_EQ(left.at<cv::Vec2f>(y, x), left0.at<cv::Vec2f>(y, x));
      EXPECT_EQ(right.at<cv::Vec2f>(y, x), right0.at<cv::Vec2f>(y, x));
    }
    const cv::Vec2f zero(0.f, 0.f);
    EXPECT_EQ(left.at<cv::Vec2f>(1, x), x >= 14 ? zero : left0.at<cv::Vec2f>(1, x)) << x;
    EXPECT_EQ(right.at<cv::Vec2f>(1, x), x <= 4 ? zero : right0.at<cv::Vec2f>(1, x)) << x;
  }
  // A row of one column has nothing to compare.
  cv::Mat one(1, 1, CV_32FC2, cv::Scalar(0.4f, 0.4f));
  filterLeftRow(img<Vec2>(one), 0, 1, 0, 0.005f);
  // The start is pulled back to columns − 2 = −1, so the loop does not run and column x + 1 is not
  // read past the end of the row.
  filterRightRow(img<Vec2>(one), 0, 1, 0, 0.005f);
  EXPECT_EQ(one.at<cv::Vec2f>(0, 0), cv::Vec2f(0.4f, 0.4f));
}

TEST(CudaSeamRules, LineSphereEqualsTheCpuFlowUpdate) {
  const int W = 30, H = 50, P = 40, Q = 20;
  cv::Mat F(H, W, CV_32FC2), L(Q, P, CV_32FC2), alpha(Q, P, CV_32FC1);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) F.at<cv::Vec2f>(y, x) = {0.2f + 0.01f * x, 0.3f + 0.005f * y};
  // An empty hole in the belt: a sample with one of its four neighbours in here must leave the
  // sphere entry as it was. With zero flow, entry column 15, row 8 lands at belt position (10.75,
  // 20.6), inside the hole.
  F(cv::Rect(10, 20, 3, 3)).setTo(cv::Scalar(0.f, 0.f));
  for (int y = 0; y < Q; ++y)
    for (int x = 0; x < P; ++x) {
      // Positions run from −2 to 31.15 across a belt 30 wide and from −1 to 50.3 down one 50 high,
      // so clamping is exercised at all four edges.
      L.at<cv::Vec2f>(y, x) = {-2.f + 0.85f * x, -1.f + 2.7f * y};
      // Alpha is exactly 0 up to column 8 and exactly 1 from column 32; only the columns between
      // them belong to the blend zone.
      alpha.at<float>(y, x) = std::clamp((x - 8) / 24.f, 0.f, 1.f);
    }
  // Scale 0 isolates the plain resampling; 2.5 adds shifts of up to 2.5 belt elements along each
  // axis, weighted by 1 − alpha.
  for (float flowScale : {0.f, 2.5f}) {
    cv::Mat D(H, W, CV_32FC2);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        D.at<cv::Vec2f>(y, x) = {flowScale * std::sin(0.3f * y), flowScale * std::cos(0.2f * x)};
    // F has no negative values, so −3 can't come out of a sample and marks the entries that were
    // not written.
    cv::Mat S(Q, P, CV_32FC2, cv::Scalar(-3.f, -3.f)), ref = S.clone();
    for (int y = 0; y < Q; ++y)
      for (int x = 0; x < P; ++x) lineSphereAt(img<Vec2>(F), img<Vec2>(D), img<float>(alpha), img<Vec2>(L), img<Vec2>(S), x, y, W, H);
    // The CPU blender's step.
    cor::updateFisheye2SphereMapByFlow(F, D, alpha, L, ref, pool(), 6);
    EXPECT_LE(cv::norm(S, ref, cv::NORM_INF), 1e-5) << flowScale;
    int kept = 0;
    for (int y = 0; y < Q; ++y)
      for (int x = 0; x < P; ++x) {
        const float a = alpha.at<float>(y, x);
        // Exact comparison works here because std::clamp returns the bounds themselves.
        if (a == 0.f || a == 1.f) {
          EXPECT_EQ(S.at<cv::Vec2f>(y, x), cv::Vec2f(-3.f, -3.f));
        }
        kept += S.at<cv::Vec2f>(y, x) == cv::Vec2f(-3.f, -3.f);
      }
    EXPECT_GT(kept, 0);
    if (flowScale == 0.f) {
      // Zero flow: F at the unshifted, clamped belt position.
      const cv::Vec2f l = L.at<cv::Vec2f>(5, 20);
      // Row 5, column 20 has alpha 0.5 and belt position (15, 12.5), well away from the hole, so
      // the entry must have been written with about 0.2 + 0.01 · 15 = 0.35.
      float m[2];
      cor::bilinearSampleValidClamped(F, {std::clamp(l[0], 0.f, W - 1.f), std::clamp(l[1], 0.f, H - 1.f)}, m, 2);
      EXPECT_NEAR(S.at<cv::Vec2f>(5, 20)[0], m[0], 1e-6);
    }
  }
}

// ---------------------------------------------------------------------------
// Template kernels

TEST(CudaTemplateRules, SphereDirectionsAndLeftMirror) {
  // These sizes give steps of 10 degrees on both axes: 180 / 18 down and 360 / 36 across.
  const int W = 36, H = 19;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const Vec4 d = sphereDirection(x, y, W, H);
      const double t = y * kPiD / (H - 1), p = 2 * kPiD - x * 2 * kPiD / W;
      ASSERT_NEAR(d.x, std::sin(t) * std::cos(p), 1e-6);
      ASSERT_NEAR(d.y, std::sin(t) * std::sin(p), 1e-6);
      ASSERT_NEAR(d.z, std::cos(t), 1e-6);
      ASSERT_EQ(d.w, 1.f);
    }
  EXPECT_EQ(flipLeft({0.1f, 0.7f}).x, 0.4f);
  EXPECT_EQ(flipLeft({0.1f, 0.7f}).y, 0.7f);
  // The mirror has no special case for an empty entry: (0, 0) comes out with x = 0.5.
  EXPECT_EQ(flipLeft({0.f, 0.f}).x, 0.5f);
}

// The blend's data: two lenses over a W × H template.
struct BlendScene {
  // The lens images differ in size from the template, so a mix-up between the two scales changes
  // the result.
  int W = 64, H = 32, inW = 50, inH = 40;
  cv::Mat images[2], map, alpha, mask, directions, rotation, fade;
};

template <class E>
BlendScene blendScene(int channels) {
  BlendScene s;
  const int type = CV_MAKETYPE(cv::DataDepth<E>::value, channels);
  const double top = sizeof(E) == 1 ? 255 : 65535;
  for (int i = 0; i < 2; ++i) {
    s.images[i].create(s.inH, s.inW, type);
    // The pattern stays within 0.05 to 0.95 of the element's range, so storing it does not
    // saturate. Its phase depends on lens and channel, so swapping either one shows up.
    for (int y = 0; y < s.inH; ++y)
      for (int x = 0; x < s.inW; ++x)
        for (int c = 0; c < channels; ++c)
          s.images[i].ptr<E>(y)[x * channels + c] = cv::saturate_cast<E>(
              top * (0.5 + 0.45 * std::sin(0.13 * x + 0.5 * c + i) * std::cos(0.11 * y - 0.2 * c)));
  }
  // Both lenses share one matrix: rows 0 to H − 1 belong to lens 0 and rows H to 2H − 1 to lens 1.
  // The mask is a single H-row matrix with one bit per lens.
  s.map.create(2 * s.H, s.W, CV_32FC2);
  s.alpha.create(2 * s.H, s.W, CV_32FC1);
  s.mask.create(s.H, s.W, CV_8UC1);
  s.directions.create(s.H, s.W, CV_32FC4);
  for (int y = 0; y < s.H; ++y)
    for (int x = 0; x < s.W; ++x) {
      // Lens 0 has weight 0 within 10 columns of the centre and 1 from 22 columns out, with a ramp
      // between. At column 16 the distance is 16, giving (16 − 10) / 12 = 0.5.
      const float a = std::clamp((std::abs(x - s.W / 2.f) - 10.f) / 12.f, 0.f, 1.f);
      s.alpha.at<float>(y, x) = a;
      s.alpha.at<float>(s.H + y, x) = 1.f - a;
      s.map.at<cv::Vec2f>(y, x) = {0.05f + 0.9f * x / s.W, 0.05f + 0.9f * y / s.H};
      // Lens 1 runs through its image from right to left, so the two lenses contribute different
      // pixels at the same panorama position.
      s.map.at<cv::Vec2f>(s.H + y, x) = {0.95f - 0.9f * x / s.W, 0.1f + 0.85f * y / s.H};
      // Bit i is set where lens i has weight: column 0 gives 1, column 16 gives 3 and column 32
      // gives 2.
      s.mask.at<uint8_t>(y, x) = (a > 0 ? 1 : 0) | (a < 1 ? 2 : 0);
      const Vec4 d = sphereDirection(x, y, s.W, s.H);
      s.directions.at<cv::Vec4f>(y, x) = {d.x, d.y, d.z, d.w};
    }
  float R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  cor::rotateZ(30.f, R);
  cor::rotateX(10.f, R);
  // The matrix header only points at the local array R; without the clone it would dangle once the
  // function returns.
  s.rotation = cv::Mat(3, 3, CV_32FC1, R).clone();
  s.fade.create(s.H, s.W, CV_32FC1);
  for (int y = 0; y < s.H; ++y)
    for (int x = 0; x < s.W; ++x) s.fade.at<float>(y, x) = 0.5f + 0.5f * std::cos(0.2f * x);
  return s;
}

// The blend rule of one output pixel in double precision.
template <class E>
std::vector<double> blendReference(const BlendScene& s, int channels, int x, int y, int cols,
                                   int rows, bool turn, bool fade, const double* maximum,
                                   const double* fill) {
  // Follows the steps of alphaBlendAt in double precision and returns the capped values unrounded,
  // so the caller can round them and judge the difference.
  const int W = s.W, H = s.H;
  // fmod keeps the sign of v, hence the added n; a tiny negative can then round up to n itself,
  // which the last line sends to 0.
  auto wrap = [](double v, int n) {
    v = std::fmod(v, n);
    if (v < 0) v += n;
    return v >= n ? 0.0 : v;
  };
  // Truncation finds the cell's first index, so callers must wrap or clamp the position to be
  // non-negative first. The element stride comes from the matrix, not from cn, which lets the
  // direction lookup read three of four channels.
  auto cell = [](const cv::Mat& m, int cn, double px, double py, bool wrapX, int rowsLimit, double* out) {
    const int x0 = static_cast<int>(px), y0 = static_cast<int>(py);
    const int x1 = wrapX ? (x0 + 1 >= m.cols ? 0 : x0 + 1) : std::min(x0 + 1, m.cols - 1);
    const int y1 = std::min(y0 + 1, rowsLimit - 1);
    const double wx = x0 + 1 - px, wy = y0 + 1 - py;
    for (int k = 0; k < cn; ++k) {
      auto at = [&](int r, int c) { return static_cast<double>(m.ptr<float>(r)[c * m.channels() + k]); };
      out[k] = wx * wy * at(y0, x0) + (1 - wx) * wy * at(y0, x1) + wx * (1 - wy) * at(y1, x0) +
               (1 - wx) * (1 - wy) * at(y1, x1);
    }
  };
  // With the fade on, the output spans the middle half of the template: for 90 columns, column 0
  // reads 45 · 64 / 180 = 16 and column 89 reads about 47.6.
  double mx = fade ? (x + cols / 2) * double(W) / (2.0 * cols) : x * double(W) / cols;
  double my = y * double(H - 1) / (rows - 1);
  // The fade belongs to the output position, so it is looked up before the turn moves mx and my.
  const double fx = mx, fy = my;
  if (turn) {
    double d[4];
    cell(s.directions, 3, wrap(mx, W), std::clamp(my, 0.0, H - 1.0), true, H, d);
    double n[3];
    for (int k = 0; k < 3; ++k)
      n[k] = s.rotation.at<float>(k, 0) * d[0] + s.rotation.at<float>(k, 1) * d[1] +
             s.rotation.at<float>(k, 2) * d[2];
    // Interpolating between unit directions shortens them, so the vector is normalised again
    // before its angles are taken.
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const double th = std::acos(n[2] / l);
    const double ph = std::fmod(std::atan2(n[1], n[0]) + 2 * kPiD, 2 * kPiD);
    // Inverse of the direction table, where the angle falls from 2π as the column grows: an angle
    // of π gives column W / 2.
    mx = W * (2 * kPiD - ph) / (2 * kPiD);
    my = (H - 1) * th / kPiD;
  }
  mx = wrap(mx, W);
  my = std::clamp(my, 0.0, H - 1.0);
  const int x0 = static_cast<int>(mx), x1 = x0 + 1 >= W ? 0 : x0 + 1;
  const int y0 = static_cast<int>(my), y1 = std::min(y0 + 1, H - 1);
  // A lens counts as soon as one corner of the cell has its bit; whether it really contributes is
  // left to the interpolated alpha below.
  const int bits = s.mask.at<uint8_t>(y0, x0) | s.mask.at<uint8_t>(y0, x1) |
                   s.mask.at<uint8_t>(y1, x0) | s.mask.at<uint8_t>(y1, x1);
  std::vector<double> sum(channels, 0.0);
  double wsum = 0;
  for (int i = 0; i < 2; ++i) {
    if (!((bits >> i) & 1)) continue;
    // Moves the row into lens i's block: row 5 becomes 37 for lens 1. As my is at most H − 1, a
    // cell that reaches into the next lens's block gives that row weight 0, so the blocks do not
    // mix.
    const double ly = std::clamp(my + i * H, 0.0, 2.0 * H - 1);
    double a, uv[2];
    cell(s.alpha, 1, mx, ly, true, 2 * H, &a);
    if (!(a > 0)) continue;
    cell(s.map, 2, mx, ly, true, 2 * H, uv);
    const double sx = std::clamp(uv[0] * s.inW, 0.0, s.inW - 1.0);
    const double sy = std::clamp(uv[1] * s.inH, 0.0, s.inH - 1.0);
    const int ix = static_cast<int>(sx), iy = static_cast<int>(sy);
    const int nx = std::min(ix + 1, s.inW - 1), ny = std::min(iy + 1, s.inH - 1);
    const double wx = ix + 1 - sx, wy = iy + 1 - sy;
    for (int c = 0; c < channels; ++c) {
      auto at = [&](int r, int q) { return double(s.images[i].ptr<E>(r)[q * channels + c]); };
      sum[c] += a * (wx * wy * at(iy, ix) + (1 - wx) * wy * at(iy, nx) + wx * (1 - wy) * at(ny, ix) +
                     (1 - wx) * (1 - wy) * at(ny, nx));
    }
    wsum += a;
  }
  // With no contributing lens the sums are 0, and dividing by 1 yields 0 instead of NaN.
  const double w = wsum > 0 ? wsum : 1;
  double beta = 1;
  if (fade) cell(s.fade, 1, wrap(fx, W), std::clamp(fy, 0.0, H - 1.0), true, H, &beta);
  for (int c = 0; c < channels; ++c) {
    double v = sum[c] / w;
    if (fade) v = beta * v + (1 - beta) * fill[c];
    // The cap comes after the fade, so it limits the fill colour as well.
    sum[c] = std::min(v, maximum[c]);
  }
  return sum;
}

template <class E, int CN>
void checkBlend(bool turn, bool fade, const cv::Mat& rotationShape) {
  BlendScene s = blendScene<E>(CN);
  const double top = sizeof(E) == 1 ? 255 : 65535;
  // Channel 1 is capped at nine tenths of the range, 229 for 8 bits, below the 0.95 the images can
  // reach. The first fill value is fractional for 8 bits, 63.75, so the fill also takes part in
  // the rounding.
  const double maximum[3] = {top, std::floor(top * 0.9), top}, fill[3] = {top * 0.25, 0, top};
  BlendInputs<Px<E, CN>> in;
  // The inputs keep only a pointer to this array, so it has to live as long as they are used.
  const Img<Px<E, CN>> images[2] = {img<Px<E, CN>>(s.images[0]), img<Px<E, CN>>(s.images[1])};
  in.images = images;
  in.n = 2;
  in.map = img<Vec2>(s.map);
  in.alpha = img<float>(s.alpha);
  in.mask = img<uint8_t>(s.mask);
  in.directions = img<Vec4>(s.directions);
  // A named matrix keeps the rotation's data alive behind the header. Without a turn the caller's
  // shape is passed on, and whatever is not 3 × 3 must leave the position unturned.
  cv::Mat rot = turn ? s.rotation : rotationShape;
  in.rotation = img<float>(rot);
  in.fade = img<float>(s.fade);
  in.useFade = fade;
  for (int k = 0; k < 3; ++k) {
    in.maximum[k] = static_cast<float>(maximum[k]);
    in.fill[k] = static_cast<float>(fill[k]);
  }
  in.W = s.W;
  in.H = s.H;
  in.inWidth = s.inW;
  in.inHeight = s.inH;
  // Neither size is a multiple of the template's, so most samples fall between elements and the
  // interpolation weights matter.
  const int cols = 90, rows = 45;
  int exact = 0;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      const Px<E, CN> got = alphaBlendAt<E, CN>(in, x, y, cols, rows);
      const std::vector<double> ref =
          blendReference<E>(s, CN, x, y, cols, rows, turn, fade, maximum, fill);
      for (int c = 0; c < CN; ++c) {
        // Half up, the rounding that storeRounded applies to non-negative values.
        const double r = std::floor(ref[c] + 0.5);
        ASSERT_LE(std::abs(got.v[c] - r), 1.0) << x << "," << y << " c" << c << " ref " << ref[c];
        ASSERT_LE(got.v[c], maximum[c]);
        exact += got.v[c] == r;
      }
    }
  // Single precision may tip a value near a half to the other side, but a steady offset of one
  // level must fail: with three channels more than 10935 of 12150 values have to match exactly.
  EXPECT_GT(exact, cols * rows * CN * 9 / 10);
}

TEST(CudaTemplateRules, AlphaBlendEqualsTheBlendRule) {
  const cv::Mat none;
  // Together the runs cover both element sizes, one to three channels, and the turn and the fade
  // separately, combined and absent.
  checkBlend<uint8_t, 3>(false, false, none);
  checkBlend<uint8_t, 3>(true, true, none);
  checkBlend<uint16_t, 1>(true, false, none);
  checkBlend<uint16_t, 2>(false, true, none);
  checkBlend<uint8_t, 1>(false, false, none);
  // A rotation of another shape (3 × 1) turns nothing.
  checkBlend<uint8_t, 3>(false, false, cv::Mat(3, 1, CV_32FC1, cv::Scalar(1.f)));
}

TEST(CudaTemplateRules, AlphaBlendMatchesTheCpuTemplateBlend) {
  // The CPU template blender's plain two-lens blend on the same data; it
  // rounds each lens sample to the pixel type before mixing, so the two may
  // differ by one level.
  BlendScene s = blendScene<uint8_t>(3);
  cor::TemplateBlenderImpl cpu;
  cpu.coverageIndex = s.mask;
  cpu.directionMap = cor::DirectionGrid(s.W, s.H);
  const int cols = 90, rows = 45;
  cv::Mat ref(rows, cols, CV_8UC3, cv::Scalar::all(0));
  ASSERT_EQ(cpu.alphaBlend({s.images[0], s.images[1]}, ref, s.map, s.alpha, s.mask, cpu.directionMap,
                           cv::Mat(), s.W, s.H, 2, 4),
            0);
  // The rotation header stays empty and the fade stays off by default, so the direction table and
  // fade weights are not read and need not be set.
  BlendInputs<Px<uint8_t, 3>> in;
  const Img<Px<uint8_t, 3>> images[2] = {img<Px<uint8_t, 3>>(s.images[0]), img<Px<uint8_t, 3>>(s.images[1])};
  in.images = images;
  in.n = 2;
  in.map = img<Vec2>(s.map);
  in.alpha = img<float>(s.alpha);
  in.mask = img<uint8_t>(s.mask);
  // The default maximum is 0, which would turn every output pixel to 0.
  for (int k = 0; k < 3; ++k) in.maximum[k] = 255.f;
  in.W = s.W;
  in.H = s.H;
  in.inWidth = s.inW;
  in.inHeight = s.inH;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      const Px<uint8_t, 3> got = alphaBlendAt<uint8_t, 3>(in, x, y, cols, rows);
      for (int c = 0; c < 3; ++c)
        ASSERT_LE(std::abs(got.v[c] - ref.at<cv::Vec3b>(y, x)[c]), 1) << x << "," << y << " c" << c;
    }
}

TEST(CudaTemplateRules, AlphaBlendEdgeCases) {
  BlendScene s = blendScene<uint8_t>(1);
  // Lens images whose value is their column, one image column per map
  // column: the output tells which map column it read.
  for (int y = 0; y < s.H; ++y)
    for (int x = 0; x < s.W; ++x) {
      // u · 64 gives back the map column x, and only lens 0 has weight, so the output value is the
      // map column itself.
      s.map.at<cv::Vec2f>(y, x) = {static_cast<float>(x) / s.W, 0.5f};
      s.alpha.at<float>(y, x) = 1.f;
      s.alpha.at<float>(s.H + y, x) = 0.f;
      s.mask.at<uint8_t>(y, x) = 1;
    }
  s.inW = 64;  // one image column per map column
  for (auto& m : s.images) {
    cv::Mat wide(s.inH, 64, CV_8UC1);
    for (int x = 0; x < 64; ++x) wide.col(x).setTo(x);
    m = wide;
  }
  // Wrapped after the loop above, because that loop replaces the image matrices with new ones.
  const Img<Px<uint8_t, 1>> images[2] = {img<Px<uint8_t, 1>>(s.images[0]), img<Px<uint8_t, 1>>(s.images[1])};
  BlendInputs<Px<uint8_t, 1>> in;
  in.images = images;
  in.n = 2;
  in.map = img<Vec2>(s.map);
  in.alpha = img<float>(s.alpha);
  in.mask = img<uint8_t>(s.mask);
  in.fade = img<float>(s.fade);
  // Writes into the memory that the header already points to, so no new wrapping is needed; the
  // later setTo calls rely on this too. Weight 1 keeps the fill out of the column values.
  s.fade.setTo(1.f);
  in.useFade = true;
  in.maximum[0] = 255.f;
  in.W = s.W;
  in.H = s.H;
  in.inWidth = s.inW;
  in.inHeight = s.inH;
  // Edge fade, output 2000 wide: column 0 reads map column W/4, column 1999
  // just below 3W/4.
  EXPECT_EQ((alphaBlendAt<uint8_t, 1>(in, 0, 5, 2000, 40).v[0]), s.W / 4);
  EXPECT_EQ((alphaBlendAt<uint8_t, 1>(in, 1999, 5, 2000, 40).v[0]), 3 * s.W / 4);  // 47.98 rounds up
  // All alphas 0: 0, or the fill faded in by (1 − β).
  s.alpha.setTo(0.f);
  in.useFade = false;
  // Lens 0 still has its mask bit here, so it is the zero alpha that drops it.
  EXPECT_EQ((alphaBlendAt<uint8_t, 1>(in, 10, 5, 100, 40).v[0]), 0);
  in.useFade = true;
  s.fade.setTo(0.25f);
  in.fill[0] = 200.f;
  // 0.25 · 0 + 0.75 · 200 = 150.
  EXPECT_EQ((alphaBlendAt<uint8_t, 1>(in, 10, 5, 100, 40).v[0]), 150);
  // Half up and never above the maximum: 100 and 101 at equal weights.
  in.useFade = false;
  s.alpha.rowRange(0, s.H).setTo(0.5f);
  s.alpha.rowRange(s.H, 2 * s.H).setTo(0.5f);
  // Both bits are needed; with the earlier mask of 1 lens 1 would be skipped and the result would
  // be 100.
  s.mask.setTo(3);
  s.images[0].setTo(100);
  s.images[1].setTo(101);
  // The mean is 100.5, which rounds to 101.
  EXPECT_EQ((alphaBlendAt<uint8_t, 1>(in, 10, 5, 100, 40).v[0]), 101);
  in.maximum[0] = 90.f;
  EXPECT_EQ((alphaBlendAt<uint8_t, 1>(in, 10, 5, 100, 40).v[0]), 90);
}

// ---------------------------------------------------------------------------
// Dewarp and transform kernels

TEST(CudaDewarpRules, LensMapFollowsThePolynomial) {
  const int W = 96, H = 48;
  // Maps direction (x, y, z) to (z, y, −x), so the lens axis points along −x. That is the middle
  // of the panorama, column 48, where the whole field of view is seen without crossing the side
  // edges' seam at its centre.
  float R[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  for (int lensType : {4, 9, 31, 22, 45}) {
    const auto c = cor::kernel_lens::coefficients(lensType, cor::kernel_lens::Table::Cuda);
    const float fov = static_cast<float>(orxrender::ResolveLensFovDegrees(lensType));
    // Scales the polynomial so that half the field of view lands 190 pixels from the circle's
    // centre.
    const float ratio = 190.f / cor::cuda_cor::fov2Radius(fov / 2, lensType);
    LensMapParams p{210.f, 150.f, 400, 300, ratio, 0, 0, W, H, W, H, fov, lensType};
    int inside = 0, outside = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        Vec2 v{-1.f, -1.f};
        const bool written = mapNormAt(p, R, c.data(), x, y, &v);
        const double t1 = y * kPiD / (H - 1), p1 = 2 * kPiD - x * 2 * kPiD / W;
        const double d[3] = {std::sin(t1) * std::cos(p1), std::sin(t1) * std::sin(p1), std::cos(t1)};
        const double q[3] = {d[2], d[1], -d[0]};
        const double t2 = std::acos(q[2]) * 180 / kPiD, p2 = std::atan2(q[1], q[0]);
        // Left out are directions so close to the edge of the field that float and double may
        // disagree about it, and those near the axis, where acos in single precision is coarse:
        // one step of 6e-8 below a cosine of 1 is already about 0.02 degrees.
        if (std::abs(t2 - fov / 2) < 1e-3 || t2 < 0.5) continue;
        ASSERT_EQ(written, t2 <= fov / 2) << x << "," << y;
        if (!written) {
          ++outside;
          continue;
        }
        const double r = ratio * (c[0] + c[1] * t2 + c[2] * t2 * t2 + c[3] * t2 * t2 * t2 + c[4] * t2 * t2 * t2 * t2);
        const double u = (r * std::cos(p2) + 210) / 400, vv = (r * std::sin(p2) + 150) / 300;
        if (u < 1e-5 || u > 1 - 1e-5 || vv < 1e-5 || vv > 1 - 1e-5) continue;
        if (u < 0 || u >= 1 || vv < 0 || vv >= 1) {
          ASSERT_EQ(v.x, 0.f);
          ASSERT_EQ(v.y, 0.f);
        } else {
          // The tolerance amounts to 0.08 pixels across the 400-pixel width.
          ASSERT_NEAR(v.x, u, 2e-4) << lensType << " " << x << "," << y;
          ASSERT_NEAR(v.y, vv, 2e-4) << lensType << " " << x << "," << y;
          ++inside;
        }
      }
    // The loop skips some elements, so these counts make sure that both outcomes were really
    // checked.
    EXPECT_GT(inside, 100) << lensType;
    EXPECT_GT(outside, 100) << lensType;
  }
}

TEST(CudaDewarpRules, BeltRemapMatchesOpencvAndSaturatesSixteenBits) {
  cv::Mat src8(60, 80, CV_8UC3), src16(60, 80, CV_16UC1, cv::Scalar(1000));
  cv::randu(src8, 0, 255);
  // cv::remap works with coarser interpolation weights and rounds, while the rule truncates; on a
  // smooth image the two stay within one level.
  cv::GaussianBlur(src8, src8, {7, 7}, 2.0);
  cv::Mat map(30, 40, CV_32FC2);
  // Positions reach (0.88, 0.775) at most, or pixel (70.4, 46.5), so the image border plays no
  // part.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) map.at<cv::Vec2f>(y, x) = {0.1f + 0.02f * x, 0.05f + 0.025f * y};
  // Map of the output's size, read directly: cv::remap at map·(cols, rows).
  cv::Mat ref8;
  {
    std::vector<cv::Mat> xy;
    cv::split(map, xy);
    // The 8-bit rule scales by the full size, not by size − 1, and the reference has to do the
    // same.
    xy[0] *= 80.f;
    xy[1] *= 60.f;
    cv::remap(src8, ref8, xy[0], xy[1], cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  }
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const auto g = mapImageNormAt<uint8_t, 3, false>(img<Px<uint8_t, 3>>(src8), img<Vec2>(map), x, y, 40, 30, 1.f);
      for (int c = 0; c < 3; ++c) ASSERT_LE(std::abs(g.v[c] - ref8.at<cv::Vec3b>(y, x)[c]), 1) << x << "," << y;
    }
  // 16 bits with scale 1: saturated at 255; with a small scale the value·scale
  // rounded half up.
  const auto big = mapImageNormAt<uint16_t, 1, true>(img<Px<uint16_t, 1>>(src16), img<Vec2>(map), 20, 20, 40, 30, 1.f);
  EXPECT_EQ(big.v[0], 255);
  cv::Mat odd(4, 4, CV_16UC1, cv::Scalar(101)), at(1, 1, CV_32FC2, cv::Scalar(0.5f, 0.5f));
  // 101 · 0.5 + 0.5 = 51 exactly, so the half is rounded up.
  EXPECT_EQ((mapImageNormAt<uint16_t, 1, true>(img<Px<uint16_t, 1>>(odd), img<Vec2>(at), 0, 0, 1, 1, 0.5f).v[0]), 51);
  // A map of another size is resampled with clamping, not wrapped: the last
  // output column reads the map's last column.
  cv::Mat small(3, 4, CV_32FC2);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) small.at<cv::Vec2f>(y, x) = {0.2f * (x + 1), 0.3f};
  // Column 15 of 16 maps to 15 · 4 / 16 = 3.75, which clamps to 3 and gives u = 0.8. Wrapping
  // would mix in the 0.2 of column 0.
  const auto last = mapImageNormAt<uint8_t, 3, false>(img<Px<uint8_t, 3>>(src8), img<Vec2>(small), 15, 0, 16, 12, 1.f);
  const cv::Vec3b expect = src8.at<cv::Vec3b>(18, static_cast<int>(0.8f * 80));
  for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(last.v[c] - expect[c]), 1);
}

TEST(CudaTransformRules, SideBySideTreatsTheMiddleRowAsLensOne) {
  // The CPU blender's conversion on a map of odd and even row counts.
  for (int rows : {10, 11}) {
    cv::Mat m(rows, 6, CV_32FC2), cpu;
    // The range gives entries with both, one or neither component positive; those with neither
    // count as empty and must stay unchanged.
    cv::randu(m, -0.3, 1.0);
    cpu = m.clone();
    cor::convertFisheye2SphereMapToSideBySide(cpu, pool(), 4);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < 6; ++x) {
        const cv::Vec2f v = m.at<cv::Vec2f>(y, x);
        const Vec2 g = sideBySideAt({v[0], v[1]}, y, rows);
        ASSERT_EQ(cv::Vec2f(g.x, g.y), cpu.at<cv::Vec2f>(y, x)) << rows << " " << x << "," << y;
      }
  }
  EXPECT_EQ(sideBySideAt({0.4f, 0.3f}, 4, 11).x, 0.2f);
  EXPECT_EQ(sideBySideAt({0.4f, 0.3f}, 5, 11).x, 0.7f);  // middle row of 11
  EXPECT_EQ(sideBySideAt({0.4f, 0.3f}, 5, 10).x, 0.7f);
  EXPECT_EQ(sideBySideAt({0.4f, 0.3f}, 4, 10).x, 0.2f);
  EXPECT_EQ(sideBySideAt({0.f, 0.f}, 8, 10).x, 0.f);
  EXPECT_EQ(sideBySideAt({-0.2f, -0.1f}, 8, 10).x, -0.2f);
  // One positive component is enough to make an entry count: 0 / 2 + 0.5 = 0.5.
  EXPECT_EQ(sideBySideAt({0.f, 0.4f}, 8, 10).x, 0.5f);
}

}  // namespace
