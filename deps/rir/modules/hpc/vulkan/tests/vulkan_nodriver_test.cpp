// Run with the loader pointed at no driver (VK_DRIVER_FILES=/nonexistent.json).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "rir/gpu_availability.h"
#include "rir/vulkan_device.h"

namespace {

TEST(VulkanNoDriver, NoDeviceAndQueriesAnswerFalse) {
  const char* drivers = std::getenv("VK_DRIVER_FILES");
  ASSERT_NE(drivers, nullptr);
  ASSERT_STREQ(drivers, "/nonexistent.json");
  testing::internal::CaptureStderr();
  EXPECT_EQ(rir::VulkanDevice::DefaultDevice(), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("vkCreateInstance failed!"), std::string::npos) << err;
  // Nothing is cached about the failure: every call tries again.
  EXPECT_FALSE(rir::IsVulkanAvailable());
  EXPECT_FALSE(rir::IsVulkanExternalMemorySupported());
}

}  // namespace
