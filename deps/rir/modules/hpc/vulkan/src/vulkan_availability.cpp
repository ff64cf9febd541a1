/*
 * Answers yes/no questions about the device that VulkanDevice::DefaultDevice() returns; with no
 * device each answer is false.
 */
#include "rir/gpu_availability.h"
#include "rir/vulkan_device.h"

namespace rir {

bool IsVulkanAvailable() { return VulkanDevice::DefaultDevice() != nullptr; }

// False also covers the case of no device, so it proves a hardware device only together with
// IsVulkanAvailable().
bool VulkanDeviceIsSoftware() {
  std::shared_ptr<VulkanDevice> device = VulkanDevice::DefaultDevice();
  if (!device || device->physical_device == VK_NULL_HANDLE) return false;
  VkPhysicalDeviceProperties properties{};
  vkGetPhysicalDeviceProperties(device->physical_device, &properties);
  return properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
}

bool IsVulkanExternalMemorySupported() {
  std::shared_ptr<VulkanDevice> device = VulkanDevice::DefaultDevice();
  if (!device) return false;
  const bool khr = device->IsDeviceExtensionSupported("VK_KHR_external_memory_win32");
  const bool nv = device->IsDeviceExtensionSupported("VK_NV_external_memory_win32");
  // Either extension is enough.
  return khr || nv;
}

}  // namespace rir
