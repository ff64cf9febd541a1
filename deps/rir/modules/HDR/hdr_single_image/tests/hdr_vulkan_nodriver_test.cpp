// The Vulkan back ends where the loader finds no driver: the automatic
// lists hold no vulkan and end with the CPU, and every set-up answers the
// device failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "SingleImageHdrVulkanV2.h"
#include "hdr_single_image/singleImageHdr.h"
#include "rir/gpu_availability.h"
#include "singleImageHdrVulkan.h"

namespace {

TEST(HdrVulkanNoDriver, NoDeviceNoVulkan) {
  ASSERT_FALSE(rir::IsVulkanAvailable());
  for (auto version : {rir::singleImageHdr::V1, rir::singleImageHdr::V2}) {
    const std::vector<rir::ComputeType> types = rir::singleImageHdr::GetComputeTypes(version);
    EXPECT_EQ(std::find(types.begin(), types.end(), rir::kComputeVulkan), types.end());
    EXPECT_EQ(types.back(), rir::kComputeCpu);
  }
  const rir::GpuMem none;
  rir::singleImageHdrVulkan v1;
  rir::Status s = v1.init(64, 48);
  EXPECT_EQ(s.code, -60);
  EXPECT_EQ(s.message, "Get default device failed");
  s = v1.SetSharedResource({none}, none);
  EXPECT_EQ(s.code, -60);
  EXPECT_EQ(s.message, "VulkanGlShare not support.");
  rir::SingleImageHdrVulkanV2 v2;
  s = v2.init(64, 48);
  EXPECT_EQ(s.code, -60);
  EXPECT_EQ(s.message, "Could not find vk device");
  s = v2.SetSharedResource({none}, none);
  EXPECT_EQ(s.code, -60);
  EXPECT_EQ(s.message, "VulkanGlShare not support.");
  cv::Mat out;
  EXPECT_EQ(v2.hdrImage(cv::Mat(48, 64, CV_8UC3, cv::Scalar(50, 60, 70)), out).code, -11);
}

}  // namespace
