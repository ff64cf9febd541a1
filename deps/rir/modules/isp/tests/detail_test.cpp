// Sharpening and local contrast: the weight table, the cases that change
// nothing, the refusals, and what sharpening does to a blurred noisy edge
// and a flat noisy patch.
#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <tbb/global_control.h>

#include "isp/detail.h"

namespace {

// A soft vertical edge at column 80, from 60 to 190, with noise of deviation 2. The same seed
// gives the same image. The noise is added in signed 16 bits because it has negative values.
cv::Mat Scene(int seed) {
  cv::Mat img(120, 160, CV_8UC1, cv::Scalar(60));
  img(cv::Rect(80, 0, 80, 120)) = 190;
  cv::GaussianBlur(img, img, cv::Size(0, 0), 2.5);
  cv::Mat noise(img.size(), CV_16SC1);
  cv::RNG(seed).fill(noise, cv::RNG::NORMAL, 0, 2);
  cv::Mat s;
  img.convertTo(s, CV_16S);
  s += noise;
  s.convertTo(img, CV_8U);
  return img;
}

TEST(Detail, SharpeningWeightTable) {
  struct Case {
    int i, weight;
  };
  // The first argument is the level at which the weight reaches 64, half of its full 128; at 40 it
  // is already full.
  for (const Case c : {Case{15, 64}, Case{0, 3}, Case{40, 128}, Case{255, 128}})
    EXPECT_EQ(rir::isp::SharpeningWeight(15.0f, c.i), c.weight) << c.i;
}

TEST(Detail, CasesThatChangeNothing) {
  const cv::Mat img = Scene(1);
  struct Case {
    const char* what;
    cv::Mat plane;
    int op;  // 0 sharpening, 1 local contrast
    float value;
  };
  cv::Mat white(50, 50, CV_8UC1, cv::Scalar(255));
  // These count as success, not as refusals: code 0 with the pixels untouched. The 4-row strip
  // crosses the edge at column 80, so it does hold something to sharpen.
  const Case cases[] = {
      {"amount 0", img.clone(), 0, 0.0f},
      {"4 rows", Scene(2)(cv::Rect(0, 40, 160, 4)).clone(), 0, 1.0f},
      {"4 columns", Scene(3)(cv::Rect(70, 0, 4, 120)).clone(), 0, 1.0f},
      {"strength 0", img.clone(), 1, 0.0f},
      {"white", white, 1, 1.0f},
  };
  for (const Case& c : cases) {
    cv::Mat p = c.plane.clone();
    const rir::Status s = c.op == 0 ? rir::isp::Sharpening(p, c.value, 15) : rir::isp::LocalContrast(p, c.value, 20, 1, 1);
    EXPECT_EQ(s.code, 0) << c.what;
    EXPECT_EQ(cv::norm(p, c.plane, cv::NORM_INF), 0.0) << c.what;
  }
}

TEST(Detail, RefusalsLeaveThePlane) {
  for (cv::Mat plane : {cv::Mat(20, 20, CV_8UC3, cv::Scalar::all(4)), cv::Mat(20, 20, CV_16UC1, cv::Scalar(4)), cv::Mat()}) {
    const cv::Mat before = plane.clone();
    EXPECT_EQ(rir::isp::Sharpening(plane, 1, 15).code, -10);
    EXPECT_EQ(rir::isp::LocalContrast(plane, 1, 20, 1, 1).code, -10);
    if (!before.empty()) { EXPECT_EQ(cv::norm(plane, before, cv::NORM_INF), 0.0); }
  }
}

// Columns from 10 % to 90 % of the way across the edge, from the column
// means, interpolated between columns.
double Rise(const cv::Mat& img) {
  cv::Mat mean;
  // For a Scene image this averages 100 rows, which brings the noise deviation from 2 down to
  // about 0.2, small against an edge of 130 levels.
  cv::reduce(img(cv::Rect(0, 10, img.cols, img.rows - 20)), mean, 0, cv::REDUCE_AVG, CV_64F);
  // Columns 40 and 120 lie 40 away from the edge, well beyond the blur, and stand for its two flat
  // sides.
  const double lo = mean.at<double>(0, 40), hi = mean.at<double>(0, 120);
  auto crossing = [&](double level) {
    for (int x = 40; x < 120; ++x) {
      const double f0 = (mean.at<double>(0, x) - lo) / (hi - lo), f1 = (mean.at<double>(0, x + 1) - lo) / (hi - lo);
      // With fractions 0.08 at column 76 and 0.14 at column 77, the 0.1 level falls at 76 + 0.02 /
      // 0.06 = 76.33.
      if (f1 >= level && f0 < level) return x + (level - f0) / (f1 - f0);
    }
    return 0.0;
  };
  return crossing(0.9) - crossing(0.1);
}

TEST(Detail, SharpeningSteepensEdgesAndLeavesFlatNoise) {
  const cv::Mat img = Scene(4);
  cv::Mat sharp = img.clone();
  ASSERT_EQ(rir::isp::Sharpening(sharp, 0.8f, 15).code, 0);
  EXPECT_LT(Rise(sharp), Rise(img) * 0.9);
  const cv::Rect flat(10, 10, 40, 100);
  cv::Scalar m0, d0, m1, d1;
  cv::meanStdDev(img(flat), m0, d0);
  cv::meanStdDev(sharp(flat), m1, d1);
  // The noise's gradients stay under the threshold: its deviation grows by
  // less than half of what the full unsharp mask adds (a third, measured).
  cv::Mat blurred, full;
  // Sigma 0 lets OpenCV derive it from the size: 0.3 * (5 - 1) + 0.8 = 2. The sum after it equals
  // img + 0.6 * (img - blurred), kept in float so that nothing is rounded or cut off.
  cv::GaussianBlur(img, blurred, cv::Size(11, 11), 0);
  cv::addWeighted(img, 1.6, blurred, -0.6, 0, full, CV_32F);
  cv::Scalar m2, d2;
  cv::meanStdDev(full(flat), m2, d2);
  EXPECT_LT(d1[0] - d0[0], (d2[0] - d0[0]) / 2) << d0[0] << " " << d1[0] << " " << d2[0];
  // Unchanged border.
  EXPECT_EQ(cv::norm(sharp.rowRange(0, 2), img.rowRange(0, 2), cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(sharp.colRange(158, 160), img.colRange(158, 160), cv::NORM_INF), 0.0);
}

TEST(Detail, LocalContrastRaisesMidToneDetail) {
  const cv::Mat img = Scene(5);
  cv::Mat more = img.clone(), clamped = img.clone();
  ASSERT_EQ(rir::isp::LocalContrast(more, 1.0f, 20, 1, 1).code, 0);
  ASSERT_EQ(rir::isp::LocalContrast(clamped, 2.0f, 20, 1, 1).code, 0);
  EXPECT_EQ(cv::norm(more, clamped, cv::NORM_INF), 0.0);  // strength 2 acts as 1
  // The edge may not grow wider by a full column or more.
  EXPECT_GT(Rise(img), Rise(more) - 1);
  cv::Mat hp0, hp1;
  cv::Laplacian(img, hp0, CV_32F);
  cv::Laplacian(more, hp1, CV_32F);
  // The Laplacian answers to fine changes, so a larger norm means stronger small detail.
  EXPECT_GT(cv::norm(hp1), cv::norm(hp0));
}

TEST(Detail, SameResultOnOneAndManyThreads) {
  const cv::Mat img = Scene(6);
  cv::Mat one = img.clone(), many = img.clone();
  {
    // The block ends this limit before the next one starts. Both filters work in place, so the
    // second runs on the first one's output and a difference in either shows at the end.
    tbb::global_control c(tbb::global_control::max_allowed_parallelism, 1);
    rir::isp::Sharpening(one, 0.8f, 15);
    rir::isp::LocalContrast(one, 0.2f, 120, 1, 1);
  }
  {
    tbb::global_control c(tbb::global_control::max_allowed_parallelism, 15);
    rir::isp::Sharpening(many, 0.8f, 15);
    rir::isp::LocalContrast(many, 0.2f, 120, 1, 1);
  }
  EXPECT_EQ(cv::norm(one, many, cv::NORM_INF), 0.0);
}

TEST(Detail, HighlightBlocksClipAndRestore) {
  cv::Mat plane(4, 6, CV_16UC1, cv::Scalar(100));
  plane.at<uint16_t>(1, 3) = 5000;
  const cv::Mat before = plane.clone();
  const cv::Mat mask = rir::isp::ClipHighlightBlocks(plane, 1000);
  ASSERT_EQ(mask.size(), cv::Size(3, 2));
  EXPECT_EQ(cv::countNonZero(mask), 1);
  // Blocks are 2 x 2 pixels, so row 1, column 3 belongs to block row 0, column 1.
  EXPECT_EQ(mask.at<uint8_t>(0, 1), 1);
  // Clipping also raises darker pixels of a marked block: the 100 here becomes 1000 just as the
  // 5000 falls to it. Restoring therefore needs the copy taken before the clip.
  EXPECT_EQ(plane.at<uint16_t>(0, 2), 1000);
  EXPECT_EQ(plane.at<uint16_t>(1, 3), 1000);
  rir::isp::RestoreHighlightBlocks(plane, before, mask);
  EXPECT_EQ(cv::norm(plane, before, cv::NORM_INF), 0.0);
}

}  // namespace
