// A Vulkan sampler and the descriptor it is bound with.
#pragma once

#include <cstdint>
#include <memory>

#include "rir/status.h"
#include "rir/vulkan_device.h"
#include "rir/vulkan_runtime.h"

namespace rir {

class VulkanSampler {
 public:
  explicit VulkanSampler(std::shared_ptr<VulkanDevice> device);
  ~VulkanSampler();
  VulkanSampler(const VulkanSampler&) = delete;
  VulkanSampler& operator=(const VulkanSampler&) = delete;

  // Anisotropy (maximum 16) only when the device enabled the feature and the
  // coordinates are normalised; unnormalised coordinates use nearest mipmaps
  // and need equal filters and clamping address modes.
  rir::Status Create(uint32_t min_filter, uint32_t mag_filter, uint32_t address_mode, bool unnormalized_coordinates,
                     uint32_t descriptor_type);

  VkSampler sampler() const { return sampler_; }
  uint32_t GetDescriptorType() const { return descriptor_type; }
  // The record the sampler was created from (for inspection).
  const VkSamplerCreateInfo& create_info() const { return create_info_; }

  VkDescriptorImageInfo descriptor_image_info{};
  uint32_t descriptor_type = 0;

 private:
  std::shared_ptr<VulkanDevice> device_;
  VkSampler sampler_ = VK_NULL_HANDLE;
  VkSamplerCreateInfo create_info_{};
};

}  // namespace rir
