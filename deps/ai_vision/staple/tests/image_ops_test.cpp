// The tracker's patch operations against OpenCV.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "bva/staple/image_ops.h"

namespace {

cv::Mat Noise(int rows, int cols, int type, unsigned seed) {
  cv::Mat m(rows, cols, type);
  cv::RNG rng(seed);
  rng.fill(m, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(256));
  return m;
}

TEST(StapleImageOps, ExtractPatchEqualsGetRectSubPixAtWholePixelWindows) {
  const cv::Mat img = Noise(60, 80, CV_8UC3, 1);
  struct Case {
    float cx, cy;
    int w, h;
  };
  // Inside, across each edge and corner, odd and even sizes.
  const Case cases[] = {{40, 30, 20, 16}, {40, 30, 21, 15}, {2, 30, 20, 20}, {78, 2, 24, 18},
                        {5, 57, 31, 9},   {79, 59, 10, 10}, {0, 0, 40, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cx << "," << c.cy << " " << c.w << "x" << c.h);
    cv::Mat ours;
    bva::ExtractPatch(img, {c.cx, c.cy}, {c.w, c.h}, {c.w, c.h}, ours);
    // Our window starts at trunc(c + 1 - n / 2 + 0.5); getRectSubPix centres
    // its window at first + (n - 1) / 2.
    const int left = int(double(c.cx + 1.0f) - c.w * 0.5 + 0.5);
    const int top = int(double(c.cy + 1.0f) - c.h * 0.5 + 0.5);
    cv::Mat theirs;
    cv::getRectSubPix(img, {c.w, c.h}, {left + (c.w - 1) * 0.5f, top + (c.h - 1) * 0.5f}, theirs);
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_EQ(cv::norm(ours, theirs, cv::NORM_INF), 0.0);
  }
}

TEST(StapleImageOps, ExtractPatchWindowsAndClamps) {
  // A picture whose value is its column: the window of 50 around 100 covers
  // columns 76 to 125.
  cv::Mat columns(10, 300, CV_8UC1);
  for (int x = 0; x < 300; x++) columns.col(x).setTo(x % 256);
  cv::Mat patch;
  bva::ExtractPatch(columns, {100.0f, 5.0f}, {50, 4}, {50, 4}, patch);
  EXPECT_EQ(patch.at<uchar>(0, 0), 76);
  EXPECT_EQ(patch.at<uchar>(0, 49), 125);
  // Far outside: one column and one row stay inside, the rest replicates.
  bva::ExtractPatch(columns, {-500.0f, -500.0f}, {12, 6}, {12, 6}, patch);
  ASSERT_EQ(patch.size(), cv::Size(12, 6));
  EXPECT_EQ(cv::countNonZero(patch), 0);  // all column 0
  bva::ExtractPatch(columns, {5000.0f, 5.0f}, {12, 6}, {12, 6}, patch);
  EXPECT_EQ(patch.at<uchar>(3, 0), 299 % 256);
  // A scaled size of 0 or 1 is taken as 2.
  bva::ExtractPatch(columns, {100.0f, 5.0f}, {2, 2}, {0, 1}, patch);
  cv::Mat two;
  bva::ExtractPatch(columns, {100.0f, 5.0f}, {2, 2}, {2, 2}, two);
  EXPECT_EQ(cv::norm(patch, two, cv::NORM_INF), 0.0);
  // Resampled to the model size.
  bva::ExtractPatch(columns, {100.0f, 5.0f}, {25, 2}, {50, 4}, patch);
  EXPECT_EQ(patch.size(), cv::Size(25, 2));
}

TEST(StapleImageOps, ResizeByModeWords) {
  const cv::Mat src = Noise(10, 10, CV_8UC3, 2);
  struct Case {
    const char* mode;
    cv::Size size;
    int interpolation;  // -1: output untouched
  };
  const Case cases[] = {
      {"auto", {20, 10}, cv::INTER_LINEAR},  // wider: bilinear
      {"auto", {5, 5}, cv::INTER_AREA},      // narrower: area
      {"auto", {10, 30}, cv::INTER_AREA},    // same width, taller: still area
      {"linear", {7, 7}, cv::INTER_LINEAR},
      {"antialias", {7, 7}, cv::INTER_AREA},
      {"Auto", {20, 10}, -1},
      {"auto ", {20, 10}, -1},
      {"", {20, 10}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    cv::Mat out;
    bva::ResizeByMode(src, out, c.size, c.mode);
    if (c.interpolation < 0) {
      EXPECT_TRUE(out.empty());
      continue;
    }
    cv::Mat expected;
    cv::resize(src, expected, c.size, 0, 0, c.interpolation);
    EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0.0);
  }
  cv::Mat kept(3, 3, CV_8UC1, cv::Scalar(9));
  bva::ResizeByMode(src, kept, {20, 20}, "nearest");
  EXPECT_EQ(kept.size(), cv::Size(3, 3));
  EXPECT_EQ(kept.at<uchar>(1, 1), 9);
}

TEST(StapleImageOps, PreprocessingSteps) {
  // Grey world: the channel means come out equal.
  cv::Mat tinted(40, 40, CV_8UC3);
  cv::RNG rng(3);
  for (int y = 0; y < 40; y++) {
    for (int x = 0; x < 40; x++) {
      const int v = rng.uniform(40, 160);
      tinted.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(v * 0.6), uchar(v), uchar(v * 1.3));
    }
  }
  cv::Mat balanced;
  bva::GreyWorldBalance(tinted, balanced);
  const cv::Scalar m = cv::mean(balanced);
  EXPECT_NEAR(m[0], m[1], 1.0);
  EXPECT_NEAR(m[2], m[1], 1.0);
  // Luma equalisation of a grey patch is OpenCV's equalisation.
  const cv::Mat grey = Noise(30, 30, CV_8UC1, 4) / 3 + 50;
  cv::Mat eq, expected;
  bva::EqualizeLuma(grey, eq);
  cv::equalizeHist(grey, expected);
  EXPECT_EQ(cv::norm(eq, expected, cv::NORM_INF), 0.0);
  cv::Mat colourEq;
  bva::EqualizeLuma(tinted, colourEq);
  EXPECT_EQ(colourEq.size(), tinted.size());
  EXPECT_EQ(colourEq.type(), CV_8UC3);
  // Unsharp masking: 1.5 image - 0.5 blur (sigma 3).
  const cv::Mat img = Noise(30, 30, CV_8UC3, 5);
  cv::Mat sharp, blur, reference;
  bva::UnsharpMask(img, sharp);
  cv::GaussianBlur(img, blur, cv::Size(0, 0), 3.0, 3.0, cv::BORDER_REFLECT_101);
  cv::addWeighted(img, 1.5, blur, -0.5, 0.0, reference);
  EXPECT_EQ(cv::norm(sharp, reference, cv::NORM_INF), 0.0);
  // In place, as the tracker calls them.
  cv::Mat inPlace = img.clone();
  bva::UnsharpMask(inPlace, inPlace);
  EXPECT_EQ(cv::norm(inPlace, reference, cv::NORM_INF), 0.0);
}

}  // namespace
