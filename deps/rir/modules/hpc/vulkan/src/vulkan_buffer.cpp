/*
 * Owns a Vulkan buffer with its memory and copies bytes between it and the host. Create must
 * succeed before any transfer; it makes the buffer, finds and binds memory for it and fills the
 * descriptor. The Upload and Download overloads differ only in their size checks and copy step:
 * each checks against size_ first, then hands a lambda to Transfer, which maps the memory, keeps
 * host and device views in step and unmaps. The channel overloads treat the buffer as tightly
 * packed four-channel pixels.
 */
#include "rir/vulkan_buffer.h"

#include <cstring>
#include <functional>

#include "llog/llog.h"
#include "vulkan_error.h"
#include "vulkan_host_image.h"
#include "vulkan_memory.h"

namespace rir {

using vulkan_internal::ChannelFits;
using vulkan_internal::Describe;
using vulkan_internal::HostImage;
using vulkan_internal::UsableHostImage;

VulkanBuffer::VulkanBuffer(std::shared_ptr<VulkanDevice> device) : device_(std::move(device)) {}

VulkanBuffer::~VulkanBuffer() {
  // The buffer goes before the memory bound to it, and device_ is let go last because both calls
  // need its handle.
  if (buffer_ != VK_NULL_HANDLE) vkDestroyBuffer(device_->device, buffer_, nullptr);
  if (memory_ != VK_NULL_HANDLE) vkFreeMemory(device_->device, memory_, nullptr);
  device_.reset();
}

rir::Status VulkanBuffer::Create(uint32_t size, uint32_t usage_flags, uint32_t memory_flags,
                                 uint32_t descriptor_type_value) {
  if (buffer_ != VK_NULL_HANDLE) {
    // A second creation would lose the first buffer and its memory.
    LLOG(ERROR) << "buffer is already created";
    return rir::Status(rir::kException, "resources is allocated");
  }
  size_ = size;
  const uint32_t family = static_cast<uint32_t>(device_->queue_family_index);
  VkBufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.size = size;
  info.usage = usage_flags;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  // Vulkan ignores the family list in exclusive mode; it would matter only with concurrent
  // sharing.
  info.queueFamilyIndexCount = 1;
  info.pQueueFamilyIndices = &family;
  VkResult result = vkCreateBuffer(device_->device, &info, nullptr, &buffer_);
  if (result != VK_SUCCESS) {
    buffer_ = VK_NULL_HANDLE;
    return RIR_VULKAN_FAILURE(result, "vkCreateBuffer failed!");
  }
  VkMemoryRequirements requirements{};
  vkGetBufferMemoryRequirements(device_->device, buffer_, &requirements);
  int32_t type = -1;
  rir::Status status = RIR_FIND_MEMORY_TYPE(*device_, requirements, memory_flags, &type);
  if (status.ok()) status = RIR_ALLOCATE_MEMORY(*device_, requirements, type, nullptr, &memory_);
  // From here on a failure leaves buffer_ set: the destructor cleans up, and another Create on
  // this object is refused, so a retry needs a new VulkanBuffer.
  if (!status.ok()) return status;
  result = vkBindBufferMemory(device_->device, buffer_, memory_, 0);
  if (result != VK_SUCCESS) return RIR_VULKAN_FAILURE(result, "vkBindBufferMemory failed!");
  descriptor_type = descriptor_type_value;
  // Covers the requested size, not the possibly larger size in the memory requirements, and is
  // filled only once the memory is bound.
  descriptor_buffer_info = {buffer_, 0, size_};
  return rir::Status();
}

namespace {

// Copies between a host image and one channel of the four-channel layout.
void CopyChannel(const HostImage& host, int32_t channel, uint8_t* buffer, bool to_buffer) {
  const uint64_t c = host.channel_size;
  const uint64_t e = host.elem_size;
  // Buffer rows hold cols pixels of four channels without padding. With 3 columns of 1-byte
  // channels a row takes 12 bytes, so channel 2 of the first pixel in row 1 lies at 12 + 2 = 14,
  // and the next one at 18.
  const uint64_t row_stride = host.cols * 4 * c;
  const uint8_t* src_host = host.data;
  uint8_t* dst_host = host.data;
  for (uint64_t r = 0; r < host.rows; ++r) {
    uint8_t* pixel = buffer + r * row_stride + static_cast<uint64_t>(channel) * c;
    for (uint64_t x = 0; x < host.cols; ++x, pixel += 4 * c) {
      if (to_buffer) {
        if (e == 1) {
          *pixel = *src_host;
        } else {
          std::memcpy(pixel, src_host, e);
        }
        // The host pointer moves by one element and skips nothing at a row's end, so the host rows
        // must be contiguous. The buffer pointer moves by four channels and leaves the other
        // channels untouched.
        src_host += e;
      } else {
        if (e == 1) {
          *dst_host = *pixel;
        } else {
          std::memcpy(dst_host, pixel, e);
        }
        dst_host += e;
      }
    }
  }
}

}  // namespace

rir::Status VulkanBuffer::Transfer(bool download, const std::function<void(uint8_t*)>& copy) {
  if (memory_ == VK_NULL_HANDLE) {
    LLOG(ERROR) << "buffer has no memory";
    return rir::Status(rir::kVulkanError, "buffer has no memory");
  }
  VkMemoryRequirements requirements{};
  // The required size can exceed size_ because of alignment. The mapping spans all of it, so it
  // does not protect the copy step: the callers must have checked their byte counts against size_.
  vkGetBufferMemoryRequirements(device_->device, buffer_, &requirements);
  void* mapped = nullptr;
  VkResult result = vkMapMemory(device_->device, memory_, 0, requirements.size, 0, &mapped);
  if (result != VK_SUCCESS) return RIR_VULKAN_FAILURE(result, "vkMapMemory failed!");
  // The whole mapped range: uploads flush it, downloads invalidate it.
  VkMappedMemoryRange range{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE, nullptr, memory_, 0, VK_WHOLE_SIZE};
  // Must come before the copy: on memory that is not host coherent, the host could otherwise read
  // stale bytes instead of what the device wrote.
  if (download) vkInvalidateMappedMemoryRanges(device_->device, 1, &range);
  copy(static_cast<uint8_t*>(mapped));
  // Must come after the copy and before the unmap, since only mapped memory can be flushed; it
  // makes the host's writes available on non-coherent memory.
  if (!download) vkFlushMappedMemoryRanges(device_->device, 1, &range);
  vkUnmapMemory(device_->device, memory_);
  return rir::Status();
}

rir::Status VulkanBuffer::Upload(const void* data, uint32_t byte_count) {
  // A null pointer is accepted only with a count of 0. A count below size_ is fine and leaves the
  // rest of the buffer as it was.
  if (byte_count > size_ || (data == nullptr && byte_count > 0)) {
    return RIR_SIZE_FAILURE("upload of " + std::to_string(byte_count) + " bytes exceeds buffer of " +
                            std::to_string(size_) + " bytes");
  }
  return Transfer(false, [&](uint8_t* mapped) {
    if (byte_count > 0) std::memcpy(mapped, data, byte_count);
  });
}

rir::Status VulkanBuffer::Upload(const cv::Mat& image) {
  const HostImage host = Describe(image);
  if (!UsableHostImage(image) || host.bytes() > size_) {
    return RIR_SIZE_FAILURE("host image of " + std::to_string(host.bytes()) + " bytes does not fit buffer of " +
                            std::to_string(size_) + " bytes");
  }
  return Transfer(false, [&](uint8_t* mapped) { std::memcpy(mapped, host.data, host.bytes()); });
}

rir::Status VulkanBuffer::Upload(const cv::Mat& image, int32_t channel) {
  const HostImage host = Describe(image);
  // The buffer must have room for all four channels although one is written: a 640 x 480 image
  // with 1-byte channels needs 480 * 640 * 4 = 1228800 bytes, not 307200.
  const uint64_t needed = host.rows * host.cols * 4 * host.channel_size;
  if (!UsableHostImage(image) || !ChannelFits(host, channel) || needed > size_) {
    return RIR_SIZE_FAILURE("host image does not fit channel " + std::to_string(channel) + " of buffer of " +
                            std::to_string(size_) + " bytes");
  }
  return Transfer(false, [&](uint8_t* mapped) { CopyChannel(host, channel, mapped, true); });
}

rir::Status VulkanBuffer::Download(void* data, uint32_t byte_count) {
  if (byte_count > size_ || (data == nullptr && byte_count > 0)) {
    return RIR_SIZE_FAILURE("download of " + std::to_string(byte_count) + " bytes exceeds buffer of " +
                            std::to_string(size_) + " bytes");
  }
  return Transfer(true, [&](uint8_t* mapped) {
    if (byte_count > 0) std::memcpy(data, mapped, byte_count);
  });
}

rir::Status VulkanBuffer::Download(cv::Mat& image) {
  // The Mat's present size and type decide how many bytes are read; nothing here allocates or
  // reshapes it, so the caller sizes it beforehand.
  const HostImage host = Describe(image);
  if (!UsableHostImage(image) || host.bytes() > size_) {
    return RIR_SIZE_FAILURE("host image of " + std::to_string(host.bytes()) + " bytes exceeds buffer of " +
                            std::to_string(size_) + " bytes");
  }
  return Transfer(true, [&](uint8_t* mapped) { std::memcpy(host.data, mapped, host.bytes()); });
}

rir::Status VulkanBuffer::Download(cv::Mat& image, int32_t channel) {
  const HostImage host = Describe(image);
  const uint64_t needed = host.rows * host.cols * 4 * host.channel_size;
  // The same four-channel size rule as in the channel upload, so both directions accept the same
  // shapes.
  if (!UsableHostImage(image) || !ChannelFits(host, channel) || needed > size_) {
    return RIR_SIZE_FAILURE("channel " + std::to_string(channel) + " of host image exceeds buffer of " +
                            std::to_string(size_) + " bytes");
  }
  return Transfer(true, [&](uint8_t* mapped) { CopyChannel(host, channel, mapped, false); });
}

}  // namespace rir
