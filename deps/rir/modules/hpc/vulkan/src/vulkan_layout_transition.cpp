/*
 * Records a stored set of access masks, stages and layouts as a single pipeline barrier, for
 * either an image or a buffer. The objects hold no handles, so one transition can be recorded for
 * many resources.
 */
#include "rir/vulkan_layout_transition.h"

namespace rir {

void VulkanImageLayoutTransition::Record(VkCommandBuffer command_buffer, VkImage image) const {
  VkImageMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  barrier.srcAccessMask = src_access_mask;
  barrier.dstAccessMask = dst_access_mask;
  barrier.oldLayout = static_cast<VkImageLayout>(old_layout);
  barrier.newLayout = static_cast<VkImageLayout>(new_layout);
  // Ignoring both families means no queue ownership transfer takes place.
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = image;
  // Covers the color aspect of mip level 0 and array layer 0 only; other levels and layers keep
  // their layout.
  barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  vkCmdPipelineBarrier(command_buffer, src_stage_mask, dst_stage_mask, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

// Buffers have no layout, so this orders access to the bytes from offset to offset + size and
// nothing else.
void VulkanBufferLayoutTransition::Record(VkCommandBuffer command_buffer, VkBuffer buffer, VkDeviceSize offset,
                                          VkDeviceSize size) const {
  VkBufferMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
  barrier.srcAccessMask = src_access_mask;
  barrier.dstAccessMask = dst_access_mask;
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.buffer = buffer;
  barrier.offset = offset;
  barrier.size = size;
  vkCmdPipelineBarrier(command_buffer, src_stage_mask, dst_stage_mask, 0, 0, nullptr, 1, &barrier, 0, nullptr);
}

}  // namespace rir
