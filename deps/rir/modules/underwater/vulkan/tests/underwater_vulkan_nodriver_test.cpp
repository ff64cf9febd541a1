// The Vulkan back end where the loader finds no driver: auto means the CPU,
// an explicit Open(7) keeps the back end and every later call is refused.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "rir/gpu_availability.h"
#include "rir/underwater_correction.h"

namespace {

TEST(UnderwaterVulkanNoDriver, OpenKeepsTheBackEndAndRefusesFrames) {
  ASSERT_FALSE(rir::IsVulkanAvailable());
  EXPECT_EQ(rir::UnderwaterCorrection2::GetComputeTypes(), std::vector<int32_t>{rir::kComputeCpu});
  rir::UnderwaterCorrection2 f;
  const rir::Status s = f.Open(64, 36, rir::kComputeVulkan);
  EXPECT_EQ(s.code, -60);
  EXPECT_EQ(s.message, "InitVulkanResources failed");
  ASSERT_NE(f.backend(), nullptr);
  cv::Mat in(36, 64, CV_8UC4, cv::Scalar(90, 120, 40, 255)), out(36, 64, CV_8UC4);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(f.ProcessVideoFrame(in, out).code, -60);
    EXPECT_EQ(f.ProcessVideoFrame(in, out).message, "not initialised");
    EXPECT_EQ(f.ProcessImage(in, out).code, -60);
    EXPECT_EQ(f.ProcessVideoFrame(cv::Mat(), out).code, -60);
    EXPECT_EQ(f.ProcessTexture(nullptr, nullptr).code, -60);
    EXPECT_EQ(f.ProcessVideoTexture(nullptr, nullptr).code, -60);
  }
}

}  // namespace
