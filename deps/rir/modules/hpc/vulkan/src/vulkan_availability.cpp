#include "rir/gpu_availability.h"
#include "rir/vulkan_device.h"

namespace rir {

bool IsVulkanAvailable() { return VulkanDevice::DefaultDevice() != nullptr; }

bool IsVulkanExternalMemorySupported() {
  std::shared_ptr<VulkanDevice> device = VulkanDevice::DefaultDevice();
  if (!device) return false;
  const bool khr = device->IsDeviceExtensionSupported("VK_KHR_external_memory_win32");
  const bool nv = device->IsDeviceExtensionSupported("VK_NV_external_memory_win32");
  return khr || nv;
}

}  // namespace rir
