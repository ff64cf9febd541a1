/*
 * Creates one sampler from filter and address settings and publishes it in a descriptor image
 * info. Create first refuses combinations that Vulkan forbids, then builds the sampler, and fills
 * the descriptor fields only on success.
 */
#include "rir/vulkan_sampler.h"

#include "llog/llog.h"
#include "vulkan_error.h"

namespace rir {

VulkanSampler::VulkanSampler(std::shared_ptr<VulkanDevice> device) : device_(std::move(device)) {}

VulkanSampler::~VulkanSampler() {
  // Needs the device handle, so it runs before the device reference is dropped.
  if (sampler_ != VK_NULL_HANDLE) vkDestroySampler(device_->device, sampler_, nullptr);
  device_.reset();
}

rir::Status VulkanSampler::Create(uint32_t min_filter, uint32_t mag_filter, uint32_t address_mode,
                                  bool unnormalized_coordinates, uint32_t descriptor_type_value) {
  if (unnormalized_coordinates) {
    // Vulkan allows unnormalised coordinates only with one filter and
    // clamping address modes.
    const bool clamping =
        address_mode == VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE || address_mode == VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    // A linear min filter with a nearest mag filter, or a repeat address mode, stops here before
    // any Vulkan call.
    if (min_filter != mag_filter || !clamping) {
      LLOG(ERROR) << "unnormalized sampler needs equal filters and a clamping address mode";
      return rir::Status(rir::kVulkanError, "unnormalized sampler needs equal filters and a clamping address mode");
    }
  }
  // Vulkan forbids anisotropic filtering with unnormalized coordinates, and otherwise it needs the
  // feature enabled on the device.
  const bool anisotropy = !unnormalized_coordinates && device_->EnabledFeatures().samplerAnisotropy == VK_TRUE;
  VkSamplerCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  info.flags = 0;
  info.magFilter = static_cast<VkFilter>(mag_filter);
  info.minFilter = static_cast<VkFilter>(min_filter);
  // Unnormalized coordinates also require the nearest mipmap mode, and both LOD limits at 0 as set
  // below.
  info.mipmapMode = unnormalized_coordinates ? VK_SAMPLER_MIPMAP_MODE_NEAREST : VK_SAMPLER_MIPMAP_MODE_LINEAR;
  info.addressModeU = static_cast<VkSamplerAddressMode>(address_mode);
  info.addressModeV = info.addressModeU;
  info.addressModeW = info.addressModeU;
  info.mipLodBias = 0.0f;
  info.anisotropyEnable = anisotropy ? VK_TRUE : VK_FALSE;
  info.maxAnisotropy = anisotropy ? 16.0f : 1.0f;
  info.compareEnable = VK_FALSE;
  info.compareOp = VK_COMPARE_OP_ALWAYS;
  info.minLod = 0.0f;
  info.maxLod = 0.0f;
  info.borderColor = VK_BORDER_COLOR_INT_OPAQUE_BLACK;
  info.unnormalizedCoordinates = unnormalized_coordinates ? VK_TRUE : VK_FALSE;
  create_info_ = info;
  create_info_.pNext = nullptr;
  VkResult result = vkCreateSampler(device_->device, &info, nullptr, &sampler_);
  if (result != VK_SUCCESS) {
    sampler_ = VK_NULL_HANDLE;
    return RIR_VULKAN_FAILURE(result, "vkCreateSampler failed!");
  }
  descriptor_type = descriptor_type_value;
  // Only the sampler slot is filled; the view stays null and the layout 0.
  descriptor_image_info = {sampler_, VK_NULL_HANDLE, static_cast<VkImageLayout>(0)};
  return rir::Status();
}

}  // namespace rir
