// Barriers recorded between host uploads, compute dispatches and read-backs.
#pragma once

#include <cstdint>

#include "rir/vulkan_runtime.h"

namespace rir {

// Layout change plus memory dependency of one image (colour, level 0, layer 0).
struct VulkanImageLayoutTransition {
  uint32_t old_layout = 0;
  uint32_t new_layout = 0;
  uint32_t src_access_mask = 0;
  uint32_t dst_access_mask = 0;
  uint32_t src_stage_mask = 0;
  uint32_t dst_stage_mask = 0;

  void Record(VkCommandBuffer command_buffer, VkImage image) const;
};

// Memory dependency of a buffer range.
struct VulkanBufferLayoutTransition {
  uint32_t src_access_mask = 0;
  uint32_t dst_access_mask = 0;
  uint32_t src_stage_mask = 0;
  uint32_t dst_stage_mask = 0;

  void Record(VkCommandBuffer command_buffer, VkBuffer buffer, VkDeviceSize offset, VkDeviceSize size) const;
};

}  // namespace rir
