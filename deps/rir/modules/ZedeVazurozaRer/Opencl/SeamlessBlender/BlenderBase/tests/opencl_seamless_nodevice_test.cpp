// Without an OpenCL device (OPENCV_OPENCL_DEVICE=disabled) OpenCV would run
// the matrix operations on the CPU while every kernel fails: init refuses,
// and every entry point answers −1 or does nothing.
#include <gtest/gtest.h>

#include <opencv2/core/ocl.hpp>

#include "OpenclSeamlessBlender/OpenclSeamlessBlenderFormats.h"

namespace cor {
namespace {

const char kOffset[] =
    "2_240.000_240.000_240.000_0.000_0.000_0.000_240.000_720.000_240.000_0.000_0.000_180.000_"
    "960_480_528";

TEST(OpenclSeamlessNoDevice, InitRefusesAndEveryEntryPointAnswersMinusOne) {
  ASSERT_FALSE(cv::ocl::useOpenCL());
  OpenclSeamlessBlenderBGR b;
  b.setPanoramaSize(800, 400);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_EQ(b.init(kOffset), -1);
  const cv::UMat frame(480, 960, CV_8UC3, cv::Scalar::all(90));
  cv::UMat pano(400, 800, CV_8UC3);
  EXPECT_EQ(b.setImage(frame, false), -1);
  EXPECT_EQ(b.setFrame(frame), -1);
  EXPECT_EQ(b.blendFrame(frame, pano), -1);
  EXPECT_EQ(b.blendImageWithNotSetImage(frame, pano), -1);
  b.initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7);
  cv::UMat alpha;
  b.getLeftAlpha(alpha);
  b.getLeftMap(alpha, 1);
  EXPECT_TRUE(alpha.empty());
  testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cor::OpenclSeamlessBlenderImpl::init: OpenCV has no OpenCL device"),
            std::string::npos)
      << err;
}

}  // namespace
}  // namespace cor
