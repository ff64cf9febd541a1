// The Vulkan back end where the loader finds no driver: auto means the CPU,
// an explicit open(7) keeps the back end, and every frame tries its set-up
// again and answers -60 "Get default device failed".
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "rir/cartoon_style.h"
#include "rir/cartoon_style_vk.h"
#include "rir/gpu_availability.h"

namespace {

TEST(CartoonVulkanNoDriver, AutoIsTheCpuAndVulkanRefusesFrames) {
  ASSERT_FALSE(rir::IsVulkanAvailable());
  EXPECT_EQ(rir::CartoonStyle::GetComputeTypes(), std::vector<int32_t>{rir::kComputeCpu});
  rir::CartoonStyle automatic;
  ASSERT_TRUE(automatic.open(rir::kComputeAuto).ok());
  EXPECT_EQ(automatic.computeType(), rir::kComputeCpu);

  rir::CartoonStyle f;
  ASSERT_TRUE(f.open(rir::kComputeVulkan).ok());
  ASSERT_NE(dynamic_cast<rir::CartoonStyleVk*>(f.backend().get()), nullptr);
  const cv::Mat frame(48, 64, CV_8UC3, cv::Scalar(90, 120, 40));
  cv::Mat out;
  for (int k = 0; k < 3; ++k) {
    const rir::Status st = f.CartoonFrame(frame, &out);
    EXPECT_EQ(st.code, -60);
    EXPECT_EQ(st.message, "Get default device failed");
  }
  EXPECT_TRUE(out.empty());
  // The back end on its own: nothing half made is used.
  rir::CartoonStyleVk vk;
  EXPECT_EQ(vk.Init(64, 48).message, "Get default device failed");
  EXPECT_EQ(vk.ProcessFrame(frame, &out).message, "not initialised");
  EXPECT_EQ(vk.SubmitGaussianEdge(cv::Mat(48, 64, CV_8UC1)).message, "not initialised");
}

}  // namespace
