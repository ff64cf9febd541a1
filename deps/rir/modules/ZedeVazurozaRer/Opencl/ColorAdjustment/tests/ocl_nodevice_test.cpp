// Without an OpenCL device (OPENCV_OPENCL_DEVICE=disabled) no kernel can be
// created: the operations return -2, log it and write nothing.
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/core/ocl.hpp>

#include "OpenclColorAdjustment/OpenclColorAdjustmentImpl.h"

namespace cor {
namespace {

namespace oca = opencl_color_adjustment;

TEST(OclColourAdjustmentNoDevice, KernelsAreNotCreated) {
  // The -2 results below are tied to OpenCL being off, so the test stops here if OpenCV would
  // still use a device.
  ASSERT_FALSE(cv::ocl::useOpenCL());
  const cv::UMat alpha(8, 8, CV_32FC1, cv::Scalar(1));
  // Outputs start with known nonzero values, 3 here and 5 in out, so that untouched data can be
  // told from a cleared or converted image at the end.
  cv::UMat mask(8, 8, CV_8UC1, cv::Scalar(3));
  cv::UMat map(8, 8, CV_32FC2, cv::Scalar::all(4));
  // Capture has to start before the first operation and end after the third, because the log lines
  // of all three are searched in one string.
  testing::internal::CaptureStderr();
  EXPECT_EQ(oca::getMaskFromAlpha(alpha, mask), -2);
  EXPECT_EQ(oca::openclGetRotMap(map, cv::UMat(8, 8, CV_32FC3), cv::UMat(3, 3, CV_32FC1)), -2);
  cv::UMat out(8, 8, CV_32FC1, cv::Scalar(5));
  EXPECT_EQ(oca::openclGetImage(alpha, out, map), -2);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Opencl Kernel Error:kernel_getMaskFromAlpha  Create Kernel  error !\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Opencl Kernel Error:kernel_getRotMap  Create Kernel  error !"),
            std::string::npos);
  EXPECT_NE(err.find("Opencl Kernel Error:kernel_getImage  Create Kernel  error !"),
            std::string::npos);
  cv::Mat m;
  mask.copyTo(m);
  EXPECT_EQ(cv::norm(m, cv::NORM_INF), 3.0);
  cv::Mat o;
  out.copyTo(o);
  EXPECT_EQ(cv::norm(o, cv::Mat(8, 8, CV_32FC1, cv::Scalar(5)), cv::NORM_INF), 0.0);
}

}  // namespace
}  // namespace cor
