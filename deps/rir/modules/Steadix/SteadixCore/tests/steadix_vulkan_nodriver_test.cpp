// With the loader pointed at no driver (VK_DRIVER_FILES=/nonexistent.json,
// set for this program) the Vulkan renderer logs and computes the CPU map.
#include <string>

#include <gtest/gtest.h>

#include "steadix/steadix_vulkan.h"
#include "steadix_gpu_test_util.h"

namespace steadix {
namespace {

// Builds a Vulkan renderer that finds no device and checks that it reports this twice, once on
// construction and again when computing a map, while the map still equals the CPU renderer's on
// the same gyro and lens.
TEST(SteadixVulkanNoDriverTest, MapsComeFromTheCpu) {
  const float identity[4] = {0, 0, 0, 1};
  testing::internal::CaptureStdout();
  // Constructed while stdout is captured because the missing device is already logged here.
  vulkan::SteadixRender gpu;
  const std::string made = testing::internal::GetCapturedStdout();
  EXPECT_NE(made.find("Get default device failed"), std::string::npos) << made;
  SteadixRender cpu;
  auto gyro = test::GpuTestGyro();
  cpu.SetSharedResource(gyro);
  gpu.SetSharedResource(gyro);
  cpu.InitLens(test::GpuTestLens(), test::kGpuStitcherRotation, 32, 0.95f);
  gpu.InitLens(test::GpuTestLens(), test::kGpuStitcherRotation, 32, 0.95f);
  // The -1 fill in a keeps an unwritten map from passing as a result.
  cv::Mat a(32, 64, CV_32FC2, cv::Scalar(-1, -1)), b(32, 64, CV_32FC2);
  testing::internal::CaptureStdout();
  gpu.ComputeMap(a, identity, identity, 0.5, 0.05, true);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("device is null"), std::string::npos) << out;
  EXPECT_FALSE(gpu.LastMapOnDevice());
  cpu.ComputeMap(b, identity, identity, 0.5, 0.05, true);
  EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
}

}  // namespace
}  // namespace steadix
