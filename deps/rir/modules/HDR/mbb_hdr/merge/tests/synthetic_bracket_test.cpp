// The single-frame HDR look: refused inputs, its working size, its tables and
// a uniform frame.
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "mbb_hdr/SyntheticBracketFusion.h"

namespace {

TEST(SyntheticBrackets, OtherThanEightBitColourPrintsAndLeavesTheOutput) {
  // One input for each reason to refuse: the wrong channel count, the wrong depth and an empty
  // image.
  for (const cv::Mat& input : {cv::Mat(64, 64, CV_8UC1, cv::Scalar(9)), cv::Mat(64, 64, CV_16UC3), cv::Mat()}) {
    rir::SyntheticBracketFusion fusion;
    // A small marked output: the same data pointer afterwards shows that it was not reallocated,
    // and the 5 that it was not overwritten.
    cv::Mat out(3, 3, CV_8UC3, cv::Scalar::all(5));
    const uint8_t* data = out.data;
    // Capturing has to start before process and end right after it, since the message goes to
    // standard output and is compared in full.
    testing::internal::CaptureStdout();
    fusion.process(input, out);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "error input,image must be 3 channel and 8 bit image!\n");
    EXPECT_EQ(out.data, data);
    EXPECT_EQ(out.at<cv::Vec3b>(1, 1)[2], 5);
  }
}

TEST(SyntheticBrackets, FullHdFrameWorksAtQuarterSize) {
  cv::Mat frame(1080, 1920, CV_8UC3);
  // The upper bound is exclusive, so the bytes cover 0 to 255.
  cv::RNG(1).fill(frame, cv::RNG::UNIFORM, 0, 256);
  rir::SyntheticBracketFusion fusion;
  cv::Mat out;
  fusion.process(frame, out);
  // 1920 / 4 = 480 and 1080 / 4 = 270; the output alone returns to full size.
  EXPECT_EQ(fusion.reduced.size(), cv::Size(480, 270));
  EXPECT_EQ(fusion.fused.size(), cv::Size(480, 270));
  EXPECT_EQ(out.size(), frame.size());
  EXPECT_EQ(out.type(), CV_8UC3);
}

TEST(SyntheticBrackets, UniformGreyKeepsItsLevelThroughBaseAndDetail) {
  const cv::Mat frame(300, 400, CV_8UC3, cv::Scalar::all(128));
  rir::SyntheticBracketFusion fusion;
  cv::Mat out;
  fusion.process(frame, out);
  // The comparison yields a mask, and a count of 0 means that no pixel departs from 128.
  EXPECT_EQ(cv::countNonZero(fusion.base != 128), 0);
  EXPECT_EQ(cv::countNonZero(fusion.detailImage != 128), 0);
  double lo = 0, hi = 0;
  // As one channel, equal extremes also demand equal blue, green and red. The level itself is not
  // checked.
  cv::minMaxIdx(out.reshape(1), &lo, &hi);
  EXPECT_EQ(lo, hi);  // a uniform frame stays uniform
}

TEST(SyntheticBrackets, Tables) {
  rir::SyntheticBracketFusion fusion;
  EXPECT_EQ(fusion.contrastTable[128][128], 128);  // 128.1 + 3 (128 - 128.1) = 127.8
  EXPECT_EQ(fusion.contrastTable[0][0], 0);
  EXPECT_EQ(fusion.contrastTable[255][255], 255);
  EXPECT_EQ(fusion.contrastTable[128][10], 0);     // below the line of slope 4
  EXPECT_NEAR(fusion.greyWeightTable[128], 1.0, 1e-4);
  // The fixed curve: 20 at black, 255 from grey 118 on.
  fusion.adaptiveCurve = false;
  // A ramp holding each grey once, so column v of the curve image is the curve's value at grey v.
  fusion.grey = cv::Mat(1, 256, CV_8UC1);
  for (int v = 0; v < 256; ++v) fusion.grey.at<uint8_t>(0, v) = static_cast<uint8_t>(v);
  fusion.makeCurveImage();
  EXPECT_EQ(fusion.curveImage.at<uint8_t>(0, 0), 20);
  // The checks fit 20 + 2 v: 20 + 234 = 254 at 117, and 256, cut to 255, at 118.
  EXPECT_EQ(fusion.curveImage.at<uint8_t>(0, 117), 254);
  EXPECT_EQ(fusion.curveImage.at<uint8_t>(0, 118), 255);
  // The adaptive curve rises by at most four levels a step.
  fusion.adaptiveCurve = true;
  fusion.makeCurveImage();
  for (int v = 1; v < 256; ++v) {
    // Bytes are promoted to int before the subtraction, so a falling curve gives a negative step
    // and fails the next check.
    const int step = fusion.curveImage.at<uint8_t>(0, v) - fusion.curveImage.at<uint8_t>(0, v - 1);
    EXPECT_GE(step, 0);
    EXPECT_LE(step, 4);
  }
}

}  // namespace
