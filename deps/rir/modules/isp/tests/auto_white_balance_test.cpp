// Automatic, underwater and simple white balance: scenes with a known tint
// against OpenCV's demosaicing and grey-world balance, closed forms of the
// pixel rules, and histogram percentiles taken here with cv::calcHist.
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>
#include <opencv2/xphoto/white_balance.hpp>

#include "isp/white_balance.h"
#include "raw_fixtures.h"

namespace {

using rir::DngImageParams;
using rir::isp::testing_raw::kPatterns;
using rir::isp::testing_raw::Pattern;
using rir::isp::testing_raw::sampleBayer;

// A neutral textured scene: grey levels lo..hi, smooth blobs.
cv::Mat greyScene(int rows, int cols, double lo, double hi, uint64_t seed) {
  cv::Mat noise(rows / 8, cols / 8, CV_32FC1), big;
  cv::RNG rng(seed);
  rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
  cv::resize(noise, big, cv::Size(cols, rows), 0, 0, cv::INTER_CUBIC);
  cv::Mat grey;
  big.convertTo(grey, CV_32FC1, hi - lo, lo);
  return cv::max(grey, lo);
}

// The grey scene as BGR with per-channel gains (blue, green, red) and an
// offset, 16 bits.
cv::Mat tinted(const cv::Mat& grey, cv::Vec3f gain, float offset) {
  std::vector<cv::Mat> planes(3);
  for (int c = 0; c < 3; ++c) grey.convertTo(planes[c], CV_16UC1, gain[c], offset);
  cv::Mat bgr;
  cv::merge(planes, bgr);
  return bgr;
}

// A grey scene constant over every 2 × 2 block, so that the four sites of
// a block see one grey.
cv::Mat blockScene(int rows, int cols, double lo, double hi, uint64_t seed) {
  cv::Mat half = greyScene(rows / 2, cols / 2, lo, hi, seed), full;
  cv::resize(half, full, cv::Size(cols, rows), 0, 0, cv::INTER_NEAREST);
  return full;
}

DngImageParams paramsOf(int rawType, float black, float white) {
  DngImageParams p;
  p.bayerPattern = rawType;
  for (float& b : p.blackLevel) b = black;
  p.whiteLevel = white;
  return p;
}

TEST(AutoWhiteBalance, RawAndDemosaicedScenesGiveTheMosaicGains) {
  const cv::Mat grey = greyScene(480, 640, 2000, 30000, 5);
  const cv::Mat bgr = tinted(grey, cv::Vec3f(0.8f, 1.0f, 0.5f), 64);
  for (const Pattern& pat : kPatterns) {
    const DngImageParams p = paramsOf(pat.rawType, 64, 65535);
    const cv::Mat raw = sampleBayer(bgr, pat);
    float ratio[3] = {0, 0, 0};
    ASSERT_EQ(rir::isp::RawAutoWhiteBalancing(raw, p, ratio).code, 0);
    EXPECT_NEAR(ratio[0], 0.5, 0.005) << pat.rawType;
    EXPECT_EQ(ratio[1], 1.0f);
    EXPECT_NEAR(ratio[2], 0.8, 0.008) << pat.rawType;

    cv::Mat linear, demosaiced;
    ASSERT_EQ(rir::isp::RawSubtractBlack(raw, linear, p).code, 0);
    cv::demosaicing(linear, demosaiced, pat.opencvCode);
    float bgrRatio[3] = {0, 0, 0};
    ASSERT_EQ(rir::isp::BgrAutoWBAnalyze(demosaiced, 65535, bgrRatio).code, 0);
    EXPECT_NEAR(bgrRatio[0], 0.5, 0.005) << pat.rawType;
    EXPECT_NEAR(bgrRatio[2], 0.8, 0.008) << pat.rawType;

    // The UMat kind through a host copy gives the same.
    float viaUMat[3] = {0, 0, 0};
    ASSERT_EQ(rir::isp::RawAutoWhiteBalancing(raw.getUMat(cv::ACCESS_READ), p, viaUMat).code, 0);
    EXPECT_EQ(viaUMat[0], ratio[0]);
    EXPECT_EQ(viaUMat[2], ratio[2]);
  }
}

TEST(AutoWhiteBalance, AgreesWithOpenCvGrayWorldOnATintedScene) {
  const cv::Mat bgr = tinted(greyScene(400, 600, 1000, 20000, 9), cv::Vec3f(0.85f, 1.0f, 0.6f), 0);
  float ratio[3] = {0, 0, 0};
  ASSERT_EQ(rir::isp::BgrAutoWBAnalyze(bgr, 65535, ratio).code, 0);
  cv::Ptr<cv::xphoto::GrayworldWB> gw = cv::xphoto::createGrayworldWB();
  gw->setSaturationThreshold(1.0f);
  cv::Mat balanced;
  gw->balanceWhite(bgr, balanced);
  // OpenCV's per-channel gain g[c] = mean(out) / mean(in); ours divide by
  // the ratio, so ratio = g[green] / g[c].
  const cv::Scalar in = cv::mean(bgr), out = cv::mean(balanced);
  const double g[3] = {out[0] / in[0], out[1] / in[1], out[2] / in[2]};
  EXPECT_NEAR(ratio[0], g[1] / g[2], 0.02 * g[1] / g[2]);
  EXPECT_NEAR(ratio[2], g[1] / g[0], 0.02 * g[1] / g[0]);
  double hi;
  cv::minMaxLoc(balanced.reshape(1), nullptr, &hi);
  ASSERT_LT(hi, 65535);  // no clipping on OpenCV's side either

  // Applying the ratios: red doubled, blue halved, clamped at M.
  cv::Mat px(1, 1, CV_16UC3, cv::Scalar(1000, 3000, 4000)), o;
  const float q[3] = {0.5f, 1, 2};
  ASSERT_EQ(rir::isp::BgrAutoWBApply(px, o, 5000, q).code, 0);
  EXPECT_EQ(o.at<cv::Vec3w>(0, 0), cv::Vec3w(500, 3000, 5000));
  cv::Mat whole;
  ASSERT_EQ(rir::isp::BgrAutoWhiteBalancing(bgr, whole, 65535).code, 0);
  const cv::Scalar m = cv::mean(whole);
  EXPECT_NEAR(m[2] / m[1], 1.0, 0.02);
  EXPECT_NEAR(m[0] / m[1], 1.0, 0.02);
}

TEST(AutoWhiteBalance, StronglyColouredBlockIsLeftOut) {
  cv::Mat bgr(256, 256, CV_16UC3, cv::Scalar(10000, 10000, 10000));
  bgr(cv::Rect(64, 64, 64, 64)).setTo(cv::Scalar(10000, 10000, 30000));  // block 5 three times as red
  float ratio[3];
  ASSERT_EQ(rir::isp::BgrAutoWBAnalyze(bgr, 65535, ratio).code, 0);
  EXPECT_NEAR(ratio[0], 1.0, 1e-4);
  EXPECT_NEAR(ratio[2], 1.0, 1e-4);
  const cv::Scalar mean = cv::mean(bgr);
  EXPECT_GT(mean[2] / mean[1], 1.1);  // a plain grey world would not be 1
}

TEST(AutoWhiteBalance, ClippedTilesGiveOnlyTheStartValues) {
  const DngImageParams p = paramsOf(1, 64, 4095);
  cv::Mat raw(256, 256, CV_16UC1, cv::Scalar(1000));
  raw(cv::Rect(0, 0, 64, 64)).setTo(4095);  // block 0 clipped everywhere
  for (int y = 64; y < 128; y += 8) raw.at<uint16_t>(y, 64 + 2) = 4095;  // block 5: one clipped red site per tile
  float sums[16][3];
  rir::isp::internal::RawAutoWhiteBalancingBlocks(raw, p, sums);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(sums[0][c], 0.001f);
    EXPECT_EQ(sums[1][c], float(0.001 + 936.0 * 32 * 32)) << c;  // half-size cells of value 1000 − 64
  }
  EXPECT_EQ(sums[5][0], float(0.001 + 936.0 * 32 * 28));  // one tile column of eight left out
  float ratio[3];
  cv::Mat all(64, 64, CV_16UC1, cv::Scalar(4095));
  ASSERT_EQ(rir::isp::RawAutoWhiteBalancing(all, p, ratio).code, 0);
  EXPECT_FLOAT_EQ(ratio[0], 1.0f);  // every block at its start values
  EXPECT_FLOAT_EQ(ratio[2], 1.0f);
}

TEST(AutoWhiteBalance, RefusalsAndTheRawApplication) {
  const DngImageParams p = paramsOf(1, 64, 16383);
  float ratio[3] = {7, 7, 7};
  EXPECT_EQ(rir::isp::RawAutoWhiteBalancing(cv::Mat(65, 64, CV_16UC1, cv::Scalar(100)), p, ratio).code, -10);
  EXPECT_EQ(rir::isp::RawAutoWhiteBalancing(cv::Mat(64, 63, CV_16UC1, cv::Scalar(100)), p, ratio).code, -10);
  EXPECT_EQ(rir::isp::RawAutoWhiteBalancing(cv::cuda::GpuMat(), p, ratio).code, -3);
  EXPECT_EQ(ratio[0], 7);
  cv::Mat out;
  EXPECT_EQ(rir::isp::RawAutoWhiteBalancingApply(cv::Mat(63, 64, CV_16UC1), out, p).code, -10);
  EXPECT_EQ(rir::isp::RawAutoWhiteBalancingApply(cv::UMat(64, 64, CV_16UC1), out, p).code, -10);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(rir::isp::BgrAutoWBAnalyze(cv::Mat(8, 8, CV_16UC1), 65535, ratio).code, -10);
  EXPECT_EQ(rir::isp::BgrAutoWBApply(cv::UMat(8, 8, CV_16UC3), out, 65535, ratio).code, -10);

  // Every block three times as red as green: no ratio below 2, so the
  // lowest-ratio choice stays block 0; the raw still comes out balanced.
  const cv::Mat bgr = tinted(blockScene(256, 256, 1000, 4000, 3), cv::Vec3f(1.0f, 1.0f, 3.0f), 64);
  const cv::Mat raw = sampleBayer(bgr, kPatterns[1]);
  cv::Mat balanced;
  ASSERT_EQ(rir::isp::RawAutoWhiteBalancingApply(raw, balanced, p).code, 0);
  float sums[16][3];
  rir::isp::internal::RawAutoWhiteBalancingBlocks(raw, p, sums);
  int hi = 0;
  for (int n = 1; n < 16; ++n) {
    if (sums[n][0] / sums[n][1] > sums[hi][0] / sums[hi][1]) hi = n;
  }
  double sr = 0, sg = 0;
  for (int n = 0; n < 16; ++n) {
    sr += sums[n][0];
    sg += sums[n][1];
  }
  const float want = float((sr - sums[hi][0] - sums[0][0]) / (sg - sums[hi][1] - sums[0][1]));
  const float clip = 16368, scale = (clip - 64) * want / clip;
  const uint16_t red = raw.at<uint16_t>(10, 10);
  EXPECT_EQ(balanced.at<uint16_t>(10, 10), int(std::min(clip, float(red - 64) / scale + 0.5f)));
  EXPECT_NEAR(balanced.at<uint16_t>(10, 10), balanced.at<uint16_t>(10, 11), 3);
}

TEST(UnderwaterWhiteBalance, PixelCases) {
  struct Case {
    cv::Vec3w in;  // B, G, R
    float q[3];
    int maximum;
  };
  auto run = [](const Case& c) {
    cv::Mat in(1, 1, CV_16UC3, cv::Scalar(c.in[0], c.in[1], c.in[2])), out;
    EXPECT_EQ(rir::isp::UnderwaterAutoWBApply(in, out, c.maximum, c.q).code, 0);
    return out.at<cv::Vec3w>(0, 0);
  };
  // Ratios 1: pixels at or above b = 655 unchanged.
  for (uint16_t v : {655, 1000, 30000, 65535}) {
    EXPECT_EQ(run({{v, uint16_t(v / 2 + 655), 655}, {1, 1, 1}, 65535}), cv::Vec3w(v, v / 2 + 655, 655));
  }
  cv::Mat scene(64, 96, CV_16UC3), same;
  cv::RNG rng(12);
  rng.fill(scene, cv::RNG::UNIFORM, 655, 65536);
  const float ones[3] = {1, 1, 1};
  ASSERT_EQ(rir::isp::UnderwaterAutoWBApply(scene, same, 65535, ones).code, 0);
  EXPECT_EQ(cv::countNonZero(same.reshape(1) != scene.reshape(1)), 0);
  // Only the division below the limit.
  EXPECT_EQ(run({{10000, 10000, 1000}, {0.2f, 1, 1}, 65535}), cv::Vec3w(10000, 10000, 5000));
  // Red 80000 above the limit 60000: chroma compressed (k = 0.8214), red
  // still above the maximum and cut there (the closed form in doubles).
  const cv::Vec3w c = run({{40000, 30000, 20000}, {0.25f, 1, 1}, 65535});
  EXPECT_NEAR(c[0], 41786, 2);
  EXPECT_NEAR(c[1], 33572, 2);
  EXPECT_EQ(c[2], 65535);
  // 0 stays 0 whatever its ratio; M below 100 has no fade-in.
  EXPECT_EQ(run({{0, 0, 0}, {0.1f, 1, 0.3f}, 65535}), cv::Vec3w(0, 0, 0));
  EXPECT_EQ(run({{5, 5, 5}, {0.8f, 1, 0.8f}, 99}), cv::Vec3w(6, 5, 6));
  // Below b the correction fades in: halfway, half of it.
  const cv::Vec3w f = run({{0, 0, 300}, {0.5f, 1, 1}, 60000});  // b = 600
  EXPECT_EQ(f[2], 300 * 300 / 600 + int(300.0f * 600.0f / 600.0f));

  cv::Mat out;
  const float q[3] = {1, 1, 1};
  EXPECT_EQ(rir::isp::UnderwaterAutoWBApply(cv::Mat(2, 2, CV_8UC3), out, 65535, q).code, -10);
  EXPECT_EQ(rir::isp::UnderwaterAutoWBApply(cv::UMat(2, 2, CV_16UC3), out, 65535, q).code, -10);
}

TEST(SimpleBalance, MosaicGreyWorld) {
  const cv::Mat grey = blockScene(64, 64, 1000, 8000, 2);
  cv::Mat raw = sampleBayer(tinted(grey, cv::Vec3f(1, 1, 1), 0), kPatterns[1]), kept = raw.clone();
  rir::isp::whiteBalance(raw, 0, 65535, 1);
  cv::Mat d;
  cv::absdiff(raw, kept, d);
  double worst;
  cv::minMaxLoc(d, nullptr, &worst);
  EXPECT_LE(worst, 1);  // equal means: unchanged up to rounding

  // Red at half, blue at 0.8 of green: both brought to green.
  cv::Mat tint = sampleBayer(tinted(grey, cv::Vec3f(0.8f, 1, 0.5f), 100), kPatterns[2]);
  rir::isp::whiteBalance(tint, 100, 65535, 2);
  cv::Mat back = sampleBayer(tinted(grey, cv::Vec3f(1, 1, 1), 100), kPatterns[2]);
  cv::absdiff(tint, back, d);
  cv::minMaxLoc(d, nullptr, &worst);
  EXPECT_LE(worst, 2);

  // A red site far below black with a large gain: 0, not negative.
  cv::Mat low(4, 4, CV_16UC1, cv::Scalar(2000));
  for (int y = 0; y < 4; y += 2) {
    for (int x = 0; x < 4; x += 2) low.at<uint16_t>(y, x) = 1010;  // red (type 1) at 0
  }
  low.at<uint16_t>(0, 0) = 990;  // gain 4000 / 20 = 200: 200 · (990 − 1000) + 1000 < 0
  rir::isp::whiteBalance(low, 1000, 65535, 1);
  EXPECT_EQ(low.at<uint16_t>(0, 0), 0);

  // Another raw type: the line on standard output, the raw unchanged.
  cv::Mat same = kept.clone();
  ::testing::internal::CaptureStdout();
  rir::isp::whiteBalance(same, 0, 65535, 4);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "whiteBalance: invailid raw type\n");
  EXPECT_EQ(cv::countNonZero(same != kept), 0);
}

TEST(SimpleBalance, AutoLevelsAtHistogramPercentiles) {
  const int bins = 4096;
  cv::Mat bgr = tinted(greyScene(200, 300, 300, 3500, 4), cv::Vec3f(0.7f, 1.0f, 1.1f), 0);
  const cv::Mat before = bgr.clone();
  rir::isp::BgrAutoLevels(bgr, 0.01f, 0.99f, bins);
  std::vector<cv::Mat> planes;
  cv::split(before, planes);
  for (int ch = 0; ch < 3; ++ch) {
    cv::Mat hist, plane;
    planes[ch].convertTo(plane, CV_32F);
    const int size[] = {bins};
    const float range[] = {0, float(bins)};
    const float* ranges[] = {range};
    const int chan[] = {0};
    cv::calcHist(&plane, 1, chan, cv::Mat(), hist, 1, size, ranges);
    double n = 0;
    for (int i = 1; i <= bins - 2; ++i) n += hist.at<float>(i);
    double cum = 0;
    int lo = -1, hi = -1;
    for (int i = 1; i <= bins - 2; ++i) {
      cum += hist.at<float>(i);
      if (lo < 0 && cum >= 0.01 * n) lo = i;
      if (cum <= 0.99 * n) hi = i + 1;
    }
    // The 1 % level maps to 0, the 99 % level to about c − 2.
    for (int y = 0; y < before.rows; ++y) {
      for (int x = 0; x < before.cols; ++x) {
        const int v = before.at<cv::Vec3w>(y, x)[ch], o = bgr.at<cv::Vec3w>(y, x)[ch];
        if (v <= lo) {
          ASSERT_EQ(o, 0);
        } else if (v >= hi) {
          ASSERT_GE(o, bins - 3);
        } else {
          ASSERT_NEAR(o, double(v - lo) * (bins - 2) / (hi - lo), 1.0);
        }
      }
    }
  }
}

TEST(SimpleBalance, BgrGrayWorld) {
  // Below 257 pixels: no tile, every mean 1, only the cut at Wc.
  cv::Mat small(256, 300, CV_16UC3, cv::Scalar(100, 5000, 9000));
  small.at<cv::Vec3w>(3, 3) = cv::Vec3w(4095, 4090, 4000);
  ASSERT_EQ(rir::isp::BgrGrayWorld(small, 4095).code, 0);
  EXPECT_EQ(small.at<cv::Vec3w>(0, 0), cv::Vec3w(100, 4080, 4080));
  EXPECT_EQ(small.at<cv::Vec3w>(3, 3), cv::Vec3w(4080, 4080, 4000));

  cv::Mat big = tinted(greyScene(512, 512, 2000, 9000, 8), cv::Vec3f(0.8f, 1.0f, 0.5f), 0);
  ASSERT_EQ(rir::isp::BgrGrayWorld(big, 65535).code, 0);
  const cv::Scalar m = cv::mean(big(cv::Rect(128, 128, 256, 256)));
  EXPECT_NEAR(m[0] / m[1], 1.0, 0.01);
  EXPECT_NEAR(m[2] / m[1], 1.0, 0.01);
  cv::UMat u(4, 4, CV_16UC3);
  EXPECT_EQ(rir::isp::BgrGrayWorld(u, 65535).code, 0);
  cv::cuda::GpuMat g;
  EXPECT_EQ(rir::isp::BgrGrayWorld(g, 65535).code, -2);
}

TEST(SimpleBalance, RawNeutralEstimates) {
  // Means after black: red 500, green 1000, blue 500 → (v, 1, w) = (0.5, 1, 0.5).
  DngImageParams p = paramsOf(0, 64, 4095);
  const cv::Mat bgr(400, 400, CV_16UC3, cv::Scalar(564, 1064, 564));
  cv::Mat raw = sampleBayer(bgr, kPatterns[0]);
  float ratio[3] = {0, 0, 0};
  ASSERT_EQ(rir::isp::RawGrayWorldEstimate(raw, p, ratio).code, 0);
  EXPECT_EQ(ratio[0], 0.5f);
  EXPECT_EQ(ratio[1], 1.0f);
  EXPECT_EQ(ratio[2], 0.5f);

  // No block with both greens clipped: −5, the ratios untouched.
  float kept[3] = {7, 7, 7};
  EXPECT_EQ(rir::isp::RawWhitePointEstimate(raw, p, kept).code, -5);
  EXPECT_EQ(kept[0], 7);
  EXPECT_EQ(kept[2], 7);
  // Near-white blocks with red 1064 and blue 2064 after black.
  cv::Mat white = sampleBayer(cv::Mat(400, 400, CV_16UC3, cv::Scalar(2128, 4095, 1128)), kPatterns[0]);
  raw(cv::Rect(0, 200, 400, 200)).copyTo(white(cv::Rect(0, 200, 400, 200)));
  ASSERT_EQ(rir::isp::RawWhitePointEstimate(white, p, ratio).code, 0);
  const double h = 1064.0 / 2064.0, v = 0.5, w = 0.5;
  EXPECT_FLOAT_EQ(ratio[0], float(((h * h + 1) * v + w * h) / (h * h + 2)));
  EXPECT_FLOAT_EQ(ratio[2], float((v * h + 2 * w) / (h * h + 2)));
}

}  // namespace
