// The 2D image of the Vulkan back ends: one image, its memory and one view,
// with the descriptor it is bound with. Pixels move between host images and
// the image directly (linear, host-visible images) or through staging buffers
// whose copies are recorded into the caller's command buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <opencv2/core/mat.hpp>

#include "rir/status.h"
#include "rir/vulkan_buffer.h"
#include "rir/vulkan_device.h"
#include "rir/vulkan_layout_transition.h"
#include "rir/vulkan_runtime.h"
#include "rir/vulkan_win32_types.h"

namespace rir {

class VulkanTexture {
 public:
  explicit VulkanTexture(std::shared_ptr<VulkanDevice> device);
  virtual ~VulkanTexture();
  VulkanTexture(const VulkanTexture&) = delete;
  VulkanTexture& operator=(const VulkanTexture&) = delete;

  // Creates image, memory and view. view_format 0 views the image's own format.
  // Code -4 "resources is allocated" on a created texture.
  rir::Status CreateTexture2D(uint32_t format, uint32_t width, uint32_t height, uint32_t usage_flags,
                              uint32_t tiling, uint32_t memory_flags, uint32_t initial_layout,
                              uint32_t descriptor_type, uint32_t view_format = 0);
  // The same with the flag some callers pass before the view format (accepted, unused).
  rir::Status CreateTexture2D(uint32_t format, uint32_t width, uint32_t height, uint32_t usage_flags,
                              uint32_t tiling, uint32_t memory_flags, uint32_t initial_layout,
                              uint32_t descriptor_type, bool flag, uint32_t view_format);
  // A texture whose memory is exported as a Win32 handle (written to *handle).
  // Needs VK_NV_external_memory_win32 or VK_KHR_external_memory_win32; -60
  // "VK_external_memory_win32 is not supported." without them.
  rir::Status CreateWin32ExternalTexture2D(uint32_t format, uint32_t width, uint32_t height, uint32_t usage_flags,
                                           uint32_t tiling, uint32_t memory_flags, uint32_t initial_layout,
                                           uint32_t descriptor_type, rir::win32::Handle* handle,
                                           uint32_t view_format = 0);

  rir::Status CreateImage2D(uint32_t format, uint32_t usage_flags, uint32_t tiling, uint32_t memory_flags,
                            uint32_t initial_layout, VkDeviceMemory adopt_memory = VK_NULL_HANDLE);
  rir::Status CreateImageView2D(uint32_t format, VkImage image_handle);
  rir::Status CreateWin32ExtImage2D(uint32_t format, uint32_t usage_flags, uint32_t tiling, uint32_t memory_flags,
                                    uint32_t initial_layout);
  rir::Status CreateWin32ExtImage2DNV(uint32_t format, uint32_t usage_flags, uint32_t tiling, uint32_t memory_flags,
                                      uint32_t initial_layout);

  // Staging buffers and their transitions; layout is the image's layout before
  // the copy.
  void CreateUploadStageBuffer(uint32_t layout);
  void CreateStageBuffer(uint32_t layout);

  // Host image -> texture. With `automatic` the staging path is taken exactly
  // when there is an in stage buffer; otherwise `use_stage` decides.
  virtual rir::Status Upload(const cv::Mat& image, int32_t channel, bool use_stage, bool automatic);
  virtual rir::Status Upload(const cv::Mat& image, bool use_stage, bool automatic);
  // Texture -> host image: from the out stage buffer when there is one.
  virtual rir::Status Download(cv::Mat& image, int32_t channel);
  virtual rir::Status Download(cv::Mat& image);
  // Texture -> host image by mapping the image's memory.
  rir::Status DownloadTexture(cv::Mat& image);
  rir::Status DownloadTexture(cv::Mat& image, int32_t channel);

  void CopyFromStageBuffer(VkCommandBuffer command_buffer);
  void CopyToStageBuffer(VkCommandBuffer command_buffer);
  // Records a whole-image copy into `destination` (at least as large).
  void CopyTo(VkCommandBuffer command_buffer, const std::shared_ptr<VulkanTexture>& destination);

  uint32_t Width() const { return width; }
  uint32_t Height() const { return height; }
  uint32_t GetDescriptorType() const { return descriptor_type; }
  bool IsAllocated() const { return allocated; }
  bool OwnsMemory() const { return owns_memory; }

  std::shared_ptr<VulkanDevice> device;
  VkImage image = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkImageView image_view = VK_NULL_HANDLE;
  VkDescriptorImageInfo descriptor_image_info{};
  uint32_t descriptor_type = 0;
  uint32_t initial_layout = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t format = 0;
  uint32_t tiling = 0;
  uint32_t memory_flags = 0;
  std::shared_ptr<VulkanImageLayoutTransition> out_transition;
  std::shared_ptr<VulkanBufferLayoutTransition> out_buffer_transition;
  std::shared_ptr<VulkanBuffer> out_stage_buffer;
  std::shared_ptr<VulkanImageLayoutTransition> in_transition_before;
  std::shared_ptr<VulkanImageLayoutTransition> in_transition_after;
  std::shared_ptr<VulkanBuffer> in_stage_buffer;
  std::string name;
  bool owns_memory = false;
  bool allocated = false;
  uint32_t allocation_size = 0;
  rir::win32::Handle exported_handle = nullptr;

 private:
  // Maps the image's memory for a direct transfer; fails like a failed map
  // when the image is not linear or its memory is not host visible.
  rir::Status MapDirect(uint8_t** mapped, VkDeviceSize* row_pitch);
  void UnmapDirect(bool flush);
  // Destroys view and image and frees owned memory.
  void ReleaseImage();
  // Whether the device can make a 2D image of these parameters.
  VkResult CheckImageSupport(uint32_t format_value, uint32_t usage_flags, uint32_t tiling_value, uint32_t flags);

  int32_t memory_type_index_ = -1;
  uint32_t image_create_flags_ = 0;
};

}  // namespace rir
