// The residual black-level fix on bright images with a dark square of a
// given cast; the refusals.
#include <gtest/gtest.h>

#include <opencv2/core/cuda.hpp>

#include "isp/white_balance.h"

namespace {

const float kNeutral[3] = {1, 1, 1};

// A bright random image with a dark square (green 20, red and blue above it
// by the given excess) of `side` pixels.
cv::Mat castImage(int side, int red, int blue) {
  cv::Mat img(200, 200, CV_16UC3);
  cv::RNG(12).fill(img, cv::RNG::UNIFORM, 10000, 30000);
  img(cv::Rect(20, 30, side, side)).setTo(cv::Scalar(20 + blue, 20, 20 + red));
  img.at<cv::Vec3w>(150, 150) = cv::Vec3w(1, 20000, 2);  // clips at 0
  return img;
}

TEST(BgrBlackLevelFix, OffsetsFromTheShadows) {
  const struct {
    int red, blue, offR, offB;
  } cases[] = {{4, 3, 4, 3}, {30, 2, 0, 0}, {40, 10, 28, 14}, {0, 0, 0, 0}};
  for (const auto& c : cases) {
    const cv::Mat before = castImage(60, c.red, c.blue);
    cv::Mat img = before.clone();
    ASSERT_EQ(rir::isp::BgrBlackLevelFix(img, kNeutral, 0.01f).code, 0);
    for (int y = 0; y < img.rows; ++y) {
      for (int x = 0; x < img.cols; ++x) {
        const cv::Vec3w a = before.at<cv::Vec3w>(y, x), b = img.at<cv::Vec3w>(y, x);
        ASSERT_EQ(b, cv::Vec3w(static_cast<uint16_t>(std::max(0, a[0] - c.offB)), a[1],
                               static_cast<uint16_t>(std::max(0, a[2] - c.offR))))
            << c.red << "/" << c.blue << " at " << y << "," << x;
      }
    }
  }
}

TEST(BgrBlackLevelFix, NeutralImageAndFewDarkSamples) {
  cv::Mat grey(100, 100, CV_16UC3, cv::Scalar(15, 15, 15));
  const cv::Mat before = grey.clone();
  ASSERT_EQ(rir::isp::BgrBlackLevelFix(grey, kNeutral, 0.0001f).code, 0);
  EXPECT_EQ(cv::norm(grey, before, cv::NORM_INF), 0);
  cv::Mat small = castImage(12, 4, 3);  // a 2 × 2 interior at step 2: one dark sample
  const cv::Mat keep = small.clone();
  ASSERT_EQ(rir::isp::BgrBlackLevelFix(small, kNeutral, 0.01f).code, 0);
  EXPECT_EQ(cv::norm(small, keep, cv::NORM_INF), 0);
}

TEST(BgrBlackLevelFix, Refusals) {
  cv::UMat u(8, 8, CV_16UC3);
  EXPECT_EQ(rir::isp::BgrBlackLevelFix(u, kNeutral, 0.01f).code, -3);
  cv::cuda::GpuMat g;
  EXPECT_EQ(rir::isp::BgrBlackLevelFix(g, kNeutral, 0.01f).code, -3);
  cv::Mat empty;
  EXPECT_EQ(rir::isp::BgrBlackLevelFix(empty, kNeutral, 0.01f).code, -10);
  cv::Mat bytes(8, 8, CV_8UC3, cv::Scalar(1, 2, 3));
  EXPECT_EQ(rir::isp::BgrBlackLevelFix(bytes, kNeutral, 0.01f).code, -10);
  // The histogram's refusal of a mask of another size is returned, the image unchanged.
  cv::Mat img = castImage(60, 4, 3);
  const cv::Mat before = img.clone();
  EXPECT_EQ(rir::isp::BgrBlackLevelFix(img, kNeutral, 0.01f, cv::Mat(5, 5, CV_8UC1)).code, -10);
  EXPECT_EQ(cv::norm(img, before, cv::NORM_INF), 0);
}

}  // namespace
