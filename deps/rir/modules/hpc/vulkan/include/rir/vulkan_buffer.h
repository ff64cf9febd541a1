// A Vulkan buffer with its own host-visible memory (parameter blocks, staging
// buffers of textures), and the descriptor it is bound with.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <opencv2/core/mat.hpp>

#include "rir/status.h"
#include "rir/vulkan_device.h"
#include "rir/vulkan_runtime.h"

namespace rir {

class VulkanBuffer {
 public:
  explicit VulkanBuffer(std::shared_ptr<VulkanDevice> device);
  ~VulkanBuffer();
  VulkanBuffer(const VulkanBuffer&) = delete;
  VulkanBuffer& operator=(const VulkanBuffer&) = delete;

  rir::Status Create(uint32_t size, uint32_t usage_flags, uint32_t memory_flags, uint32_t descriptor_type);

  // Transfers from and to offset 0. Every transfer checks that it stays inside
  // the buffer (code -10 otherwise, nothing copied).
  rir::Status Upload(const void* data, uint32_t byte_count);
  rir::Status Upload(const cv::Mat& image);
  // Writes the image into channel `channel` of the four-channel layout.
  rir::Status Upload(const cv::Mat& image, int32_t channel);
  rir::Status Download(void* data, uint32_t byte_count);
  rir::Status Download(cv::Mat& image);
  rir::Status Download(cv::Mat& image, int32_t channel);

  uint32_t size() const { return size_; }
  VkBuffer buffer() const { return buffer_; }
  VkDeviceMemory memory() const { return memory_; }
  uint32_t GetDescriptorType() const { return descriptor_type; }

  VkDescriptorBufferInfo descriptor_buffer_info{};
  uint32_t descriptor_type = 0;

 private:
  // Maps the memory, runs the copy on the mapping and unmaps; downloads
  // invalidate and uploads flush the whole range.
  rir::Status Transfer(bool download, const std::function<void(uint8_t*)>& copy);

  std::shared_ptr<VulkanDevice> device_;
  VkBuffer buffer_ = VK_NULL_HANDLE;
  VkDeviceMemory memory_ = VK_NULL_HANDLE;
  uint32_t size_ = 0;
};

}  // namespace rir
