// Without an OpenCL device (OPENCV_OPENCL_DEVICE=disabled) the conversions
// return -2 and write nothing: host planes keep their content, a created BGR
// image stays unwritten.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/core/ocl.hpp>

#include "OpenclColorConvert/OpenclColorConvert.h"

namespace cor {
namespace {

// Checks that conversions fail with −2 and leave their outputs alone when OpenCL is off. The
// process must be started with the device disabled, and the first assertion stops the test
// otherwise. Planes filled with 7 go through forward conversions in both memory modes and are then
// counted for changes; the inverse is tried on an empty image and on an existing one.
TEST(OclColourConvertNoDevice, NothingIsConverted) {
  ASSERT_FALSE(cv::ocl::useOpenCL());
  const int W = 16, H = 8;
  cv::UMat bgr;
  cv::Mat(H, W, CV_8UC3, cv::Scalar(10, 20, 30)).copyTo(bgr);
  cv::Mat y(H, W, CV_8UC1, cv::Scalar(7)), uv(H / 2, W, CV_8UC1, cv::Scalar(7));
  cv::Mat u(H / 2, W / 2, CV_8UC1, cv::Scalar(7)), v = u.clone();
  for (const int mode : {0, 3}) {
    EXPECT_EQ(convertBGR2YUV420sp(bgr, y.data, uv.data, W, W, H, mode), -2) << mode;
    EXPECT_EQ(convertBGRToYUVJ420P(bgr, y.data, u.data, v.data, W, W, W / 2, W / 2, H, mode), -2);
  }
  EXPECT_EQ(cv::countNonZero(y != 7) + cv::countNonZero(uv != 7) + cv::countNonZero(u != 7) +
                cv::countNonZero(v != 7),
            0);

  cv::UMat created;
  // The image still gets its size and type although nothing is converted, so creation comes before
  // the failure.
  EXPECT_EQ(convertYUV420PToBGR(y.data, u.data, v.data, created, W, W, W / 2, W / 2, H, 0), -2);
  EXPECT_EQ(created.size(), cv::Size(W, H));
  EXPECT_EQ(created.type(), CV_8UC3);
  cv::Mat before;
  bgr.copyTo(before);
  EXPECT_EQ(convertYUVJ420sp2BGR(y.data, uv.data, bgr, W, W, H, 0), -2);
  cv::Mat after;
  bgr.copyTo(after);
  EXPECT_EQ(cv::norm(before, after, cv::NORM_INF), 0.0);
}

}  // namespace
}  // namespace cor
