// The generated detector on OpenCV's OpenCL target (PoCL's CPU device here):
// the same outputs and box as on the CPU, and no fallback to the CPU.
#include <gtest/gtest.h>
#include <opencv2/core/ocl.hpp>

#include "detector_fixture.h"

namespace bva {
namespace {

TEST(GeneratedDetectorOpenCL, OutputsAndBoxAsOnTheCpu) {
  ASSERT_TRUE(cv::ocl::haveOpenCL()) << "no OpenCL device (PoCL's CPU device is expected)";
  ::testing::internal::CaptureStderr();
  const double error = testing::DetectorOutputError(1);
  testing::ExpectGeneratorsBox(1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_LE(error, 1e-4);
  EXPECT_TRUE(cv::ocl::useOpenCL());
  EXPECT_EQ(err.find("switching to CPU"), std::string::npos) << err;
  EXPECT_EQ(err.find("runs on the CPU"), std::string::npos) << err;
}

}  // namespace
}  // namespace bva
