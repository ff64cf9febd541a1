// The CUDA back end's per-pixel rules, run on the host: the colour rule
// against the CPU back end's first-version rule, the reduction (area mean,
// grey, skin confidence) against the CPU's (cv::INTER_AREA, OpenCV's grey,
// the base's skin formula), and the closed cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include <opencv2/imgproc.hpp>

#include "hdr_test_access.h"
#include "singleImageHdrCpu.h"
#include "singleImageHdrCudaRules.h"

namespace {

using namespace rir::hdrcuda;

TEST(HdrCudaRules, RoundingCases) {
  EXPECT_EQ(areaMean(255.0f, 2), 128);  // a channel mean of 127.5
  EXPECT_EQ(roundToByte(127.5f), 128);
  EXPECT_EQ(roundToByte(99.49f), 99);   // a weighted grey of 99.49
  EXPECT_EQ(roundToByte(-3.0f), 0);
  EXPECT_EQ(roundToByte(300.0f), 255);
  EXPECT_EQ(grayOf(0, 0, 0), 0);
  EXPECT_EQ(grayOf(255, 255, 255), 255);
}

TEST(HdrCudaRules, EffectWeightZeroLeavesEveryByte) {
  for (int s = 0; s < 256; s++) {
    for (float ratio : {0.0f, 0.3f, 1.0f, 2.7f, 255.0f}) {
      ASSERT_EQ(enhanceChannel(static_cast<float>(s), ratio, 0.0f), s) << s << " " << ratio;
    }
  }
}

// Random pixels: within one level of the CPU back end's rule
// (enhanceRowV1Scalar), the grey as the CUDA texture reads it (0..1).
TEST(HdrCudaRules, ColourRuleAgainstTheCpu) {
  cv::RNG rng(11);
  int worst = 0;
  for (float w : {1.0f, 0.5f, 0.3f}) {
    for (int k = 0; k < 20000; k++) {
      const uint8_t px[4] = {static_cast<uint8_t>(rng.uniform(0, 256)), static_cast<uint8_t>(rng.uniform(0, 256)),
                             static_cast<uint8_t>(rng.uniform(0, 256)), 77};
      const uint8_t g = static_cast<uint8_t>(rng.uniform(0, 256));
      const float e = rng.uniform(0.0f, 255.0f);
      uint8_t cpu[4] = {0, 0, 0, 0};
      rir::enhanceRowV1Scalar(px, &g, &e, cpu, 0, 1, 4, 1.0f - w, w);
      const float ratio = enhanceRatio(static_cast<float>(g) / 255.0f, e);
      for (int c = 0; c < 3; c++) {
        const int d = std::abs(static_cast<int>(enhanceChannel(px[c], ratio, w)) - cpu[c]);
        worst = std::max(worst, d);
        ASSERT_LE(d, 1) << "s " << int(px[c]) << " g " << int(g) << " e " << e << " w " << w;
      }
    }
  }
  std::printf("largest difference to the CPU rule: %d\n", worst);
  // The closed case of the first version: I = 100, E = 150, weight 1.
  const float ratio = enhanceRatio(100.0f / 255.0f, 150.0f);
  EXPECT_EQ(enhanceChannel(200, ratio, 1.0f), 255);
  EXPECT_EQ(enhanceChannel(50, ratio, 1.0f), 74);
  EXPECT_EQ(enhanceChannel(200, ratio, 0.5f), 227);
}

// The area reduction over integer cells against cv::INTER_AREA, and the grey
// of the reduced colours against OpenCV's grey (the CPU back end's), each
// within one level.
TEST(HdrCudaRules, ReductionAgainstTheCpu) {
  cv::Mat src(1080, 1920, CV_8UC4);
  cv::RNG(5).fill(src, cv::RNG::UNIFORM, 0, 256);
  const cv::Size work = rir::singleImageHdrBase::WorkSize(src.cols, src.rows);
  cv::Mat want, mine(work, CV_8UC4);
  cv::resize(src, want, work, 0, 0, cv::INTER_AREA);
  const float sx = static_cast<float>(src.cols) / work.width, sy = static_cast<float>(src.rows) / work.height;
  for (int y = 0; y < work.height; y++) {
    for (int x = 0; x < work.width; x++) {
      const CellSpan cx = cellSpan(x, sx), cy = cellSpan(y, sy);
      float sum[4] = {0, 0, 0, 0};
      int count = 0;
      for (int j = cy.begin; j < cy.end; j++)
        for (int i = cx.begin; i < cx.end; i++, count++)
          for (int c = 0; c < 4; c++) sum[c] += src.at<cv::Vec4b>(j, i)[c];
      for (int c = 0; c < 4; c++) mine.at<cv::Vec4b>(y, x)[c] = areaMean(sum[c], count);
    }
  }
  EXPECT_LE(cv::norm(mine, want, cv::NORM_INF), 1.0);
  cv::Mat gray;
  cv::cvtColor(mine, gray, cv::COLOR_BGRA2GRAY);
  int worst = 0;
  for (int y = 0; y < work.height; y++) {
    for (int x = 0; x < work.width; x++) {
      const cv::Vec4b p = mine.at<cv::Vec4b>(y, x);
      worst = std::max(worst, std::abs(grayOf(p[0], p[1], p[2]) - gray.at<uint8_t>(y, x)));
    }
  }
  EXPECT_LE(worst, 1);
  // A cell without texels (work size above the source) takes the nearest.
  const float up = 64.0f / 480.0f;
  for (int d = 0; d < 480; d++) {
    const CellSpan span = cellSpan(d, up);
    if (span.end <= span.begin) {
      const int n = nearestSource(d, up, 64);
      EXPECT_GE(n, 0);
      EXPECT_LT(n, 64);
      EXPECT_LE(std::abs((n + 0.5f) - (d + 0.5f) * up), 1.0f);
    }
  }
}

// Skin weights against the base's formula, and the cases of the device
// reduction's table.
TEST(HdrCudaRules, SkinWeightsAgainstTheBase) {
  cv::Mat bgra(64, 64, CV_8UC4);
  cv::RNG rng(9);
  for (int y = 0; y < 64; y++) {
    for (int x = 0; x < 64; x++) {
      // Around skin tones, where the weight is neither 0 nor 1.
      const int r = rng.uniform(20, 256);
      bgra.at<cv::Vec4b>(y, x) = cv::Vec4b(static_cast<uint8_t>(r * rng.uniform(0.55, 0.75)),
                                           static_cast<uint8_t>(r * rng.uniform(0.6, 0.8)), static_cast<uint8_t>(r), 255);
    }
  }
  rir::HdrCpuProbe cpu(1);
  cv::Mat conf;
  cpu.calcSkinConfidence(bgra, conf);
  int between = 0;
  for (int y = 0; y < 64; y++) {
    for (int x = 0; x < 64; x++) {
      const cv::Vec4b p = bgra.at<cv::Vec4b>(y, x);
      const float mine = skinWeight(p[0], p[1], p[2]), want = conf.at<float>(y, x);
      ASSERT_NEAR(mine, want, 2e-3) << cv::Vec3i(p[0], p[1], p[2]);
      between += want > 0.0f && want < 1.0f;
    }
  }
  EXPECT_GT(between, 20);
  EXPECT_NEAR(skinWeight(85, 125, 180), 0.570f, 0.002f);
  EXPECT_EQ(skinWeight(80, 120, 180), 0.0f);
  EXPECT_NEAR(skinWeight(25, 27, 38), 0.645f, 0.002f);
  EXPECT_EQ(skinWeight(20, 20, 25), 0.0f);
}

}  // namespace
