// The grey-world estimate on raws too small (or too clipped) to hold a tile,
// and the upright turn of developed pictures by the DNG record's orientation
// codes, each code checked against what the TIFF Orientation it stands for
// means.
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "isp/geometry.h"
#include "isp/white_balance.h"
#include "raw_fixtures.h"

namespace {

using rir::DngImageParams;
using rir::isp::testing_raw::kPatterns;
using rir::isp::testing_raw::sampleBayer;

// Every central tile lies 128 samples inside the raw: 256 rows or columns
// leave none; clipped everywhere leaves none either. The estimate fails and
// leaves the ratios as they were; a raw of 258 x 258 has its one tile.
TEST(RawGrayWorld, FailsWithoutATileInsteadOfNaN) {
  DngImageParams p;
  p.bayerPattern = 0;
  for (float& b : p.blackLevel) b = 64;
  p.whiteLevel = 4095;
  struct Case {
    int rows, cols;
    int level;  // of green; red and blue half of it
    int code;
  };
  const Case cases[] = {{256, 400, 1064, -5}, {400, 256, 1064, -5}, {200, 200, 1064, -5},
                        {400, 400, 4095, -5}, {258, 258, 1064, 0},  {400, 400, 1064, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols) + " at " + std::to_string(c.level));
    const int half = 64 + (c.level - 64) / 2;
    const cv::Mat raw = sampleBayer(cv::Mat(c.rows, c.cols, CV_16UC3, cv::Scalar(half, c.level, half)), kPatterns[0]);
    float ratio[3] = {7, 7, 7};
    EXPECT_EQ(rir::isp::RawGrayWorldEstimate(raw, p, ratio).code, c.code);
    for (float r : ratio) EXPECT_FALSE(std::isnan(r));
    if (c.code != 0) {
      EXPECT_EQ(ratio[0], 7);
      EXPECT_EQ(ratio[2], 7);
    } else {
      EXPECT_FLOAT_EQ(ratio[0], 0.5f);
      EXPECT_FLOAT_EQ(ratio[2], 0.5f);
    }
  }
}

// A picture that no turn or mirror maps onto itself: distinct values.
cv::Mat Labelled(int rows, int cols) {
  cv::Mat m(rows, cols, CV_8UC1);
  for (int i = 0; i < rows * cols; ++i) m.at<uint8_t>(i / cols, i % cols) = static_cast<uint8_t>(i);
  return m;
}

// The stored picture of an upright `view` under each TIFF Orientation, built
// from the definition of its 0th row and 0th column: value 1 row 0 is the
// top, column 0 the left; 2 top, right; 3 bottom, right; 4 bottom, left; 5
// left, top; 6 right, top; 7 right, bottom; 8 left, bottom.
cv::Mat StoredFor(const cv::Mat& view, int tiff) {
  const int h = view.rows, w = view.cols;
  const bool swap = tiff >= 5;
  cv::Mat s(swap ? w : h, swap ? h : w, view.type());
  for (int r = 0; r < s.rows; ++r)
    for (int c = 0; c < s.cols; ++c) {
      int y = 0, x = 0;
      switch (tiff) {
        case 1: y = r, x = c; break;
        case 2: y = r, x = w - 1 - c; break;
        case 3: y = h - 1 - r, x = w - 1 - c; break;
        case 4: y = h - 1 - r, x = c; break;
        case 5: y = c, x = r; break;
        case 6: y = c, x = w - 1 - r; break;
        case 7: y = h - 1 - c, x = w - 1 - r; break;
        case 8: y = h - 1 - c, x = r; break;
      }
      s.at<uint8_t>(r, c) = view.at<uint8_t>(y, x);
    }
  return s;
}

TEST(RecordOrientation, TurnsEveryStoredPictureUpright) {
  // TIFF Orientation 1..8 and the record's code the DNG reader gives for it.
  const int recordOf[9] = {0, 0, 4, 2, 6, 7, 1, 5, 3};
  const cv::Mat view = Labelled(3, 5);
  for (int tiff = 1; tiff <= 8; ++tiff) {
    SCOPED_TRACE(tiff);
    cv::Mat picture = StoredFor(view, tiff);
    DngImageParams p;
    p.orientation = recordOf[tiff];
    ASSERT_EQ(rir::isp::RotateToNormal(picture, p).code, 0);
    ASSERT_EQ(picture.size(), view.size());
    EXPECT_EQ(cv::norm(picture, view, cv::NORM_INF), 0.0);
  }
  // Unknown: left as it is.
  cv::Mat picture = view.clone();
  DngImageParams p;
  p.orientation = 8;
  ASSERT_EQ(rir::isp::RotateToNormal(picture, p).code, 0);
  EXPECT_EQ(cv::norm(picture, view, cv::NORM_INF), 0.0);
}

}  // namespace
