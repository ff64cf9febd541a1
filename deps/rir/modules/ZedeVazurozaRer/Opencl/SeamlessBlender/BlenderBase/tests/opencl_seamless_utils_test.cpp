// The OpenCL seam-geometry kernels against the CPU blender's steps on the
// same inputs.
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/core/ocl.hpp>

#include "OpenclSeamlessBlender/OpenclSeamlessBlenderUtils.h"
#include "SeamlessBlender/seamless_row_bodies.h"
#include "SeamlessBlender/seamless_samplers.h"
#include "maps/bilinear_core.h"
#include "maps/rotation.h"
#include "../../../Dewarp/tests/opencl_test_support.h"

namespace {

using namespace cor::opencl_seamless;

constexpr double kPi = 3.14159265358979323846;
using OpenclSeamlessTest = cor::ocl_test::OpenclTest;
using cor::ocl_test::directionMap;
using cor::ocl_test::down;
using cor::ocl_test::maxDiff;
using cor::ocl_test::up;

void rz(float degrees, float* R) {
  const float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::copy(I, I + 9, R);
  cor::rotateZ(degrees, R);
}

// The belt of the CPU blender for a range and belt size.
cor::BeltGeometry belt(int Bw, int Bh, float r0, float r1) {
  const float s = (r1 - r0) / static_cast<float>(Bh - 1);
  return {s, r0, Bw - 1, 360.0f / s / 6.2831855f};
}

const int W = 240, H = 120;     // panorama
const int Bw = 45, Bh = 181;    // belt (odd width: the centre column is not whole)

cv::Mat leftAlphaCpu(float blendWidth, float bottom, bool narrowBottom) {
  // Two lenses, lens index 1: offset 180, both normals from Rz(180).
  float R[9];
  rz(180.f, R);
  cv::Mat alpha = cv::Mat::zeros(H, W, CV_32FC1);
  const float a = blendWidth / 2, b = narrowBottom ? bottom / 2 : a;
  cor::seamAlphaRows(alpha, directionMap(W, H), 180.f, R, R, a, b, 0, H);
  return alpha;
}

TEST_F(OpenclSeamlessTest, LeftAlphaEqualsTheCpuSeamAlpha) {
  struct Case {
    int lensType;
    bool narrow;
  };
  for (const Case c : {Case{4, false}, Case{13, true}, Case{17, true}}) {
    cv::UMat alpha(H, W, CV_32FC1, cv::Scalar(0));
    ASSERT_EQ(getLeftSphereAlpha(alpha, up(directionMap(W, H)), 16.f, 6.f, c.lensType, 2, 1), 0);
    const cv::Mat got = down(alpha), ref = leftAlphaCpu(16.f, 6.f, c.narrow);
    EXPECT_LE(maxDiff(got, ref), 1e-3) << c.lensType;  // ramp slope 1/16 per degree
  }
  // Closed form on the equator, half-width 8: 1 within 82° of +x, 0.5 at
  // 90°, 0.25 at 94°, unchanged (0) beyond 98°.
  cv::Mat d(1, 4, CV_32FC3);
  const float thetas[4] = {80.f, 90.f, 94.f, 120.f};
  for (int k = 0; k < 4; ++k)
    d.at<cv::Vec3f>(0, k) = {static_cast<float>(std::cos(thetas[k] * kPi / 180)),
                             static_cast<float>(std::sin(thetas[k] * kPi / 180)), 0.f};
  cv::UMat alpha(1, 4, CV_32FC1, cv::Scalar(0));
  ASSERT_EQ(getLeftSphereAlpha(alpha, up(d), 16.f, 16.f, 4, 2, 1), 0);
  const cv::Mat got = down(alpha);
  EXPECT_NEAR(got.at<float>(0, 0), 1.f, 1e-6);
  EXPECT_NEAR(got.at<float>(0, 1), 0.5f, 1e-4);
  EXPECT_NEAR(got.at<float>(0, 2), 0.25f, 1e-4);
  EXPECT_EQ(got.at<float>(0, 3), 0.f);
}

TEST_F(OpenclSeamlessTest, SphereToLineMapsEqualTheCpuRows) {
  for (int layout : {0, 1, 2}) {
    for (int lens : {0, 1}) {
      // Two lenses: yaw 180·lens (±90 for layouts 1 and 2), half gap 0.
      const float index = lens * 180.f + (layout == 1 ? 90.f : layout == 2 ? -90.f : 0.f);
      const float offset = 0.f;
      cv::UMat left, right;
      ASSERT_EQ(getLeftSphere2LineMap(left, W, H, Bw, Bh, -200.f, 200.f, lens, 2, layout), 0);
      ASSERT_EQ(getRightSphere2LineMap(right, W, H, Bw, Bh, -200.f, 200.f, lens, 2, layout), 0);
      cv::Mat refL(Bh, Bw, CV_32FC2), refR(Bh, Bw, CV_32FC2);
      float RL[9], RR[9];
      rz(-(index + offset), RL);
      rz(-(index - offset), RR);
      cor::sphere2LineRowsLeft(refL, belt(Bw, Bh, -200.f, 200.f), RL, W, H, 0, Bh);
      cor::sphere2LineRowsRight(refR, belt(Bw, Bh, -200.f, 200.f), RR, W, H, 0, Bh);
      // Columns near the seam of the panorama (x near 0 or W) are the same
      // point; compare them on the circle.
      const cv::Mat gl = down(left), gr = down(right);
      for (const auto& [g, r] : {std::pair{gl, refL}, std::pair{gr, refR}})
        for (int y = 0; y < Bh; ++y)
          for (int x = 0; x < Bw; ++x) {
            const cv::Vec2f a = g.at<cv::Vec2f>(y, x), b = r.at<cv::Vec2f>(y, x);
            float dx = std::abs(a[0] - b[0]);
            dx = std::min(dx, std::abs(dx - W));
            ASSERT_LE(dx, 1e-3) << layout << " " << lens << " " << x << "," << y;
            ASSERT_NEAR(a[1], b[1], 1e-3) << layout << " " << lens << " " << x << "," << y;
          }
    }
  }
}

TEST_F(OpenclSeamlessTest, LineToSphereEqualsTheCpuRowsAtBothBeltRanges) {
  const cv::Mat alpha = leftAlphaCpu(20.f, 20.f, false);
  const cv::Mat D = directionMap(W, H);
  // The default range and one shifted by 40 degrees.
  for (const auto& [r0, r1] : {std::pair{-200.f, 200.f}, std::pair{-160.f, 240.f}}) {
    const cv::Scalar sentinel(-7.f, -7.f);
    cv::UMat map(H, W, CV_32FC2, sentinel);
    ASSERT_EQ(getLeftLine2SphereMap(map, up(alpha), up(D), Bw, Bh, W, H, r0, r1, 0, 2, 0), 0);
    cv::Mat ref(H, W, CV_32FC2, sentinel);
    float R[9];
    rz(0.f, R);  // lens 0 of two: yaw 0, half gap 0
    cor::line2SphereRows(ref, alpha, D, R, belt(Bw, Bh, r0, r1), r1 - (r1 - r0 - 360.f) / 2.f, 0, H);
    const cv::Mat got = down(map);
    int zone = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const float a = alpha.at<float>(y, x);
        const cv::Vec2f g = got.at<cv::Vec2f>(y, x), r = ref.at<cv::Vec2f>(y, x);
        if (!(a > 0.f && a < 1.f)) {
          ASSERT_EQ(g, cv::Vec2f(-7.f, -7.f)) << x << "," << y;
          continue;
        }
        ++zone;
        ASSERT_NEAR(g[0], r[0], 1e-3) << r0 << " " << x << "," << y;
        ASSERT_NEAR(g[1], r[1], 1e-3) << r0 << " " << x << "," << y;
        // Every blend-zone pixel lands inside the belt's rows.
        ASSERT_GE(g[1], -0.5f) << r0 << " " << x << "," << y;
        ASSERT_LE(g[1], Bh - 0.5f) << r0 << " " << x << "," << y;
      }
    EXPECT_GT(zone, 500);
  }
}

// A fisheye-to-line map with smooth values, a hole of empty entries and a
// belt-sized flow.
struct SeamInputs {
  cv::Mat f2l, flow, alpha, l2s, f2s;
};

SeamInputs seamInputs(float flowScale) {
  SeamInputs s;
  s.f2l.create(Bh, Bw, CV_32FC2);
  for (int y = 0; y < Bh; ++y)
    for (int x = 0; x < Bw; ++x)
      s.f2l.at<cv::Vec2f>(y, x) = {0.2f + 0.01f * x + 0.001f * y, 0.3f + 0.002f * y - 0.001f * x};
  s.f2l(cv::Rect(10, 40, 5, 6)).setTo(cv::Scalar(0.f, 0.f));
  s.flow.create(Bh, Bw, CV_32FC2);
  for (int y = 0; y < Bh; ++y)
    for (int x = 0; x < Bw; ++x)
      s.flow.at<cv::Vec2f>(y, x) = {flowScale * std::sin(0.1f * y), flowScale * 0.5f * std::cos(0.2f * x)};
  s.alpha = leftAlphaCpu(20.f, 20.f, false);
  s.l2s = cv::Mat(H, W, CV_32FC2, cv::Scalar(0.f, 0.f));
  float R[9];
  rz(0.f, R);
  cor::line2SphereRows(s.l2s, s.alpha, directionMap(W, H), R, belt(Bw, Bh, -200.f, 200.f), 180.f, 0, H);
  s.f2s.create(2 * H, W, CV_32FC2);
  for (int y = 0; y < 2 * H; ++y)
    for (int x = 0; x < W; ++x) s.f2s.at<cv::Vec2f>(y, x) = {0.5f + 0.001f * x, 0.25f + 0.001f * y};
  return s;
}

// The CPU blender's flow update of one lens rectangle, from its samplers.
void flowUpdateCpu(const SeamInputs& s, cv::Mat rect) {
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const float a = s.alpha.at<float>(y, x);
      if (!(a > 0.f && a < 1.f)) continue;
      const cv::Vec2f l = s.l2s.at<cv::Vec2f>(y, x);
      float d[2];
      cor::bilinearSampleClamped(s.flow, {l[0], l[1]}, d, 2);
      const float nx = std::clamp(l[0] + d[0] * (1.f - a), 0.f, float(Bw - 1));
      const float ny = std::clamp(l[1] + d[1] * (1.f - a), 0.f, float(Bh - 1));
      float m[2];
      cor::bilinearSampleValidClamped(s.f2l, {nx, ny}, m, 2);
      if (m[0] > 1e-8 && m[1] > 1e-8) rect.at<cv::Vec2f>(y, x) = {m[0], m[1]};
    }
}

TEST_F(OpenclSeamlessTest, LineSphereMapEqualsTheCpuFlowUpdate) {
  for (float flowScale : {0.f, 3.f}) {
    for (int lens : {0, 1}) {
      const SeamInputs s = seamInputs(flowScale);
      cv::UMat f2s = up(s.f2s);
      const cv::Mat right = 1.0f - s.alpha;
      const cv::Mat& a = lens == 0 ? s.alpha : right;
      SeamInputs t = s;
      t.alpha = a;
      const int rc = lens == 0 ? getLeftLineSphereMap(up(s.f2l), up(s.flow), up(a), up(s.l2s), f2s,
                                                      Bw, Bh, W, H, lens)
                               : getRightLineSphereMap(up(s.f2l), up(s.flow), up(a), up(s.l2s),
                                                       f2s, Bw, Bh, W, H, lens);
      ASSERT_EQ(rc, 0);
      cv::Mat ref = s.f2s.clone();
      flowUpdateCpu(t, ref.rowRange(lens * H, (lens + 1) * H));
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
      EXPECT_GT(changed, 300);
    }
  }
}

TEST_F(OpenclSeamlessTest, MapMergeIsAClampedBilinearSample) {
  // Positions partly outside the source: clamped to its border, no wrap.
  cv::Mat pos(Bh, Bw, CV_32FC2), src(H, W, CV_32FC2);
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
      const cv::Vec2f p = pos.at<cv::Vec2f>(y, x);
      sample<float, float, Border::Clamp, Border::Clamp, Coords::Pixel, Sum::TopLeftFirst>(
          viewOf<float>(src, 2), p[0], p[1], ref.ptr<float>(y) + 2 * x, 2);
    }
  EXPECT_LE(maxDiff(down(out), ref), 1e-5);
}

TEST_F(OpenclSeamlessTest, TextureCoordinatesForOpenglEqualTheCpuBodies) {
  cv::Mat m(37, 29, CV_32FC2);
  cv::randu(m, -0.2, 1.0);
  m.at<cv::Vec2f>(3, 4) = {0.f, 0.6f};  // x ≤ 0 with y > 0 stays
  const float ox = 0.5f / 640, oy = 0.5f / 480;
  struct Case {
    bool perLens, left;
    void (*cpu)(cv::Mat&, float, float);
  };
  for (const Case c : {Case{false, false, cor::offsetTexCoords}, Case{true, true, cor::scaleLeftTexCoords},
                       Case{true, false, cor::scaleRightTexCoords}}) {
    cv::UMat g = up(m);
    ASSERT_EQ(changeMapForOpenGL(g, c.perLens, c.left, ox, oy), 0);
    cv::Mat ref = m.clone();
    c.cpu(ref, ox, oy);
    EXPECT_LE(maxDiff(down(g), ref), 1e-6) << c.perLens << c.left;
    EXPECT_EQ(down(g).at<cv::Vec2f>(3, 4), cv::Vec2f(0.f, 0.6f));
  }
}

TEST_F(OpenclSeamlessTest, SideBySideConversionTreatsTheMiddleRowAsLensOne) {
  for (int rows : {10, 11}) {
    cv::Mat m(rows, 7, CV_32FC2);
    cv::randu(m, 0.0, 1.0);
    m.at<cv::Vec2f>(0, 0) = {0.f, 0.f};
    m.at<cv::Vec2f>(1, 1) = {-0.2f, -0.1f};
    m.at<cv::Vec2f>(2, 2) = {0.f, 0.4f};
    cv::UMat g = up(m);
    ASSERT_EQ(changeFisheye2SphereMapForSteadix(g), 0);
    cv::Mat ref = m.clone();
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < 7; ++x) {
        cv::Vec2f& v = ref.at<cv::Vec2f>(y, x);
        if (v[0] > 0 || v[1] > 0) v[0] = y < rows / 2 ? v[0] / 2 : v[0] / 2 + 0.5f;
      }
    EXPECT_LE(maxDiff(down(g), ref), 1e-7) << rows;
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
  cv::UMat pos2(Bh, Bw + 1, CV_32FC2, cv::Scalar::all(0));
  EXPECT_EQ(mapMerge(pos2, src, out, Bw, Bh, W, H), -3);
  cv::UMat f2s(H, W, CV_32FC2, cv::Scalar::all(0));  // one lens only
  cv::UMat b(Bh, Bw, CV_32FC2, cv::Scalar::all(0)), a(H, W, CV_32FC1, cv::Scalar(0.5));
  cv::UMat l(H, W, CV_32FC2, cv::Scalar::all(0));
  EXPECT_EQ(getLeftLineSphereMap(b, b, a, l, f2s, Bw, Bh, W, H, 1), -3);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("cor::opencl_seamless::mapMerge"), std::string::npos) << log;
  EXPECT_NE(log.find("OpenclSeamlessBlenderUtils"), std::string::npos) << log;
  // Without OpenCL the kernels cannot be created: −2 with each function's line.
  cv::ocl::setUseOpenCL(false);
  testing::internal::CaptureStderr();
  const int merge = mapMerge(up(cv::Mat(Bh, Bw, CV_32FC2, cv::Scalar::all(0))), src, out, Bw, Bh, W, H);
  cv::UMat alpha(H, W, CV_32FC1, cv::Scalar(0));
  const int al = getLeftSphereAlpha(alpha, up(directionMap(W, H)), 10.f, 10.f, 4, 2, 1);
  cv::UMat f2s2(2 * H, W, CV_32FC2, cv::Scalar::all(0));
  const int ls = getLeftLineSphereMap(b, b, a, l, f2s2, Bw, Bh, W, H, 1);
  const std::string log2 = testing::internal::GetCapturedStderr();
  cv::ocl::setUseOpenCL(true);
  EXPECT_EQ(merge, -2);
  EXPECT_EQ(al, -2);
  EXPECT_EQ(ls, -2);
  EXPECT_NE(log2.find("Opencl Kernel Error:mapMerge  Create Kernel  error!"), std::string::npos) << log2;
  EXPECT_NE(log2.find("Opencl Kernel Error:kernel_getLeftSphereAlpha  Create Kernel  error!"),
            std::string::npos)
      << log2;
  EXPECT_NE(log2.find("Opencl Kernel Error:getLineSphereMap  Create Kernel  error!"), std::string::npos)
      << log2;
}

}  // namespace
