// Linux: the device shares its images through file descriptors.
#include "rir/vulkan_device.h"
#include "singleImageHdrVulkanCommon.h"

namespace rir::hdrvk {

bool SharedImagesSupported() {
  const std::shared_ptr<VulkanDevice> device = VulkanDevice::DefaultDevice();
  return device && device->IsDeviceExtensionSupported("VK_KHR_external_memory_fd");
}

}  // namespace rir::hdrvk
