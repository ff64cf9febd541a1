// The multi-scale box filter's accumulation loops against cv::blur bands
// (reflect-101) and cv::Mat arithmetic, for every depth and channel count.
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "isp/multi_scale_box_filter.h"

namespace {

// Compares the filter's accumulation loops with the same sums formed by whole-matrix arithmetic. A
// random image and weight are blurred into bands, the loops add them onto a random accumulator,
// and the largest absolute difference has to stay within 1e-6 of the value range. The remaining
// cases use hand-computed numbers, empty ranges and mismatched arrays, where a refusal must leave
// the accumulator as it was.
struct Case {
  int depth;
  int channels;
};

std::string Name(const Case& c) { return "depth " + std::to_string(c.depth) + " C" + std::to_string(c.channels); }

// (a, b) converted to float, w repeated over the channels.
cv::Mat Weighted(const cv::Mat& image, const cv::Mat& w) {
  cv::Mat f, ww;
  image.convertTo(f, CV_32F);
  // The entries of rep share w's pixels. Merging them gives a weight with as many channels as the
  // image, which mul needs because it multiplies element by element.
  std::vector<cv::Mat> rep(image.channels(), w);
  cv::merge(rep, ww);
  return f.mul(ww);
}

TEST(MultiScaleBoxLoops, MatchBlurBandsAndMatArithmetic) {
  const Case cases[] = {{CV_8U, 1}, {CV_8U, 3}, {CV_16U, 1}, {CV_16U, 3}, {CV_32F, 1}, {CV_32F, 3}};
  cv::RNG rng(11);
  for (const auto& c : cases) {
    // The tolerance grows with this range: 1e-6 × 255 is about 0.00026 for 8 bits and 1e-6 × 65535
    // about 0.066 for 16 bits.
    const double top = c.depth == CV_8U ? 255 : c.depth == CV_16U ? 65535 : 1.0;
    cv::Mat image(61, 47, CV_MAKETYPE(c.depth, c.channels)), weight(61, 47, CV_32FC1);
    rng.fill(image, cv::RNG::UNIFORM, 0, top);
    rng.fill(weight, cv::RNG::UNIFORM, 0.0f, 1.0f);
    // Band 1 of the filter: box(5) minus box(17), the weight at box(5).
    cv::Mat base, next, w;
    cv::blur(image, base, cv::Size(5, 5), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
    cv::blur(image, next, cv::Size(17, 17), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
    cv::blur(weight, w, cv::Size(5, 5), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
    cv::Mat acc(image.size(), CV_32FC(c.channels));
    // A non-zero start shows that the loops add to the accumulator; one that overwrote it would
    // miss by up to 1.
    rng.fill(acc, cv::RNG::UNIFORM, -1.0f, 1.0f);

    cv::Mat band = acc.clone();
    ASSERT_TRUE(rir::MultiScaleBoxFilter::AccumulateBand(band, base, next, w)) << Name(c);
    const cv::Mat wantBand = acc + Weighted(base, w) - Weighted(next, w);
    EXPECT_LE(cv::norm(band, wantBand, cv::NORM_INF), 1e-6 * top) << Name(c);

    cv::Mat residual = acc.clone();
    ASSERT_TRUE(rir::MultiScaleBoxFilter::AccumulateResidual(residual, next, w)) << Name(c);
    const cv::Mat wantResidual = acc + Weighted(next, w);
    EXPECT_LE(cv::norm(residual, wantResidual, cv::NORM_INF), 1e-6 * top) << Name(c);
  }
}

TEST(MultiScaleBoxLoops, IntegerDifferencesDoNotWrap) {
  // 8-bit A = 10, B = 200, w = 0.5 adds -95; 16-bit likewise.
  cv::Mat acc = cv::Mat::zeros(4, 5, CV_32FC3), w(4, 5, CV_32FC1, cv::Scalar(0.5f));
  // Taken in uint8_t, 10 − 200 would wrap to 66 and add +33 instead of −95.
  const cv::Mat a(4, 5, CV_8UC3, cv::Scalar::all(10)), b(4, 5, CV_8UC3, cv::Scalar::all(200));
  ASSERT_TRUE(rir::MultiScaleBoxFilter::AccumulateBand(acc, a, b, w));
  EXPECT_EQ(cv::norm(acc - cv::Scalar::all(-95), cv::NORM_INF), 0);
  cv::Mat acc16 = cv::Mat::zeros(4, 5, CV_32FC1);
  // (3 − 60003) × 0.5 = −30000. A 16-bit wrap would give 5536 × 0.5 = 2768.
  const cv::Mat a16(4, 5, CV_16UC1, cv::Scalar(3)), b16(4, 5, CV_16UC1, cv::Scalar(60003));
  ASSERT_TRUE(rir::MultiScaleBoxFilter::AccumulateBand(acc16, a16, b16, w));
  EXPECT_EQ(cv::norm(acc16 - cv::Scalar(-30000), cv::NORM_INF), 0);
}

TEST(MultiScaleBoxLoops, OneWeightPerPixelForAllChannels) {
  float acc[6] = {0, 0, 0, 1, 1, 1};
  const uint8_t image[6] = {2, 4, 6, 8, 10, 12};
  const float w[2] = {0.5f, 2.0f};
  // The range 0 to 2 counts pixels, not elements. Pixel 0 adds 0.5 × {2, 4, 6} to 0; pixel 1 adds
  // 2 × {8, 10, 12} to 1, giving 17, 21, 25.
  rir::MultiScaleBoxFilter::AccumulateResidualRange<uint8_t, 3>(acc, image, w, 0, 2);
  const float want[6] = {1, 2, 3, 17, 21, 25};
  for (int e = 0; e < 6; ++e) EXPECT_EQ(acc[e], want[e]) << e;
}

TEST(MultiScaleBoxLoops, EmptyRangeDoesNothing) {
  float acc[3] = {1, 2, 3};
  const float a[3] = {9, 9, 9}, b[3] = {1, 1, 1}, w[1] = {1};
  rir::MultiScaleBoxFilter::AccumulateBandRange<float, 3>(acc, a, b, w, 1, 1);
  // An end before the begin counts as empty too, just like the equal bounds above.
  rir::MultiScaleBoxFilter::AccumulateBandRange<float, 3>(acc, a, b, w, 1, 0);
  rir::MultiScaleBoxFilter::AccumulateResidualRange<float, 3>(acc, a, w, 0, 0);
  EXPECT_EQ(acc[0], 1);
  EXPECT_EQ(acc[1], 2);
  EXPECT_EQ(acc[2], 3);
  // And images without pixels leave an empty accumulator alone.
  cv::Mat empty;
  EXPECT_FALSE(rir::MultiScaleBoxFilter::AccumulateResidual(empty, cv::Mat(), cv::Mat()));
}

TEST(MultiScaleBoxLoops, MismatchedImagesAreRefused) {
  const cv::Mat w(4, 4, CV_32FC1, cv::Scalar(1)), img(4, 4, CV_8UC3, cv::Scalar::all(1));
  cv::Mat acc = cv::Mat::zeros(4, 4, CV_32FC3);
  // The refusals in turn: the two images differ in depth, the weight is double, the sizes differ,
  // the image depth is signed 8-bit and, last, the accumulator is double.
  EXPECT_FALSE(rir::MultiScaleBoxFilter::AccumulateBand(acc, img, cv::Mat(4, 4, CV_16UC3), w));
  EXPECT_FALSE(rir::MultiScaleBoxFilter::AccumulateBand(acc, img, img, cv::Mat(4, 4, CV_64FC1)));
  EXPECT_FALSE(rir::MultiScaleBoxFilter::AccumulateResidual(acc, cv::Mat(4, 5, CV_8UC3), w));
  EXPECT_FALSE(rir::MultiScaleBoxFilter::AccumulateResidual(acc, cv::Mat(4, 4, CV_8SC3), w));
  cv::Mat accDouble = cv::Mat::zeros(4, 4, CV_64FC3);
  EXPECT_FALSE(rir::MultiScaleBoxFilter::AccumulateResidual(accDouble, img, w));
  // countNonZero takes one channel, hence the reshape.
  EXPECT_EQ(cv::countNonZero(acc.reshape(1)), 0);
}

}  // namespace
