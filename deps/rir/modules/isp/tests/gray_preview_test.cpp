/*
 * Checks the half-size grey previews made straight from a 16-bit mosaic: each output byte is the
 * mean of one 2 × 2 cell looked up in a contrast curve. The expected bytes are read from a table
 * that sCurve builds for the same size. Refused calls are checked by their code and an untouched
 * output, or by an empty image and a printed line where the function returns the picture itself.
 * The CUDA tests compare device pixels with host pixels and skip when no device answers.
 */
#include <gtest/gtest.h>

#include <string>

#include "isp/curve.h"
#include "isp/fast_gray.h"

#if COR_WITH_CUDA
#include "cumat/cumat.h"
#include "rir/gpu_availability.h"
#endif

namespace rir::isp {
namespace {

CurveLut<uint8_t> sCurve(int size) {
  // The table is read up to and including index size, so sCurve(4095).table[4095] is its last
  // entry.
  CurveLut<uint8_t> lut;
  MakeContrastCurve(size, lut, true);
  return lut;
}

TEST(IspFastHalfGray, CellMeansThenCurve) {
  // Odd sizes too: the last row or column lies outside every cell.
  for (cv::Size size : {cv::Size(16, 12), cv::Size(17, 12), cv::Size(16, 13), cv::Size(9, 7)}) {
    cv::Mat raw(size, CV_16UC1);
    // Values run up to 7999, past the curve's 6000, so a bright cell can have a mean beyond the
    // table and needs the clamp below.
    cv::randu(raw, 0, 8000);
    const int curveSize = 6000;
    const CurveLut<uint8_t> lut = sCurve(curveSize);
    cv::Mat out;
    ASSERT_EQ(FastHalfGray(raw, out, curveSize).code, 0);
    ASSERT_EQ(out.size(), cv::Size(size.width / 2, size.height / 2));
    ASSERT_EQ(out.type(), CV_8UC1);
    for (int y = 0; y < out.rows; ++y) {
      for (int x = 0; x < out.cols; ++x) {
        // The samples promote to int, so four 16-bit values cannot overflow. The division then
        // truncates: 1 + 2 + 2 + 2 = 7 gives 1.
        const int sum = raw.at<uint16_t>(2 * y, 2 * x) + raw.at<uint16_t>(2 * y, 2 * x + 1) +
                        raw.at<uint16_t>(2 * y + 1, 2 * x) + raw.at<uint16_t>(2 * y + 1, 2 * x + 1);
        ASSERT_EQ(out.at<uint8_t>(y, x), lut.table[std::min(sum / 4, curveSize)]) << y << "," << x;
      }
    }
  }
}

TEST(IspFastHalfGray, ValueAboveTheCurveTakesTheLastEntry) {
  cv::Mat raw(4, 6, CV_16UC1, cv::Scalar(5000));
  cv::Mat out(2, 3, CV_8UC1, cv::Scalar(0));
  const uint8_t* keep = out.data;
  ASSERT_EQ(FastHalfGray(raw, out, 4095).code, 0);
  EXPECT_EQ(out.data, keep);  // an output of the right form is kept
  EXPECT_EQ(out.at<uint8_t>(1, 2), sCurve(4095).table[4095]);
}

TEST(IspFastHalfGray, Refusals) {
  // The 1 × 1 output holding 3 would show both a reallocation and a stray write after any of the
  // three refusals.
  cv::Mat out(1, 1, CV_8UC1, cv::Scalar(3));
  cv::UMat dev(4, 4, CV_16UC1);
  EXPECT_EQ(FastHalfGray(dev, out, 100).code, -10);
  EXPECT_EQ(FastHalfGray(cv::Mat(4, 4, CV_8UC1), out, 100).code, -10);
  EXPECT_EQ(FastHalfGray(cv::Mat(4, 4, CV_16UC1, cv::Scalar(1)), out, 0).code, -10);
  EXPECT_EQ(out.size(), cv::Size(1, 1));
  EXPECT_EQ(out.at<uint8_t>(0, 0), 3);
}

TEST(IspFastBrightHalfGray, MeanLandsNear116) {
  const cv::Mat out = FastBrightHalfGray(cv::Mat(8, 10, CV_16UC1, cv::Scalar(200)), 1000, 0);
  ASSERT_EQ(out.size(), cv::Size(5, 4));
  EXPECT_EQ(out.at<uint8_t>(3, 4), 116);
  // Ties the 116 to the curve itself: a flat 200 is brightened to what entry 184 of the 1000 curve
  // gives.
  EXPECT_EQ(sCurve(1000).table[184], 116);
  // Odd sizes: a last row and column outside every cell are not read.
  const cv::Mat odd = FastBrightHalfGray(cv::Mat(9, 11, CV_16UC1, cv::Scalar(200)), 1000, 0);
  ASSERT_EQ(odd.size(), cv::Size(5, 4));
  EXPECT_EQ(odd.at<uint8_t>(3, 4), 116);
}

TEST(IspFastBrightHalfGray, DarkOrInvalidLevelsGiveNothing) {
  struct Case {
    int white, black, value;
    const char* line;
  };
  // In the first two cases white is valid but the picture lies at or below black. In the last two
  // white is not above black, though the picture's 500 is.
  const Case cases[] = {{1000, 200, 200, "?"},
                        {1000, 300, 200, "?"},
                        {200, 200, 500, "not above black level"},
                        {100, 200, 500, "not above black level"}};
  for (const Case& c : cases) {
    // A capture has to be closed by GetCapturedStdout before the next one starts, so both calls
    // stay inside the loop.
    testing::internal::CaptureStdout();
    const cv::Mat out =
        FastBrightHalfGray(cv::Mat(6, 6, CV_16UC1, cv::Scalar(c.value)), c.white, c.black);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(out.empty()) << c.white << " " << c.black;
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
  }
  EXPECT_TRUE(FastBrightHalfGray(cv::Mat(), 1000, 0).empty());
  EXPECT_TRUE(FastBrightHalfGray(cv::Mat(4, 4, CV_8UC1, cv::Scalar(100)), 1000, 0).empty());
}

#if COR_WITH_CUDA
TEST(IspFastGoodGrayCuda, MixedPairsAreRefused) {
  cv::cuda::GpuMat dev;  // a header only: no device memory is needed
  cv::Mat host(4, 4, CV_8UC1);
  EXPECT_EQ(FastGoodGray(dev, host, 1, 4095, true).code, -10);
  EXPECT_EQ(FastGoodGray(host, dev, 1, 4095, true).code, -10);
}

TEST(IspFastGoodGrayCuda, DevicePairMatchesTheHost) {
  if (!rir::IsCudaAvailable()) GTEST_SKIP() << "no CUDA device answers: the CUDA form is built, not run";
  cv::Mat raw(40, 64, CV_16UC1);
  cv::randu(raw, 0, 65535);
  for (bool full : {false, true}) {
    const cv::Size outSize = full ? raw.size() : cv::Size(32, 20);
    cv::Mat want(outSize, CV_8UC1);
    ASSERT_EQ(FastGoodGray(raw, want, 1, 65535, full).code, 0);
    // The result is read back through out, so gout has to refer to out's memory and not to a copy.
    rir::CUMat in(raw), out(outSize.height, outSize.width, CV_8UC1);
    cv::cuda::GpuMat gin = in.toGpuMat(), gout = out.toGpuMat();
    ASSERT_EQ(FastGoodGray(gin, gout, 1, 65535, full).code, 0);
    EXPECT_EQ(cv::norm(out.download(), want, cv::NORM_INF), 0) << full;
  }
}
#endif

}  // namespace
}  // namespace rir::isp
