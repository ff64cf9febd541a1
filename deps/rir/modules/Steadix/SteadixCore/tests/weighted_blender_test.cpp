// The host weighted accumulator: a table of feeds and their means, and the
// images it refuses.
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "steadix/weighted_blender.h"

namespace steadix {
namespace {

// Feeds small BGRA images to the weighted accumulator and checks what Normalize returns: the
// alpha-weighted mean per pixel, or zero where no weight was gathered. The tests also show that
// Reset forgets earlier feeds, that a refused image leaves the sums as they were, and that a
// refused output keeps its pixels.
cv::Mat Pixel(int b, int g, int r, int a) { return cv::Mat(1, 1, CV_8UC4, cv::Scalar(b, g, r, a)); }

TEST(WeightedBlenderTest, MeansOfATableOfFeeds) {
  // In the first row blue is (10 * 1 + 30 * 3) / 4 = 25; in the second 2.5 rounds to 2 and 3.5 to
  // 4.
  const struct {
    const char* what;
    std::vector<cv::Mat> feeds;
    int outputChannels;  // 0: empty output
    cv::Scalar expected;
  } cases[] = {
      {"alpha 1 and 3", {Pixel(10, 20, 30, 1), Pixel(30, 40, 50, 3)}, 0, {25, 35, 45}},
      {"halves round to even", {Pixel(2, 3, 0, 1), Pixel(3, 4, 0, 1)}, 0, {2, 4, 0}},
      {"four-channel output", {Pixel(10, 20, 30, 1), Pixel(30, 40, 50, 3)}, 4, {25, 35, 45, 255}},
      {"no weight", {Pixel(200, 100, 50, 0)}, 3, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WeightedBlender blender(1, 1);
    for (const cv::Mat& f : c.feeds) blender.Feed(f);
    cv::Mat out;
    // The 7s must be overwritten even in the row without weight, which expects 0.
    if (c.outputChannels) out = cv::Mat(1, 1, CV_8UC(c.outputChannels), cv::Scalar::all(7));
    blender.Normalize(out);
    ASSERT_EQ(out.channels(), c.outputChannels ? c.outputChannels : 3);
    for (int k = 0; k < out.channels(); ++k) EXPECT_EQ(out.ptr<uchar>(0)[k], c.expected[k]) << k;
  }
}

TEST(WeightedBlenderTest, OpaqueImageComesBackAndResetClears) {
  cv::Mat image(9, 13, CV_8UC4);
  cv::randu(image, 0, 256);
  cv::Mat alpha(9, 13, CV_8UC1, cv::Scalar(255));
  // Copies the 255 plane over channel 3, so each pixel's mean is v * 255 / 255 = v and the random
  // image returns exactly.
  const int toAlpha[] = {0, 3};
  cv::mixChannels(&alpha, 1, &image, 1, toAlpha, 1);
  // A larger fed image: only the accumulator's corner counts.
  cv::Mat larger(12, 20, CV_8UC4, cv::Scalar(1, 1, 1, 255));
  image.copyTo(larger(cv::Rect(0, 0, 13, 9)));
  WeightedBlender blender(13, 9);
  blender.Feed(cv::Mat(9, 13, CV_8UC4, cv::Scalar(90, 80, 70, 200)));
  blender.Reset();
  blender.Feed(larger);
  cv::Mat out, bgr;
  blender.Normalize(out);
  bgr.create(9, 13, CV_8UC3);
  const int firstThree[] = {0, 0, 1, 1, 2, 2};
  cv::mixChannels(&image, 1, &bgr, 1, firstThree, 3);
  EXPECT_EQ(cv::norm(out, bgr, cv::NORM_INF), 0.0);
}

TEST(WeightedBlenderTest, RefusedImagesChangeNothing) {
  WeightedBlender blender(4, 3);
  blender.Feed(cv::Mat(3, 4, CV_8UC4, cv::Scalar(10, 20, 30, 2)));
  const cv::Mat colour = blender.ColourSums().clone(), weight = blender.WeightSums().clone();
  // Too few rows, too few columns, three channels, 16-bit depth: each breaks one condition.
  const cv::Mat fed[] = {cv::Mat(2, 4, CV_8UC4, cv::Scalar::all(9)), cv::Mat(3, 3, CV_8UC4, cv::Scalar::all(9)),
                         cv::Mat(3, 4, CV_8UC3, cv::Scalar::all(9)), cv::Mat(3, 4, CV_16UC4, cv::Scalar::all(9))};
  for (const cv::Mat& f : fed) {
    EXPECT_THROW(blender.Feed(f), cv::Exception);
    EXPECT_EQ(cv::norm(blender.ColourSums(), colour, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(blender.WeightSums(), weight, cv::NORM_INF), 0.0);
  }
  // Two rows cannot hold the 3-row result; the call has to throw before it writes or reallocates
  // the output.
  cv::Mat small(2, 4, CV_8UC3, cv::Scalar::all(7));
  EXPECT_THROW(blender.Normalize(small), cv::Exception);
  EXPECT_EQ(cv::norm(small, cv::Mat(2, 4, CV_8UC3, cv::Scalar::all(7)), cv::NORM_INF), 0.0);
}

}  // namespace
}  // namespace steadix
