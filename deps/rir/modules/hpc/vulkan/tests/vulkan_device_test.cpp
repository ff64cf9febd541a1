/*
 * These tests drive device creation, its queries and its log lines against a real Vulkan driver,
 * and several expectations hold for lavapipe, a driver that runs on the CPU. Two tests build a
 * device of their own step by step, in the order instance, physical device, logical device, then
 * command pool where needed. The others share the default device through vktest::Device(). Log
 * text is read by capturing stdout and stderr, so a step has to run between the start of a capture
 * and its end to be seen. The last test checks the harness itself by provoking a validation error
 * on purpose.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "rir/gpu_availability.h"
#include "rir/vulkan_device.h"
#include "rir/vulkan_runtime.h"
#include "vulkan_test_util.h"

namespace {

using rir::VulkanDevice;

// The choice is a static function of the list of types, so its ranking can be tested with made-up
// lists and without a driver.
TEST(VulkanDevice, ChoosesDiscreteThenIntegratedThenFirst) {
  struct Case {
    std::vector<VkPhysicalDeviceType> types;
    int32_t index;
  };
  // Each row is a device list and the index expected from it. In the first row the discrete GPU
  // wins although it comes second, giving 1. Two discrete GPUs give 0, because a tie goes to the
  // earlier one. A list with neither a discrete nor an integrated GPU falls back to index 0,
  // whatever stands there.
  const Case cases[] = {
      {{VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU}, 1},
      {{VK_PHYSICAL_DEVICE_TYPE_CPU, VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU}, 1},
      {{VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU}, 0},
      {{VK_PHYSICAL_DEVICE_TYPE_OTHER, VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU, VK_PHYSICAL_DEVICE_TYPE_CPU}, 0},
      {{VK_PHYSICAL_DEVICE_TYPE_CPU}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VulkanDevice::ChoosePhysicalDeviceIndex(c.types), c.index);
}

// The creation steps on a device of our own, so their lines can be read.
TEST(VulkanDevice, CreationStepsAndTheirLines) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  std::string out;
  std::string err;
  {
    // The device lives in an inner scope, so it is destroyed before the text checks below. Those
    // work on the copied strings and need no live device.
    VulkanDevice device;
    ASSERT_TRUE(device.CreateInstance().ok());
    device.ShowPhysicalDevices();
    // The three results are kept and asserted after both captures have been read. A failed step
    // then neither leaves a capture open nor hides its own message.
    rir::Status picked = device.PickPhysicalDevice();
    rir::Status created = device.CreateLogicalDevice();
    rir::Status pool = device.CreateCommandPool();
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(picked.ok()) << picked;
    ASSERT_TRUE(created.ok()) << created;
    ASSERT_TRUE(pool.ok()) << pool;
    EXPECT_GE(device.queue_family_index, 0);
    EXPECT_NE(device.compute_queue, VK_NULL_HANDLE);
    EXPECT_NE(device.command_pool, VK_NULL_HANDLE);
  }
  EXPECT_NE(out.find("vulkan runtime init success"), std::string::npos);
  EXPECT_NE(out.find("vulkan_device.cpp:"), std::string::npos) << out;
  EXPECT_NE(out.find("-------vulkan physical device info--------"), std::string::npos);
  EXPECT_NE(out.find("device count:"), std::string::npos);
  // lavapipe is a CPU device, which has no name of its own; it is device 0.
  EXPECT_TRUE(std::regex_search(out, std::regex("device 0 : .+ type: [A-Z_]+"))) << out;
  // The versions must be printed as three dotted numbers and the IDs in decimal. The values are
  // left open because they depend on the driver installed.
  EXPECT_TRUE(std::regex_search(out, std::regex("API version: \\d+\\.\\d+\\.\\d+ driver version:\\d+\\.\\d+\\.\\d+ "
                                                "vendorID:\\d+ deviceID:\\d+")))
      << out;
  EXPECT_NE(out.find("pick physical device index:0"), std::string::npos) << out;
  EXPECT_TRUE(std::regex_search(out, std::regex("queue family count:\\d+ found index:\\d+"))) << out;
  // lavapipe lacks these; each is skipped with its line.
  EXPECT_NE(out.find("not support extension:VK_EXT_global_priority"), std::string::npos) << out;
  EXPECT_NE(out.find("not support extension:VK_KHR_external_memory_win32"), std::string::npos) << out;
  EXPECT_NE(out.find("not support extension:VK_NV_external_memory_win32"), std::string::npos) << out;
  // A missing optional extension is reported on stdout and is no error, so stderr must stay free
  // of error lines even though some extensions were skipped.
  EXPECT_EQ(err.find("vulkan error"), std::string::npos) << err;
}

// A device here hands its memory on as a file descriptor: the extension is
// enabled where the driver has it, and the check of the export commands
// passes on its entry point (lavapipe has no Win32 ones).
TEST(VulkanDevice, ExportsMemoryAsAFileDescriptor) {
  testing::internal::CaptureStdout();
  VulkanDevice device;
  ASSERT_TRUE(device.CreateInstance().ok());
  ASSERT_TRUE(device.PickPhysicalDevice().ok());
  ASSERT_TRUE(device.CreateLogicalDevice().ok());
  const std::string out = testing::internal::GetCapturedStdout();
  // The driver must offer the extension, or the absence of a skip line below would prove nothing
  // about enabling it.
  ASSERT_TRUE(device.IsDeviceExtensionSupported("VK_KHR_external_memory_fd")) << out;
  EXPECT_EQ(out.find("not support extension:VK_KHR_external_memory_fd"), std::string::npos) << out;
  // The check returns 0 when it passes. The function pointer tested next has to be filled in by
  // then, since the extension's entry point is looked up at run time.
  EXPECT_EQ(InitVulkanDeviceExtensions(device.device), 0);
  EXPECT_NE(vkGetMemoryFdKHR, nullptr);
}

TEST(VulkanDevice, DefaultDeviceIsOneObjectAndQuietAfterCreation) {
  // The shared device is obtained before the captures start, so whatever its creation prints
  // cannot spoil the comparison with empty output below.
  std::shared_ptr<VulkanDevice> first = vktest::Device();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Name(), "defaul");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The vector gets its full size before the threads start. Each thread writes to its own slot
  // through a reference, which stays valid because the vector does not grow, so the slots need no
  // lock.
  std::vector<std::shared_ptr<VulkanDevice>> seen(4);
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = VulkanDevice::DefaultDevice(); });
  for (auto& thread : threads) thread.join();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  // Equality of the shared pointers means the same object, so four simultaneous calls must not
  // have built a second device.
  for (const auto& device : seen) EXPECT_EQ(device, first);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
}

TEST(VulkanDevice, FindMemoryType) {
  std::shared_ptr<VulkanDevice> device = vktest::Device();
  ASSERT_NE(device, nullptr);
  const VkPhysicalDeviceMemoryProperties& memory = device->memory_properties;
  ASSERT_GT(memory.memoryTypeCount, 0u);
  // The first argument is a bit mask of allowed type indices and the second the property flags
  // required. With no bit set no type is allowed, and the answer is -1.
  EXPECT_EQ(device->FindMemoryType(0, 0), -1);
  // Required flags 0: the lowest allowed type.
  EXPECT_EQ(device->FindMemoryType(0b100u, 0), 2);
  // The mask 0b1010 allows types 1 and 3, and the lower one is expected.
  EXPECT_EQ(device->FindMemoryType(0b1010u, 0), 1);
  // Against an independent search of the device's table.
  for (uint32_t flags : {0u, 1u, 2u, 6u, 10u, 14u, 16u, 0xffu}) {
    int32_t expected = -1;
    for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
      if ((memory.memoryTypes[i].propertyFlags & flags) == flags) {
        expected = static_cast<int32_t>(i);
        break;
      }
    }
    EXPECT_EQ(device->FindMemoryType(0xffffffffu, flags), expected) << flags;
  }
}

TEST(VulkanDevice, ExtensionsAndFormats) {
  std::shared_ptr<VulkanDevice> device = vktest::Device();
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(device->IsInstanceExtensionSupported("VK_KHR_get_physical_device_properties2"));
  // This name is the supported one without its last character. It must be refused, so names have
  // to be compared whole and not by prefix. The device extension below is tested the same way.
  EXPECT_FALSE(device->IsInstanceExtensionSupported("VK_KHR_get_physical_device_properties"));
  EXPECT_TRUE(device->IsDeviceExtensionSupported("VK_KHR_bind_memory2"));
  EXPECT_FALSE(device->IsDeviceExtensionSupported("VK_KHR_bind_memory"));
  EXPECT_TRUE(device->IsFormatSupported(VK_FORMAT_R8G8B8A8_UNORM));
  // lavapipe has no 3-channel 8-bit formats.
  EXPECT_FALSE(device->IsFormatSupported(VK_FORMAT_R8G8B8_UNORM));
  testing::internal::CaptureStdout();
  device->ShowInstanceSupportExtensions();
  device->ShowDeviceSupportExtensions();
  device->ShowInstanceSupportLayers();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("extension name:VK_KHR_get_physical_device_properties2 specVersion:"), std::string::npos);
  EXPECT_NE(out.find("extension name:VK_KHR_bind_memory2 specVersion:"), std::string::npos);
  // The layer has to be installed for its line to appear, but it need not be enabled, since the
  // listing is of what the instance offers.
  EXPECT_TRUE(std::regex_search(out, std::regex("layer name:VK_LAYER_KHRONOS_validation specVersion:\\d+ "
                                                "implementationVersion:\\d+ description:")))
      << out;
}

// The second query concerns Win32 memory handles. It is false here although the device can export
// memory as a file descriptor, so the two must not be confused.
TEST(VulkanAvailability, VulkanIsHereWithoutWin32Memory) {
  EXPECT_TRUE(rir::IsVulkanAvailable());
  EXPECT_FALSE(rir::IsVulkanExternalMemorySupported());
}

// The test harness sees what the validation layer reports: a sampler with
// anisotropy on a device that did not enable the feature is an error.
TEST(VulkanValidation, HarnessSeesLayerErrors) {
  if (!vktest::ValidationCaptured()) GTEST_SKIP() << "validation layer not enabled";
  std::shared_ptr<VulkanDevice> device = vktest::Device();
  ASSERT_NE(device, nullptr);
  // This discards what was reported earlier, so that the text read at the end stems from the
  // sampler call alone.
  vktest::TakeValidationReport();
  VkSamplerCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  info.anisotropyEnable = VK_TRUE;
  info.maxAnisotropy = 16.0f;
  VkSampler sampler = VK_NULL_HANDLE;
  // The layer reports the misuse but does not have to stop the call, so a sampler may well have
  // been created and must then be destroyed.
  if (vkCreateSampler(device->device, &info, nullptr, &sampler) == VK_SUCCESS) {
    vkDestroySampler(device->device, sampler, nullptr);
  }
  // Taking the report also consumes it. The listener that runs at the end of the test finds
  // nothing new and does not count this intended error as a failure.
  const std::string report = vktest::TakeValidationReport();
  EXPECT_NE(report.find("Validation Error"), std::string::npos) << report;
}

}  // namespace
