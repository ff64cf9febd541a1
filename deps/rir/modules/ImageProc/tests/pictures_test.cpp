// The histogram record and picture, the power-law table and the blue-excess
// clamp.
#include <gtest/gtest.h>

#include <cmath>

#include "imageProc/imageProc.h"
#include "llog_testing/log_capture.h"

namespace {

using namespace rir::imageProc;

TEST(Histogram, FractionsSumToOneAndDrawTheBars) {
  cv::Mat img(40, 50, CV_8UC3);
  cv::RNG(3).fill(img, cv::RNG::UNIFORM, 0, 256);
  // A tenth of the pixels at (10, 20, 30): lightness (10 + 30 + 1) / 2 = 20.
  img(cv::Rect(0, 0, 50, 4)).setTo(cv::Scalar(10, 20, 30));
  // Starts with three entries of 5 so that stale contents show: the call has to resize the record
  // to 256 and overwrite it, or the sums below miss 1.
  std::vector<cv::Vec4f> record(3, cv::Vec4f::all(5));
  cv::Mat picture;
  ASSERT_EQ(histogram(img, record, picture), 0);
  ASSERT_EQ(record.size(), 256u);
  cv::Vec4d sum = cv::Vec4d::all(0);
  for (const cv::Vec4f& e : record)
    for (int c = 0; c < 4; ++c) sum[c] += e[c];
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(sum[c], 1.0, 1e-5);
  // Counted independently.
  int counts[4] = {};
  // The random part can also hit these values, so the expected counts are taken from the pixels,
  // not assumed to be the 200 painted ones.
  for (int y = 0; y < img.rows; ++y) {
    for (int x = 0; x < img.cols; ++x) {
      const cv::Vec3b p = img.at<cv::Vec3b>(y, x);
      counts[0] += p[0] == 10, counts[1] += p[1] == 20, counts[2] += p[2] == 30;
      counts[3] += (std::min({p[0], p[1], p[2]}) + std::max({p[0], p[1], p[2]}) + 1) / 2 == 20;
    }
  }
  EXPECT_FLOAT_EQ(record[10][0], counts[0] / 2000.0f);
  EXPECT_FLOAT_EQ(record[20][1], counts[1] / 2000.0f);
  EXPECT_FLOAT_EQ(record[30][2], counts[2] / 2000.0f);
  EXPECT_FLOAT_EQ(record[20][3], counts[3] / 2000.0f);
  // Over 2 % of the pixels fill a column; grey above the shortest bar.
  ASSERT_EQ(picture.size(), cv::Size(256, 128));
  ASSERT_EQ(picture.type(), CV_8UC3);
  EXPECT_EQ(picture.at<cv::Vec3b>(0, 10)[0], 255);
  EXPECT_EQ(picture.at<cv::Vec3b>(0, 20)[1], 255);
  EXPECT_EQ(picture.at<cv::Vec3b>(0, 30)[2], 255);
  // First row of the blue bar in column 100. A bar covers 50 × fraction of the 128 rows: 7 of 2000
  // pixels give (1 - 0.175) × 128 = 105.6, so row 105. The max stops a fraction above 0.02 from
  // going negative.
  const int top = static_cast<int>(std::max(0.0f, (1.0f - 50.0f * record[100][0]) * 128.0f));
  EXPECT_EQ(picture.at<cv::Vec3b>(127, 100)[0], 255);
  // A bar that reaches row 0 has no row above it to read.
  if (top > 0) {
    EXPECT_EQ(picture.at<cv::Vec3b>(top - 1, 100)[0], 128);
  }
  // Other types are refused, nothing written.
  cv::Mat grey(4, 4, CV_8UC1, cv::Scalar(1)), untouched(2, 2, CV_8UC1, cv::Scalar(3));
  std::vector<cv::Vec4f> kept(2);
  llog_testing::LogCapture log;
  EXPECT_EQ(histogram(grey, kept, untouched), -2);
  EXPECT_EQ(kept.size(), 2u);
  EXPECT_EQ(untouched.size(), cv::Size(2, 2));
  EXPECT_EQ(llog_testing::occurrences(log.text(), "Histogram Error code : -2"), 1u);
}

// Four channels, so the fourth byte of a pixel must go through the table like the other three.
TEST(Gamma, EveryByteThroughThePowerTable) {
  cv::Mat img(20, 30, CV_8UC4);
  cv::RNG(4).fill(img, cv::RNG::UNIFORM, 0, 256);
  for (double e : {0.45, 1.0, 2.2}) {
    cv::Mat out;
    ASSERT_EQ(gamma(img, out, e), 0);
    ASSERT_EQ(out.type(), img.type());
    for (int y = 0; y < img.rows; ++y) {
      for (int i = 0; i < img.cols * 4; ++i) {
        const int v = img.ptr<uint8_t>(y)[i];
        // Adding 0.5 before the cast rounds to nearest: 128 at exponent 2.2 gives 55.98, hence 56.
        // The power is taken in float, as a double could round differently near a half.
        const int expected = static_cast<int>(255.0f * std::pow(v / 255.0f, static_cast<float>(e)) + 0.5f);
        ASSERT_EQ(out.ptr<uint8_t>(y)[i], expected) << e << " " << v;
      }
    }
  }
}

TEST(ClampBlueToGreen, CutsTheBlueExcess) {
  struct Case {
    cv::Vec3b in, out;
  };
  // Pixels are blue, green, red, and the reduced red is truncated: 200 - 0.33 × 50 = 183.5 gives
  // 183, and 255 - 0.33 × 255 = 170.85 gives 170. In the third case 110 - 33 = 77 is raised to the
  // green 100.
  const Case cases[] = {
      {{50, 100, 200}, {50, 100, 200}},   // blue below green: unchanged
      {{150, 100, 200}, {100, 100, 183}}, // red loses 0.33 × 50
      {{200, 100, 110}, {100, 100, 100}}, // but never below green
      {{200, 100, 50}, {100, 100, 50}},   // red under green stays
      {{255, 0, 255}, {0, 0, 170}},
  };
  cv::Mat img(1, 5, CV_8UC3);
  for (int i = 0; i < 5; ++i) img.at<cv::Vec3b>(i) = cases[i].in;
  cv::Mat out;
  ASSERT_EQ(clampBlueToGreen(img, out, 0), 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out.at<cv::Vec3b>(i), cases[i].out) << i;
  // Flag 0 starts from the source again; another flag works on the output.
  cv::Mat again = out.clone();
  // Differs from the source pixel (50, 100, 200), so the result tells which image was read: blue
  // 250 drops to green 0 only if the output was.
  again.at<cv::Vec3b>(0) = cv::Vec3b(250, 0, 0);
  ASSERT_EQ(clampBlueToGreen(img, again, 1), 0);
  EXPECT_EQ(again.at<cv::Vec3b>(0), cv::Vec3b(0, 0, 0));
  ASSERT_EQ(clampBlueToGreen(img, again, 0), 0);
  EXPECT_EQ(again.at<cv::Vec3b>(0), cases[0].out);

  llog_testing::LogCapture log;
  cv::Mat kept(2, 2, CV_8UC1, cv::Scalar(3));
  EXPECT_EQ(clampBlueToGreen(cv::Mat(), kept, 0), -1);
  EXPECT_EQ(clampBlueToGreen(cv::Mat(3, 3, CV_16UC3), kept, 0), -2);
  EXPECT_EQ(kept.size(), cv::Size(2, 2));
  // The prefix leaves out the code, so the -1 and -2 messages both count.
  EXPECT_EQ(llog_testing::occurrences(log.text(), "ClampBlueToGreen Error code : "), 2u);
}

}  // namespace
