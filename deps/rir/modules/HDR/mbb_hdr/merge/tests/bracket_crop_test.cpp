// Alignment driver and common crop of the merge front end: the crop of given
// masks, a single bracket, and brackets of the synthetic two-lens camera on a
// turning rig merged with and without their offset text.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "mbb_hdr/BracketHdrMerger.h"
#include "synthcam/synth_camera.h"

namespace {

cv::Mat BorderMask(int cols, int rows, int border) {
  cv::Mat m = cv::Mat::zeros(rows, cols, CV_8UC1);
  m(cv::Rect(border, border, cols - 2 * border, rows - 2 * border)).setTo(255);
  return m;
}

TEST(BracketCrop, DeepestRingOverAllMasksInTheImagesAspect) {
  struct Case {
    std::vector<int> borders;  // per mask; -1: all zero
    int x, y, width, height;
    const char* what;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0}, 0, 0, 6000, 3000, "all valid"},
      {{12, 0, 0}, 24, 12, 5952, 2976, "12 zero rows and columns"},
      {{12, 12, 12}, 24, 12, 5952, 2976, "all masks alike"},
      {{3, 20, 12}, 40, 20, 5920, 2960, "the deepest ring wins"},
      {{-1, 12, 0}, 24, 12, 5952, 2976, "an all-zero mask leaves the crop to the others"}};
  for (const Case& c : cases) {
    rir::BracketHdrMerger request;
    for (int b : c.borders) request.validMasks.push_back(b < 0 ? cv::Mat::zeros(3000, 6000, CV_8UC1) : BorderMask(6000, 3000, b));
    request.computeCommonCrop();
    EXPECT_EQ(request.cropX, c.x) << c.what;
    EXPECT_EQ(request.cropY, c.y) << c.what;
    EXPECT_EQ(request.cropWidth, c.width) << c.what;
    EXPECT_EQ(request.cropHeight, c.height) << c.what;
  }
  // Only the ring is tested: a hole inside it does not move the crop. A tall
  // image takes its rows from the columns.
  rir::BracketHdrMerger request;
  cv::Mat holed = BorderMask(600, 300, 5);
  holed.at<uint8_t>(150, 300) = 0;
  request.validMasks = {holed};
  request.computeCommonCrop();
  EXPECT_EQ(request.cropX, 10);
  EXPECT_EQ(request.cropY, 5);
  request.validMasks = {BorderMask(300, 600, 5)};
  request.computeCommonCrop();
  EXPECT_EQ(request.cropX, 5);
  EXPECT_EQ(request.cropY, 10);
  EXPECT_EQ(request.cropHeight, 580);
  // Nothing happens without masks.
  rir::BracketHdrMerger none;
  none.cropWidth = 7;
  none.computeCommonCrop();
  EXPECT_EQ(none.cropWidth, 7);
}

TEST(BracketCrop, OneBracketIsItsOwnReference) {
  synthcam::Options o;
  std::string error;
  const auto camera = synthcam::SynthCamera::Create(o, error);
  ASSERT_TRUE(camera) << error;
  std::vector<cv::Mat> list = {camera->RenderFrame(0)};
  const cv::Mat before = list[0].clone();
  rir::BracketHdrMerger request;
  testing::internal::CaptureStdout();
  request.alignBrackets(list, camera->Truth().offset);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "maxProjErr: 0\n");
  EXPECT_EQ(request.maxProjErr, 0.0);
  ASSERT_EQ(request.validMasks.size(), 1u);
  EXPECT_EQ(cv::countNonZero(request.validMasks[0] != 255), 0);
  EXPECT_EQ(request.cropX, 0);
  EXPECT_EQ(request.cropWidth, before.cols);
  EXPECT_EQ(request.cropHeight, before.rows);
  EXPECT_EQ(cv::norm(list[0], before, cv::NORM_INF), 0.0);
}

// An offset text that describes no lens: the other brackets keep their
// pixels with an all-zero mask, the crop comes from the reference's mask and
// the merge leans on the reference.
TEST(BracketCrop, UnreadableOffsetLeavesTheBracketsUnaligned) {
  std::vector<cv::Mat> list;
  for (int v : {40, 110, 220}) {
    cv::Mat b(100, 200, CV_8UC3);
    cv::RNG(v).fill(b, cv::RNG::UNIFORM, v - 30, v + 30);
    list.push_back(b);
  }
  const std::vector<cv::Mat> before = {list[0].clone(), list[1].clone(), list[2].clone()};
  rir::BracketHdrMerger request;
  cv::Mat out;
  testing::internal::CaptureStdout();
  ASSERT_EQ(request.merge(list, out, "7_no_lens_here"), 0);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("maxProjErr: 0\n"), std::string::npos) << printed;
  ASSERT_EQ(request.validMasks.size(), 3u);
  EXPECT_EQ(cv::countNonZero(request.validMasks[0]), 0);
  EXPECT_EQ(cv::countNonZero(request.validMasks[1] != 255), 0);
  EXPECT_EQ(cv::countNonZero(request.validMasks[2]), 0);
  EXPECT_EQ(request.cropWidth, 200);
  EXPECT_EQ(request.cropHeight, 100);
  EXPECT_EQ(out.size(), cv::Size(200, 100));
}

TEST(BracketCrop, ResidualLineHasSixSignificantDigits) {
  std::ostringstream line;
  line << "maxProjErr: " << (6000 / 3.141592653589793) * 0.00125;
  EXPECT_EQ(line.str(), "maxProjErr: 2.38732");
}

// Three brackets (gains 1/2, 1, 2) of the two-lens camera at frames 0, 1, 2
// of a turning rig: aligned, the merge is sharper inside the circles (mean
// squared gradient, which falls where shifted copies of an edge are blended)
// than with ghost suppression alone (no offset text) or with neither.
TEST(BracketCrop, AlignedSynthcamBracketsMergeSharper) {
  std::vector<cv::Mat> brackets;
  std::string offset;
  for (int k = 0; k < 3; ++k) {
    synthcam::Options o;
    o.frames = 3;
    o.rotateAxis = cv::Vec3d(0.4, -0.3, 1.0);
    o.rotateDegPerSecond = 30.0;
    const double gain = k == 0 ? 0.5 : (k == 1 ? 1.0 : 2.0);
    o.gains = {cv::Vec3d(gain, gain, gain)};
    std::string error;
    const auto camera = synthcam::SynthCamera::Create(o, error);
    ASSERT_TRUE(camera) << error;
    brackets.push_back(camera->RenderFrame(k));
    offset = camera->Truth().offset;
  }
  cv::Mat inside = cv::Mat::zeros(brackets[0].size(), CV_8UC1);
  const int r = brackets[0].rows / 2;
  for (int lens = 0; lens < 2; ++lens) cv::circle(inside, cv::Point(r + 2 * r * lens, r), r * 8 / 10, cv::Scalar(255), cv::FILLED);
  auto edgeEnergy = [&](const cv::Mat& image) {
    cv::Mat grey, gx, gy, magnitude;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    cv::Sobel(grey, gx, CV_32F, 1, 0);
    cv::Sobel(grey, gy, CV_32F, 0, 1);
    cv::magnitude(gx, gy, magnitude);
    return cv::mean(magnitude.mul(magnitude), inside)[0];
  };
  double energy[3];
  for (int aligned = 0; aligned < 3; ++aligned) {
    std::vector<cv::Mat> list;
    for (const cv::Mat& b : brackets) list.push_back(b.clone());
    rir::BracketHdrMerger request;
    request.compensateMotion = aligned != 2;
    cv::Mat out;
    testing::internal::CaptureStdout();
    ASSERT_EQ(request.merge(list, out, aligned ==1 ? offset : std::string()), 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(out.size(), brackets[0].size());
    energy[aligned] = edgeEnergy(out);
    if (aligned == 1) {
      EXPECT_NE(printed.find("maxProjErr: "), std::string::npos);
      EXPECT_GT(request.maxProjErr, 0.0);
      ASSERT_EQ(request.validMasks.size(), 3u);
      EXPECT_EQ(cv::countNonZero(request.validMasks[1] != 255), 0);  // the reference
      EXPECT_GT(request.cropWidth, 0);
    } else {
      EXPECT_TRUE(request.validMasks.empty());
      EXPECT_EQ(printed.find("maxProjErr: "), std::string::npos);
    }
  }
  EXPECT_GT(energy[1], energy[0]);
  EXPECT_GT(energy[1], energy[2]);
}

}  // namespace
