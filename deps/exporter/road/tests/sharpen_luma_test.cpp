// The export's sharpening of a frame's luma against OpenCV's filter2D of the
// same kernel (the edges repeated): within a level everywhere, on frames of
// edge-case sizes and strides, the chroma planes left as they were.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavutil/frame.h>
}

#include "exporter/road/PlanRoad.h"

namespace {

TEST(SharpenLuma, MatchesFilter2DWithRepeatedEdges) {
  struct Case {
    int width, height;
    float sharpness;
  };
  const Case cases[] = {{1, 1, 1.0f}, {1, 7, 1.0f},  {7, 1, 0.5f},    {2, 2, 1.0f},
                        {33, 17, 0.7f}, {64, 32, 1.0f}, {640, 320, 0.3f}, {31, 9, -0.4f}};
  cv::RNG rng(7);
  cv::Mat scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", sharpness " << c.sharpness);
    // A stride wider than the row, as the frame pools give.
    const int stride = c.width + 13;
    std::vector<uint8_t> luma(size_t(stride) * c.height), chroma(64, 99);
    cv::Mat plane(c.height, c.width, CV_8UC1, luma.data(), stride);
    rng.fill(plane, cv::RNG::UNIFORM, 0, 256);
    const cv::Mat before = plane.clone();
    AVFrame frame{};
    frame.width = c.width, frame.height = c.height;
    frame.data[0] = luma.data(), frame.linesize[0] = stride;
    frame.data[1] = chroma.data(), frame.linesize[1] = 8;
    cor::SharpenLuma(frame, c.sharpness, scratch);

    const float s = 0.2f * c.sharpness;
    const cv::Matx33f kernel(-s, -s, -s, -s, 1.0f + 8.0f * s, -s, -s, -s, -s);
    cv::Mat want;
    cv::filter2D(before, want, CV_8U, kernel, cv::Point(-1, -1), 0.0, cv::BORDER_REPLICATE);
    cv::Mat diff;
    cv::absdiff(plane, want, diff);
    double worst = 0;
    cv::minMaxLoc(diff, nullptr, &worst);
    EXPECT_LE(worst, 1.0);
    EXPECT_LE(cv::mean(diff)[0], 0.01);
    for (uint8_t v : chroma) ASSERT_EQ(v, 99);
  }
}

// The vector path and its scalar twin give the same bytes, on rows shorter
// and longer than a vector, odd widths and strides, flat and extreme
// pictures (clamped at both ends) and sharpness of either sign; so do the
// rows shared out by a row runner in uneven strips.
TEST(SharpenLuma, TheVectorPathGivesTheScalarTwinsBytes) {
  struct Case {
    int width, height;
    float sharpness;
    int low, high;  // the picture's value range
  };
  const Case cases[] = {{17, 3, 1.0f, 0, 256},   {18, 4, 1.0f, 0, 256},    {33, 9, 0.7f, 0, 256},
                        {640, 37, 0.3f, 0, 256}, {1921, 5, 1.0f, 250, 256}, {1920, 6, 2.5f, 0, 2},
                        {101, 7, -0.4f, 0, 256}, {5760, 3, 1.0f, 0, 256}};
  cv::RNG rng(11);
  cv::Mat scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", sharpness " << c.sharpness);
    const int stride = c.width + 7;
    std::vector<uint8_t> a(size_t(stride) * c.height);
    cv::Mat plane(c.height, c.width, CV_8UC1, a.data(), stride);
    rng.fill(plane, cv::RNG::UNIFORM, c.low, c.high);
    std::vector<uint8_t> b = a, strips = a;
    AVFrame fa{}, fb{}, fs{};
    fa.width = fb.width = fs.width = c.width, fa.height = fb.height = fs.height = c.height;
    fa.data[0] = a.data(), fb.data[0] = b.data(), fs.data[0] = strips.data();
    fa.linesize[0] = fb.linesize[0] = fs.linesize[0] = stride;
    cor::SharpenLuma(fa, c.sharpness, scratch, true);
    cor::SharpenLuma(fb, c.sharpness, scratch, false);
    ASSERT_EQ(a, b);
    int calls = 0;
    cor::SharpenLuma(fs, c.sharpness, scratch, true, [&](int rows, const std::function<void(int, int)>& body) {
      // Strips of two rows and a last one of what is left, taken last first.
      for (int first = (rows - 1) / 2 * 2; first >= 0; first -= 2, ++calls) body(first, std::min(first + 2, rows));
    });
    EXPECT_GE(calls, 2);
    ASSERT_EQ(strips, a);
  }
}

TEST(SharpenLuma, NoSharpnessLeavesTheFrame) {
  std::vector<uint8_t> luma(12 * 5, 0);
  for (size_t i = 0; i < luma.size(); ++i) luma[i] = uint8_t(i * 37);
  const std::vector<uint8_t> before = luma;
  AVFrame frame{};
  frame.width = 12, frame.height = 5;
  frame.data[0] = luma.data(), frame.linesize[0] = 12;
  cv::Mat scratch;
  cor::SharpenLuma(frame, 0.0f, scratch);
  EXPECT_EQ(luma, before);
}

}  // namespace
