// The OpenCL colour matching kernels against cor::ColorAdjustment on the same
// data (a small rig of the synthetic camera), and the closed forms of their
// samplers, gains and statuses.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "ColorAdjustment/BilinearRemap.h"
#include "OpenclColorAdjustment/OpenclColorAdjustmentImpl.h"
#include "OpenclColorAdjustment/ocl_kernel_step.h"
#include "color_test_util.h"
#include "ocl_test_util.h"

namespace cor {
namespace {

namespace oca = opencl_color_adjustment;
using ocltest::down;
using ocltest::maxAbsDiff;
using ocltest::maxRelDiff;
using ocltest::up;

constexpr int kW = 128, kH = 64;

cv::Mat rotationY(float degrees) {
  cv::Mat R = cv::Mat::eye(3, 3, CV_32FC1);
  rotateY(degrees, R.ptr<float>());
  return R;
}

// Column difference of two panorama positions, columns taken modulo the width.
double columnDistance(float a, float b, int width) {
  const double d = std::fmod(std::abs(static_cast<double>(a) - b), width);
  return std::min(d, width - d);
}

// The CPU object set up the way the template blender does it, on a 128 × 64
// panorama, and a frame whose lens 1 is brighter in red and darker in blue.
class OclColourRig : public ocltest::OpenclTest {
 protected:
  static void SetUpTestSuite() {
    rig_ = new colortest::PanoramaRig(colortest::makeRig(kW, kH));
    cpu_ = new ColorAdjustment();
    colortest::setUp(*cpu_, *rig_, colortest::smallOffset());
    frame_ = new cv::Mat(colortest::renderFrame(cv::Vec3d(1.15, 1.0, 0.85)));
  }
  static void TearDownTestSuite() {
    delete rig_;
    delete cpu_;
    delete frame_;
  }
  // Lens k's frame resampled into the rotated frame inside the overlap mask,
  // as the CPU's per-frame step does.
  static cv::Mat rotatedLens(int k) {
    cv::Mat out = cv::Mat::zeros(kH, kW, CV_8UC3);
    threadedRemapMasked<cv::Vec3b>(*frame_, out, cpu_->rotatedMaps[k], cpu_->overlapMask, 0, 1, 4);
    return out;
  }
  static colortest::PanoramaRig* rig_;
  static ColorAdjustment* cpu_;
  static cv::Mat* frame_;
};
colortest::PanoramaRig* OclColourRig::rig_ = nullptr;
ColorAdjustment* OclColourRig::cpu_ = nullptr;
cv::Mat* OclColourRig::frame_ = nullptr;

TEST_F(OclColourRig, RotationMapsMatchCpu) {
  const cv::UMat sphere = up(rig_->directions);
  for (const float degrees : {90.0f, -90.0f}) {
    cv::UMat map(kH, kW, CV_32FC2);
    ASSERT_EQ(oca::openclGetRotMap(map, sphere, up(rotationY(degrees))), 0);
    const cv::Mat gpu = down(map);
    const cv::Mat& cpu = degrees > 0 ? cpu_->rotMap : cpu_->rotMapBack;
    double worst = 0;
    for (int i = 0; i < kH; ++i) {
      for (int j = 0; j < kW; ++j) {
        const cv::Vec2f g = gpu.at<cv::Vec2f>(i, j), c = cpu.at<cv::Vec2f>(i, j);
        worst = std::max({worst, columnDistance(g[0], c[0], kW), std::abs(g[1] - c[1]) * 1.0});
      }
    }
    EXPECT_LT(worst, 1e-4) << degrees;
  }
}

TEST_F(OclColourRig, MasksMatchCpuExactly) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  cv::Mat alpha = (cv::Mat_<float>(1, 8) << 0.0f, -0.0f, -1.0f, nan, 1e-30f, 1e-42f, 0.5f, 1.0f);
  cv::Mat odd(37, 53, CV_32FC1);  // partial 16 × 16 work-groups on both axes
  cv::randu(odd, -1.0, 1.0);
  for (int k = 0; k < 2; ++k) {
    for (const cv::Mat& a : {alpha, odd, cpu_->rotatedAlphas[k]}) {
      cv::UMat mask(a.size(), CV_8UC1, cv::Scalar(7));
      ASSERT_EQ(oca::getMaskFromAlpha(up(a), mask), 0);
      cv::Mat cpu;
      ColorAdjustment::getMaskFromAlpha(a, cpu, 2);
      EXPECT_EQ(maxAbsDiff(down(mask), cpu), 0.0);
    }
  }
}

TEST_F(OclColourRig, FloatRemapsMatchCpu) {
  // The rotated weights and rotated lens maps of the set-up, through the
  // CPU's own rotation map.
  const cv::UMat rotMap = up(cpu_->rotMap);
  for (int k = 0; k < 2; ++k) {
    struct Case {
      const cv::Mat& in;
      const cv::Mat& cpu;
    };
    for (const Case& c : {Case{rig_->alphas[k], cpu_->rotatedAlphas[k]},
                          Case{rig_->fisheye[k], cpu_->rotatedMaps[k]}}) {
      cv::UMat out(kH, kW, c.in.type());
      ASSERT_EQ(oca::openclGetImage(up(c.in), out, rotMap), 0);
      EXPECT_LT(maxAbsDiff(down(out), c.cpu), 1e-4) << k;
    }
  }
}

TEST_F(OclColourRig, GainsReturnToThePanoramaAsOnTheCpu) {
  // Three-channel gains through the backward map. The CPU clamps columns
  // where the kernel wraps them, and leaves (0, 0) entries unwritten: both
  // are left out of the comparison.
  cv::Mat gains(kH, kW, CV_32FC3), cpu = cv::Mat::zeros(kH, kW, CV_32FC3);
  cv::randu(gains, 0.5, 1.5);
  pooledRemap<cv::Vec3f>(gains, cpu, cpu_->rotMapBack, 0, 0, 4);
  cv::UMat out(kH, kW, CV_32FC3);
  ASSERT_EQ(oca::openclGetImage(up(gains), out, up(cpu_->rotMapBack)), 0);
  const cv::Mat gpu = down(out);
  cv::Mat compared(kH, kW, CV_8UC1, cv::Scalar(0));
  for (int i = 0; i < kH; ++i) {
    for (int j = 0; j < kW; ++j) {
      const cv::Vec2f p = cpu_->rotMapBack.at<cv::Vec2f>(i, j);
      if (p[0] <= kW - 1 && p != cv::Vec2f(0, 0)) compared.at<uint8_t>(i, j) = 255;
    }
  }
  EXPECT_GT(cv::countNonZero(compared), kW * kH * 9 / 10);
  EXPECT_LT(cv::norm(gpu, cpu, cv::NORM_INF, compared), 1e-4);
}

TEST_F(OclColourRig, MaskedLensRemapMatchesCpu) {
  for (int k = 0; k < 2; ++k) {
    cv::UMat out(kH, kW, CV_8UC3, cv::Scalar(7, 7, 7));
    ASSERT_EQ(oca::openclGetImage(up(*frame_), out, up(cpu_->rotatedMaps[k]),
                                  up(cpu_->overlapMask)),
              0);
    const cv::Mat gpu = down(out);
    // The CPU sampler truncates, the kernel rounds: at most one level apart.
    EXPECT_LE(cv::norm(gpu, rotatedLens(k), cv::NORM_INF, cpu_->overlapMask), 1.0);
    cv::Mat outside;
    cv::bitwise_not(cpu_->overlapMask, outside);
    EXPECT_EQ(cv::norm(gpu, cv::Mat(kH, kW, CV_8UC3, cv::Scalar(7, 7, 7)), cv::NORM_INF, outside),
              0.0);
    EXPECT_GT(cv::countNonZero(cpu_->overlapMask), kW);
  }
}

TEST_F(OclColourRig, CompensationFactorsMatchCpu) {
  ColorAdjustment ca = *cpu_;
  ca.setRadialCompensation(true);
  cv::Mat stacked;
  cv::vconcat(rig_->fisheye[0], rig_->fisheye[1], stacked);
  cv::UMat left(kH, kW, CV_32FC1, cv::Scalar(1)), right(kH, kW, CV_32FC1, cv::Scalar(1));
  ASSERT_EQ(oca::openclBGRAlphaCompensate(up(stacked), left, right, ca.offsetWidths[0],
                                          ca.offsetHeights[0], ca.centersX[0], ca.centersY[0],
                                          ca.radii[0], ca.centersX[1], ca.centersY[1],
                                          ca.radii[1], 0.9f),
              0);
  cv::Mat gpu;
  cv::vconcat(down(left), down(right), gpu);
  EXPECT_LT(maxAbsDiff(gpu, ca.compensateMap), 1e-4);
  double top = 0;
  cv::minMaxLoc(ca.compensateMap, nullptr, &top);
  EXPECT_GT(top, 1.05);  // the rim is inside the panorama

  // Applied to a gain stack: the three gains times the factor.
  cv::Mat gains(2 * kH, kW, CV_32FC3);
  cv::randu(gains, 0.5, 1.5);
  cv::UMat bgrAlpha = up(gains);
  ASSERT_EQ(oca::openclMulCompensate(bgrAlpha, up(ca.compensateMap)), 0);
  cv::Mat factors3, expected;
  cv::merge(std::vector<cv::Mat>(3, ca.compensateMap), factors3);
  cv::multiply(gains, factors3, expected);
  EXPECT_LT(maxAbsDiff(down(bgrAlpha), expected), 1e-6);
}

// CPU means of seam position x of the transposed images: the first pass below
// `first`, the second below the largest mean difference + `margin`.
void cpuWindowMeans(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask, int x, int half,
                    int first, int margin, cv::Scalar& m0, cv::Scalar& m1) {
  ColorAdjustment::getWindowMean(a, b, mask, m0, m1, x - half, x + half, first);
  const int t = ColorAdjustment::secondPassThreshold(m0, m1, margin);
  ColorAdjustment::getWindowMean(a, b, mask, m0, m1, x - half, x + half, t);
}

// Mean tables of getMean (2 columns, left's means in column rightIndex) against
// the CPU where the window is not cut by the ends.
void expectMeansMatchCpu(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask, int first,
                         int margin, const std::string& what) {
  const int rows = a.rows, half = rows / 20 / 2;
  cv::UMat lm(rows, 2, CV_32FC3, cv::Scalar::all(-1)), rm(rows, 2, CV_32FC3, cv::Scalar::all(-1));
  ASSERT_EQ(oca::getMean(up(a), up(b), up(mask), lm, rm, 1, 0), 0);
  const cv::Mat left = down(lm), right = down(rm);
  int compared = 0;
  for (int x = half; x + half <= rows; ++x) {
    cv::Scalar m0, m1;
    cpuWindowMeans(a, b, mask, x, half, first, margin, m0, m1);
    const cv::Vec3f g0 = left.at<cv::Vec3f>(x, 0), g1 = right.at<cv::Vec3f>(x, 1);
    for (int c = 0; c < a.channels(); ++c) {
      EXPECT_NEAR(g0[c], m0[c], 1e-3 * std::max(1.0, std::abs(m0[c]))) << what << " x " << x;
      EXPECT_NEAR(g1[c], m1[c], 1e-3 * std::max(1.0, std::abs(m1[c]))) << what << " x " << x;
    }
    for (int c = a.channels(); c < 3; ++c) EXPECT_EQ(g0[c], 0.0f);
    compared += m0[0] > 0;
  }
  EXPECT_GT(compared, rows / 4) << what;
  // The other column of each table is not written.
  EXPECT_EQ(left.at<cv::Vec3f>(half, 1)[0], -1.0f);
  EXPECT_EQ(right.at<cv::Vec3f>(half, 0)[0], -1.0f);
}

TEST_F(OclColourRig, MeanTablesMatchCpu) {
  // The seam positions of the rotated lens images as rows.
  cv::Mat t0, t1, tm;
  cv::transpose(rotatedLens(0), t0);
  cv::transpose(rotatedLens(1), t1);
  cv::transpose(cpu_->overlapMask, tm);
  expectMeansMatchCpu(t0, t1, tm, 255, 30, "lens images");

  // 16-bit samples with outliers beyond the second-pass threshold.
  cv::RNG rng(5);
  cv::Mat a(200, 30, CV_16UC1), b(200, 30, CV_16UC1), mask(200, 30, CV_8UC1);
  rng.fill(a, cv::RNG::UNIFORM, 1000, 4000);
  rng.fill(mask, cv::RNG::UNIFORM, 0, 4);
  cv::Mat noise(200, 30, CV_16UC1);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 300);
  cv::add(a, noise, b);
  for (int i = 0; i < 200; i += 7) b.at<uint16_t>(i, i % 30) = 60000;
  expectMeansMatchCpu(a, b, mask, 10000, 1000, "16-bit");
}

TEST_F(OclColourRig, ColumnMeansEqualRowMeansOfTheTranspose) {
  const cv::Mat r0 = rotatedLens(0), r1 = rotatedLens(1);
  cv::Mat t0, t1, tm;
  cv::transpose(r0, t0);
  cv::transpose(r1, t1);
  cv::transpose(cpu_->overlapMask, tm);
  cv::UMat lm(kW, 1, CV_32FC3), rm(kW, 1, CV_32FC3), clm(kW, 1, CV_32FC3), crm(kW, 1, CV_32FC3);
  ASSERT_EQ(oca::getMean(up(t0), up(t1), up(tm), lm, rm, 0, 0), 0);
  ASSERT_EQ(oca::openclGetMean(up(r0), up(r1), up(cpu_->overlapMask), clm, crm), 0);
  EXPECT_EQ(maxAbsDiff(down(clm), down(lm)), 0.0);
  EXPECT_EQ(maxAbsDiff(down(crm), down(rm)), 0.0);
  EXPECT_GT(cv::norm(down(lm), cv::NORM_INF), 10.0);

  // Fewer than 40 rows: every window is empty.
  cv::UMat small(30, 1, CV_32FC3, cv::Scalar::all(5)), small2(30, 1, CV_32FC3);
  ASSERT_EQ(oca::getMean(up(t0.rowRange(0, 30)), up(t1.rowRange(0, 30)), up(tm.rowRange(0, 30)),
                         small, small2, 0, 0),
            0);
  EXPECT_EQ(cv::norm(down(small), cv::NORM_INF), 0.0);
}

TEST_F(OclColourRig, GainRampMatchesCpu) {
  // Mean tables with a lens 10 percent darker, noise, and a channel where
  // both means are 0 (M becomes 1).
  cv::RNG rng(9);
  cv::Mat m0(kW, 1, CV_32FC3), m1(kW, 1, CV_32FC3);
  rng.fill(m0, cv::RNG::UNIFORM, 60, 200);
  m1 = m0 * 0.9;
  for (int x = 0; x < kW; ++x) {
    m1.at<cv::Vec3f>(x)[1] += rng.uniform(-5.0f, 5.0f);
    if (x % 9 == 0) m0.at<cv::Vec3f>(x)[2] = m1.at<cv::Vec3f>(x)[2] = 0.0f;
  }
  cv::UMat stack(2 * kH, kW, CV_32FC3, cv::Scalar::all(1));
  ASSERT_EQ(oca::getBGRAlpha(up(m0), up(m1), stack, 0, 1, kW, kH), 0);
  cv::Mat g0(kH, kW, CV_32FC3), g1(kH, kW, CV_32FC3);
  ColorAdjustment::rampGains(m0, m1, 0.5f, g0, g1, 2);
  const cv::Mat gpu = down(stack);
  EXPECT_LT(maxAbsDiff(gpu.rowRange(0, kH), g0), 1e-4);
  EXPECT_LT(maxAbsDiff(gpu.rowRange(kH, 2 * kH), g1), 1e-4);
  // At the middle row the brighter lens 0 is pulled down, the darker lens 1 up.
  EXPECT_LT(gpu.at<cv::Vec3f>(kH / 2, 40)[0], 0.98f);
  EXPECT_GT(gpu.at<cv::Vec3f>(kH + kH / 2, 40)[0], 1.02f);
}

TEST_F(OclColourRig, VectorGainsFollowTheirClosedForm) {
  const int H = 20, W = 30, leftIndex = 0, rightIndex = 1, size = 4;
  const int sx0 = 5, ex0 = 12, sx1 = 40, ex1 = 33;  // the right range wraps to 10 .. 3
  const float addYaw = 2.5f;
  cv::RNG rng(3);
  cv::Mat lm(H, 2, CV_32FC3), rm(H, 2, CV_32FC3);
  rng.fill(lm, cv::RNG::UNIFORM, 50, 150);
  rng.fill(rm, cv::RNG::UNIFORM, 50, 150);
  cv::UMat left(H, W, CV_32FC3, cv::Scalar::all(-7)), right(H, W, CV_32FC3, cv::Scalar::all(-7));
  ASSERT_EQ(oca::getBGRAlphaVect(up(lm), up(rm), left, right, leftIndex, rightIndex, sx0, ex0, sx1,
                                 ex1, addYaw, size),
            0);
  cv::Mat expL(H, W, CV_32FC3, cv::Scalar::all(-7)), expR = expL.clone();
  for (int y = 0; y < H; ++y) {
    cv::Vec3d L, R;
    int n = 0;
    for (int r = std::max(0, y - 8); r <= std::min(H - 1, y + 8); ++r, ++n) {
      L += cv::Vec3d(lm.at<cv::Vec3f>(r, rightIndex));
      R += cv::Vec3d(rm.at<cv::Vec3f>(r, leftIndex));
    }
    for (int c = 0; c < 3; ++c) {
      const double M = (L[c] + R[c]) / n / 2;
      const double g0 = L[c] / n / M, g1 = R[c] / n / M;
      for (int x = ex1; x <= sx1; ++x) {
        expR.at<cv::Vec3f>(y, x % W)[c] = 1 + (x - sx1) * addYaw / (180 / size) * (1 - g1);
      }
      for (int x = sx0; x <= ex0; ++x) {
        expL.at<cv::Vec3f>(y, x % W)[c] = 1 + (x - sx0) * addYaw / (180 / size) * (g0 - 1);
      }
    }
  }
  EXPECT_LT(maxAbsDiff(down(left), expL), 1e-5);
  EXPECT_LT(maxAbsDiff(down(right), expR), 1e-5);
}

TEST_F(OclColourRig, SamplersWrapColumnsAndClampRows) {
  // A 5 × 4 float image sampled at three positions of a map of the output's
  // size, and through a 1 × 2 map interpolated for a 1 × 4 output.
  cv::Mat in(4, 5, CV_32FC1);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 5; ++j) in.at<float>(i, j) = static_cast<float>(10 * i + j * j);
  const cv::Mat map = (cv::Mat_<cv::Vec2f>(1, 3) << cv::Vec2f(-0.25f, 1.0f), cv::Vec2f(2.0f, 10.0f),
                       cv::Vec2f(3.0f, 2.0f));
  cv::UMat out(1, 3, CV_32FC1);
  ASSERT_EQ(oca::openclGetImage(up(in), out, up(map)), 0);
  const cv::Mat got = down(out);
  EXPECT_NEAR(got.at<float>(0, 0), 0.25f * in.at<float>(1, 4) + 0.75f * in.at<float>(1, 0), 1e-5);
  EXPECT_FLOAT_EQ(got.at<float>(0, 1), in.at<float>(3, 2));
  EXPECT_FLOAT_EQ(got.at<float>(0, 2), in.at<float>(2, 3));

  const cv::Mat coarse = (cv::Mat_<cv::Vec2f>(2, 1) << cv::Vec2f(1, 0), cv::Vec2f(1, 2));
  cv::UMat tall(4, 1, CV_32FC1);
  ASSERT_EQ(oca::openclGetImage(up(in), tall, up(coarse)), 0);
  const cv::Mat t = down(tall);
  const float expected[] = {in.at<float>(0, 1), in.at<float>(1, 1), in.at<float>(2, 1),
                            in.at<float>(2, 1)};
  for (int y = 0; y < 4; ++y) EXPECT_NEAR(t.at<float>(y, 0), expected[y], 1e-5) << y;

  // 8-bit samples are rounded: 254.5 stores 255, 254.4 stores 254.
  const cv::Mat bytes = (cv::Mat_<uint8_t>(1, 2) << 254, 255);
  const cv::Mat at = (cv::Mat_<cv::Vec2f>(1, 2) << cv::Vec2f(0.25f, 0.0f), cv::Vec2f(0.2f, 0.0f));
  cv::UMat rounded(1, 2, CV_8UC1);
  ASSERT_EQ(oca::openclGetImage(up(bytes), rounded, up(at)), 0);
  EXPECT_EQ(down(rounded).at<uint8_t>(0, 0), 255);
  EXPECT_EQ(down(rounded).at<uint8_t>(0, 1), 254);
}

TEST_F(OclColourRig, FailuresReturnTheirStatusAndMessage) {
  // A region or an empty image is an argument error; nothing is written.
  const cv::UMat alpha(16, 16, CV_32FC1, cv::Scalar(1));
  cv::UMat mask(8, 8, CV_8UC1, cv::Scalar(3));
  testing::internal::CaptureStderr();
  EXPECT_EQ(oca::getMaskFromAlpha(alpha(cv::Rect(2, 2, 8, 8)), mask), -3);
  EXPECT_EQ(oca::getMaskFromAlpha(cv::UMat(), mask), -3);
  cv::UMat wide(8, 16, CV_8UC1, cv::Scalar(3));
  cv::UMat view = wide(cv::Rect(0, 0, 8, 8));
  EXPECT_EQ(oca::getMaskFromAlpha(alpha(cv::Rect(0, 0, 8, 8)), view), -3);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("E OpenclColorAdjustmentImpl:"), std::string::npos) << err;
  EXPECT_NE(err.find("Opencl Kernel Error:kernel_getMaskFromAlpha  SetArg  error!"),
            std::string::npos)
      << err;
  EXPECT_EQ(cv::norm(down(mask), cv::NORM_INF), 3.0);

  // The remaps name "kernel_getImage" whatever kernel they run.
  cv::UMat out(8, 8, CV_8UC1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(oca::openclGetImage(cv::UMat(8, 8, CV_32FC1), out, cv::UMat(8, 8, CV_32FC2)), -3);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Opencl Kernel Error:kernel_getImage  SetArg  error!"), std::string::npos)
      << err;

  // Lens images of another type.
  cv::UMat lm(40, 1, CV_32FC3), rm(40, 1, CV_32FC3);
  const cv::UMat gray(40, 10, CV_8UC1), m(40, 10, CV_8UC1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(oca::getMean(gray, gray, m, lm, rm, 0, 0), -5);
  EXPECT_EQ(oca::openclGetMean(gray, gray, m, lm, rm), -5);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Not Support getMean type :0\n"), std::string::npos) << err;

  // The shared kernel step: a text that does not build, and a run with an
  // argument left unset; with the messages of both.
  const char* broken = "__kernel void k(__global int* a) { a[0] = ; }";
  const char* good = "__kernel void k(__global int* a, int n) { if (n > 0) a[0] = n; }";
  cv::UMat buffer(1, 1, CV_32SC1);
  EXPECT_EQ(ocl_step::call(broken, "k", {1, 1, 1, 1}, cv::ocl::KernelArg::PtrWriteOnly(buffer), 1),
            -2);
  cv::ocl::Kernel k = ocl_step::createKernel("k", good);
  ASSERT_FALSE(k.empty());
  EXPECT_EQ(ocl_step::setArgs(k, cv::ocl::KernelArg::PtrWriteOnly(buffer)), 1);
  EXPECT_FALSE(ocl_step::run2D(k, {1, 1, 1, 1}));
  testing::internal::CaptureStderr();
  EXPECT_EQ(oca::reportStatus(-4, "kernel_x"), -4);
  EXPECT_EQ(oca::reportStatus(-2, "kernel_y"), -2);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Opencl Kernel Error :kernel_x Run error\n\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Opencl Kernel Error:kernel_y  Create Kernel  error !\n"), std::string::npos)
      << err;
}

}  // namespace
}  // namespace cor
