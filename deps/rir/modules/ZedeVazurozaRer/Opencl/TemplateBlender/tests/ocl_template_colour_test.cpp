// Per-frame colour gains of the OpenCL template blender.
#include <gtest/gtest.h>

#include <cmath>

#include "OpenclTemplateBlender/OpenclColorAdjustment.h"
#include "OpenclTemplateBlender/OpenclTemplateBlenderBGR.h"
#include "OpenclTemplateBlender/OpenclTemplateBlenderUtils.h"
#include "ocl_template_test_util.h"

namespace cor {
namespace {

using namespace ocl_template_test;
namespace ot = opencl_template;

constexpr int kW = 400, kH = 200;

void colourBlender(OpenclTemplateBlenderBGR& b, int lensType = 16) {
  b.setTemplateSize(kW, kH);
  b.setBlenderType(2);
  b.setColorAdjust(true);
  b.init(smallOffset(lensType));
  ASSERT_TRUE(b.isInitialised());
  ASSERT_TRUE(b.colorAdjustment);
}

using OclTemplateColour = OclTest;

// The second lens sees the scene at 0.8 of the first's brightness: with the
// per-frame gains both lenses show the same mean colour in their overlap.
TEST_F(OclTemplateColour, GainsEqualiseTheOverlapMeans) {
  cv::Mat frame = smoothDualFisheye().clone();
  cv::Mat right = frame.colRange(480, 960);
  right.convertTo(right, -1, 0.8);
  const cv::UMat dev = toDevice(frame);
  OpenclTemplateBlenderBGR b;
  colourBlender(b);
  cv::UMat out(kH, kW, CV_8UC3);
  ASSERT_EQ(b.blendImage(dev, out), 0);
  cv::UMat gains;
  b.colorAdjustment->getBGRAlpha(gains);
  ASSERT_EQ(gains.rows, 2 * kH);
  ASSERT_EQ(gains.type(), CV_32FC3);

  // Each lens alone over the overlap, with and without its gains.
  const cv::Mat w = b.lensWeights.getMat(cv::ACCESS_READ);
  const cv::Mat overlap = (w.rowRange(0, kH) > 0) & (w.rowRange(kH, 2 * kH) > 0);
  ASSERT_GT(cv::countNonZero(overlap), kW * 10);
  cv::Mat lensMeans[2][2];  // [lens][with gains]
  for (int k = 0; k < 2; ++k) {
    cv::Mat only = cv::Mat::zeros(2 * kH, kW, CV_32F);
    only.rowRange(k * kH, (k + 1) * kH).setTo(1.0f, overlap);
    const cv::UMat weights = toDevice(only);
    cv::UMat index;
    ot::getAlphaIndex(weights, index, kW, kH, 2);
    for (int g = 0; g < 2; ++g) {
      cv::UMat o(kH, kW, CV_8UC3, cv::Scalar::all(0));
      const int r = g ? ot::alphaBlendLogo({dev, dev}, o, b.lensMaps, weights, gains, index,
                                           b.directionMap, b.rotationMatrix, {}, {}, false, kW,
                                           kH, 2, 0)
                      : ot::alphaBlendLogo({dev, dev}, o, b.lensMaps, weights, index,
                                           b.directionMap, b.rotationMatrix, {}, {}, false, kW,
                                           kH, 2, 0);
      ASSERT_EQ(r, 0);
      const cv::Scalar m = cv::mean(o.getMat(cv::ACCESS_READ), overlap);
      lensMeans[k][g] = cv::Mat(1, 3, CV_64F, const_cast<double*>(m.val)).clone();
    }
  }
  for (int c = 0; c < 3; ++c) {
    const double plain = lensMeans[1][0].at<double>(c) / lensMeans[0][0].at<double>(c);
    const double gained = lensMeans[1][1].at<double>(c) / lensMeans[0][1].at<double>(c);
    EXPECT_NEAR(plain, 0.8, 0.03) << c;
    EXPECT_NEAR(gained, 1.0, 0.02) << c;
  }
}

// The edge factor: 1 within 0.9 of a lens circle's radius, 1 + (d − 0.9)
// beyond, d the lens position's distance from the centre in radii.
TEST_F(OclTemplateColour, EdgeFactorFollowsTheRadius) {
  OpenclTemplateBlenderBGR b;
  colourBlender(b, 15);
  const OpenclColorAdjustment& a = *b.colorAdjustment;
  ASSERT_TRUE(a.edgeCompensation);
  const cv::Mat factor = a.edgeCompensationMap.getMat(cv::ACCESS_READ);
  const cv::Mat maps = b.lensMaps.getMat(cv::ACCESS_READ);
  ASSERT_EQ(factor.size(), cv::Size(kW, 2 * kH));
  int inside = 0;
  for (int y = 0; y < 2 * kH; ++y) {
    const int k = y / kH;
    for (int x = 0; x < kW; ++x) {
      const cv::Vec2f uv = maps.at<cv::Vec2f>(y, x);
      const double dx = uv[0] * 960.0 - b.lensCenterX[k], dy = uv[1] * 480.0 - b.lensCenterY[k];
      const double d = std::sqrt(dx * dx + dy * dy) / b.lensRadius[k];
      const float f = factor.at<float>(y, x);
      if (d <= 0.9 - 1e-4) {
        ASSERT_EQ(f, 1.0f) << x << " " << y;
        ++inside;
      } else if (d > 0.9 + 1e-4) {
        ASSERT_NEAR(f, 1.0 + (d - 0.9), 1e-3) << x << " " << y;
      }
    }
  }
  EXPECT_GT(inside, kW * kH / 2);
  // Without the switch nothing is built and the gains are not multiplied.
  OpenclColorAdjustment off;
  off.setEdgeCompensation(false);
  EXPECT_FALSE(off.edgeCompensation);
  EXPECT_TRUE(off.edgeCompensationMap.empty());
  // An estimator that was never prepared measures nothing.
  EXPECT_FALSE(off.update({toDevice(smoothDualFisheye()), toDevice(smoothDualFisheye())}));
}

// Colour switched on after init (no estimator) or images the estimator
// cannot measure: the blend goes on without gains.
TEST_F(OclTemplateColour, BlendsWithoutAnEstimate) {
  const cv::UMat dev = toDevice(smoothDualFisheye());
  OpenclTemplateBlenderBGR late;
  late.setTemplateSize(kW, kH);
  late.setBlenderType(2);
  late.init(smallOffset());
  late.setColorAdjust(true);
  cv::UMat a(kH, kW, CV_8UC3);
  EXPECT_EQ(late.blendImage(dev, a), 0);
  OpenclTemplateBlenderBGR on;
  colourBlender(on);
  cv::UMat grey;
  cv::cvtColor(dev, grey, cv::COLOR_BGR2GRAY);
  cv::UMat g(kH, kW, CV_8UC1);
  EXPECT_EQ(on.blendImage(grey, g), 0);
  EXPECT_GT(cv::norm(g, cv::NORM_INF), 0.0);
}

}  // namespace
}  // namespace cor
