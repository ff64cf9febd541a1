// The Lab step: switches, denoising of flat noisy patches (deviation down,
// mean kept), the chroma edge weights and blend, refusals.
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "isp/geometry.h"
#include "isp/lab_process.h"
#include "rir/dctDenoise.h"

namespace {

using rir::isp::LabProcess;

// A flat Lab picture (L 120, a 140, b 110) with Gaussian noise of `sigma`
// on each plane, and a brighter square so that there is some structure.
cv::Mat noisyLab(double sigma, uint64_t seed = 5) {
  cv::Mat img(128, 160, CV_8UC3, cv::Scalar(120, 140, 110));
  img(cv::Rect(100, 70, 40, 40)).setTo(cv::Scalar(190, 128, 128));
  cv::Mat noise(img.size(), CV_16SC3);
  cv::RNG rng(seed);
  rng.fill(noise, cv::RNG::NORMAL, 0, sigma);
  cv::Mat wide;
  img.convertTo(wide, CV_16SC3);
  wide += noise;
  wide.convertTo(img, CV_8UC3);
  return img;
}

const cv::Rect kFlat(8, 8, 64, 64);

cv::Scalar meanOf(const cv::Mat& img, cv::Scalar* deviation) {
  cv::Scalar mean, dev;
  cv::meanStdDev(img(kFlat), mean, dev);
  *deviation = dev;
  return mean;
}

TEST(LabProcess, NothingToDoLeavesTheImage) {
  struct Case {
    float luminance, chroma, sharpening, localContrast;
    int mode;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0},
      {0, 0, 0.8f, 0, 0},        // sharpening alone does nothing
      {0, 0, 0.8f, 0.00005f, 0},  // local contrast within ±1e-4
      {20, 0, 0, 0, 1},          // no luminance denoising outside mode 0
      {20, 0, 0, 0, 2},
  };
  for (const Case& c : cases) {
    cv::Mat img = noisyLab(6);
    const cv::Mat before = img.clone();
    EXPECT_EQ(LabProcess(img, c.luminance, c.chroma, c.sharpening, c.localContrast, c.mode).code, 0);
    EXPECT_EQ(cv::norm(img, before, cv::NORM_INF), 0) << c.luminance << " " << c.sharpening << " " << c.mode;
  }
}

TEST(LabProcess, ChromaDenoiseLowersDeviationKeepingTheMean) {
  for (int mode : {0, 1, 2}) {
    cv::Mat img = noisyLab(6);
    cv::Scalar devBefore, devAfter;
    const cv::Scalar meanBefore = meanOf(img, &devBefore);
    ASSERT_EQ(LabProcess(img, 0, 10, 0, 0, mode).code, 0) << mode;
    const cv::Scalar meanAfter = meanOf(img, &devAfter);
    EXPECT_EQ(devAfter[0], devBefore[0]) << "L untouched, mode " << mode;
    for (int c = 1; c < 3; ++c) {
      EXPECT_LT(devAfter[c], 0.6 * devBefore[c]) << "plane " << c << " mode " << mode;
      EXPECT_NEAR(meanAfter[c], meanBefore[c], 1.5) << "plane " << c << " mode " << mode;
    }
  }
}

TEST(LabProcess, LuminanceDenoiseLowersDeviationKeepingTheMean) {
  cv::Mat img = noisyLab(6);
  cv::Scalar devBefore, devAfter;
  const cv::Scalar meanBefore = meanOf(img, &devBefore);
  ASSERT_EQ(LabProcess(img, 20, 0, 0, 0, 0).code, 0);
  const cv::Scalar meanAfter = meanOf(img, &devAfter);
  EXPECT_LT(devAfter[0], 0.6 * devBefore[0]);
  EXPECT_NEAR(meanAfter[0], meanBefore[0], 1.5);
  // Mode 0 with a luminance strength pre-filters the chroma only when the
  // chroma is denoised: here a and b stay.
  EXPECT_EQ(devAfter[1], devBefore[1]);
}

TEST(LabProcess, LocalContrastRunsAloneAndNegative) {
  cv::Mat img = noisyLab(2);
  const cv::Mat before = img.clone();
  ASSERT_EQ(LabProcess(img, 0, 0, 0, -0.2f, 0).code, 0);
  std::vector<cv::Mat> a, b;
  cv::split(img, a);
  cv::split(before, b);
  EXPECT_GT(cv::norm(a[0], b[0], cv::NORM_INF), 0);
  EXPECT_EQ(cv::norm(a[1], b[1], cv::NORM_INF), 0);
  EXPECT_EQ(cv::norm(a[2], b[2], cv::NORM_INF), 0);
}

TEST(LabProcess, RefusesAnythingButContinuousEightBitThreeChannels) {
  cv::Mat big = noisyLab(3);
  cv::Mat roi = big(cv::Rect(4, 4, 64, 64));
  cv::Mat grey(32, 32, CV_8UC1, cv::Scalar(100));
  cv::Mat wide(32, 32, CV_16UC3, cv::Scalar(100, 100, 100));
  cv::Mat empty;
  for (cv::Mat* m : {&roi, &grey, &wide, &empty}) {
    const cv::Mat before = m->clone();
    EXPECT_EQ(LabProcess(*m, 10, 10, 0.8f, 0.2f, 0).code, -10);
    if (!before.empty()) { EXPECT_EQ(cv::norm(*m, before, cv::NORM_INF), 0); }
  }
}

// The chroma stage outside mode 1, rebuilt from its parts: every fourth
// pixel both ways denoised as one component and written back whole, after a
// 9 x 9 box filter only when the luminance strength is above 0.
TEST(LabProcess, ChromaStageOutsideModeOneEqualsItsParts) {
  struct Case {
    float luminance;
    int mode;
    bool prefilter;
  };
  for (const Case& c : {Case{0.0f, 0, false}, Case{20.0f, 2, true}, Case{0.0f, 2, false}}) {
    cv::Mat img = noisyLab(6);
    std::vector<cv::Mat> planes;
    cv::split(img, planes);
    rir::dctDenoise denoiser;
    for (int k = 1; k < 3; ++k) {
      if (c.prefilter) cv::blur(planes[k], planes[k], cv::Size(9, 9));
      std::vector<cv::Mat> phases;
      rir::isp::SplitPhases(planes[k], 4, 4, phases);
      for (cv::Mat& ph : phases) ASSERT_EQ(denoiser.denoiseGrayscale(ph, ph, 5.0f).code, 0);
      rir::isp::MergePhases(planes[k], 4, 4, phases, 0);
    }
    cv::Mat expected;
    cv::merge(planes, expected);
    ASSERT_EQ(LabProcess(img, c.luminance, 5.0f, 0, 0, c.mode).code, 0);
    EXPECT_EQ(cv::norm(img, expected, cv::NORM_INF), 0) << c.luminance << " mode " << c.mode;
  }
}

TEST(LabChromaBlend, WeightTable) {
  const uint8_t* w = rir::isp::lab::ChromaEdgeWeights();
  for (int i = 0; i <= 8; ++i) EXPECT_EQ(w[i], 0) << i;
  for (int i = 9; i <= 11; ++i) EXPECT_EQ(w[i], 1) << i;
  EXPECT_EQ(w[20], 64);
  for (int i = 29; i <= 31; ++i) EXPECT_EQ(w[i], 127) << i;
  for (int i = 32; i < 256; ++i) EXPECT_EQ(w[i], 128) << i;
}

TEST(LabChromaBlend, FlatLuminanceKeepsChromaAnEdgeTakesTheBoxValues) {
  cv::Mat a(12, 12, CV_8UC1), b(12, 12, CV_8UC1);
  cv::RNG rng(3);
  rng.fill(a, cv::RNG::UNIFORM, 100, 160);
  rng.fill(b, cv::RNG::UNIFORM, 100, 160);
  const cv::Mat a9(12, 12, CV_8UC1, cv::Scalar(10)), b9(12, 12, CV_8UC1, cv::Scalar(250));

  cv::Mat flat(12, 12, CV_8UC1, cv::Scalar(90));
  cv::Mat fa = a.clone(), fb = b.clone();
  rir::isp::lab::BlendChromaAtEdges(flat, fa, fb, a9, b9);
  EXPECT_EQ(cv::norm(fa, a, cv::NORM_INF), 0);
  EXPECT_EQ(cv::norm(fb, b, cv::NORM_INF), 0);

  // A vertical step of 40 levels between columns 5 and 6: next to it
  // g ≥ 40, weight 128, so a and b take the box values; the two outermost
  // rows and columns keep theirs.
  cv::Mat step(12, 12, CV_8UC1, cv::Scalar(90));
  step.colRange(6, 12).setTo(cv::Scalar(130));
  cv::Mat sa = a.clone(), sb = b.clone();
  rir::isp::lab::BlendChromaAtEdges(step, sa, sb, a9, b9);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      const bool inner = y >= 2 && y < 10 && x >= 2 && x < 10;
      const bool nearEdge = x >= 4 && x <= 7;
      if (inner && nearEdge) {
        EXPECT_EQ(sa.at<uint8_t>(y, x), 10) << y << "," << x;
        EXPECT_EQ(sb.at<uint8_t>(y, x), 250) << y << "," << x;
      } else {
        EXPECT_EQ(sa.at<uint8_t>(y, x), a.at<uint8_t>(y, x)) << y << "," << x;
        EXPECT_EQ(sb.at<uint8_t>(y, x), b.at<uint8_t>(y, x)) << y << "," << x;
      }
    }
  }

  // Four rows or fewer: no blend at all.
  cv::Mat low(4, 12, CV_8UC1, cv::Scalar(0));
  low.colRange(6, 12).setTo(cv::Scalar(200));
  cv::Mat la = a.rowRange(0, 4).clone(), lb = b.rowRange(0, 4).clone();
  const cv::Mat la0 = la.clone();
  rir::isp::lab::BlendChromaAtEdges(low, la, lb, a9.rowRange(0, 4), b9.rowRange(0, 4));
  EXPECT_EQ(cv::norm(la, la0, cv::NORM_INF), 0);
}

}  // namespace
