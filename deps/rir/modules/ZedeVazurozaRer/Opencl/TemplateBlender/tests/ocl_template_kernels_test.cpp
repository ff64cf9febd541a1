// Set-up kernels of the OpenCL template blender against the CPU builders.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "OpenclDewarp/kernel_lens_table.h"
#include "rir/opencl_kernel_cache.h"
#include "OpenclTemplateBlender/OpenclTemplateBlenderBGR.h"
#include "OpenclTemplateBlender/OpenclTemplateBlenderUtils.h"
#include "Source/LensTables.h"
#include "TemplateBlender/TemplateBlenderImpl.h"
#include "ocl_template_test_util.h"

namespace cor {
namespace {

using namespace ocl_template_test;
namespace ot = opencl_template;

constexpr int kW = 400, kH = 200;

template <class B>
void setUp(B& b, int lensType, int mode = 0) {
  b.setTemplateSize(kW, kH);
  b.setBlendMode(mode);
  b.init(smallOffset(lensType));
  ASSERT_TRUE(b.isInitialised());
}

bool rowsAgree(int type) {
  std::vector<double> c;
  orxrender::ResolveLensDistortionCoefficients(c, type);
  const auto k = kernel_lens::coefficients(type, kernel_lens::Table::Opencl);
  for (int i = 0; i < 5; ++i)
    if (static_cast<float>(c[i]) != k[i]) return false;
  return true;
}

using OclTemplateKernels = OclTest;

TEST_F(OclTemplateKernels, DirectionAndLensMapsEqualTheCpuBuilders) {
  std::set<int> differing;
  for (int type = 1; type < 64; ++type) {
    if (orxrender::ResolveLensFovDegrees(type) <= 0.0) continue;
    if (!rowsAgree(type)) {
      differing.insert(type);
      continue;
    }
    SCOPED_TRACE(type);
    TemplateBlenderImpl cpu;
    OpenclTemplateBlenderBGR ocl;
    setUp(cpu, type);
    setUp(ocl, type);
    EXPECT_LT(maxDiff(ocl.directionMap, cpu.directionMap.toMat()), 1e-4);
    EXPECT_LT(maxDiff(ocl.lensMaps, cpu.lensMaps), 1e-4);
  }
  // Only these rows of the kernels' own table differ from the render engine's
  // (19 in its sixth digit only).
  EXPECT_EQ(differing, (std::set<int>{3, 12, 17, 19, 25}));
}

// The gap the kernels' own table leaves: a type 3 lens maps elsewhere on the
// device than on the CPU.
TEST_F(OclTemplateKernels, TypeThreeMapDiffersFromTheCpuMap) {
  TemplateBlenderImpl cpu;
  OpenclTemplateBlenderBGR ocl;
  setUp(cpu, 3);
  setUp(ocl, 3);
  EXPECT_LT(maxDiff(ocl.directionMap, cpu.directionMap.toMat()), 1e-4);
  EXPECT_GT(maxDiff(ocl.lensMaps, cpu.lensMaps), 1e-3);
}

TEST_F(OclTemplateKernels, FlipsAndSideBySideConversionEqualTheCpu) {
  OpenclTemplateBlenderBGR ocl;
  TemplateBlenderImpl cpu;
  setUp(ocl, 16);
  setUp(cpu, 16);
  // Start both from the device maps; a width that is not a multiple of 16
  // shows that every element is visited once.
  cv::Mat start = ocl.lensMaps.getMat(cv::ACCESS_READ).colRange(0, 390).clone();
  start.at<cv::Vec2f>(3, 5) = cv::Vec2f(0, 0.25f);
  start.at<cv::Vec2f>(kH + 3, 5) = cv::Vec2f(0.75f, 0.25f);
  cpu.lensMaps = start.clone();
  cv::UMat dev = toDevice(start);
  cpu.convertFisheye2SphereMap_4KTo57K();
  ot::convertFisheye2SphereMap_4KTo57K(dev);
  EXPECT_LT(maxDiff(dev, cpu.lensMaps), 1e-6);
  EXPECT_EQ(dev.getMat(cv::ACCESS_READ).at<cv::Vec2f>(3, 5), cv::Vec2f(0, 0.25f));
  EXPECT_EQ(dev.getMat(cv::ACCESS_READ).at<cv::Vec2f>(kH + 3, 5), cv::Vec2f(0.5f, 0.25f));

  cv::Mat host = start.clone();
  cv::Mat block = host.rowRange(0, kH);
  cpu.templateWidth = host.cols;
  cpu.flipLeftMap(block, 1);
  dev = toDevice(start.rowRange(0, kH).clone());
  ot::flipLeftMap(dev);
  EXPECT_LT(maxDiff(dev, block), 1e-6);

  host = start.clone();
  TemplateBlenderImpl::flipMapTopBottom(host);
  dev = toDevice(start);
  ot::flipMapTopBottom(dev);
  EXPECT_LT(maxDiff(dev, host), 1e-6);
}

// The weights equal the CPU's apart from its first and last rows, which the
// CPU copies from their neighbours.
TEST_F(OclTemplateKernels, WeightsAndAlphaIndexEqualTheCpu) {
  struct Case {
    int type, mode;
  } cases[] = {{16, 0}, {19, 0}, {16, 7}, {24, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type * 100 + c.mode);
    TemplateBlenderImpl cpu;
    OpenclTemplateBlenderBGR ocl;
    setUp(cpu, c.type, c.mode);
    setUp(ocl, c.type, c.mode);
    // (In the stereo modes the CPU's left weight is its complement too.)
    if (c.mode == 0) { EXPECT_LT(maxDiffRows(ocl.leftWeight, cpu.leftWeight, 1, kH - 1), 1e-4); }
    EXPECT_LT(maxDiffRows(ocl.rightWeight, cpu.rightWeight, 1, kH - 1), 1e-4);
    const cv::Mat w = ocl.lensWeights.getMat(cv::ACCESS_READ);
    for (int k = 0; k < 2; ++k) {
      const cv::Rect r(0, k * kH + 1, kW, kH - 2);
      EXPECT_LT(maxDiff(w(r), cpu.lensWeights(r)), 1e-4) << k;
    }
    // The index is the weights' support, bit per lens.
    cv::Mat index;
    cpu.buildCoverageIndex({w.rowRange(0, kH), w.rowRange(kH, 2 * kH)}, index, 1);
    EXPECT_EQ(maxDiff(ocl.coverageIndex, index), 0.0);
  }
  // On the equator: 1 up to 85 degrees from +x, 0.5 at 90, 0 beyond 95.
  OpenclTemplateBlenderBGR ocl;
  setUp(ocl, 16);
  const cv::Mat left = ocl.leftWeight.getMat(cv::ACCESS_READ);
  const int equator = (kH - 1) / 2;  // 199 rows: row 99.5 is the equator
  const float atNinety = left.at<float>(equator, kW / 4);
  EXPECT_NEAR(atNinety, 0.5f, 0.06f);
  EXPECT_EQ(left.at<float>(equator, 0), 1.0f);
  EXPECT_EQ(left.at<float>(equator, kW / 2), 0.0f);
}

TEST_F(OclTemplateKernels, BandedWeightEqualsTheCpuBandedBuilder) {
  TemplateBlenderImpl cpu;
  OpenclTemplateBlenderBGR ocl;
  setUp(cpu, 16);
  setUp(ocl, 16);
  const float sin42 = std::sin(42.0f * static_cast<float>(M_PI) / 180.0f);
  for (float specific : {2.0f, 0.5f}) {
    cv::Mat host = cv::Mat::zeros(kH, kW, CV_32F);
    cpu.computeLeftWeightBanded(host, cv::Mat(), 10.0f, specific, 0.0f, 0.0f, -sin42, sin42, 1, 8);
    cv::UMat dev(kH, kW, CV_32F, cv::Scalar(0));
    ot::getLeftSphereAlpha(dev, ocl.directionMap, 10.0f, 2.0f, specific, -sin42, sin42, 16, 2, 1);
    EXPECT_LT(maxDiffRows(dev, host, 1, kH - 1), 1e-4) << specific;
  }
  // Lens type 33 carries the banded set as its second weight set.
  OpenclTemplateBlenderBGR two;
  setUp(two, 33);
  std::vector<cv::UMat> sets;
  two.getWeightSets(sets);
  ASSERT_EQ(sets.size(), 2u);
  two.selectWeightSet(1);
  EXPECT_EQ(two.lensWeights.u, sets[1].u);
  EXPECT_EQ(two.coverageIndex.u, two.coverageIndexSets[1].u);
}

TEST_F(OclTemplateKernels, AlphaIndexKeepsEightLenses) {
  const int w = 20, h = 4;
  cv::UMat stack(9 * h, w, CV_32F, cv::Scalar(1.0f));
  cv::Mat host = stack.getMat(cv::ACCESS_WRITE);
  host.rowRange(2 * h, 3 * h).setTo(0.0f);  // lens 2 does not see anything
  host.release();
  cv::UMat index;
  ot::getAlphaIndex(stack, index, w, h, 9);
  ASSERT_EQ(index.type(), CV_8UC1);
  EXPECT_EQ(cv::norm(index, cv::NORM_INF), 0xFB);
  EXPECT_EQ(cv::norm(index, cv::NORM_L1), 0xFB * w * h);
}

TEST_F(OclTemplateKernels, VR180MaskEqualsTheCpuFade) {
  TemplateBlenderImpl cpu;
  OpenclTemplateBlenderBGR ocl;
  setUp(cpu, 16);
  setUp(ocl, 16);
  cpu.buildFadeMap();
  cv::UMat mask;
  ASSERT_EQ(ot::getVR180MaskAlpha(mask, ocl.directionMap), 0);
  EXPECT_LT(maxDiff(mask, cpu.fadeMap), 1e-4);
  const cv::Mat m = mask.getMat(cv::ACCESS_READ);
  EXPECT_EQ(m.at<float>(kH / 2, kW / 4), 0.0f);
  EXPECT_EQ(m.at<float>(kH / 2, 3 * kW / 4), 0.0f);
  EXPECT_EQ(m.at<float>(kH / 2, kW / 2), 1.0f);
}

TEST_F(OclTemplateKernels, FailuresAreLoggedWithTheirCodes) {
  // A program text that does not build.
  ocl_kernels::ProgramCache broken(
      +[] { return std::string("__kernel void k(__global float* p) { p[0] = undefined; }"); });
  testing::internal::CaptureStderr();
  const int created = ot::detail::launch(broken, "k", "k", ot::detail::Wording::B, {}, 1, 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(created, ot::kNoKernel);
  EXPECT_NE(err.find("Opencl Kernel Error:k  Create Kernel  error!"), std::string::npos) << err;

  // A direction map that is a region of a larger image cannot be handed over.
  cv::UMat big(2 * kH, kW, CV_32FC3, cv::Scalar::all(0.5));
  cv::UMat region = big(cv::Rect(0, 1, kW, kH));
  cv::UMat mask;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ot::getVR180MaskAlpha(mask, region), ot::kArgsNotSet);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Opencl Kernel Error:kernel_getVR180MaskAlpha  SetArg  error!"),
            std::string::npos)
      << err;
  EXPECT_EQ(cv::norm(mask, cv::NORM_INF), 0.0);
}

}  // namespace
}  // namespace cor
