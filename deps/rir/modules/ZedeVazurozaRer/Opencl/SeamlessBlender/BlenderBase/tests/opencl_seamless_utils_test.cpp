// The OpenCL seam-geometry kernels against the CPU blender's steps on the
// same inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include <opencv2/core/ocl.hpp>

#include "OpenclSeamlessBlender/OpenclSeamlessBlenderUtils.h"
#include "SeamlessBlender/seam_maps.h"
#include "SeamlessBlender/seamless_row_bodies.h"
#include "maps/bilinear_core.h"
#include "maps/direction_grid.h"
#include "../../../Dewarp/tests/opencl_test_support.h"

namespace {

using namespace cor::opencl_seamless;

constexpr double kPi = 3.14159265358979323846;
using OpenclSeamlessTest = cor::ocl_test::OpenclTest;
using cor::ocl_test::down;
using cor::ocl_test::maxDiff;
using cor::ocl_test::up;

const int W = 240, H = 120;   // panorama
const int Bw = 45, Bh = 181;  // belt (odd width: the centre column is not whole)

// The panorama's directions as the CPU steps read them, and the same values
// as the matrix the kernels are given.
const cor::DirectionGrid& directions() {
  // The function-local static is built on first use and lives to the end of the run, so the
  // returned reference stays valid and the tests share one grid.
  static const cor::DirectionGrid grid(W, H);
  return grid;
}
cv::Mat directionMatrix() { return directions().toMat(); }

// The CPU blender's geometry for these sizes.
cor::SeamGeometry geometry(float r0 = -200.f, float r1 = 200.f, int layout = 0, int lensType = 4) {
  // The fixed lensCount of 2 matches the literal 2 that the tests pass to the kernels. Tests that
  // need a wider ramp overwrite blendWidth on the returned copy.
  cor::SeamGeometry g;
  g.panoramaWidth = W;
  g.panoramaHeight = H;
  g.lensCount = 2;
  g.layoutCode = layout;
  g.beltWidth = Bw;
  g.beltHeight = Bh;
  g.startAngle = r0;
  g.endAngle = r1;
  g.blendWidth = 16.f;
  g.bottomBlendWidth = 6.f;
  g.lensType0 = lensType;
  return g;
}

ThreadPool& pool() {
  static ThreadPool p(8, "seam kernels test");
  return p;
}

cv::Mat leftAlphaCpu(const cor::SeamGeometry& g) {
  // Starts from zero because pixels beyond the ramp are not written; the kernel's alpha has to
  // start from the same value to be comparable.
  cv::Mat alpha = cv::Mat::zeros(H, W, CV_32FC1);
  cor::calcLeftSphereAlpha(alpha, directions(), g, 1, pool(), 8);
  return alpha;
}

TEST_F(OpenclSeamlessTest, LeftAlphaEqualsTheCpuAlpha) {
  for (int lensType : {4, 13, 17}) {
    const cor::SeamGeometry g = geometry(-200.f, 200.f, 0, lensType);
    cv::UMat alpha(H, W, CV_32FC1, cv::Scalar(0));
    ASSERT_EQ(getLeftSphereAlpha(alpha, up(directionMatrix()), g.blendWidth, g.bottomBlendWidth,
                                 lensType, 2, 1),
              0);
    // At 1/16 per degree, a tolerance of 1e-3 allows an angular error of about 0.016 degrees.
    EXPECT_LE(maxDiff(down(alpha), leftAlphaCpu(g)), 1e-3) << lensType;  // ramp: 1/16 per degree
  }
  // Closed form on the equator, half-width 8: 1 within 82° of +x, 0.5 at
  // 90°, 0.25 at 94°, unchanged (0) beyond 98°.
  cv::Mat d(1, 4, CV_32FC3);
  // One angle for each case of the ramp, which is centred on 90° and runs from 82° to 98°. For 94°
  // the expected weight is 0.5 − 4/16 = 0.25.
  const float thetas[4] = {80.f, 90.f, 94.f, 120.f};
  for (int k = 0; k < 4; ++k)
    d.at<cv::Vec3f>(0, k) = {static_cast<float>(std::cos(thetas[k] * kPi / 180)),
                             static_cast<float>(std::sin(thetas[k] * kPi / 180)), 0.f};
  cv::UMat alpha(1, 4, CV_32FC1, cv::Scalar(0));
  // Side and bottom widths are both 16 here, so the half-width is 8 whichever of them applies to a
  // direction.
  ASSERT_EQ(getLeftSphereAlpha(alpha, up(d), 16.f, 16.f, 4, 2, 1), 0);
  const cv::Mat got = down(alpha);
  EXPECT_NEAR(got.at<float>(0, 0), 1.f, 1e-6);
  EXPECT_NEAR(got.at<float>(0, 1), 0.5f, 1e-4);
  EXPECT_NEAR(got.at<float>(0, 2), 0.25f, 1e-4);
  // Compared exactly: 120° lies outside the ramp, so this is the zero the matrix was filled with,
  // not a computed weight.
  EXPECT_EQ(got.at<float>(0, 3), 0.f);
}

TEST_F(OpenclSeamlessTest, SphereToLineMapsEqualTheCpuMaps) {
  for (int layout : {0, 1, 2}) {
    for (int lens : {0, 1}) {
      const cor::SeamGeometry g = geometry(-200.f, 200.f, layout);
      // Both outputs are passed in empty, so the calls must allocate them as Bh × Bw two-float
      // maps; the CPU references are allocated by hand.
      cv::UMat left, right;
      ASSERT_EQ(getLeftSphere2LineMap(left, W, H, Bw, Bh, g.startAngle, g.endAngle, lens, 2, layout), 0);
      ASSERT_EQ(getRightSphere2LineMap(right, W, H, Bw, Bh, g.startAngle, g.endAngle, lens, 2, layout), 0);
      cv::Mat refL(Bh, Bw, CV_32FC2), refR(Bh, Bw, CV_32FC2);
      cor::calcLeftSphere2LineMap(refL, g, lens, pool(), 6);
      cor::calcRightSphere2LineMap(refR, g, lens, pool(), 6);
      // Columns at the panorama's seam (x near 0 or W) are the same point:
      // compared on the circle.
      const cv::Mat gl = down(left), gr = down(right);
      for (const auto& [got, ref] : {std::pair{gl, refL}, std::pair{gr, refR}})
        for (int y = 0; y < Bh; ++y)
          for (int x = 0; x < Bw; ++x) {
            const cv::Vec2f a = got.at<cv::Vec2f>(y, x), b = ref.at<cv::Vec2f>(y, x);
            // Only x wraps. With 239.9995 against 0.0003 the plain difference is 239.9992, and its
            // distance to W = 240 is 0.0008, which passes; y is compared directly.
            float dx = std::abs(a[0] - b[0]);
            dx = std::min(dx, std::abs(dx - W));
            ASSERT_LE(dx, 1e-3) << layout << " " << lens << " " << x << "," << y;
            ASSERT_NEAR(a[1], b[1], 1e-3) << layout << " " << lens << " " << x << "," << y;
          }
    }
  }
}

TEST_F(OpenclSeamlessTest, LineToSphereEqualsTheCpuMapAtBothBeltRanges) {
  const cv::Mat D = directionMatrix();
  // The default range and one shifted by 40 degrees.
  for (const auto& [r0, r1] : {std::pair{-200.f, 200.f}, std::pair{-160.f, 240.f}}) {
    cor::SeamGeometry g = geometry(r0, r1);
    // The kernel is not given the blend width. It learns the zone from alpha, so alpha must be
    // computed after this change.
    g.blendWidth = 20.f;
    // Both sides read this same CPU alpha, so a mismatch below comes from the map step and not
    // from the weights.
    const cv::Mat alpha = leftAlphaCpu(g);
    // A value no written pixel can have, since written rows are checked to be at least −0.5.
    // Finding it again proves that the kernel skipped the pixel.
    const cv::Scalar sentinel(-7.f, -7.f);
    cv::UMat map(H, W, CV_32FC2, sentinel);
    ASSERT_EQ(getLeftLine2SphereMap(map, up(alpha), up(D), Bw, Bh, W, H, r0, r1, 0, 2, 0), 0);
    cv::Mat ref(H, W, CV_32FC2, sentinel);
    cor::calcLine2SphereMap(ref, alpha, directions(), g, 0, pool(), 6);
    const cv::Mat got = down(map);
    int zone = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const float a = alpha.at<float>(y, x);
        const cv::Vec2f gv = got.at<cv::Vec2f>(y, x), rv = ref.at<cv::Vec2f>(y, x);
        // Only weights strictly between 0 and 1 belong to the blend zone. The negated form also
        // sends a NaN weight to the untouched branch.
        if (!(a > 0.f && a < 1.f)) {
          ASSERT_EQ(gv, cv::Vec2f(-7.f, -7.f)) << x << "," << y;
          continue;
        }
        ++zone;
        ASSERT_NEAR(gv[0], rv[0], 1e-3) << r0 << " " << x << "," << y;
        ASSERT_NEAR(gv[1], rv[1], 1e-3) << r0 << " " << x << "," << y;
        // Every blend-zone pixel lands inside the belt's rows.
        ASSERT_GE(gv[1], -0.5f) << r0 << " " << x << "," << y;
        ASSERT_LE(gv[1], Bh - 0.5f) << r0 << " " << x << "," << y;
      }
    // Keeps the test from passing emptily: without a ramp in alpha the loop would compare no
    // positions at all.
    EXPECT_GT(zone, 500);
  }
}

// The seam data of the CPU blender: a fisheye-to-sphere map, the
// fisheye-to-line maps merged from it and filtered, the line-to-sphere map,
// and a fixed flow.
struct SeamInputs {
  // f2s stacks two H × W blocks, lens 0 in rows 0 to 119 and lens 1 in rows 120 to 239. The f2l
  // maps and the flow have the belt's size, alpha and l2s the panorama's; alpha is the weight of
  // lens 0.
  cv::Mat f2s, f2lLeft, f2lRight, flow, alpha, l2s;
};

SeamInputs seamInputs(float flowScale) {
  const cor::SeamGeometry g = geometry();
  SeamInputs s;
  s.f2s.create(2 * H, W, CV_32FC2);
  // Both lens blocks get the same ramp because y % H restarts at row 120: x = 120, y = 180 gives
  // (0.5, 0.35). Every value lies inside (0, 1), so the zero pair set below stands out as a hole.
  for (int y = 0; y < 2 * H; ++y)
    for (int x = 0; x < W; ++x)
      s.f2s.at<cv::Vec2f>(y, x) = {0.1f + 0.8f * x / W, 0.2f + 0.3f * (y % H) / H};
  // The hole covers 48 pixels of the lens 0 block only; the lens 1 block stays complete.
  s.f2s(cv::Rect(100, 50, 6, 8)).setTo(cv::Scalar(0.f, 0.f));  // pixels without source
  cv::Mat s2lL(Bh, Bw, CV_32FC2), s2lR(Bh, Bw, CV_32FC2);
  cor::calcLeftSphere2LineMap(s2lL, g, 0, pool(), 6);
  cor::calcRightSphere2LineMap(s2lR, g, 1, pool(), 6);
  s.f2lLeft.create(Bh, Bw, CV_32FC2);
  s.f2lRight.create(Bh, Bw, CV_32FC2);
  // Must run after the hole is cut and both sphere-to-line maps are filled, as it combines them.
  // The row ranges are headers on f2s, not copies.
  cor::mergeFisheye2LineMaps(s.f2s.rowRange(0, H), s.f2s.rowRange(H, 2 * H), s2lL, s2lR, s.f2lLeft,
                             s.f2lRight, pool());
  s.flow.create(Bh, Bw, CV_32FC2);
  // The x part varies by row and the y part by column, so swapped axes or components would show.
  // With flowScale 3 they peak at 3 and 1.5; with 0 the flow vanishes.
  for (int y = 0; y < Bh; ++y)
    for (int x = 0; x < Bw; ++x)
      s.flow.at<cv::Vec2f>(y, x) = {flowScale * std::sin(0.1f * y), flowScale * 0.5f * std::cos(0.2f * x)};
  // The belt maps above use width 16, while alpha and l2s use 20. These last two must share one
  // width, because l2s is computed for the blend zone that alpha describes.
  cor::SeamGeometry wide = g;
  wide.blendWidth = 20.f;
  s.alpha = leftAlphaCpu(wide);
  // Filled with zeros so that any pixel the next step leaves alone has a defined value.
  s.l2s = cv::Mat(H, W, CV_32FC2, cv::Scalar(0.f, 0.f));
  cor::calcLine2SphereMap(s.l2s, s.alpha, directions(), wide, 0, pool(), 6);
  return s;
}

TEST_F(OpenclSeamlessTest, LineSphereMapEqualsTheCpuFlowUpdate) {
  // Scale 0 isolates the resampling through the belt; scale 3 adds the displacement by the flow.
  for (float flowScale : {0.f, 3.f}) {
    const SeamInputs s = seamInputs(flowScale);
    for (int lens : {0, 1}) {
      // The two lens weights add up to 1, so lens 1 blends with the complement of the left alpha.
      const cv::Mat right = 1.0f - s.alpha;
      const cv::Mat& a = lens == 0 ? s.alpha : right;
      const cv::Mat& f2l = lens == 0 ? s.f2lLeft : s.f2lRight;
      // The kernel updates this map in place. It is uploaded again for each lens so that lens 1
      // does not start from the result of lens 0.
      cv::UMat f2s = up(s.f2s);
      const int rc = lens == 0 ? getLeftLineSphereMap(up(f2l), up(s.flow), up(a), up(s.l2s), f2s,
                                                      Bw, Bh, W, H, lens)
                               : getRightLineSphereMap(up(f2l), up(s.flow), up(a), up(s.l2s), f2s,
                                                       Bw, Bh, W, H, lens);
      ASSERT_EQ(rc, 0);
      cv::Mat ref = s.f2s.clone();
      // A header on the rows of one lens inside ref, so the CPU update lands in ref itself and the
      // whole stack can be compared afterwards.
      cv::Mat rect = ref.rowRange(lens * H, (lens + 1) * H);
      cor::updateFisheye2SphereMapByFlow(f2l, s.flow, a, s.l2s, rect, pool(), 6);
      const cv::Mat got = down(f2s);
      EXPECT_LE(maxDiff(got, ref), 1e-5) << flowScale << " " << lens;
      // Alpha-0 and alpha-1 pixels and the other lens's rectangle are untouched.
      const cv::Mat other = lens == 0 ? got.rowRange(H, 2 * H) : got.rowRange(0, H);
      EXPECT_EQ(maxDiff(other, lens == 0 ? s.f2s.rowRange(H, 2 * H) : s.f2s.rowRange(0, H)), 0.0);
      int changed = 0;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const float w = a.at<float>(y, x);
          const bool same = got.at<cv::Vec2f>(lens * H + y, x) == s.f2s.at<cv::Vec2f>(lens * H + y, x);
          if (w == 0.f || w == 1.f) {
            ASSERT_TRUE(same) << x << "," << y;
          }
          changed += !same;
        }
      // A kernel that wrote nothing would satisfy the untouched-pixel checks, so a minimum of
      // changed pixels is required too. This holds even without flow, since the trip through the
      // belt alters the values.
      EXPECT_GT(changed, 300) << flowScale << " " << lens;
    }
  }
}

TEST_F(OpenclSeamlessTest, MapMergeIsAClampedBilinearSample) {
  // Positions partly outside the source: clamped to its border, no wrap.
  cv::Mat pos(Bh, Bw, CV_32FC2), src(H, W, CV_32FC2);
  // x runs from −20 to 257.2 and y from −5 to 126.4, which passes all four borders of the 240 ×
  // 120 source.
  for (int y = 0; y < Bh; ++y)
    for (int x = 0; x < Bw; ++x) pos.at<cv::Vec2f>(y, x) = {-20.f + 6.3f * x, -5.f + 0.73f * y};
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) src.at<cv::Vec2f>(y, x) = {std::sin(0.05f * x) + 0.01f * y, 0.02f * x - std::cos(0.1f * y)};
  cv::UMat out;
  ASSERT_EQ(mapMerge(up(pos), up(src), out, Bw, Bh, W, H), 0);
  cv::Mat ref(Bh, Bw, CV_32FC2);
  using namespace cor::bilinear;
  for (int y = 0; y < Bh; ++y)
    for (int x = 0; x < Bw; ++x) {
      // The reference sampler takes pixel positions, clamps on both axes and writes its two floats
      // straight into the entry (y, x) of ref.
      const cv::Vec2f p = pos.at<cv::Vec2f>(y, x);
      sample<float, float, Border::Clamp, Border::Clamp, Coords::Pixel, Sum::TopLeftFirst>(
          viewOf<float>(src, 2), p[0], p[1], ref.ptr<float>(y) + 2 * x, 2);
    }
  EXPECT_LE(maxDiff(down(out), ref), 1e-5);
}

TEST_F(OpenclSeamlessTest, TextureCoordinatesForOpenglEqualTheCpuBodies) {
  cv::Mat m(37, 29, CV_32FC2);
  // The range reaches below zero so that both ordinary coordinates and those with x ≤ 0 occur.
  cv::randu(m, -0.2, 1.0);
  m.at<cv::Vec2f>(3, 4) = {0.f, 0.6f};  // x ≤ 0 with y > 0 stays
  // Half a texel of a 640 × 480 image in normalised coordinates.
  const float ox = 0.5f / 640, oy = 0.5f / 480;
  struct Case {
    bool perLens, left;
    void (*cpu)(cv::Mat&, float, float);
  };
  for (const Case c : {Case{false, false, cor::offsetTexCoords}, Case{true, true, cor::scaleLeftTexCoords},
                       Case{true, false, cor::scaleRightTexCoords}}) {
    cv::UMat g = up(m);
    ASSERT_EQ(changeMapForOpenGL(g, c.perLens, c.left, ox, oy), 0);
    // The CPU functions edit their argument, so each case works on a clone and m stays intact for
    // the next one.
    cv::Mat ref = m.clone();
    c.cpu(ref, ox, oy);
    EXPECT_LE(maxDiff(down(g), ref), 1e-6) << c.perLens << c.left;
    EXPECT_EQ(down(g).at<cv::Vec2f>(3, 4), cv::Vec2f(0.f, 0.6f));
  }
}

TEST_F(OpenclSeamlessTest, SideBySideConversionTreatsTheMiddleRowAsLensOne) {
  // rows / 2 is 5 for both counts: lens 0 has rows 0 to 4, and lens 1 has rows 5 to 9 or 5 to 10.
  for (int rows : {10, 11}) {
    cv::Mat m(rows, 7, CV_32FC2);
    cv::randu(m, 0.0, 1.0);
    // Three pinned entries that must come back unchanged. Halving would turn the −0.2 into −0.1,
    // so that entry shows that the conversion skips it.
    m.at<cv::Vec2f>(0, 0) = {0.f, 0.f};
    m.at<cv::Vec2f>(1, 1) = {-0.2f, -0.1f};
    m.at<cv::Vec2f>(2, 2) = {0.f, 0.4f};
    cv::UMat g = up(m);
    ASSERT_EQ(changeFisheye2SphereMapForSteadix(g), 0);
    cv::Mat ref = m.clone();
    cor::convertFisheye2SphereMapToSideBySide(ref, pool(), 4);
    EXPECT_LE(maxDiff(down(g), ref), 1e-7) << rows;
    // In the lens 1 rows x is halved and moved into the right half, so 0.6 becomes 0.8.
    const cv::Mat got = down(g);
    EXPECT_EQ(got.at<cv::Vec2f>(0, 0), cv::Vec2f(0.f, 0.f));
    EXPECT_EQ(got.at<cv::Vec2f>(1, 1), cv::Vec2f(-0.2f, -0.1f));
    EXPECT_EQ(got.at<cv::Vec2f>(2, 2), cv::Vec2f(0.f, 0.4f));
    // The middle row of an odd count belongs to lens 1.
    EXPECT_NEAR(got.at<cv::Vec2f>(rows / 2, 3)[0], m.at<cv::Vec2f>(rows / 2, 3)[0] / 2 + 0.5f, 1e-7);
  }
}

TEST_F(OpenclSeamlessTest, RefusedInputsAndKernelFailures) {
  cv::UMat out;
  cv::UMat pos(Bh, Bw, CV_32FC1, cv::Scalar(0)), src(H, W, CV_32FC2, cv::Scalar::all(0));
  testing::internal::CaptureStderr();
  EXPECT_EQ(mapMerge(pos, src, out, Bw, Bh, W, H), -5);  // one float where two are needed
  // One column wider than the Bw passed along, so the type is accepted but the size is refused.
  cv::UMat pos2(Bh, Bw + 1, CV_32FC2, cv::Scalar::all(0));
  EXPECT_EQ(mapMerge(pos2, src, out, Bw, Bh, W, H), -3);
  // Lens 1 would write rows 120 to 239, which a single block of 120 rows does not have.
  cv::UMat f2s(H, W, CV_32FC2, cv::Scalar::all(0));  // one lens only
  cv::UMat b(Bh, Bw, CV_32FC2, cv::Scalar::all(0)), a(H, W, CV_32FC1, cv::Scalar(0.5));
  cv::UMat l(H, W, CV_32FC2, cv::Scalar::all(0));
  EXPECT_EQ(getLeftLineSphereMap(b, b, a, l, f2s, Bw, Bh, W, H, 1), -3);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("cor::opencl_seamless::mapMerge"), std::string::npos) << log;
  EXPECT_NE(log.find("OpenclSeamlessBlenderUtils"), std::string::npos) << log;
  // Without OpenCL the kernels cannot be created: −2 with each function's line.
  cv::ocl::setUseOpenCL(false);
  // GoogleTest allows one stderr capture at a time, so this one can start only after the first has
  // been fetched.
  testing::internal::CaptureStderr();
  // Types and sizes are valid in these three calls, so they get past the input checks and fail at
  // kernel creation.
  const int merge = mapMerge(up(cv::Mat(Bh, Bw, CV_32FC2, cv::Scalar::all(0))), src, out, Bw, Bh, W, H);
  cv::UMat alpha(H, W, CV_32FC1, cv::Scalar(0));
  const int al = getLeftSphereAlpha(alpha, up(directionMatrix()), 10.f, 10.f, 4, 2, 1);
  cv::UMat f2s2(2 * H, W, CV_32FC2, cv::Scalar::all(0));
  const int ls = getLeftLineSphereMap(b, b, a, l, f2s2, Bw, Bh, W, H, 1);
  const std::string log2 = testing::internal::GetCapturedStderr();
  // The switch outlasts this test, so OpenCL is turned on again before the stored results are
  // examined.
  cv::ocl::setUseOpenCL(true);
  EXPECT_EQ(merge, -2);
  EXPECT_EQ(al, -2);
  EXPECT_EQ(ls, -2);
  // The texts are matched literally, double spaces included. They carry the kernel's name, which
  // can differ from the function's: getLeftLineSphereMap reports getLineSphereMap.
  EXPECT_NE(log2.find("Opencl Kernel Error:mapMerge  Create Kernel  error!"), std::string::npos) << log2;
  EXPECT_NE(log2.find("Opencl Kernel Error:kernel_getLeftSphereAlpha  Create Kernel  error!"),
            std::string::npos)
      << log2;
  EXPECT_NE(log2.find("Opencl Kernel Error:getLineSphereMap  Create Kernel  error!"), std::string::npos)
      << log2;
}

}  // namespace

namespace {

// Kernels are cached per program and shared: calls from several threads each
// get their own arguments and results.
TEST_F(OpenclSeamlessTest, CallsFromSeveralThreadsKeepTheirOwnResults) {
  constexpr int kThreads = 4;
  std::vector<cv::Mat> src(kThreads), pos(kThreads), ref(kThreads), got(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    src[t].create(H, W, CV_32FC2);
    // Each thread gets its own random source with its own value range, so results mixed up between
    // threads would miss their reference.
    cv::randu(src[t], 0.0, 1.0 + t);
    pos[t].create(Bh, Bw, CV_32FC2);
    // The same range serves x and y, so about half of the y positions fall below the 120-row
    // source and are clamped.
    cv::randu(pos[t], -5.0, W + 5.0);
    ref[t].create(Bh, Bw, CV_32FC2);
    using namespace cor::bilinear;
    for (int y = 0; y < Bh; ++y)
      for (int x = 0; x < Bw; ++x) {
        const cv::Vec2f p = pos[t].at<cv::Vec2f>(y, x);
        sample<float, float, Border::Clamp, Border::Clamp, Coords::Pixel, Sum::TopLeftFirst>(
            viewOf<float>(src[t], 2), p[0], p[1], ref[t].ptr<float>(y) + 2 * x, 2);
      }
  }
  // The first call builds the program, as the blender's set-up does on one
  // thread.
  {
    cv::UMat out;
    ASSERT_EQ(mapMerge(up(pos[0]), up(src[0]), out, Bw, Bh, W, H), 0);
  }
  // One counter per thread, sized before the threads start: each thread touches only its own
  // element, so no lock is needed.
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  // t is captured by value because the loop changes it while threads are running; the vectors are
  // captured by reference and outlive the joins.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      const cv::UMat s = up(src[t]), p = up(pos[t]);
      // Repeating the call eight times makes overlap between the threads likely, for 32 calls in
      // total.
      for (int k = 0; k < 8; ++k) {
        cv::UMat out;
        if (mapMerge(p, s, out, Bw, Bh, W, H) != 0) ++failures[t];
        out.copyTo(got[t]);
        if (maxDiff(got[t], ref[t]) > 1e-5) ++failures[t];
      }
    });
  // All threads must have finished before the counters are read and the vectors go out of scope.
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << t;
}

}  // namespace
