/*
 * Checks the DCT denoiser from the bare 8x8 transforms up to whole images. The transform tests
 * compare with OpenCV's own DCT; the image tests look at the mask, padding, caching, error codes
 * and noise reduction, partly by reading the working buffers through impl(). The inputs are
 * constant or random, and tolerances separate float rounding from results that must match exactly.
 */
#include <gtest/gtest.h>

#include <iostream>

#include <opencv2/imgproc.hpp>
#include <opencv2/xphoto.hpp>

#include "dctDenoiseImpl.h"
#include "llog_testing/log_capture.h"
#include "rir/dctDenoise.h"

namespace {

cv::Mat randomBlock(uint64_t seed, double hi) {
  cv::Mat b(8, 8, CV_32FC1);
  cv::RNG rng(seed);
  rng.fill(b, cv::RNG::UNIFORM, 0.0, hi);
  return b;
}

// Blurred noise stretched so that its minimum lands on 48 and its maximum on 208 (128 minus and
// plus 80). That leaves about three sigma of headroom at either end when noise of sigma 15 is
// added, so little of it is clipped to 8 bits.
cv::Mat smoothImage(cv::Size size, uint64_t seed) {
  cv::Mat n(size, CV_32FC1);
  cv::RNG rng(seed);
  rng.fill(n, cv::RNG::UNIFORM, -1.0, 1.0);
  cv::GaussianBlur(n, n, cv::Size(), 3.0);
  double lo, hi;
  cv::minMaxLoc(n, &lo, &hi);
  cv::Mat out;
  cv::Mat((n - (lo + hi) / 2) * (160.0 / (hi - lo)) + 128.0).convertTo(out, CV_8UC1);
  return out;
}

TEST(Dct8x8, ForwardPassIsTheOrthonormalDct) {
  for (uint64_t seed : {1, 2, 3}) {
    cv::Mat b = randomBlock(seed, 1.0), expected;
    cv::dct(b, expected);
    cv::Mat ours = b.clone();
    rir::dctForward8x8(ours.ptr<float>());
    // The pass leaves the coefficients transposed.
    EXPECT_LE(cv::norm(ours.t(), expected, cv::NORM_INF), 1e-4) << seed;
  }
}

// At threshold 0 a coefficient is dropped only if it is already 0, so this measures the error of
// the forward and inverse passes together.
TEST(Dct8x8, ThresholdZeroReturnsTheBlock) {
  for (uint64_t seed : {4, 5, 6}) {
    cv::Mat b = randomBlock(seed, 1.0), ours = b.clone();
    rir::dctThreshold8x8(ours.ptr<float>(), 0.0f);
    EXPECT_LE(cv::norm(ours, b, cv::NORM_INF), 1e-4) << seed;
    // Pixel values: the inverse constants carry six digits.
    cv::Mat p = randomBlock(seed, 255.0), q = p.clone();
    rir::dctThreshold8x8(q.ptr<float>(), 0.0f);
    EXPECT_LE(cv::norm(q, p, cv::NORM_INF), 2e-3) << seed;
  }
}

// The input is built from chosen coefficients by an inverse DCT. The transposed layout does not
// matter here: the threshold treats positions alike except for index 0, which a transpose leaves
// in place.
TEST(Dct8x8, ThresholdKeepsTheZeroFrequencyAndStrongCoefficients) {
  cv::Mat coefficients = cv::Mat::zeros(8, 8, CV_32FC1), block, expected;
  coefficients.at<float>(0, 0) = 0.5f;   // below the threshold, kept
  coefficients.at<float>(2, 3) = 40.0f;  // above
  coefficients.at<float>(5, 1) = -9.0f;  // below
  coefficients.at<float>(7, 7) = -30.0f; // above
  cv::idct(coefficients, block);
  coefficients.at<float>(5, 1) = 0.0f;
  cv::idct(coefficients, expected);
  rir::dctThreshold8x8(block.ptr<float>(), 10.0f);
  EXPECT_LE(cv::norm(block, expected, cv::NORM_INF), 1e-4);
}

TEST(DctDenoise, BlockMaskIsDrawnByCvRng) {
  rir::dctDenoise dn;
  cv::Mat image(37, 45, CV_8UC3, cv::Scalar(10, 20, 30));
  ASSERT_EQ(dn.denoise(image, 5).code, 0);
  const cv::Mat& mask = dn.impl()->positionMask_;
  ASSERT_EQ(mask.rows, 37 + 16);
  ASSERT_EQ(mask.cols, 64);  // 45 + 16 = 61, padded to a multiple of 4
  cv::Mat expected = cv::Mat::zeros(mask.size(), CV_8UC1);
  cv::RNG rng(0xFFFFFFFF);
  for (int i = 2; i < mask.rows - 2; i += 4)
    for (int j = 2; j < mask.cols - 2; j += 4) {
      // The draw order matters: the first number moves the column, the second the row.
      const unsigned a = rng.next(), b = rng.next();
      expected.at<uint8_t>(i + static_cast<int>(b % 4) - 2, j + static_cast<int>(a % 4) - 2) = 1;
    }
  EXPECT_EQ(cv::norm(mask, expected, cv::NORM_INF), 0.0);
  // Each cell holds its own jitter, so no two draws can share a pixel. For 53 x 64 that makes 13 *
  // 15 = 195 ones.
  EXPECT_EQ(cv::countNonZero(mask), ((mask.rows - 4 + 3) / 4) * ((mask.cols - 4 + 3) / 4));
}

// A constant plane has only a zero-frequency coefficient, which is kept at any sigma, and sigma 0
// removes nothing. Both must therefore return the input, exactly in 8 bits, where rounding absorbs
// the float error, and within 2e-3 in float.
TEST(DctDenoise, ConstantImagesAndSigmaZeroComeBack) {
  rir::dctDenoise dn;
  const cv::Mat grey(41, 30, CV_8UC1, cv::Scalar(117));
  cv::Mat out;
  ASSERT_EQ(dn.denoiseGrayscale(grey, out, 20).code, 0);
  EXPECT_EQ(cv::norm(out, grey, cv::NORM_INF), 0.0);
  EXPECT_TRUE(dn.impl()->positionMask_.empty());  // released after every call

  const cv::Mat colour(24, 40, CV_8UC3, cv::Scalar(90, 120, 200));
  // Converting 8-bit BGR to YUV and back can itself change values, so the expected image is the
  // plain round trip and not the original.
  cv::Mat roundTrip, yuv, image = colour.clone();
  cv::cvtColor(colour, yuv, cv::COLOR_BGR2YUV);
  cv::cvtColor(yuv, roundTrip, cv::COLOR_YUV2BGR);
  ASSERT_EQ(dn.denoise(image, 20).code, 0);
  EXPECT_EQ(cv::norm(image, roundTrip, cv::NORM_INF), 0.0);

  const cv::Mat textured = smoothImage({50, 33}, 3);
  cv::Mat noise(textured.size(), CV_8UC1);
  cv::randu(noise, 0, 60);
  const cv::Mat rough = textured + noise;
  cv::Mat same = rough.clone();
  ASSERT_EQ(dn.denoiseGrayscale(same, same, 0).code, 0);  // in place
  EXPECT_EQ(cv::norm(same, rough, cv::NORM_INF), 0.0);
  cv::Mat f32, f32out;
  rough.convertTo(f32, CV_32FC1);
  ASSERT_EQ(dn.denoiseGrayscale(f32, f32out, 0).code, 0);
  EXPECT_EQ(f32out.type(), CV_32FC1);
  EXPECT_LE(cv::norm(f32out, f32, cv::NORM_INF), 2e-3);
}

TEST(DctDenoise, PaddingAndMaskCache) {
  rir::dctDenoise dn;
  cv::Mat narrow(12, 10, CV_8UC3, cv::Scalar::all(50));
  ASSERT_EQ(dn.denoise(narrow, 4).code, 0);
  EXPECT_EQ(dn.impl()->positionMask_.cols, 28);  // 10 + 16 = 26, padded to 28
  EXPECT_EQ(dn.impl()->paddedFloat_.cols, 28);

  cv::Mat a = cv::Mat(40, 48, CV_8UC3, cv::Scalar::all(70)), b = a.clone();
  ASSERT_EQ(dn.denoise(a, 4).code, 0);
  // Unchanged data pointers after the second call show that the buffers were reused and not built
  // again.
  const uchar* mask = dn.impl()->positionMask_.data;
  const uchar* count = dn.impl()->countMap_.data;
  ASSERT_EQ(dn.denoise(b, 4).code, 0);
  EXPECT_EQ(dn.impl()->positionMask_.data, mask);
  EXPECT_EQ(dn.impl()->countMap_.data, count);
  // Only the height differs, 44 + 16 = 60 rows against 56, which must be enough to rebuild both
  // the mask and the counts.
  cv::Mat c(44, 48, CV_8UC3, cv::Scalar::all(70));
  ASSERT_EQ(dn.denoise(c, 4).code, 0);
  EXPECT_EQ(dn.impl()->positionMask_.rows, 60);
  EXPECT_EQ(dn.impl()->countMap_.rows, 60);
}

TEST(DctDenoise, FailuresAreReported) {
  rir::dctDenoise dn;
  llog_testing::LogCapture log;
  cv::Mat out;
  // Three channels fail the assertion in the grayscale path, while one channel makes the BGR
  // conversion throw in the colour path. Each failure logs one line, hence the two occurrences
  // expected below.
  const rir::Status s = dn.denoiseGrayscale(cv::Mat(20, 20, CV_8UC3), out, 3);
  EXPECT_EQ(s.code, -4);
  EXPECT_FALSE(s.message.empty());
  cv::Mat grey(20, 20, CV_8UC1);
  EXPECT_EQ(dn.denoise(grey, 3).code, -4);  // not BGR
  EXPECT_EQ(llog_testing::occurrences(log.text(), "dct denoise exception:"), 2u);
}

TEST(DctDenoise, NoiseSigma15BesideOpenCV) {
  const cv::Mat clean = smoothImage({256, 256}, 9);
  cv::Mat noise(clean.size(), CV_32FC1), noisy;
  cv::RNG rng(77);
  rng.fill(noise, cv::RNG::NORMAL, 0.0, 15.0);
  cv::Mat f;
  clean.convertTo(f, CV_32FC1);
  cv::Mat(f + noise).convertTo(noisy, CV_8UC1);
  rir::dctDenoise dn;
  cv::Mat ours, theirs;
  ASSERT_EQ(dn.denoiseGrayscale(noisy, ours, 15).code, 0);
  cv::xphoto::dctDenoising(noisy, theirs, 15, 8);
  const double before = cv::PSNR(noisy, clean), after = cv::PSNR(ours, clean), peer = cv::PSNR(theirs, clean);
  std::cout << "PSNR noisy " << before << " dB, ours " << after << " dB, cv::xphoto " << peer << " dB\n";
  // A gain of 6 dB means the mean squared error falls to about a quarter. The second bound allows
  // a result up to 2 dB behind OpenCV's.
  EXPECT_GT(after, before + 6.0);
  EXPECT_GT(after, peer - 2.0);
}

}  // namespace
