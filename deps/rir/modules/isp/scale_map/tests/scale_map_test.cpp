// The scale map: the worked example (a 1000 x 1000 source in a 500 x 500
// frame, a 2 x 2 map), the refused maps, and random sizes and cells against
// the closed form evaluated here in long double.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "scale_map.h"

namespace {

TEST(ScaleMap, TheWorkedExample) {
  cv::Mat map(2, 2, CV_32FC2, cv::Scalar(-1, -1));
  ASSERT_TRUE(rir::isp::MakeScaleMap(1000, 1000, 500, 500, map).ok());
  // l = 0.56, o = 560, overhang 30.
  EXPECT_EQ(map.at<cv::Vec2f>(1, 1), cv::Vec2f(500.89285f, 500.89285f));
  EXPECT_EQ(map.at<cv::Vec2f>(0, 0), cv::Vec2f(0.89285714f, 0.89285714f));
  EXPECT_FLOAT_EQ(map.at<cv::Vec2f>(1, 1)[0], float((280.5 - 280.0) / 0.56 + 500.0));
}

TEST(ScaleMap, RefusedMaps) {
  cv::Mat empty;
  EXPECT_EQ(rir::isp::MakeScaleMap(10, 10, 5, 5, empty).code, -10);
  cv::Mat one(4, 4, CV_32FC1, cv::Scalar(3));
  EXPECT_EQ(rir::isp::MakeScaleMap(10, 10, 5, 5, one).code, -10);
  EXPECT_EQ(one.at<float>(2, 2), 3.0f) << "a refused map is left as it was";
  cv::Mat doubles(4, 4, CV_64FC2);
  EXPECT_EQ(rir::isp::MakeScaleMap(10, 10, 5, 5, doubles).code, -10);
}

// The closed form in long double, for sizes and maps drawn at random.
TEST(ScaleMap, RandomSizesMatchTheClosedForm) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> size(100, 4000), cells(1, 200);
  int inside = 0, outside = 0;
  for (int n = 0; n < 40; n++) {
    const int a = size(rng), b = size(rng), c = size(rng), d = size(rng), rows = cells(rng), cols = cells(rng);
    cv::Mat map(rows, cols, CV_32FC2);
    ASSERT_TRUE(rir::isp::MakeScaleMap(a, b, c, d, map).ok());
    const long double l = std::min((d * 1.12L) / b, (c * 1.12L) / a), o = a * l, g = b * l;
    for (int i = 0; i < rows; i++) {
      for (int k = 0; k < cols; k++) {
        const long double nx = (k - cols / 2.0L) / (cols / 2.0L), ny = (i - rows / 2.0L) / (rows / 2.0L);
        const long double x = (nx * std::fabs(nx) + 1) * (o - c) / 2 + (k - cols / 2.0L) * c / cols + c / 2.0L + 0.5L;
        const long double y = (ny * std::fabs(ny) + 1) * (g - d) / 2 + (i - rows / 2.0L) * d / rows + d / 2.0L + 0.5L;
        const cv::Vec2f got = map.at<cv::Vec2f>(i, k);
        if (x > 0 && x < o && y > 0 && y < g) {
          inside++;
          EXPECT_NEAR(got[0], double((x - o / 2) / l + a / 2.0L), 1e-3 * std::max(1.0, double(a)) * 1e-3);
          EXPECT_NEAR(got[1], double((y - g / 2) / l + b / 2.0L), 1e-3 * std::max(1.0, double(b)) * 1e-3);
        } else {
          outside++;
          EXPECT_EQ(got, cv::Vec2f(0, 0));
        }
      }
    }
  }
  EXPECT_GT(inside, 1000);
  EXPECT_GT(outside, 0);
}

}  // namespace
