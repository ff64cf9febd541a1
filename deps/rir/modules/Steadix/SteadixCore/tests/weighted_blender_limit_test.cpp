// The host weighted accumulator at the limit of its 32-bit sums: the sums are
// set just below it instead of feeding tens of thousands of images.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "steadix/weighted_blender.h"

namespace steadix {
namespace {

constexpr int kMax = WeightedBlender::kMaxWeightSum;

TEST(WeightedBlenderLimitTest, TheLimitKeepsEveryColourSumInRange) {
  EXPECT_EQ(kMax, 8421504);
  // 33025 opaque white images fit in a 32-bit colour sum, 33026 do not.
  EXPECT_LE(33025LL * 255 * 255, 2147483647LL);
  EXPECT_GT(33026LL * 255 * 255, 2147483647LL);
  EXPECT_LE(33025 * 255, kMax);
  EXPECT_GT(33026 * 255, kMax);
}

TEST(WeightedBlenderLimitTest, OpaqueWhiteUpToTheLimitThenRefused) {
  WeightedBlender blender(3, 2);
  // The state after 33024 opaque white images.
  const int n = 33024;
  blender.SetSums(cv::Mat(2, 3, CV_32SC3, cv::Scalar::all(n * 255 * 255)),
                  cv::Mat(2, 3, CV_32SC1, cv::Scalar(n * 255)));
  const cv::Mat white(2, 3, CV_8UC4, cv::Scalar::all(255));
  blender.Feed(white);  // the 33025th
  EXPECT_EQ(blender.ColourSums().at<cv::Vec3i>(1, 2), cv::Vec3i::all(33025 * 255 * 255));
  EXPECT_EQ(blender.WeightSums().at<int>(1, 2), 33025 * 255);
  const cv::Mat colour = blender.ColourSums().clone(), weight = blender.WeightSums().clone();
  try {
    blender.Feed(white);
    ADD_FAILURE() << "the 33026th opaque image was accepted";
  } catch (const cv::Exception& e) {
    EXPECT_EQ(e.code, cv::Error::StsOutOfRange);
  }
  EXPECT_EQ(cv::norm(blender.ColourSums(), colour, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(blender.WeightSums(), weight, cv::NORM_INF), 0.0);
  cv::Mat out;
  blender.Normalize(out);
  EXPECT_EQ(cv::norm(out, cv::Mat(2, 3, CV_8UC3, cv::Scalar::all(255)), cv::NORM_INF), 0.0);

  blender.Reset();
  blender.Feed(white);
  EXPECT_EQ(blender.WeightSums().at<int>(0, 0), 255);
}

TEST(WeightedBlenderLimitTest, OnlyThePixelThatWouldPassTheLimitDecides) {
  // One pixel 100 below the limit, the others empty: an alpha of 100 there
  // still fits, 101 does not, and transparent pixels there never matter.
  const struct {
    int alphaAtFullPixel;
    bool accepted;
  } cases[] = {{0, true}, {100, true}, {101, false}, {255, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alphaAtFullPixel);
    WeightedBlender blender(4, 3);
    cv::Mat colour(3, 4, CV_32SC3, cv::Scalar::all(0)), weight(3, 4, CV_32SC1, cv::Scalar(0));
    weight.at<int>(2, 1) = kMax - 100;
    colour.at<cv::Vec3i>(2, 1) = cv::Vec3i(10 * (kMax - 100), 20 * (kMax - 100), 30 * (kMax - 100));
    blender.SetSums(colour, weight);
    cv::Mat image(3, 4, CV_8UC4, cv::Scalar(10, 20, 30, 255));
    image.at<cv::Vec4b>(2, 1) = cv::Vec4b(10, 20, 30, static_cast<uchar>(c.alphaAtFullPixel));
    if (c.accepted) {
      blender.Feed(image);
      EXPECT_EQ(blender.WeightSums().at<int>(2, 1), kMax - 100 + c.alphaAtFullPixel);
      EXPECT_EQ(blender.WeightSums().at<int>(0, 0), 255);
      // Past the fast path every further feed is checked exactly: the full
      // pixel refuses anything above what is left.
      cv::Mat more = image.clone();
      more.at<cv::Vec4b>(2, 1)[3] = static_cast<uchar>(100 - c.alphaAtFullPixel + 1);
      EXPECT_THROW(blender.Feed(more), cv::Exception);
      more.at<cv::Vec4b>(2, 1)[3] = static_cast<uchar>(100 - c.alphaAtFullPixel);
      blender.Feed(more);
      EXPECT_EQ(blender.WeightSums().at<int>(2, 1), kMax);
      cv::Mat out;
      blender.Normalize(out);
      EXPECT_EQ(out.at<cv::Vec3b>(2, 1), cv::Vec3b(10, 20, 30));
    } else {
      EXPECT_THROW(blender.Feed(image), cv::Exception);
      EXPECT_EQ(cv::norm(blender.ColourSums(), colour, cv::NORM_INF), 0.0);
      EXPECT_EQ(cv::norm(blender.WeightSums(), weight, cv::NORM_INF), 0.0);
    }
  }
}

TEST(WeightedBlenderLimitTest, SetSumsRefusesWhatTheAccumulatorCannotHold) {
  WeightedBlender blender(2, 2);
  const cv::Mat colour(2, 2, CV_32SC3, cv::Scalar::all(0));
  const cv::Mat refusedWeights[] = {cv::Mat(2, 2, CV_32SC1, cv::Scalar(kMax + 1)),
                                    cv::Mat(2, 2, CV_32SC1, cv::Scalar(-1)),
                                    cv::Mat(2, 3, CV_32SC1, cv::Scalar(0)),
                                    cv::Mat(2, 2, CV_32FC1, cv::Scalar(0))};
  for (const cv::Mat& w : refusedWeights) EXPECT_THROW(blender.SetSums(colour, w), cv::Exception);
  EXPECT_THROW(blender.SetSums(cv::Mat(2, 2, CV_32SC4, cv::Scalar::all(0)),
                               cv::Mat(2, 2, CV_32SC1, cv::Scalar(0))),
               cv::Exception);
}

}  // namespace
}  // namespace steadix
