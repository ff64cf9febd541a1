// The raw template blender: a stacked Bayer frame blends to the mosaic of the
// 16-bit BGR blend of the frame it was sampled from.
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "TemplateBlender/TemplateBlenderBGR.h"
#include "TemplateBlender/TemplateBlenderRaw.h"
#include "format_fixtures.h"

namespace cor {
namespace {

using formats_test::smallOffset;

// Colour index (0 red, 1 green, 2 blue) at (row, column) of each raw type's
// 2 × 2 block, written out here instead of read from the filter code.
int colourAt(int rawType, int r, int c) {
  static const int blocks[4][2][2] = {
      {{1, 0}, {2, 1}}, {{0, 1}, {1, 2}}, {{2, 1}, {1, 0}}, {{1, 2}, {0, 1}}};
  return blocks[rawType][r & 1][c & 1];
}

cv::Mat sampleBayer(const cv::Mat& bgr, int rawType) {
  cv::Mat raw(bgr.size(), CV_16UC1);
  for (int y = 0; y < bgr.rows; ++y) {
    for (int x = 0; x < bgr.cols; ++x) {
      raw.at<uint16_t>(y, x) = bgr.at<cv::Vec3w>(y, x)[2 - colourAt(rawType, y, x)];
    }
  }
  return raw;
}

// The smooth dual-fisheye frame in 16 bits (side by side, 480 × 960).
cv::Mat smoothFrame16() {
  cv::Mat frame16;
  formats_test::smoothDualFisheye().convertTo(frame16, CV_16UC3, 257.0);
  return frame16;
}

// Lens 0 above lens 1, as the raw photo export hands frames over.
cv::Mat stacked(const cv::Mat& sideBySide) {
  cv::Mat out;
  const int half = sideBySide.cols / 2;
  cv::vconcat(sideBySide.colRange(0, half), sideBySide.colRange(half, 2 * half), out);
  return out;
}

TEST(TemplateRaw, StackedFrameBlendsToTheMosaicOfTheBgrBlend) {
  const cv::Mat frame = smoothFrame16();
  for (int rawType : {2, 1}) {
    SCOPED_TRACE(rawType);
    const cv::Mat raw = stacked(sampleBayer(frame, rawType));
    ASSERT_EQ(raw.size(), cv::Size(480, 960));

    TemplateBlenderRaw b;
    b.setRawType(rawType);
    b.init(smallOffset());
    // The raw photo export's output: rows = input columns, columns = input rows.
    cv::Mat out(raw.cols, raw.rows, CV_16UC1, cv::Scalar(0));
    const uchar* buffer = out.data;
    testing::internal::CaptureStdout();
    ASSERT_EQ(b.blendImage(raw, out), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.data, buffer);
    EXPECT_EQ(out.size(), cv::Size(960, 480));
    ASSERT_TRUE(b.demosaic);

    TemplateBlenderBGR bgr;
    bgr.init(smallOffset());
    cv::Mat pano(out.size(), CV_16UC3);
    ASSERT_EQ(bgr.blendImage(frame, pano), 0);
    const cv::Mat want = sampleBayer(pano, rawType);
    EXPECT_LE(cv::norm(out, want, cv::NORM_INF), 0.01 * 65535);
    EXPECT_GT(cv::mean(out)[0], 20000.0);  // not the black panorama of white level 0

    // A second blend reuses the demosaic object and gives the same panorama.
    const auto first = b.demosaic;
    cv::Mat again(out.size(), CV_16UC1);
    ASSERT_EQ(b.blendImage(raw, again), 0);
    EXPECT_EQ(b.demosaic, first);
    EXPECT_EQ(cv::norm(again, out, cv::NORM_INF), 0.0);
  }
}

// A white level set after the first blend re-creates the demosaic object: with
// a white level below the samples every blended value is clipped to it.
TEST(TemplateRaw, LaterSettingsReachTheDemosaic) {
  const cv::Mat raw = stacked(sampleBayer(smoothFrame16(), 2));
  TemplateBlenderRaw b;
  b.init(smallOffset());
  cv::Mat out(400, 800, CV_16UC1);
  ASSERT_EQ(b.blendImage(raw, out), 0);
  const auto first = b.demosaic;
  b.setDemosaicParam(10000);
  EXPECT_NE(b.demosaic, first);
  ASSERT_EQ(b.blendImage(raw, out), 0);
  double hi = 0;
  cv::minMaxLoc(out, nullptr, &hi);
  EXPECT_LE(hi, 10000.0);
  EXPECT_GT(hi, 9000.0);
  const auto second = b.demosaic;
  b.setRawType(1);
  EXPECT_NE(b.demosaic, second);
  EXPECT_EQ(b.demosaic->impl->rawType, 1);
}

TEST(TemplateRaw, WrongInputsWriteNothing) {
  TemplateBlenderRaw b;
  b.init(smallOffset());
  cv::Mat out(400, 800, CV_16UC1, cv::Scalar(7));
  const cv::Mat raw(960, 480, CV_16UC1, cv::Scalar(1000));
  struct Case {
    cv::Mat frame, output;
  } cases[] = {
      {cv::Mat(960, 480, CV_8UC1), out},
      {cv::Mat(1, 480, CV_16UC1), out},
      {raw, cv::Mat(400, 800, CV_16UC3)},
      {raw, cv::Mat()},
  };
  for (Case& c : cases) EXPECT_EQ(b.blendImage(c.frame, c.output), -1);
  EXPECT_EQ(cv::countNonZero(out != 7), 0);
  // An object that is not initialised writes nothing either.
  TemplateBlenderRaw bare;
  EXPECT_EQ(bare.blendImage(raw, out), -1);
  EXPECT_EQ(cv::countNonZero(out != 7), 0);
}

}  // namespace
}  // namespace cor
