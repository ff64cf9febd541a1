// The panorama way: rotation maps, masks, the radial factors, the paired
// means and mode 1's gain maps, measured with OpenCV's own remap.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "TemplateBlender/lens_gains.h"
#include "color_test_util.h"

namespace cor {
namespace {

using colortest::makeRig;
using colortest::smallOffset;

TEST(ColorAdjustmentRotation, MapMatchesClosedForms) {
  // One row of directions; the identity rotation shows where each lands.
  const int W = 64, H = 33;
  ColorAdjustment ca;
  ca.sphereMap = cv::Mat(H, W, CV_32FC3, cv::Scalar(0, 0, 1));
  ca.sphereMap.at<cv::Vec3f>(0, 1) = cv::Vec3f(0, 0, -3);  // length does not matter
  ca.sphereMap.at<cv::Vec3f>(0, 2) = cv::Vec3f(0, 5, 0);
  ca.sphereMap.at<cv::Vec3f>(0, 3) = cv::Vec3f(2, 0, 0);
  cv::Mat map(H, W, CV_32FC2);
  ca.buildRotationMap(map, cv::Mat::eye(3, 3, CV_32FC1), 3);
  EXPECT_NEAR(map.at<cv::Vec2f>(0, 0)[1], 0.0f, 1e-4);
  EXPECT_NEAR(map.at<cv::Vec2f>(0, 1)[1], H - 1.0f, 1e-4);
  EXPECT_NEAR(map.at<cv::Vec2f>(0, 2)[0], 3.0f * W / 4.0f, 1e-3);
  EXPECT_NEAR(map.at<cv::Vec2f>(0, 2)[1], (H - 1) / 2.0f, 1e-3);
  EXPECT_NEAR(map.at<cv::Vec2f>(0, 3)[0], static_cast<float>(W), 1e-3);
  EXPECT_NEAR(map.at<cv::Vec2f>(0, 3)[1], (H - 1) / 2.0f, 1e-3);

  // The set-up's +90° map sends the top row to lens 0's axis (+x) and the
  // backward map undoes it.
  ColorAdjustment rig;
  rig.panoWidth = 128;
  rig.panoHeight = 64;
  cv::Mat dirs(64, 128, CV_32FC3);
  rig.buildDirectionMap(dirs, 4);
  rig.setSphereMap(dirs);
  const cv::Vec2f top = rig.rotMap.at<cv::Vec2f>(0, 40);
  EXPECT_NEAR(top[1], 63.0f / 2.0f, 0.05f);
  EXPECT_TRUE(std::abs(top[0]) < 0.05f || std::abs(top[0] - 128.0f) < 0.05f) << top[0];
  cv::Mat back;
  cv::remap(rig.rotMapBack, back, rig.rotMap, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_WRAP);
  const cv::Vec2f p = back.at<cv::Vec2f>(20, 50);
  EXPECT_NEAR(p[0], 50.0f, 0.6f);
  EXPECT_NEAR(p[1], 20.0f, 0.6f);
}

TEST(ColorAdjustmentMasks, AlphaSignsAndOverlap) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float a[] = {0.0f, -0.0f, -1.0f, nan, 1e-30f, 1e-42f, 0.5f, 1.0f};
  const uint8_t expected[] = {0, 0, 0, 0, 255, 255, 255, 255};
  cv::Mat alpha(1, 8, CV_32FC1, const_cast<float*>(a));
  cv::Mat mask;
  ColorAdjustment::getMaskFromAlpha(alpha, mask, 3);
  ASSERT_EQ(mask.type(), CV_8UC1);
  for (int j = 0; j < 8; ++j) EXPECT_EQ(mask.at<uint8_t>(0, j), expected[j]) << j;

  // Overlap: 255 only where both rotated weights are positive; with three
  // weights the earlier overlap mask stays.
  ColorAdjustment ca;
  ca.panoWidth = 64;
  ca.panoHeight = 32;
  cv::Mat dirs(32, 64, CV_32FC3);
  ca.buildDirectionMap(dirs, 2);
  ca.setSphereMap(dirs);
  cv::Mat one = cv::Mat::ones(32, 64, CV_32FC1), half = cv::Mat::zeros(32, 64, CV_32FC1);
  half.colRange(0, 32).setTo(1.0f);
  ca.setAlphaMaps({one, half});
  cv::Mat rotatedHalf;
  ColorAdjustment::getMaskFromAlpha(ca.rotatedAlphas[1], rotatedHalf, 1);
  EXPECT_EQ(cv::norm(ca.overlapMask, rotatedHalf, cv::NORM_INF), 0.0);
  EXPECT_GT(cv::countNonZero(ca.overlapMask), 0);
  EXPECT_LT(cv::countNonZero(ca.overlapMask), 32 * 64);
  ASSERT_EQ(ca.stackedGains.size(), cv::Size(64, 64));
  const cv::Mat before = ca.overlapMask.clone();
  ca.setAlphaMaps({one, one, one});
  EXPECT_EQ(cv::norm(ca.overlapMask, before, cv::NORM_INF), 0.0);
  EXPECT_EQ(ca.stackedGains.rows, 3 * 32);
}

TEST(ColorAdjustmentRadial, FactorOneInsideNinetyPercentAndElevenTenthsAtRim) {
  // Lens 0 of the small camera: centre (240, 240), radius 240, 960 × 480.
  const std::string offset = smallOffset();
  LensOffset record;
  ASSERT_EQ(record.SetOffset(offset), 0);
  std::vector<float> cx, cy, r;
  record.GetCenterAndRadius(cx, cy, r);
  ColorAdjustment ca;
  ca.setLensGeometry(record);
  ca.panoWidth = 4;
  ca.panoHeight = 2;
  cv::Mat dirs(2, 4, CV_32FC3);
  ca.buildDirectionMap(dirs, 1);
  ca.setSphereMap(dirs);
  const float rho[] = {0.0f, 0.5f, 0.9f, 1.0f};
  const float factor[] = {1.0f, 1.0f, 1.0f, 1.1f};
  std::vector<cv::Mat> maps(2, cv::Mat(2, 4, CV_32FC2));
  for (int k = 0; k < 2; ++k) {
    maps[k] = cv::Mat(2, 4, CV_32FC2);
    for (int j = 0; j < 4; ++j) {
      const cv::Vec2f e((cx[k] + rho[j] * r[k]) / 960.0f, cy[k] / 480.0f);
      maps[k].at<cv::Vec2f>(0, j) = e;
      maps[k].at<cv::Vec2f>(1, j) = e;
    }
  }
  ca.setFisheyeMaps(maps);
  ca.setRadialCompensation(true);
  ASSERT_EQ(ca.compensateMap.size(), cv::Size(4, 4));
  ASSERT_EQ(ca.compensateHalves.size(), 2u);
  for (int row = 0; row < 4; ++row) {
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(ca.compensateMap.at<float>(row, j), factor[j], 2e-4);
  }
  ca.setRadialCompensation(false);
  EXPECT_FALSE(ca.compensateOn);
  EXPECT_EQ(ca.compensateMap.rows, 4);
}

TEST(ColorAdjustmentMeans, ThresholdsAndCyclicWindows) {
  // Row r of A holds r; B equals A except one pixel per row that differs by
  // 255 (never counted by the first pass).
  cv::Mat A(10, 4, CV_8UC3), B, mask(10, 4, CV_8UC1, cv::Scalar(255));
  for (int r = 0; r < 10; ++r) A.row(r).setTo(cv::Scalar(r, 2 * r, 3 * r));
  B = A.clone();
  A.at<cv::Vec3b>(0, 0) = cv::Vec3b(255, 0, 0);
  B.at<cv::Vec3b>(0, 0) = cv::Vec3b(0, 0, 0);
  cv::Scalar m0, m1;
  // Rows −2..1 are rows 8, 9, 0, 1; the pixel differing by 255 is left out.
  ColorAdjustment::getWindowMean(A, B, mask, m0, m1, -2, 2, 255);
  EXPECT_NEAR(m0[0], (4.0 * (8 + 9 + 1) + 3 * 0) / 15.0, 1e-9);
  EXPECT_NEAR(m0[2], 3.0 * (4.0 * (8 + 9 + 1)) / 15.0, 1e-9);
  EXPECT_EQ(m0, m1);
  ColorAdjustment::getWindowMean(A, B, mask, m0, m1, -2, 2, 256);
  EXPECT_NEAR(m0[0], (4.0 * (8 + 9 + 1) + 255) / 16.0, 1e-9);
  // Empty windows and empty masks count nothing.
  ColorAdjustment::getWindowMean(A, B, mask, m0, m1, 3, 3, 255);
  EXPECT_EQ(m0, cv::Scalar::all(0));
  ColorAdjustment::getMaskedMean(A, B, cv::Mat::zeros(10, 4, CV_8UC1), m0, m1, 255);
  EXPECT_EQ(m1, cv::Scalar::all(0));
  ColorAdjustment::getMean(A, B, m0, m1, 1);
  EXPECT_NEAR(m0[1], 2.0 * (4 * 45 - 0) / 39.0, 1e-9);

  // Second pass: a mean difference of 12.7 gives the threshold 42 (16-bit
  // lens images use the margin 1000).
  EXPECT_EQ(ColorAdjustment::secondPassThreshold(cv::Scalar(100, 50, 20), cv::Scalar(112.7, 45, 25), 30), 42);
  EXPECT_EQ(ColorAdjustment::secondPassThreshold(cv::Scalar(4000), cv::Scalar(4100.5), 1000), 1100);

  // Pairs: the same pixels as the mean, A's values first.
  std::vector<cv::Vec3b> pa, pb;
  ColorAdjustment::collectPairs(A, B, mask, pa, pb, -1, 1, 255);
  ASSERT_EQ(pa.size(), 7u);
  EXPECT_EQ(pa[0], cv::Vec3b(9, 18, 27));
  EXPECT_EQ(pa, pb);
  cv::Mat A16(3, 3, CV_16UC1, cv::Scalar(1000)), B16(3, 3, CV_16UC1, cv::Scalar(1500));
  std::vector<uint16_t> qa, qb;
  ColorAdjustment::collectPairs(A16, B16, mask.rowRange(0, 3).colRange(0, 3), qa, qb, 0, 3, 501);
  EXPECT_EQ(qa.size(), 9u);
  ColorAdjustment::collectPairs(A16, B16, mask.rowRange(0, 3).colRange(0, 3), qa, qb, 0, 3, 500);
  EXPECT_EQ(qa.size(), 9u);
}

TEST(ColorAdjustmentRamp, CasesOfTheGainRamp) {
  const int W = 64, H = 512;
  struct Case {
    const char* name;
    float L, R, rampFraction;
  };
  for (const Case& c : {Case{"lens 0 ten percent darker", 90, 100, 0.5f},
                        Case{"ramp from row 0", 90, 100, 1.0f},
                        Case{"lens 0 far brighter", 250, 10, 0.5f}}) {
    SCOPED_TRACE(c.name);
    cv::Mat t0(W, 1, CV_32FC3, cv::Scalar::all(c.L)), t1(W, 1, CV_32FC3, cv::Scalar::all(c.R));
    cv::Mat g0(H, W, CV_32FC3, cv::Scalar::all(-1)), g1 = g0.clone();
    ColorAdjustment::rampGains(t0, t1, c.rampFraction, g0, g1, 3);
    const double M = (c.L + c.R) / 2.0;
    const float edge = c.rampFraction == 1.0f ? 0.0f : H / 4.0f;
    for (int k = 0; k < H; k += 37) {
      const double t = std::max(0.0f, k - edge);
      const double expected = std::max(0.0, 1.0 + (1.0 - c.L / M) * 4.0 / H * std::floor(t));
      EXPECT_NEAR(g0.at<cv::Vec3f>(k, 5)[1], expected, 1e-5) << k;
    }
    double minimum;
    cv::minMaxLoc(g0.reshape(1), &minimum);
    EXPECT_GE(minimum, 0.0);
    if (c.rampFraction == 0.5f && c.L == 90) {
      EXPECT_NEAR(g0.at<cv::Vec3f>(H / 2, 7)[0], 1.053, 1e-3);
      for (int k = 0; k <= 128; ++k) ASSERT_EQ(g0.at<cv::Vec3f>(k, 9), cv::Vec3f(1, 1, 1)) << k;
      EXPECT_GT(g0.at<cv::Vec3f>(129, 9)[0], 1.0f);
      // Lens 1 mirrors it from the bottom.
      EXPECT_EQ(g1.at<cv::Vec3f>(H - 1, 9), cv::Vec3f(1, 1, 1));
      EXPECT_NEAR(g1.at<cv::Vec3f>(H / 2, 7)[2], 1.0 + (1.0 - 100.0 / 95.0) * 4.0 / H * 127, 1e-5);
    }
    if (c.L == 250) {
      EXPECT_EQ(g0.at<cv::Vec3f>(H - 1, 0)[0], 0.0f);
    }
    if (c.rampFraction == 1.0f) {
      EXPECT_GT(g0.at<cv::Vec3f>(1, 0)[0], 1.0f);
    }
  }

  // The 21-position smoothing wraps: a spike at position W − 5 reaches
  // position 0 with a 21st of its weight, and not position W / 2.
  cv::Mat t0(W, 1, CV_32FC3, cv::Scalar::all(100)), t1 = t0.clone();
  t0.at<cv::Vec3f>(W - 5) = cv::Vec3f(310, 310, 310);
  cv::Mat g0(H, W, CV_32FC3), g1(H, W, CV_32FC3);
  ColorAdjustment::rampGains(t0, t1, 0.5f, g0, g1, 2);
  const double L = 110.0, M = 105.0;
  EXPECT_NEAR(g0.at<cv::Vec3f>(H - 1, 0)[0], 1.0 + (1.0 - L / M) * 4.0 / H * (H - 1 - 128), 1e-5);
  EXPECT_EQ(g0.at<cv::Vec3f>(H - 1, W / 2), cv::Vec3f(1, 1, 1));
}

// Lens means in the rotated frame through OpenCV's remap: lens k's samples
// times its gains, over the overlap pixels of the middle rows.
cv::Scalar seamMean(const ColorAdjustment& ca, const cv::Mat& frame, int k, bool withGains) {
  cv::Mat samples, gains, pixels = colortest::toPixels(ca.rotatedMaps[k], frame.cols, frame.rows);
  cv::remap(frame, samples, pixels, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
  samples.convertTo(samples, CV_32FC3);
  cv::remap(ca.lensGains[k], gains, ca.rotMap, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_WRAP);
  if (withGains) samples = samples.mul(gains);
  const int H = ca.overlapMask.rows;
  const cv::Range middle(H / 2 - 2, H / 2 + 2);
  return cv::mean(samples.rowRange(middle), ca.overlapMask.rowRange(middle));
}

TEST(ColorAdjustmentGainMaps, SeamMeansAgreeAfterTheGains) {
  const int W = 512, H = 256;
  const colortest::PanoramaRig rig = makeRig(W, H);
  for (const cv::Vec3d& g : {cv::Vec3d(0.8, 0.8, 0.8), cv::Vec3d(0.9, 1.0, 0.75)}) {
    SCOPED_TRACE(cv::format("lens 1 gains R %.2f G %.2f B %.2f", g[0], g[1], g[2]));
    const cv::Mat frame = colortest::renderFrame(g);
    ColorAdjustment ca;
    colortest::setUp(ca, rig, smallOffset());
    ca.setMode(1);
    cv::Mat stack;
    ca.getStackedGains(stack);
    ca.compensate({frame, frame});
    ASSERT_EQ(stack.data, ca.stackedGains.data);  // the header sees the new gains
    const cv::Scalar raw0 = seamMean(ca, frame, 0, false), raw1 = seamMean(ca, frame, 1, false);
    const cv::Scalar m0 = seamMean(ca, frame, 0, true), m1 = seamMean(ca, frame, 1, true);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(raw1[c] / raw0[c], g[2 - c], 0.02) << c;
      EXPECT_NEAR(m1[c] / m0[c], 1.0, 0.01) << c;
    }
    // Far from the seam each lens keeps its own colour.
    EXPECT_NEAR(stack.at<cv::Vec3f>(H / 2, 0)[1], 1.0f, 1e-3);
  }
}

TEST(ColorAdjustmentGainMaps, EqualLensesAndUnusableInputs) {
  const int W = 256, H = 128;
  const colortest::PanoramaRig rig = makeRig(W, H);
  const cv::Mat frame = colortest::renderFrame(cv::Vec3d(1, 1, 1));
  cv::Mat frame16;
  cv::cvtColor(frame, frame16, cv::COLOR_BGR2GRAY);
  frame16.convertTo(frame16, CV_16UC1, 200.0);
  cv::Mat frameFloat;
  frame.convertTo(frameFloat, CV_32FC3);

  ColorAdjustment ca;
  colortest::setUp(ca, rig, smallOffset());
  // Both lenses through lens 0's map: identical rotated images.
  ca.setFisheyeMaps({rig.fisheye[0], rig.fisheye[0]});
  // One-channel lens images measure (and so match) only their first gain.
  for (const cv::Mat& image : {frame, frame16, frameFloat}) {
    ca.stackedGains.setTo(cv::Scalar::all(7));
    ca.compensate({image, image});
    const int channels = image.type() == CV_16UC1 ? 1 : 3;
    for (int c = 0; c < channels; ++c) {
      cv::Mat gain;
      cv::extractChannel(ca.stackedGains, gain, c);
      EXPECT_LT(cv::norm(gain - 1.0, cv::NORM_INF), 1e-6) << image.type() << " channel " << c;
    }
  }

  // Other counts, mixed types or sizes, and modes other than 1 and 2 change
  // nothing.
  const cv::Mat sentinel(ca.stackedGains.size(), CV_32FC3, cv::Scalar::all(7));
  const std::vector<std::vector<cv::Mat>> refused = {
      {frame}, {frame, frame, frame}, {frame, frame16}, {frame, frame.colRange(0, 480)}};
  for (const auto& images : refused) {
    sentinel.copyTo(ca.stackedGains);
    ca.compensate(images);
    EXPECT_EQ(cv::norm(ca.stackedGains, sentinel, cv::NORM_INF), 0.0) << images.size();
  }
  for (int mode : {0, 3}) {
    ca.setMode(mode);
    ca.compensate({frame, frame});
    EXPECT_EQ(cv::norm(ca.stackedGains, sentinel, cv::NORM_INF), 0.0) << mode;
  }
}

TEST(ColorAdjustmentGainMaps, NarrowPanoramaGivesThePureRamp) {
  // W < 40: every window is empty, every mean 0, so both lenses ramp to
  // 1 + 4·t / H.
  const int W = 32, H = 16;
  const colortest::PanoramaRig rig = makeRig(W, H);
  ColorAdjustment ca;
  colortest::setUp(ca, rig, smallOffset());
  const cv::Mat black = cv::Mat::zeros(480, 960, CV_8UC3);
  ca.compensate({black, black});
  for (int k = 0; k < 2; ++k) {
    cv::Mat ramp(H, W, CV_32FC3);
    for (int row = 0; row < H; ++row) {
      const int t = std::max(0, (k == 0 ? row : H - row - 1) - H / 4);
      ramp.row(row).setTo(cv::Scalar::all(1.0 + 4.0 * t / H));
    }
    cv::Mat expected;
    cv::remap(ramp, expected, ca.rotMapBack, cv::noArray(), cv::INTER_LINEAR,
              cv::BORDER_REPLICATE);
    EXPECT_LT(cv::norm(ca.lensGains[k], expected, cv::NORM_INF), 0.02) << k;
    double maximum;
    cv::minMaxLoc(ca.lensGains[k].reshape(1), nullptr, &maximum);
    EXPECT_LE(maximum, 1.0 + 4.0 * (H - 1 - H / 4) / H + 1e-5);
    EXPECT_GT(maximum, 3.0);
  }
}

}  // namespace
}  // namespace cor

namespace cor {
namespace {

TEST(ColorAdjustmentToneCurves, GainCurveClosedForm) {
  for (double g : {0.8, 1.0, 1.25}) {
    SCOPED_TRACE(g);
    const std::vector<cv::Vec3b> lut = makeGainCurveLut(g);
    ASSERT_EQ(lut.size(), 256u);
    for (int j = 0; j <= 128; ++j) {
      ASSERT_EQ(lut[j][0], static_cast<int>(j * g)) << j;
      ASSERT_EQ(lut[j][1], lut[j][0]);
      ASSERT_EQ(lut[j][2], lut[j][0]);
    }
    EXPECT_NEAR(lut[255][0], 255, 1);
    for (int j = 1; j < 256; ++j) ASSERT_GE(lut[j][0], lut[j - 1][0]) << j;
    // The bend continues the slope of the straight part.
    EXPECT_NEAR((lut[136][0] - lut[128][0]) / 8.0, g, 0.15);
  }
}

TEST(ColorAdjustmentToneCurves, EstimationRecoversTheGainRatio) {
  // Matched pairs with lens 1 at 0.8 of lens 0 (all below the bend).
  cv::RNG rng(3);
  ByteSamples s0, s1;
  for (int i = 0; i < 3000; ++i) {
    const int v = rng.uniform(30, 120);
    s0.push_back(static_cast<uint8_t>(v));
    s1.push_back(cv::saturate_cast<uint8_t>(0.8 * v));
  }
  std::vector<double> gains;
  estimateLensGains({s0, s1}, {s1, s0}, gains);
  ASSERT_EQ(gains.size(), 2u);
  EXPECT_NEAR(gains[1] / gains[0], 1.25, 0.03);
  EXPECT_NEAR(gains[0] * gains[1], 1.0, 1e-6);
}

TEST(ColorAdjustmentToneCurves, ModeTwoCurvesEqualiseTheLenses) {
  const colortest::PanoramaRig rig = makeRig(512, 256);
  const cv::Mat frame = colortest::renderFrame(cv::Vec3d(0.8, 0.8, 0.8));
  ColorAdjustment ca;
  colortest::setUp(ca, rig, smallOffset());
  ca.setMode(2);
  const cv::Mat gainsBefore = ca.stackedGains.clone();
  ca.compensate({frame, frame});
  std::vector<cv::Vec3b> left, right;
  ca.getLeftCurve(left);
  ca.getRightCurve(right);
  ASSERT_EQ(left.size(), 256u);
  ASSERT_EQ(right.size(), 256u);
  EXPECT_NEAR(static_cast<double>(right[100][0]) / left[100][0], 1.25, 0.05);
  EXPECT_EQ(cv::norm(ca.stackedGains, gainsBefore, cv::NORM_INF), 0.0);
  // 16-bit lens images keep the curves.
  cv::Mat grey16(frame.size(), CV_16UC1, cv::Scalar(1000));
  ca.compensate({grey16, grey16});
  std::vector<cv::Vec3b> kept;
  ca.getLeftCurve(kept);
  EXPECT_EQ(kept, left);
}

}  // namespace
}  // namespace cor
