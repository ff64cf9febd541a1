// Pyramids against repeated cv::pyrDown, the collapse of a float Laplacian
// pyramid, the exposure curve set's closed cases.
#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "isp/pyramid.h"

namespace {

// Checks the pyramid builders and the collapse on seeded noise, so that each run sees the same
// pixels. Gaussian levels have to equal a chain of cv::pyrDown exactly, while a Laplacian pyramid
// is collapsed again and compared with its source image. The exposure curves are checked at
// settings where their values have a simple closed form. Failing calls must return their code and
// leave the outputs as they were.
cv::Mat Noise(cv::Size size, int type, int seed) {
  cv::Mat m(size, type);
  cv::RNG(seed).fill(m, cv::RNG::UNIFORM, 0, CV_MAT_DEPTH(type) == CV_32F ? 1.0 : 256.0);
  return m;
}

TEST(Pyramids, GaussianIsRepeatedPyrDown) {
  const cv::Mat img = Noise({512, 512}, CV_8UC1, 1);
  std::vector<cv::Mat> g;
  ASSERT_EQ(rir::isp::llf::GaussianPyramid(img, g, 20).code, 0);
  // Halving 512 down to 1 gives ten sizes, so the image runs out before the limit of 20 is
  // reached.
  ASSERT_EQ(g.size(), 10u);
  // Level 0 shares the source's pixels, so writing to it would change the image.
  EXPECT_EQ(g[0].data, img.data);
  cv::Mat cur = img;
  for (size_t k = 1; k < g.size(); ++k) {
    cv::Mat down;
    cv::pyrDown(cur, down);
    EXPECT_EQ(cv::norm(g[k], down, cv::NORM_INF), 0.0) << k;
    cur = down;
  }
  EXPECT_EQ(g.back().size(), cv::Size(1, 1));
  // Appends to what the list holds.
  ASSERT_EQ(rir::isp::llf::GaussianPyramid(img, g, 3).code, 0);
  // The limit of 3 counts the levels added by this call, not the length of the list: 10 + 3 = 13.
  EXPECT_EQ(g.size(), 13u);
}

TEST(Pyramids, LaplacianLevelsAndCollapse) {
  const cv::Mat img = Noise({256, 128}, CV_32FC1, 2);
  std::vector<cv::Mat> l;
  ASSERT_EQ(rir::isp::llf::LaplacianPyramid(img, l, 20).code, 0);
  ASSERT_EQ(l.size(), 8u);  // 7 detail levels to 2 × 1, then the residual
  EXPECT_EQ(l.back().size(), cv::Size(2, 1));
  cv::Mat out;
  // An empty rectangle asks for the whole picture; a filled one, as below, for that part alone.
  ASSERT_EQ(rir::isp::llf::CollapsePyramid(l, out, cv::Rect()).code, 0);
  EXPECT_LT(cv::norm(out, img, cv::NORM_INF), 1e-5);
  const cv::Rect part(10, 20, 30, 40);
  cv::Mat crop;
  ASSERT_EQ(rir::isp::llf::CollapsePyramid(l, crop, part).code, 0);
  EXPECT_LT(cv::norm(crop, img(part), cv::NORM_INF), 1e-5);

  std::vector<cv::Mat> square;
  ASSERT_EQ(rir::isp::llf::LaplacianPyramid(Noise({512, 512}, CV_32FC1, 3), square, 20).code, 0);
  EXPECT_EQ(square.size(), 10u);
  std::vector<cv::Mat> one;
  // With a limit of 1 there is no detail level, and the residual is the input itself, sharing its
  // data.
  ASSERT_EQ(rir::isp::llf::LaplacianPyramid(img, one, 1).code, 0);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].data, img.data);
}

TEST(Pyramids, NotPowerOfTwoIsStillBuilt) {
  std::vector<cv::Mat> g;
  ASSERT_EQ(rir::isp::llf::GaussianPyramid(Noise({1024, 768}, CV_8UC1, 4), g, 4).code, 0);
  ASSERT_EQ(g.size(), 4u);
  // Three halvings: 1024 / 8 = 128 and 768 / 8 = 96.
  EXPECT_EQ(g[3].size(), cv::Size(128, 96));
}

TEST(Pyramids, CollapseNeedsTwoLevels) {
  cv::Mat out(3, 3, CV_8UC1, cv::Scalar(7));
  for (const std::vector<cv::Mat>& list : {std::vector<cv::Mat>{}, std::vector<cv::Mat>{Noise({4, 4}, CV_32FC1, 5)}}) {
    EXPECT_EQ(rir::isp::llf::CollapsePyramid(list, out, cv::Rect()).code, -10);
    EXPECT_EQ(cv::countNonZero(out != 7), 0);
  }
}

TEST(ExposureCurves, ClosedCases) {
  std::vector<rir::isp::CurveLut<float>> curves, weights;
  const int n = 255;
  const float g = 2.0f, gamma = 2.2f;
  ASSERT_EQ(rir::isp::MakeExposureCurves(n, g, 0.1f, 0.0f, 0.0f, gamma, curves, weights).code, 0);
  ASSERT_EQ(curves.size(), 3u);
  ASSERT_EQ(curves[0].count, n + 1);
  for (int i = 0; i <= n; ++i) {
    EXPECT_EQ(curves[0].table[i], curves[1].table[i]) << i;  // c = 0: curve 0 is curve 1
    const float x = static_cast<float>(i) / n;
    // The brightest curve clips before the gamma: i = 128 gives 128 / 255 × 2 = 1.004, held at 1.
    EXPECT_NEAR(curves[2].table[i], std::pow(std::min(x * g, 1.0f), 1.0f / gamma), 1e-6) << i;
    EXPECT_NEAR(weights[0].table[i] + weights[1].table[i] + weights[2].table[i], 1.0f, 1e-6);
  }
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(curves[j].table[0], 0.0f);
    // At input 0 the three curves agree, and the weight is shared equally.
    EXPECT_NEAR(weights[j].table[0], 1.0f / 3, 1e-7);
  }
  EXPECT_EQ(rir::isp::MakeExposureCurves(0, g, 0.1f, 0.0f, 0.0f, gamma, curves, weights).code, -10);
  // The refused call with n = 0 keeps the 256 entries of the earlier one.
  EXPECT_EQ(curves[0].count, n + 1);
}

}  // namespace
