// Lens gain estimation, fall-off gains and the seam finder of the template
// blender.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "TemplateBlender/ColorAdjust.h"
#include "TemplateBlender/SeamFinder.h"
#include "TemplateBlender/TemplateBlenderImpl.h"
#include "TemplateBlender/lens_gains.h"
#include "synthcam/synth_camera.h"
#include "template_test_util.h"

namespace cor {
namespace {

// Lens 1 sees the overlap 1.2 times brighter than lens 0: the gains bring both
// to one level with geometric mean 1.
TEST(LensGains, RecoverAKnownBrightnessRatio) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> level(20, 100);
  ByteSamples a, b;
  for (int k = 0; k < 3 * 4000; ++k) {
    const int v = level(rng);
    a.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(std::lround(v * 1.2)));
  }
  std::vector<double> gains;
  estimateLensGains({a, b}, {b, a}, gains);
  ASSERT_EQ(gains.size(), 2u);
  EXPECT_NEAR(gains[0] / gains[1], 1.2, 0.012);
  EXPECT_NEAR(gains[0] * gains[1], 1.0, 1e-5);

  std::vector<double> same;
  estimateLensGains({a, a}, {a, a}, same);
  EXPECT_EQ(same, (std::vector<double>{1.0, 1.0}));
}

TEST(LensGains, GainCurveTables) {
  const auto identity = makeGainCurveLut(1.0);
  for (int v = 0; v <= 128; ++v) ASSERT_EQ(identity[v], cv::Vec3b(v, v, v)) << v;
  EXPECT_EQ(identity[255][0], 255);
  // A gain of 1.1: linear to 128, then bent up to 255 with matching value and slope.
  double scale, power, offset;
  solveGainCurve(128, 128 * 1.1, 1.1, scale, power, offset);
  const auto C = gainCurve(1.1);
  EXPECT_NEAR(C[128], 140.8, 1e-9);
  EXPECT_NEAR(scale * std::pow(1.28, power) + offset, 140.8, 0.01);
  EXPECT_NEAR(C[255], 255.0, 0.01);
  EXPECT_NEAR(C[129] - C[128], 1.1, 0.02);
  cv::Mat img(2, 2, CV_8UC3, cv::Scalar::all(100));
  applyGainCurve(img, 1.1);
  EXPECT_EQ(img.at<cv::Vec3b>(1, 1)[2], 110);
  // Levels the second histogram never reaches match level 0.
  Histogram256 h{}, g{};
  h[10] = 4;
  g[10] = 4;
  EXPECT_EQ(matchHistograms(h, g)[10], 10);
  g[10] = 0;
  g[20] = 2;
  EXPECT_EQ(matchHistograms(h, g)[10], 0);
}

// The gamma fit runs to its end without reading standard input.
TEST(LensGains, GammasFromImagesNeverWaitForInput) {
  cv::Mat a(40, 30, CV_8UC3), b;
  cv::randu(a, 30, 200);
  a.convertTo(b, -1, 0.9);
  std::vector<double> gammas;
  estimateLensGammasFromImages({a, b}, {b, a}, gammas);
  ASSERT_EQ(gammas.size(), 2u);
  EXPECT_TRUE(std::isfinite(gammas[0]) && std::isfinite(gammas[1]));
  EXPECT_NEAR(gammas[0] * gammas[1], 1.0, 1e-5);
  std::vector<double> chained;
  estimateChainedGammas({a, b}, {b, a}, chained);
  EXPECT_NEAR(chained[0] * chained[1], 1.0, 1e-5);
}

// Fall-off gains: 1 on a lens's own axis, 1.08 on the seam, 3.88 on the far axis.
TEST(FalloffGains, SeamAndAxes) {
  TemplateBlenderImpl b;
  b.setTemplateSize(64, 33);
  b.init(testutil::smallOffset(17));
  ASSERT_TRUE(b.colorAdjust);
  ASSERT_EQ(b.gainMap.size(), cv::Size(64, 66));
  const cv::Mat top = b.gainMap.rowRange(0, 33), bottom = b.gainMap.rowRange(33, 66);
  // Column 0 looks along +X (lens 0's axis), column 32 along −X, 16 at the seam.
  EXPECT_NEAR(top.at<cv::Vec3f>(16, 0)[0], 1.0f, 1e-5);
  EXPECT_NEAR(bottom.at<cv::Vec3f>(16, 0)[1], 3.88f, 1e-4);
  EXPECT_NEAR(top.at<cv::Vec3f>(16, 32)[2], 3.88f, 1e-4);
  EXPECT_NEAR(bottom.at<cv::Vec3f>(16, 32)[0], 1.0f, 1e-5);
  EXPECT_NEAR(top.at<cv::Vec3f>(16, 16)[0], 1.08f, 1e-4);
  EXPECT_NEAR(bottom.at<cv::Vec3f>(16, 16)[0], 1.08f, 1e-4);
  const auto& fade = b.colorAdjust->fadeWeights();
  EXPECT_NEAR(fade[1].at<cv::Vec3f>(16, 32)[0], 0.0f, 1e-6);
  EXPECT_NEAR(fade[0].at<cv::Vec3f>(16, 32)[0], 1.0f, 1e-6);
  EXPECT_NEAR(fade[0].at<cv::Vec3f>(16, 16)[0], 1.0f, 1e-6);
  // 64 columns give a strip of one row.
  EXPECT_EQ(b.colorAdjust->bandMapsOf()[0].rows, 1);
}

// Along the seam strip lens 0 sees 100 and lens 1 sees 120: gain 0 is 1.2.
TEST(FalloffGains, BandGainsMatchLensZeroToLensOne) {
  TemplateBlenderImpl b;
  b.setTemplateSize(360, 181);
  b.init(testutil::smallOffset(27));
  ASSERT_TRUE(b.colorAdjust);
  cv::Mat frame(480, 960, CV_8UC3);
  frame.colRange(0, 480).setTo(cv::Scalar::all(100));
  frame.colRange(480, 960).setTo(cv::Scalar::all(120));
  b.colorAdjust->estimateBandGains(frame);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(b.colorAdjust->gainOf(0)[c], 1.2f, 0.01f);
  std::vector<cv::Mat> faded;
  b.colorAdjust->getFadedGains(faded);
  ASSERT_EQ(faded.size(), 2u);
  // Full correction on the seam, none on lens 0's axis.
  EXPECT_NEAR(faded[0].at<cv::Vec3f>(90, 90)[0], b.colorAdjust->gainOf(0)[0], 1e-3);
  EXPECT_NEAR(faded[0].at<cv::Vec3f>(90, 0)[0], 1.0f, 1e-6);
}

TEST(SeamFinder, PairPassesShareNoLens) {
  using P = std::vector<std::vector<std::pair<int, int>>>;
  EXPECT_EQ(SeamFinder::pairPasses(2), (P{{{0, 1}}, {{1, 0}}}));
  EXPECT_EQ(SeamFinder::pairPasses(4), (P{{{0, 1}, {2, 3}}, {{1, 2}, {3, 0}}}));
  for (int n : {3, 5, 7}) {
    int pairs = 0;
    for (const auto& pass : SeamFinder::pairPasses(n)) {
      std::set<int> lenses;
      for (auto [a, b] : pass) {
        EXPECT_TRUE(lenses.insert(a).second) << n;
        EXPECT_TRUE(lenses.insert(b).second) << n;
        ++pairs;
      }
    }
    EXPECT_EQ(pairs, n);
  }
  // The mask test compares in double: 0.2f is inside, the float below it is not.
  cv::Mat w(1, 2, CV_32F);
  w.at<float>(0, 0) = 0.2f;
  w.at<float>(0, 1) = std::nextafter(0.2f, 0.0f);
  const cv::Mat m = thresholdToMask(w);
  EXPECT_EQ(m.at<uint8_t>(0, 0), 255);
  EXPECT_EQ(m.at<uint8_t>(0, 1), 0);
}

// With the seam finder on, each blend cuts the overlap; the weights it leaves
// never exceed the set-up weights and vanish where the cut gave the point away.
TEST(SeamFinder, WeightsNeverExceedTheSetUpWeights) {
  synthcam::Options o;
  o.offset = testutil::smallOffset();
  o.sceneWidth = 1024;
  std::string error;
  auto cam = synthcam::SynthCamera::Create(o, error);
  ASSERT_TRUE(cam) << error;
  const cv::Mat frame = cam->RenderFrame(0);
  TemplateBlenderImpl b;
  b.setTemplateSize(400, 200);
  b.setSeamFinderEnabled(true);
  b.init(testutil::smallOffset());
  ASSERT_TRUE(b.seamFinder);
  const std::vector<cv::Mat> setup = b.seamFinder->setUpWeights();
  cv::Mat out(200, 400, CV_8UC3, cv::Scalar::all(0));
  ASSERT_EQ(b.blendImage(frame, out), 0);
  double changed = 0.0;
  for (int k = 0; k < 2; ++k) {
    const cv::Mat now = b.lensWeights(b.lensRects[k]);
    cv::Mat over = now > setup[k] + 1e-7f;
    EXPECT_EQ(cv::countNonZero(over), 0) << k;
    changed += cv::norm(now, setup[k], cv::NORM_L1);
  }
  EXPECT_GT(changed, 1.0);
  ASSERT_EQ(b.blendImage(frame, out), 0);  // repeated calls do not accumulate
  for (int k = 0; k < 2; ++k) {
    cv::Mat over = b.lensWeights(b.lensRects[k]) > setup[k] + 1e-7f;
    EXPECT_EQ(cv::countNonZero(over), 0);
  }
}

TEST(SeamMasks, PositiveColumnRanges) {
  struct Case {
    std::vector<float> profile;
    cv::Rect expected;
  } cases[] = {
      {{0, 1, 1, 0, 0}, cv::Rect(1, 0, 2, 1)},
      {{1, 0, 0, 1, 1}, cv::Rect(3, 0, 3, 1)},  // wraps: columns 3, 4 and 0
      {{0, 0, 2, 0, 0}, cv::Rect(2, 0, 1, 1)},
      {{0, 0, 0, 0, 0}, cv::Rect(0, 0, 0, 1)},
      {{1, 1, 1, 1, 1}, cv::Rect(0, 0, 5, 1)},
  };
  for (const Case& c : cases) {
    const cv::Mat p(1, static_cast<int>(c.profile.size()), CV_32F, const_cast<float*>(c.profile.data()));
    EXPECT_EQ(positiveColumnRange(p), c.expected);
  }
  // keepFirstRun: only the first run after a rising edge stays, less its last pixel.
  cv::Mat m = (cv::Mat_<uint8_t>(1, 10) << 9, 9, 0, 0, 5, 5, 5, 0, 7, 7);
  int s = 0;
  keepFirstRun(m, s);
  EXPECT_EQ(cv::countNonZero(m != (cv::Mat_<uint8_t>(1, 10) << 0, 0, 0, 0, 5, 5, 0, 0, 0, 7)), 0);
  EXPECT_EQ(s, 3);
}

// Disk → ring → disk brings a radial ramp back; the two maps are inverse.
TEST(SeamMasks, RingAndDiskRoundTrip) {
  const int m = 65;
  cv::Mat disk(m, m, CV_32F);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < m; ++j) disk.at<float>(i, j) = static_cast<float>(std::hypot(i - 32.0, j - 32.0));
  cv::Mat ring(33, 256, CV_32F), back;
  diskToRing(disk, ring);
  // (Bilinear reads of the cone overshoot a little next to its tip.)
  for (int i = 0; i < 32; ++i) EXPECT_NEAR(ring.at<float>(i, 17), i * 32.5 / 32.0, 0.12) << i;
  ringToDisk(ring, back);
  ASSERT_EQ(back.size(), cv::Size(256, 256));
  cv::Mat mask(m, m, CV_8U);
  makeDiskMask(mask);
  EXPECT_EQ(mask.at<uint8_t>(32, 32), 255);
  EXPECT_EQ(mask.at<uint8_t>(0, 0), 0);
  cv::Mat toRing(m, m, CV_32FC2), toDisk(33, 256, CV_32FC2);
  makeDiskToRingMap(toRing, 256, 33);
  makeRingToDiskMap(toDisk, m, m);
  const cv::Vec2f ringAt = toRing.at<cv::Vec2f>(40, 20);
  const cv::Vec2f diskAt = toDisk.at<cv::Vec2f>(cvRound(ringAt[1]), cvRound(ringAt[0]) % 256);
  // Disk pixel (row 40, column 20) comes back as the position (x 20, y 40).
  EXPECT_NEAR(diskAt[0], 20.0f, 1.2f);
  EXPECT_NEAR(diskAt[1], 40.0f, 1.2f);
}

// A panorama turned by +90° about y and back keeps its mask away from the
// turned poles.
TEST(SeamMasks, PanoramaTurnAndBack) {
  TemplateBlenderImpl b;
  b.setTemplateSize(120, 61);
  b.init(testutil::smallOffset());
  cv::Mat mask = thresholdToMask(b.leftWeight);
  const cv::Mat original = mask.clone();
  cv::Mat f;
  mask.convertTo(f, CV_32F);
  rotatePanorama32F(f, b.directionMap);
  // Turned, the seam circle lies on the middle row: lens 0 above, lens 1 below.
  EXPECT_GT(f.at<float>(10, 60), 200.0f);
  EXPECT_LT(f.at<float>(50, 60), 50.0f);
  cv::Mat turned;
  f.convertTo(turned, CV_8U);
  rotatePanoramaInverse8U(turned, b.directionMap);
  cv::Mat diff = turned(cv::Rect(0, 10, 120, 41)) != original(cv::Rect(0, 10, 120, 41));
  EXPECT_LT(cv::countNonZero(diff), 120 * 41 / 20);
}

}  // namespace
}  // namespace cor
