// The night photo: a dark chart shot nine times with noise and sub-pixel
// shifts; the frame-count, size and stop rules; the lift table's closed
// form and the chroma step.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "llog_testing/log_capture.h"
#include "night_scene.h"
#include "rir/nightChroma.h"
#include "rir/superNight.h"

namespace {

using llog_testing::LogCapture;
using night_test::Chart;
using night_test::FlatInside;
using night_test::MeanLevel;
using night_test::RelativeNoise;
using night_test::Shot;

const cv::Size kSize(320, 240);
constexpr double kNoise = 6.0;

std::vector<cv::Mat> Burst(cv::Size size, int count) {
  const cv::Mat chart = Chart(size, 30.0);
  std::vector<cv::Mat> frames;
  for (int k = 0; k < count; ++k) frames.push_back(Shot(chart, k, kNoise));
  return frames;
}

TEST(SuperNight, BrighterAndCleanerThanOneLiftedFrame) {
  std::vector<cv::Mat> frames = Burst(kSize, 9);
  // Cloned now because run empties the frames it is given; a plain cv::Mat copy would share pixels
  // with the list.
  const cv::Mat dark = frames[1].clone();
  cv::Mat lifted = dark.clone();
  rir::superNight::liftBrightness(lifted);

  rir::superNight night;
  cv::Mat photo;
  const rir::Status s = night.run(frames, photo);
  ASSERT_TRUE(s.ok()) << s;
  ASSERT_EQ(photo.size(), kSize);
  ASSERT_EQ(photo.type(), CV_8UC3);
  // The denoiser took eight frames and released them.
  ASSERT_EQ(frames.size(), 8u);
  for (const cv::Mat& f : frames) EXPECT_TRUE(f.empty());

  const double m = MeanLevel(photo), mDark = MeanLevel(dark), mLift = MeanLevel(lifted);
  EXPECT_GT(m, mDark);
  EXPECT_LT(m, mLift);
  // Averaging eight frames of independent noise leaves 1 / sqrt(8), about 0.35, of it, so the
  // factor 0.5 below is not a tight bound.
  const double noise = RelativeNoise(photo, FlatInside(kSize));
  const double liftedNoise = RelativeNoise(lifted, FlatInside(kSize));
  // Eight frames averaged and a DCT step: well under half one lifted frame's.
  EXPECT_LT(noise, 0.5 * liftedNoise) << noise << " vs " << liftedNoise;
}

TEST(SuperNight, DenoiserListOrder) {
  std::vector<cv::Mat> frames;
  // Frame k is filled with 10 k, so any pixel names the frame it came from.
  for (int k = 0; k < 9; ++k) frames.emplace_back(4, 4, CV_8UC3, cv::Scalar::all(k * 10));
  // Frame 3 ends at index 3 again; an equal data pointer there shows that the list was reordered
  // by moving headers, with no pixels copied.
  const uchar* shared = frames[3].data;
  const cv::Mat first = rir::superNight::takeExposureFrames(frames);
  ASSERT_EQ(frames.size(), 8u);
  EXPECT_EQ(first.at<cv::Vec3b>(0, 0)[0], 0);
  const int order[8] = {1, 8, 2, 3, 4, 5, 6, 7};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(frames[size_t(i)].at<cv::Vec3b>(0, 0)[0], order[i] * 10) << i;
  EXPECT_EQ(frames[3].data, shared);
}

TEST(SuperNight, WrongFrameCountsAreRefused) {
  for (int count : {8, 10}) {
    std::vector<cv::Mat> frames = Burst(cv::Size(32, 16), count);
    cv::Mat output(2, 2, CV_8UC3, cv::Scalar(1, 2, 3));
    // The address is compared as well as the pixels, so an output reallocated with equal contents
    // would fail too.
    const uchar* before = output.data;
    LogCapture log;
    const rir::Status s = rir::superNight().run(frames, output);
    EXPECT_EQ(s.code, rir::kInvalidParam);
    EXPECT_TRUE(s.message.empty());
    EXPECT_EQ(llog_testing::occurrences(log.text(), "input images count:" + std::to_string(count) + " != 9"), 1u)
        << log.text();
    EXPECT_EQ(frames.size(), size_t(count));
    for (const cv::Mat& f : frames) EXPECT_FALSE(f.empty());
    EXPECT_EQ(output.data, before);
    EXPECT_EQ(output.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
  }
}

TEST(SuperNight, OddSizesAreAnException) {
  // One side is odd in each size. I420 holds one chroma sample per 2 x 2 block, and OpenCV's
  // conversion to it throws for an odd side.
  for (cv::Size size : {cv::Size(65, 48), cv::Size(64, 49)}) {
    std::vector<cv::Mat> frames = Burst(size, 9);
    cv::Mat output;
    LogCapture log;
    const rir::Status s = rir::superNight().run(frames, output);
    EXPECT_EQ(s.code, rir::kException) << s;
    EXPECT_TRUE(output.empty());
  }
}

TEST(SuperNight, StopBeforeTheCallLeavesTheOutput) {
  std::vector<cv::Mat> frames = Burst(cv::Size(96, 64), 9);
  rir::superNight night;
  // Set before run, yet the flag takes effect after the denoising, as the emptied frames at the
  // end show.
  night.cancel_ = true;
  cv::Mat output(3, 3, CV_8UC3, cv::Scalar(7, 8, 9));
  const uchar* before = output.data;
  const rir::Status s = night.run(frames, output);
  EXPECT_EQ(s.code, rir::kCanceled);
  EXPECT_TRUE(s.message.empty());
  EXPECT_EQ(output.data, before);
  EXPECT_EQ(output.size(), cv::Size(3, 3));
  EXPECT_EQ(output.at<cv::Vec3b>(2, 2), cv::Vec3b(7, 8, 9));
  // The denoising ran: the frames were taken.
  for (const cv::Mat& f : frames) EXPECT_TRUE(f.empty());
}

// A denoiser failure (frames of mixed sizes) is returned, nothing merged.
TEST(SuperNight, DenoiserFailureIsReturned) {
  std::vector<cv::Mat> frames = Burst(cv::Size(64, 48), 9);
  frames[5] = cv::Mat(32, 32, CV_8UC3, cv::Scalar::all(20));
  cv::Mat output(2, 2, CV_8UC3, cv::Scalar(4, 5, 6));
  const rir::Status s = rir::superNight().run(frames, output);
  EXPECT_EQ(s.code, rir::kInvalidParam) << s;
  // The text matters here: a wrong frame count gives the same code, but with an empty message.
  EXPECT_EQ(s.message, "frame size change");
  EXPECT_EQ(output.size(), cv::Size(2, 2));
  EXPECT_EQ(output.at<cv::Vec3b>(0, 0), cv::Vec3b(4, 5, 6));
}

TEST(SuperNight, DenoiserOpenFailureIsReturned) {
  std::vector<cv::Mat> frames = Burst(cv::Size(32, 16), 9);
  rir::superNight night;
  night.computeType_ = rir::kComputeMetal;
  cv::Mat output;
  EXPECT_EQ(night.run(frames, output).code, rir::kUnsupport);
  EXPECT_TRUE(output.empty());
}

TEST(SuperNight, LiftExponentAndTable) {
  // The closed form ln(90/255) / ln(mean/255) gives 1 for 90 and about 4.3 for 200, both cut to
  // the upper limit 0.8. For 255 the divisor is ln 1 = 0, and the expected answer is the lower
  // limit 0.5.
  const struct {
    float mean, p;
  } cases[] = {{255.0f, 0.5f}, {90.0f, 0.8f}, {200.0f, 0.8f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(rir::superNight::liftExponent(c.mean), c.p) << c.mean;
  // Below 32 the mean counts as 32: ln(90/255) / ln(32/255), just above 0.5.
  const float dark32 = std::log(0.3529412f) / std::log(32.0f / 255.0f);
  for (float m : {0.0f, 10.0f, 31.0f, 32.0f}) EXPECT_FLOAT_EQ(rir::superNight::liftExponent(m), dark32) << m;
  EXPECT_NEAR(dark32, 0.5f, 0.002f);
  // In between: the exponent that takes the mean to 90.
  const float p = rir::superNight::liftExponent(60.0f);
  // For 60 the exponent is about 0.72, inside the limits 0.5 and 0.8, so the mean really reaches
  // 90.
  EXPECT_NEAR(255.0 * std::pow(60.0 / 255.0, double(p)), 90.0, 0.01);
  // 5 / 0.5018 is about 9.96, hence the tolerance of 0.04; a mean of 100 is past 90 and gives 5 /
  // 0.8 = 6.25.
  EXPECT_NEAR(5.0f / rir::superNight::liftExponent(10.0f), 10.0f, 0.04f);
  EXPECT_NEAR(5.0f / rir::superNight::liftExponent(100.0f), 6.25f, 1e-6f);

  for (float e : {0.5f, 0.65f, 0.8f}) {
    int t[256];
    rir::superNight::liftTable(e, t);
    EXPECT_EQ(t[0], 0);
    for (int j = 0; j < 256; ++j) {
      // a is the power curve, b a straight line of slope 2 / e. For e = 0.5 the line is lower up
      // to j = 15 (60 against 61) and the curve from j = 16 (63 against 64).
      const int a = int(std::pow(float(j) / 255.0f, e) * 255.0f), b = int(float(2 * j) / e);
      ASSERT_EQ(t[j], std::min(a, b)) << e << " " << j;
      ASSERT_LE(t[j], 255);
      if (j > 0) { ASSERT_GE(t[j], t[j - 1]); }
    }
  }
  int t[256];
  rir::superNight::liftTable(0.5f, t);
  EXPECT_EQ(t[1], 4);  // the slope limit, not 15
  EXPECT_EQ(t[255], 255);

  // All white: the exponent is clamped to 0.5 and white stays white.
  cv::Mat white(8, 8, CV_8UC3, cv::Scalar::all(255));
  EXPECT_FLOAT_EQ(rir::superNight::liftBrightness(white), 0.5f);
  EXPECT_EQ(cv::countNonZero(white.reshape(1) != 255), 0);
  // A dark image: every byte through the table of its exponent.
  cv::Mat dark(6, 10, CV_8UC3), expected;
  // Values stay below 40 and average near 20, under the floor of 32, so the exponent must be
  // dark32.
  cv::randu(dark, 0, 40);
  expected = dark.clone();
  int td[256];
  rir::superNight::liftTable(dark32, td);
  for (uchar* b = expected.data; b != expected.dataend; ++b) *b = uchar(td[*b]);
  EXPECT_FLOAT_EQ(rir::superNight::liftBrightness(dark), dark32);
  EXPECT_EQ(cv::norm(dark, expected, cv::NORM_INF), 0.0);
}

TEST(SuperNight, ChromaStepKeepsLuma) {
  const cv::Mat shot = Shot(Chart(cv::Size(128, 96), 60.0), 1, 10.0);
  rir::NightChromaScratch s;
  // The I420 matrix is 128 wide and 144 high: 96 rows of luma, then 24 rows each of U and V.
  cv::cvtColor(shot, s.i420, cv::COLOR_BGR2YUV_I420);
  const cv::Mat before = s.i420.clone();
  rir::smoothI420Chroma(s, shot.rows, shot.cols);
  const cv::Rect luma(0, 0, shot.cols, shot.rows);
  EXPECT_EQ(cv::norm(s.i420(luma), before(luma), cv::NORM_INF), 0.0);
  const cv::Rect chroma(0, shot.rows, shot.cols, shot.rows / 2);
  EXPECT_GT(cv::norm(s.i420(chroma), before(chroma), cv::NORM_INF), 0.0);
  // The chroma is smoother than before.
  cv::Mat u0(shot.rows / 2, shot.cols / 2, CV_8UC1, const_cast<uchar*>(before.ptr(shot.rows)));
  // A header over the U plane, with no copy: its 48 rows of 64 bytes are packed into 24 rows of
  // the matrix, so the step is 64, not 128.
  cv::Mat u1(shot.rows / 2, shot.cols / 2, CV_8UC1, s.i420.ptr(shot.rows));
  cv::Mat l0, l1;
  // The Laplacian answers to pixel-to-pixel change, so its norm measures roughness; smoothing has
  // to bring it below half.
  cv::Laplacian(u0, l0, CV_32F);
  cv::Laplacian(u1, l1, CV_32F);
  EXPECT_LT(cv::norm(l1), 0.5 * cv::norm(l0));

  // The BGR form: the same as converting, smoothing and converting back.
  cv::Mat image = shot.clone(), expected;
  rir::superNight::smoothChroma(image);
  cv::cvtColor(s.i420, expected, cv::COLOR_YUV2BGR_I420);
  EXPECT_EQ(cv::norm(image, expected, cv::NORM_INF), 0.0);
}

}  // namespace
