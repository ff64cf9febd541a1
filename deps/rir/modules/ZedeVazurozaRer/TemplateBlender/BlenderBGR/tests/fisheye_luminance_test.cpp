// Fisheye luminance compensation of the CPU template blender.
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "SeamlessBlender/seam_maps.h"
#include "TemplateBlender/TemplateBlenderImpl.h"
#include "format_fixtures.h"

namespace cor {
namespace {

std::string offsetOfType(int lensType) {
  std::string o = formats_test::smallOffset();
  return o.substr(0, o.rfind('_') + 1) + std::to_string(512 + lensType);
}

double maxDev(const cv::Mat& m, double v) {
  cv::Mat d;
  cv::absdiff(m, cv::Scalar(v), d);
  double hi = 0;
  cv::minMaxLoc(d, nullptr, &hi);
  return hi;
}

// Lens type 39: the tables' values at 0.99 and 1.0 radii, 1.0 at the centre
// and from 1.01 radii outwards; the whole alpha is h × 2h whatever the width.
TEST(FisheyeLuminance, RadialTablesOfLensType39) {
  TemplateBlenderImpl b;
  ASSERT_TRUE(b.parseOffset(offsetOfType(39)));
  struct Probe {
    float radii;
    float lens0, lens1;
  } probes[] = {{0.0f, 1.0f, 1.0f},
                {0.5f, 1.0f, 1.0f},
                {0.99f, 1.07073748f, 1.06419182f},
                {1.0f, 1.08617043f, 1.07951987f},
                {1.01f, 1.0f, 1.0f},
                {1.2f, 1.0f, 1.0f}};
  for (int lens = 0; lens < 2; ++lens) {
    cv::Mat block = cv::Mat::ones(480, 480, CV_32F);
    const std::vector<float> table(radialGainTable(lens), radialGainTable(lens) + 102);
    b.applyRadialGainTable(table, block, 100, 240.0f, 240.0f, 200.0f, 4);
    for (const Probe& p : probes) {
      const float want = lens == 0 ? p.lens0 : p.lens1;
      EXPECT_NEAR(block.at<float>(240, 240 + static_cast<int>(std::lround(200 * p.radii))), want,
                  1e-5)
          << lens << " " << p.radii;
    }
    double lo = 0, hi = 0;
    cv::minMaxLoc(block, &lo, &hi);
    EXPECT_GE(lo, 1.0);
    EXPECT_LE(hi, 1.5);
  }
  for (int width : {2000, 500}) {
    cv::Mat alpha;
    b.calcFisheyeLuminaceCompensateAlpha(alpha, width, 1000);
    ASSERT_EQ(alpha.size(), cv::Size(2000, 1000));
    ASSERT_EQ(alpha.type(), CV_32F);
    // Circle centres (240, 240) and (720, 240) of a 960 × 480 frame, scaled.
    EXPECT_NEAR(alpha.at<float>(500, 500), 1.0f, 1e-6);
    EXPECT_NEAR(alpha.at<float>(500, 1500), 1.0f, 1e-6);
    EXPECT_NEAR(alpha.at<float>(0, 0), 1.0f, 1e-6);
    double lo = 0, hi = 0;
    cv::minMaxLoc(alpha, &lo, &hi);
    EXPECT_GE(lo, 1.0);
    EXPECT_GT(hi, 1.05);
    EXPECT_LE(hi, 1.5);
  }
}

// Lens type 27: the set-up's gain map sampled through the small maps (checked
// with two cv::remap passes), after which the gain map is all ones.
TEST(FisheyeLuminance, GainMapOfLensType27) {
  TemplateBlenderImpl b;
  b.init(offsetOfType(27));
  ASSERT_TRUE(b.isInitialised());
  ASSERT_FALSE(b.gainMap.empty());
  const cv::Mat gains = b.gainMap.clone();
  ASSERT_GT(maxDev(gains.reshape(1), 1.0), 0.01);  // a gain map that really varies
  const int h = 150;
  cv::Mat alpha;
  b.calcFisheyeLuminaceCompensateAlpha(alpha, 0, h);
  ASSERT_EQ(alpha.size(), cv::Size(2 * h, h));
  const int W = b.templateWidth, H = b.templateHeight;
  for (int lens = 0; lens < 2; ++lens) {
    const cv::Mat small = b.coarseLensMaps(cv::Rect(0, lens * 200, 200, 200));
    // Stage one by hand (clamped bilinear in double precision): positions
    // that mix a valid entry with an unseen (−1, −1) one move far for a small
    // change of weight, too far for cv::remap's fixed-point weights.
    cv::Mat q(h, h, CV_32FC2);
    const double ratio = 200.0 / h;
    for (int i = 0; i < h; ++i) {
      for (int j = 0; j < h; ++j) {
        const double x = std::min(j * ratio, 199.0), y = std::min(i * ratio, 199.0);
        const int x0 = int(x), y0 = int(y), x1 = std::min(x0 + 1, 199), y1 = std::min(y0 + 1, 199);
        const double ax = x - x0, ay = y - y0;
        for (int k = 0; k < 2; ++k) {
          const double v = (1 - ay) * ((1 - ax) * small.at<cv::Vec2f>(y0, x0)[k] +
                                       ax * small.at<cv::Vec2f>(y0, x1)[k]) +
                           ay * ((1 - ax) * small.at<cv::Vec2f>(y1, x0)[k] +
                                 ax * small.at<cv::Vec2f>(y1, x1)[k]);
          q.at<cv::Vec2f>(i, j)[k] = float(v);
        }
      }
    }
    // Template positions wrap in x and clamp in y: one wrapped column on the
    // right of the gain block, positions reduced modulo the width.
    std::vector<cv::Mat> ch;
    cv::split(gains(cv::Rect(0, lens * H, W, H)), ch);
    cv::Mat padded;
    cv::copyMakeBorder(ch[0], padded, 0, 0, 0, 1, cv::BORDER_WRAP);
    for (int i = 0; i < h; ++i) {
      for (int j = 0; j < h; ++j) {
        cv::Vec2f& p = q.at<cv::Vec2f>(i, j);
        p[0] = std::fmod(std::fmod(p[0], float(W)) + W, float(W));
      }
    }
    cv::Mat want;
    cv::remap(padded, want, q, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    EXPECT_LE(cv::norm(alpha(cv::Rect(lens * h, 0, h, h)), want, cv::NORM_INF), 2e-3) << lens;
  }
  EXPECT_EQ(maxDev(b.gainMap.reshape(1), 1.0), 0.0);
  cv::Mat again;
  b.calcFisheyeLuminaceCompensateAlpha(again, 0, h);
  EXPECT_LE(maxDev(again, 1.0), 1e-6);
}

// Lens type 17 has a gain map too, but no compensation; neither have others.
TEST(FisheyeLuminance, OtherLensTypesLeaveTheOutput) {
  for (int type : {17, 16}) {
    TemplateBlenderImpl b;
    b.init(offsetOfType(type));
    cv::Mat alpha(10, 20, CV_32F, cv::Scalar(7));
    b.calcFisheyeLuminaceCompensateAlpha(alpha, 20, 10);
    EXPECT_EQ(maxDev(alpha, 7.0), 0.0) << type;
    EXPECT_EQ(alpha.size(), cv::Size(20, 10));
  }
}

}  // namespace
}  // namespace cor
