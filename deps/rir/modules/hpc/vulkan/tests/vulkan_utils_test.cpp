/*
 * Pins the lookups that turn Vulkan's integer codes into names, pixel sizes and formats, then the
 * runtime's table of commands. Each lookup is tried on listed values and on values without an
 * entry, so the fallback results are checked too. Some converted formats also go through
 * FormatBytes, which ties the two lookups together. The runtime tests rest on one index order
 * shared by VulkanCommandNames and VulkanCommandLoaded, with the core commands first and the
 * surface commands after them.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <set>
#include <string>

#include "rir/vulkan_runtime.h"
#include "rir/vulkan_utils.h"

namespace {

using namespace rir::vulkan_utils;

struct NameCase {
  int32_t value;
  const char* name;
};

TEST(VulkanValueNames, ResultNames) {
  // Zero is Vulkan's success code, yet it expects the same fallback as the unlisted -12, so the
  // returned name alone cannot tell success from an unknown code.
  const NameCase cases[] = {{0, "UNKNOWN_ERROR"},
                            {1, "NOT_READY"},
                            {5, "INCOMPLETE"},
                            {-1, "ERROR_OUT_OF_HOST_MEMORY"},
                            {-11, "ERROR_FORMAT_NOT_SUPPORTED"},
                            {-12, "UNKNOWN_ERROR"},
                            {-1000001004, "ERROR_OUT_OF_DATE_KHR"},
                            {1000001003, "SUBOPTIMAL_KHR"},
                            {-1000011001, "ERROR_VALIDATION_FAILED_EXT"},
                            {-1000012000, "ERROR_INVALID_SHADER_NV"}};
  for (const NameCase& c : cases) EXPECT_EQ(VkResultName(c.value), c.name) << c.value;
}

TEST(VulkanValueNames, DeviceTypeAndDescriptorTypeNames) {
  EXPECT_EQ(DeviceTypeName(0), "OTHER");
  EXPECT_EQ(DeviceTypeName(1), "INTEGRATED_GPU");
  EXPECT_EQ(DeviceTypeName(2), "DISCRETE_GPU");
  EXPECT_EQ(DeviceTypeName(3), "VIRTUAL_GPU");
  EXPECT_EQ(DeviceTypeName(4), "UNKNOWN_DEVICE_TYPE");
  EXPECT_EQ(DescriptorTypeName(2), "SAMPLED_IMAGE");
  EXPECT_EQ(DescriptorTypeName(3), "STORAGE_IMAGE");
  EXPECT_EQ(DescriptorTypeName(9), "STORAGE_BUFFER_DYNAMIC");
  // The fallback text carries the rejected number and is matched to the letter, spelling included,
  // so rewording it in the lookup breaks these lines.
  EXPECT_EQ(DescriptorTypeName(0), "unknow description type:0");
  EXPECT_EQ(DescriptorTypeName(-3), "unknow description type:-3");
}

TEST(VulkanValueNames, FormatNames) {
  // 70 has no name here although FormatBytes knows it as 2 bytes: the two lookups cover different
  // sets of formats.
  const NameCase cases[] = {{0, "UNDEFINED"},         {9, "R8_UNORM"},          {15, "R8_SRGB"},
                            {22, "R8G8_SRGB"},        {23, "R8G8B8_UNORM"},     {30, "B8G8R8_UNORM"},
                            {37, "R8G8B8A8_UNORM"},   {44, "B8G8R8A8_UNORM"},   {50, "B8G8R8A8_SRGB"},
                            {11, "unknow format:11"}, {70, "unknow format:70"}, {-5, "unknow format:-5"}};
  for (const NameCase& c : cases) EXPECT_EQ(FormatName(c.value), c.name) << c.value;
}

TEST(VulkanValueNames, FormatBytes) {
  // Sizes are bytes per whole pixel: 106 has three 32-bit channels, so 3 x 4 = 12.
  const std::pair<int32_t, uint32_t> cases[] = {
      {9, 1},   {15, 1},  {16, 2},  {70, 2},  {76, 2},   {23, 3},   {36, 3},   {37, 4},   {50, 4},  {100, 4},
      {97, 8},  {103, 8}, {110, 8}, {106, 12}, {109, 16}, {115, 16}, {118, 24}, {121, 32}};
  for (const auto& [format, bytes] : cases) EXPECT_EQ(FormatBytes(format), bytes) << format;
  testing::internal::CaptureStderr();
  EXPECT_EQ(FormatBytes(91), 0u);
  EXPECT_EQ(FormatBytes(77), 0u);
  EXPECT_EQ(FormatBytes(0), 0u);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("unsupport format:91"), std::string::npos) << err;
  EXPECT_NE(err.find("unsupport format:77"), std::string::npos) << err;
}

TEST(VulkanValueNames, OpencvTypes) {
  const std::pair<int32_t, int32_t> cases[] = {
      {CV_8UC1, 9},   {CV_16UC1, 70}, {CV_32FC1, 100}, {CV_8UC2, 16},  {CV_16UC2, 77},  {CV_32FC2, 103},
      {CV_8UC3, 23},  {CV_16UC3, 84}, {CV_32FC3, 106}, {CV_8UC4, 37},  {CV_16UC4, 91},  {CV_32FC4, 109}};
  for (const auto& [type, format] : cases) EXPECT_EQ(ConvertOpencvImageType(type), format) << type;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ConvertOpencvImageType(CV_8SC1), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("unsupport format:UNDEFINED"), std::string::npos) << err;
  // The 16-bit formats of 2 to 4 channels have no size.
  testing::internal::CaptureStderr();
  for (int32_t type : {CV_16UC2, CV_16UC3, CV_16UC4}) EXPECT_EQ(FormatBytes(ConvertOpencvImageType(type)), 0u);
  // The text is dropped, but the call must stay: gtest allows one stderr capture at a time, and
  // one left open would stop the next CaptureStderr.
  testing::internal::GetCapturedStderr();
}

TEST(VulkanRuntime, OneListOfCommands) {
  // An ASSERT, because the lines below index up to 156, which a shorter table would not hold.
  ASSERT_EQ(VulkanCommandCount(), 157);
  std::set<std::string> names;
  for (int32_t i = 0; i < VulkanCommandCount(); ++i) names.insert(VulkanCommandNames()[i]);
  // A set drops repeats, so 157 entries mean that no name is listed twice.
  EXPECT_EQ(names.size(), 157u);
  EXPECT_STREQ(VulkanCommandNames()[0], "vkCreateInstance");
  EXPECT_STREQ(VulkanCommandNames()[136], "vkCmdExecuteCommands");
  EXPECT_STREQ(VulkanCommandNames()[137], "vkDestroySurfaceKHR");
  EXPECT_STREQ(VulkanCommandNames()[156], "vkGetPhysicalDeviceWin32PresentationSupportKHR");
}

TEST(VulkanRuntime, LoadsTheLoaderEveryTime) {
  // The second pass expects the same 0 and the same message, so a repeated call must not return
  // early in silence.
  for (int run = 0; run < 2; ++run) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(InitVulkanRuntimeLocked(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vulkan runtime init success\n");
  }
  // Every Vulkan 1.0 core command resolves; the Win32 ones stay null here.
  for (int32_t i = 0; i < 137; ++i) EXPECT_TRUE(VulkanCommandLoaded(i)) << VulkanCommandNames()[i];
  EXPECT_NE(vkCreateInstance, nullptr);
  EXPECT_NE(vkCmdDispatch, nullptr);
#if !defined(_WIN32)
  EXPECT_EQ(vkCreateWin32SurfaceKHR, nullptr);
  EXPECT_EQ(vkGetPhysicalDeviceWin32PresentationSupportKHR, nullptr);
#endif
}

}  // namespace
