// The frame way: seam bands of a dual-fisheye frame, sampled with OpenCV's
// remap, before and after adjust; the gain solver, fall-off and pixel gains.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "color_test_util.h"

namespace cor {
namespace {

using colortest::renderFrame;
using colortest::smallOffset;

// Both band images of one plane (or of the frame) through cv::remap.
std::vector<cv::Mat> bands(const ColorAdjustment& ca, const cv::Mat& image) {
  std::vector<cv::Mat> out(2);
  for (int k = 0; k < 2; ++k) {
    const cv::Mat pixels =
        colortest::toPixels(k == 0 ? ca.bandMap0 : ca.bandMap1, ca.imageWidth, ca.imageHeight);
    cv::remap(image, out[k], pixels, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  }
  return out;
}

cv::Mat lightness(const cv::Mat& frame) {
  cv::Mat lab;
  cv::cvtColor(frame, lab, cv::COLOR_BGR2Lab);
  cv::Mat L;
  cv::extractChannel(lab, L, 0);
  return L;
}

TEST(ColorAdjustmentFrame, BandsSeeTheSameSceneAndAdjustMatchesTheLenses) {
  ColorAdjustment ca;
  ca.init(smallOffset(), 960, 480);
  ASSERT_EQ(ca.bandMap0.size(), cv::Size(30, 900));
  ASSERT_EQ(ca.falloffTable.size(), cv::Size(960, 480));
  {
    // Equal lenses: both bands sample the same scene points (to about a
    // pixel), far closer than the band against itself a few degrees along.
    const std::vector<cv::Mat> b = bands(ca, lightness(renderFrame(cv::Vec3d(1, 1, 1))));
    cv::Mat diff, shifted;
    cv::absdiff(b[0], b[1], diff);
    cv::absdiff(b[0].rowRange(0, 880), b[1].rowRange(20, 900), shifted);
    EXPECT_LT(cv::mean(diff)[0], 0.5 * cv::mean(shifted)[0]);
    EXPECT_GT(cv::mean(b[0])[0], 40.0);
  }
  struct Case {
    const char* name;
    cv::Vec3d gains;  // lens 1's R, G, B
  };
  // One lightness ratio cannot undo a gain on the BGR values exactly (Lab is
  // not linear in them, and the second mean pass leaves out the pairs that
  // differ most): 5 % leaves about 0.6 levels, 20 % about 1.5.
  for (const Case& c : {Case{"lens 1 darker", {0.95, 0.95, 0.95}},
                        Case{"lens 1 brighter", {1.05, 1.05, 1.05}},
                        Case{"lens 1 blue scaled", {1.0, 1.0, 0.8}},
                        Case{"lens 1 red and blue scaled", {1.1, 1.0, 0.85}}}) {
    SCOPED_TRACE(c.name);
    cv::Mat frame = renderFrame(c.gains);
    const std::vector<cv::Mat> before = bands(ca, frame);
    const std::vector<cv::Mat> lightBefore = bands(ca, lightness(frame));
    ca.adjust(frame);
    if (c.gains[0] == c.gains[2]) {
      // Lightness: the band means of both lenses, over the pixel pairs whose
      // difference stays within the usual margin (edges a pixel apart left out).
      const std::vector<cv::Mat> L = bands(ca, lightness(frame));
      cv::Scalar l0, l1;
      ColorAdjustment::getMean(L[0], L[1], l0, l1, 30);
      EXPECT_NEAR(l0[0], l1[0], 1.0);
      EXPECT_GT(std::abs(cv::mean(lightBefore[0])[0] - cv::mean(lightBefore[1])[0]), 4.0);
    }
    const std::vector<cv::Mat> after = bands(ca, frame);
    const cv::Scalar m0 = cv::mean(after[0]), m1 = cv::mean(after[1]);
    EXPECT_NEAR((m1[0] / m1[1]) / (m0[0] / m0[1]), 1.0, 0.01);
    EXPECT_NEAR((m1[2] / m1[1]) / (m0[2] / m0[1]), 1.0, 0.01);
    // The input really differed.
    const cv::Scalar b0 = cv::mean(before[0]), b1 = cv::mean(before[1]);
    EXPECT_NEAR((b1[0] / b1[1]) / (b0[0] / b0[1]), c.gains[2] / c.gains[1], 0.02);
  }
}

TEST(ColorAdjustmentFrame, FalloffOnlyForLensTypes15And23) {
  const cv::Mat grey(480, 960, CV_8UC3, cv::Scalar::all(100));
  // Lens 0: centre (240, 240), radius 240; (240, 12) lies at 0.95 of it.
  for (int type : {15, 16, 23, 28}) {
    SCOPED_TRACE(type);
    ColorAdjustment ca;
    ca.init(smallOffset(type), 960, 480);
    cv::Mat frame = grey.clone();
    ca.adjust(frame);
    const int rim = frame.at<cv::Vec3b>(12, 240)[1], centre = frame.at<cv::Vec3b>(240, 240)[1];
    EXPECT_NEAR(centre, 100, 1);
    if (type == 15 || type == 23) {
      EXPECT_GT(rim, centre + 8);
    } else {
      EXPECT_NEAR(rim, centre, 1);
    }
  }
  // The correction fades towards bright values; a table value of 1 keeps v.
  cv::Mat plane = (cv::Mat_<uint8_t>(1, 3) << 50, 200, 77);
  const cv::Mat table = (cv::Mat_<float>(1, 3) << 1.2f, 1.2f, 1.0f);
  ColorAdjustment::applyFalloff(plane, table, 2);
  EXPECT_EQ(plane.at<uint8_t>(0, 0), 59);   // 50 · 1.18333
  EXPECT_EQ(plane.at<uint8_t>(0, 1), 227);  // 200 · 1.13333
  EXPECT_EQ(plane.at<uint8_t>(0, 2), 77);
}

TEST(ColorAdjustmentFrame, UnusableInputsLeaveTheFrameAlone) {
  const cv::Mat frame = renderFrame(cv::Vec3d(0.8, 0.8, 0.8));
  const std::string oneLens = "1_240.000_240.000_240.000_0.000_0.000_0.000_480_480_528";
  // Two lenses of version 3: intrinsics, no circle centres.
  std::string version3 = "2";
  for (int i = 0; i < 38; ++i) version3 += "_1.000";
  version3 += "_196608";
  for (const std::string& offset : {oneLens, version3, std::string("not an offset")}) {
    ColorAdjustment ca;
    ca.init(offset, 960, 480);
    if (offset == version3) {
      ASSERT_EQ(ca.lensCount, 2);
      EXPECT_TRUE(ca.centersX.empty());
    }
    cv::Mat copy = frame.clone();
    ca.adjust(copy);
    EXPECT_EQ(cv::norm(copy, frame, cv::NORM_INF), 0.0) << offset;
  }
  ColorAdjustment ca;
  ca.init(smallOffset(), 960, 480);
  cv::Mat small = frame(cv::Rect(0, 0, 480, 480)).clone();
  const cv::Mat smallBefore = small.clone();
  ca.adjust(small);
  EXPECT_EQ(cv::norm(small, smallBefore, cv::NORM_INF), 0.0);

  // A black lens 0: no ratio in either stage, so nothing turns white.
  cv::Mat half(480, 960, CV_8UC3, cv::Scalar::all(120));
  half.colRange(0, 480).setTo(cv::Scalar::all(0));
  const cv::Mat halfBefore = half.clone();
  ca.adjust(half);
  double maximum;
  cv::minMaxLoc(half.colRange(0, 480).reshape(1), nullptr, &maximum);
  EXPECT_EQ(maximum, 0.0);
  EXPECT_LE(cv::norm(half, halfBefore, cv::NORM_INF), 2.0);
}

TEST(ColorAdjustmentFrame, SolveGainsIsTheClosedFormPair) {
  cv::Mat a(40, 50, CV_8UC1), b(40, 50, CV_8UC1);
  cv::RNG rng(7);
  rng.fill(a, cv::RNG::UNIFORM, 40, 120);
  rng.fill(b, cv::RNG::UNIFORM, 90, 200);
  const double N = 2000.0, I0 = cv::mean(a)[0], I1 = cv::mean(b)[0];
  const double p = 200.0 * N + 0.02 * I0 * I0 * N, q = -0.02 * I0 * I1 * N,
               r = 200.0 * N + 0.02 * I1 * I1 * N, rhs = 200.0 * N;
  const double det = p * r - q * q;
  const cv::Mat g = ColorAdjustment::solveGains(a, b);
  ASSERT_EQ(g.size(), cv::Size(1, 2));
  EXPECT_NEAR(g.at<double>(0), rhs * (r - q) / det, 1e-12);
  EXPECT_NEAR(g.at<double>(1), rhs * (p - q) / det, 1e-12);
  EXPECT_GT(g.at<double>(0), g.at<double>(1));  // the darker image gets more
  const cv::Mat same = ColorAdjustment::solveGains(a, a);
  EXPECT_NEAR(same.at<double>(0), 1.0, 1e-12);
  EXPECT_NEAR(same.at<double>(1), 1.0, 1e-12);
}

TEST(ColorAdjustmentFrame, PixelGainsRoundHalfToEvenAndClamp) {
  cv::Mat px = (cv::Mat_<cv::Vec3b>(1, 2) << cv::Vec3b(5, 7, 200), cv::Vec3b(3, 9, 100));
  ColorAdjustment::applyChannelGains(px, 0.5f, 0.5f, 2.0f, 2);
  EXPECT_EQ(px.at<cv::Vec3b>(0, 0), cv::Vec3b(2, 4, 255));  // 2.5 → 2, 3.5 → 4
  EXPECT_EQ(px.at<cv::Vec3b>(0, 1), cv::Vec3b(2, 4, 200));  // 1.5 → 2, 4.5 → 4
  cv::Mat g = (cv::Mat_<cv::Vec3f>(2, 1) << cv::Vec3f(-1, 0.5f, 9), cv::Vec3f(0.9f, 2, 1));
  ColorAdjustment::clampGains(g, 0.8f, 1.5f, 2);
  EXPECT_EQ(g.at<cv::Vec3f>(0), cv::Vec3f(0.8f, 0.8f, 1.5f));
  EXPECT_EQ(g.at<cv::Vec3f>(1), cv::Vec3f(0.9f, 1.5f, 1.0f));
}

}  // namespace
}  // namespace cor
