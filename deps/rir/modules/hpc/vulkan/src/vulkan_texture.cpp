/*
 * Creates a 2D colour image with its memory and view, and moves pixels between it and host
 * matrices. The create methods store the settings in fields, then make image, memory and view in
 * that order; `allocated` is set only at the end, so a failed creation can be tried again. Pixels
 * travel either through a stage buffer and a recorded copy, or straight through mapped memory,
 * which needs a linear image in host-visible memory. The recording methods only add commands to
 * the caller's command buffer, so nothing moves until that buffer is submitted.
 */
#include "rir/vulkan_texture.h"

#include <cstring>

#include "llog/llog.h"
#include "rir/vulkan_utils.h"
#include "vulkan_error.h"
#include "vulkan_host_image.h"
#include "vulkan_memory.h"

namespace rir {

using vulkan_internal::ChannelFits;
using vulkan_internal::Describe;
using vulkan_internal::HostImage;
using vulkan_internal::UsableHostImage;

namespace {

// The layout a descriptor of this type names: storage images are used in the
// general layout, everything else shader-read-only.
VkImageLayout DescriptorLayout(uint32_t descriptor_type) {
  return descriptor_type == VK_DESCRIPTOR_TYPE_STORAGE_IMAGE ? VK_IMAGE_LAYOUT_GENERAL
                                                              : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
}

// Covers mip level 0 and layer 0 of the whole image. A row length and image height of 0 mean
// tightly packed buffer rows: 640x480 at 4 bytes per pixel gives 2560 bytes per row and 1228800 in
// all, the same product the stage buffers are sized with.
VkBufferImageCopy WholeImageRegion(uint32_t width, uint32_t height) {
  VkBufferImageCopy region{};
  region.bufferOffset = 0;
  region.bufferRowLength = 0;
  region.bufferImageHeight = 0;
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.imageOffset = {0, 0, 0};
  region.imageExtent = {width, height, 1};
  return region;
}

}  // namespace

VulkanTexture::VulkanTexture(std::shared_ptr<VulkanDevice> device_ptr) : device(std::move(device_ptr)) {}

// Destroys the view, then the image, then the memory, because each refers to the next. Adopted
// memory is only forgotten, not freed. The handles go back to null, so a second call does nothing.
// The GPU must be done with the image by then. `allocated` and the stage buffers are not touched.
void VulkanTexture::ReleaseImage() {
  if (image_view != VK_NULL_HANDLE) vkDestroyImageView(device->device, image_view, nullptr);
  if (image != VK_NULL_HANDLE) vkDestroyImage(device->device, image, nullptr);
  if (owns_memory && memory != VK_NULL_HANDLE) vkFreeMemory(device->device, memory, nullptr);
  image_view = VK_NULL_HANDLE;
  image = VK_NULL_HANDLE;
  memory = VK_NULL_HANDLE;
  owns_memory = false;
  memory_type_index_ = -1;
}

// The image goes first because releasing it still needs the device handle; this object's own
// device reference is dropped last.
VulkanTexture::~VulkanTexture() {
  ReleaseImage();
  name.clear();
  in_stage_buffer.reset();
  in_transition_after.reset();
  in_transition_before.reset();
  out_stage_buffer.reset();
  out_buffer_transition.reset();
  out_transition.reset();
  device.reset();
}

// Forwards to the overload without the bool, which has no effect on the result.
rir::Status VulkanTexture::CreateTexture2D(uint32_t format_value, uint32_t width_value, uint32_t height_value,
                                           uint32_t usage_flags, uint32_t tiling_value, uint32_t memory_flags_value,
                                           uint32_t initial_layout_value, uint32_t descriptor_type_value,
                                           bool /*flag*/, uint32_t view_format) {
  return CreateTexture2D(format_value, width_value, height_value, usage_flags, tiling_value, memory_flags_value,
                         initial_layout_value, descriptor_type_value, view_format);
}

rir::Status VulkanTexture::CreateTexture2D(uint32_t format_value, uint32_t width_value, uint32_t height_value,
                                           uint32_t usage_flags, uint32_t tiling_value, uint32_t memory_flags_value,
                                           uint32_t initial_layout_value, uint32_t descriptor_type_value,
                                           uint32_t view_format) {
  // A finished texture keeps its image and settings; a new size or format needs a new object.
  if (allocated) return rir::Status(rir::kException, "resources is allocated");
  ReleaseImage();  // what an earlier failed creation left
  width = width_value;
  height = height_value;
  format = format_value;
  descriptor_type = descriptor_type_value;
  tiling = tiling_value;
  memory_flags = memory_flags_value;
  initial_layout = initial_layout_value;
  // A size of 0 marks a format that cannot be used here. The check comes before any Vulkan object
  // is made, but the fields above already hold the new values.
  if (vulkan_utils::FormatBytes(static_cast<int32_t>(format)) == 0) {
    LLOG(ERROR) << "unsupported pixel format:" << format;
    return rir::Status(rir::kVulkanError, "unsupported format");
  }
  // A view of another format needs an image whose format may be reinterpreted,
  // and a format of the same size.
  image_create_flags_ = 0;
  // A view_format of 0 means the view takes the image's own format. A 4-byte image format with
  // another 4-byte view format passes and sets the mutable flag; with a 1-byte view format it is
  // refused.
  if (view_format != 0 && view_format != format) {
    if (vulkan_utils::FormatBytes(static_cast<int32_t>(view_format)) !=
        vulkan_utils::FormatBytes(static_cast<int32_t>(format))) {
      LLOG(ERROR) << "view format:" << view_format << " does not fit format:" << format;
      return rir::Status(rir::kVulkanError, "unsupported view format");
    }
    image_create_flags_ = VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
  }
  rir::Status status = CreateImage2D(format, usage_flags, tiling, memory_flags, initial_layout, VK_NULL_HANDLE);
  // The flag reaches CreateImage2D through this member, which reads it for both the support query
  // and the creation. It is cleared again so that a later direct call does not inherit it.
  image_create_flags_ = 0;
  if (!status.ok()) {
    LLOG(ERROR) << status;
    return status;
  }
  // On failure the image and its memory stay in the fields; the next creation or the destructor
  // releases them.
  status = CreateImageView2D(view_format != 0 ? view_format : format, image);
  if (!status.ok()) {
    LLOG(ERROR) << status;
    return status;
  }
  // This only names the layout the descriptor expects. The image itself is still in
  // initial_layout, and a transition has to be recorded before a shader uses it in another one.
  descriptor_image_info = {VK_NULL_HANDLE, image_view, DescriptorLayout(descriptor_type)};
  allocated = true;
  return rir::Status();
}

// Reads width and height from the fields, so they must be set before the call. An empty size or
// one above the driver's limit is reported as an unsupported format: with a maximum width of
// 16384, 16384 passes and 16385 does not.
VkResult VulkanTexture::CheckImageSupport(uint32_t format_value, uint32_t usage_flags, uint32_t tiling_value,
                                          uint32_t flags) {
  VkImageFormatProperties properties{};
  VkResult result = vkGetPhysicalDeviceImageFormatProperties(
      device->physical_device, static_cast<VkFormat>(format_value), VK_IMAGE_TYPE_2D,
      static_cast<VkImageTiling>(tiling_value), usage_flags, flags, &properties);
  if (result != VK_SUCCESS) return result;
  if (width == 0 || height == 0 || width > properties.maxExtent.width || height > properties.maxExtent.height) {
    return VK_ERROR_FORMAT_NOT_SUPPORTED;
  }
  return VK_SUCCESS;
}

// Creates the image, finds a memory type for it, then allocates or adopts memory and binds it.
// Objects made before a failing step stay in the fields for ReleaseImage to clean up.
rir::Status VulkanTexture::CreateImage2D(uint32_t format_value, uint32_t usage_flags, uint32_t tiling_value,
                                         uint32_t memory_flags_value, uint32_t initial_layout_value,
                                         VkDeviceMemory adopt_memory) {
  // Ask first: a format the driver lacks (3-channel 8/16-bit on some) fails
  // like the creation would, without an invalid call.
  VkResult result = CheckImageSupport(format_value, usage_flags, tiling_value, image_create_flags_);
  if (result != VK_SUCCESS) return RIR_VULKAN_FAILURE(result, "vkCreateImage failed!");
  const uint32_t family = static_cast<uint32_t>(device->queue_family_index);
  VkImageCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  info.flags = image_create_flags_;
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = static_cast<VkFormat>(format_value);
  info.extent = {width, height, 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = static_cast<VkImageTiling>(tiling_value);
  info.usage = usage_flags;
  // With exclusive sharing Vulkan ignores the queue family list below; use on another family needs
  // an ownership transfer.
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.queueFamilyIndexCount = 1;
  info.pQueueFamilyIndices = &family;
  // Core Vulkan accepts only the undefined or the preinitialized layout at creation; any other has
  // to be reached by a transition.
  info.initialLayout = static_cast<VkImageLayout>(initial_layout_value);
  result = vkCreateImage(device->device, &info, nullptr, &image);
  if (result != VK_SUCCESS) {
    image = VK_NULL_HANDLE;
    return RIR_VULKAN_FAILURE(result, "vkCreateImage failed!");
  }
  VkMemoryRequirements requirements{};
  vkGetImageMemoryRequirements(device->device, image, &requirements);
  int32_t type = -1;
  rir::Status status = RIR_FIND_MEMORY_TYPE(*device, requirements, memory_flags_value, &type);
  if (!status.ok()) return status;
  // MapDirect looks up the memory's property flags through this index.
  memory_type_index_ = type;
  // Adopted memory stays the property of whoever passed it and must outlive the image. It is bound
  // from offset 0, so it has to be large enough and of a type the image allows. Clearing
  // owns_memory keeps ReleaseImage from freeing it.
  if (adopt_memory != VK_NULL_HANDLE) {
    memory = adopt_memory;
    owns_memory = false;
  } else {
    status = RIR_ALLOCATE_MEMORY(*device, requirements, type, nullptr, &memory);
    if (!status.ok()) return status;
    owns_memory = true;
  }
  // Binding must precede the view: Vulkan requires an image to have memory before a view of it is
  // made. An image can be bound only once, so other memory means a new image.
  result = vkBindImageMemory(device->device, image, memory, 0);
  if (result != VK_SUCCESS) return RIR_VULKAN_FAILURE(result, "vkBindImageMemory failed!");
  return rir::Status();
}

// Writes the new view to image_view and covers the one mip level and one layer the images here
// have. A format other than the image's own is valid only if the image was created with the
// mutable format flag.
rir::Status VulkanTexture::CreateImageView2D(uint32_t format_value, VkImage image_handle) {
  VkImageViewCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  info.image = image_handle;
  info.viewType = VK_IMAGE_VIEW_TYPE_2D;
  info.format = static_cast<VkFormat>(format_value);
  info.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                     VK_COMPONENT_SWIZZLE_IDENTITY};
  info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  VkResult result = vkCreateImageView(device->device, &info, nullptr, &image_view);
  if (result != VK_SUCCESS) {
    image_view = VK_NULL_HANDLE;
    return RIR_VULKAN_FAILURE(result, "vkCreateImageView failed!");
  }
  return rir::Status();
}

// Prepares staged uploads without moving pixels: Upload fills the buffer and CopyFromStageBuffer
// records the copy. Once the buffer exists, an automatic Upload goes through it. `layout` is the
// layout the image is in when the copy is recorded.
void VulkanTexture::CreateUploadStageBuffer(uint32_t layout) {
  const uint32_t bytes = vulkan_utils::FormatBytes(static_cast<int32_t>(format)) * height * width;
  in_stage_buffer = std::make_shared<VulkanBuffer>(device);
  in_stage_buffer->Create(bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                          VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
  // The source access is 0 at the top of the pipe, so this transition waits for no earlier work.
  // The old layout is fixed here and reused for each recorded upload; the undefined layout fits
  // any state and discards the old pixels, which is fine as the copy overwrites the whole image.
  in_transition_before = std::make_shared<VulkanImageLayoutTransition>(VulkanImageLayoutTransition{
      layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
      VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT});
  // Makes the copied pixels visible to compute shaders, which wait for the transfer to end. Other
  // shader stages are not covered by this barrier.
  in_transition_after = std::make_shared<VulkanImageLayoutTransition>(VulkanImageLayoutTransition{
      VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
      VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT});
}

// Prepares staged downloads: CopyToStageBuffer records the copy and Download reads the buffer.
// Once the buffer exists, both Download overloads use it and no longer map the image. `layout` is
// the layout the shader leaves the image in.
void VulkanTexture::CreateStageBuffer(uint32_t layout) {
  const uint32_t bytes = vulkan_utils::FormatBytes(static_cast<int32_t>(format)) * height * width;
  out_stage_buffer = std::make_shared<VulkanBuffer>(device);
  // Host-cached memory is asked for because the CPU reads this buffer, and reads from uncached
  // memory are slow. The upload buffer, which the CPU only writes, does without it.
  out_stage_buffer->Create(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                           VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_CACHED_BIT,
                           VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
  // Waits for compute shader writes to finish before the transfer reads the image.
  out_transition = std::make_shared<VulkanImageLayoutTransition>(VulkanImageLayoutTransition{
      layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
      VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT});
  // Makes the transfer's writes visible to host reads. The host must still wait for the submitted
  // commands to finish, for instance on a fence, before it calls Download.
  out_buffer_transition = std::make_shared<VulkanBufferLayoutTransition>(VulkanBufferLayoutTransition{
      VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_HOST_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
      VK_PIPELINE_STAGE_HOST_BIT});
}

// Gives a pointer to the first pixel and the distance between rows. Each success must be paired
// with UnmapDirect, since Vulkan does not allow memory to be mapped twice at once. The pixels are
// meaningful to the host only while the image is in the general or preinitialized layout and the
// GPU is not using it.
rir::Status VulkanTexture::MapDirect(uint8_t** mapped, VkDeviceSize* row_pitch) {
  const bool host_visible =
      memory_type_index_ >= 0 &&
      (device->memory_properties.memoryTypes[memory_type_index_].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
  if (image == VK_NULL_HANDLE || memory == VK_NULL_HANDLE || !host_visible || tiling != VK_IMAGE_TILING_LINEAR) {
    // Only linear images in host-visible memory can be mapped and addressed.
    return RIR_VULKAN_FAILURE(VK_ERROR_MEMORY_MAP_FAILED, "vkMapMemory failed!");
  }
  VkMemoryRequirements requirements{};
  vkGetImageMemoryRequirements(device->device, image, &requirements);
  VkImageSubresource subresource{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0};
  VkSubresourceLayout layout{};
  // The driver may pad rows and start the pixels at an offset. A row of 100 pixels of 4 bytes
  // holds 400 bytes, yet rowPitch may be 512; row 3 then starts at offset + 1536.
  vkGetImageSubresourceLayout(device->device, image, &subresource, &layout);
  void* data = nullptr;
  VkResult result = vkMapMemory(device->device, memory, 0, requirements.size, 0, &data);
  if (result != VK_SUCCESS) return RIR_VULKAN_FAILURE(result, "vkMapMemory failed!");
  *mapped = static_cast<uint8_t*>(data) + layout.offset;
  *row_pitch = layout.rowPitch;
  return rir::Status();
}

// Ends a successful MapDirect. The flush makes host writes visible to the device when the memory
// is not coherent, and must come before the unmap because it applies to mapped memory only.
// Callers that only read pass false.
void VulkanTexture::UnmapDirect(bool flush) {
  VkMappedMemoryRange range{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE, nullptr, memory, 0, VK_WHOLE_SIZE};
  if (flush) vkFlushMappedMemoryRanges(device->device, 1, &range);
  vkUnmapMemory(device->device, memory);
}

// With `automatic` set, the presence of a stage buffer decides and use_stage is ignored. The
// staged way only fills the buffer; the image changes when the commands of CopyFromStageBuffer
// run. The direct way writes the image memory at once.
rir::Status VulkanTexture::Upload(const cv::Mat& host_image, bool use_stage, bool automatic) {
  const bool staging = automatic ? static_cast<bool>(in_stage_buffer) : use_stage;
  if (staging) {
    if (!in_stage_buffer) {
      LLOG(ERROR) << "no in stage buffer, cann't upload through it";
      return rir::Status(rir::kVulkanError, "no in stage buffer");
    }
    return in_stage_buffer->Upload(host_image);
  }
  const HostImage host = Describe(host_image);
  const uint64_t bpp = vulkan_utils::FormatBytes(static_cast<int32_t>(format));
  // The copies below take their lengths from the texture, so the host image must match it exactly
  // in rows, columns and bytes per element.
  if (!UsableHostImage(host_image) || host.rows != height || host.cols != width || host.elem_size != bpp) {
    return RIR_SIZE_FAILURE("host image does not match texture " + std::to_string(width) + "x" +
                            std::to_string(height) + " of " + std::to_string(bpp) + " bytes per pixel");
  }
  uint8_t* mapped = nullptr;
  VkDeviceSize row_pitch = 0;
  rir::Status status = MapDirect(&mapped, &row_pitch);
  if (!status.ok()) return status;
  const uint64_t row_size = bpp * width;
  // Without padding the image is one block and one copy does it. Otherwise each row is copied
  // alone: with 400 bytes of pixels and a pitch of 512, the source advances by 400 and the target
  // by 512, and the 112 padding bytes are left alone.
  if (row_size == row_pitch) {
    std::memcpy(mapped, host.data, row_size * height);
  } else {
    const uint8_t* src = host.data;
    for (uint32_t r = 0; r < height; ++r, src += row_size, mapped += row_pitch) std::memcpy(mapped, src, row_size);
  }
  UnmapDirect(true);
  return rir::Status();
}

rir::Status VulkanTexture::Upload(const cv::Mat& host_image, int32_t channel, bool use_stage, bool automatic) {
  const bool staging = automatic ? static_cast<bool>(in_stage_buffer) : use_stage;
  if (staging) {
    if (!in_stage_buffer) {
      LLOG(ERROR) << "no in stage buffer, cann't upload through it";
      return rir::Status(rir::kVulkanError, "no in stage buffer");
    }
    in_stage_buffer->Upload(host_image, channel);
    return rir::Status(rir::kNotImplement, "");
  }
  const HostImage host = Describe(host_image);
  const uint64_t bpp = vulkan_utils::FormatBytes(static_cast<int32_t>(format));
  // The texture must have exactly four channels of the host's channel size, because the loop steps
  // by 4 * c: 1-byte channels need a 4-byte format, 2-byte channels an 8-byte one.
  if (!UsableHostImage(host_image) || host.rows != height || host.cols != width || !ChannelFits(host, channel) ||
      bpp != 4 * host.channel_size) {
    return RIR_SIZE_FAILURE("host image does not match channel " + std::to_string(channel) + " of texture");
  }
  uint8_t* mapped = nullptr;
  VkDeviceSize row_pitch = 0;
  rir::Status status = MapDirect(&mapped, &row_pitch);
  if (!status.ok()) return status;
  const uint64_t c = host.channel_size;
  const uint64_t e = host.elem_size;
  const uint8_t* src = host.data;
  for (uint32_t r = 0; r < height; ++r) {
    // The target starts at the chosen channel of the row's first pixel. With a pitch of 512,
    // channel 2 and 1-byte channels, row 1 starts at byte 514 and goes on at 518, 522 and so on.
    // The bytes between keep their values.
    uint8_t* pixel = mapped + r * row_pitch + static_cast<uint64_t>(channel) * c;
    for (uint32_t x = 0; x < width; ++x, pixel += 4 * c, src += e) {
      // All three branches copy one host element of e bytes; the fixed sizes let the compiler use
      // a plain load and store in this per-pixel loop.
      if (e == 1) {
        *pixel = *src;
      } else if (e == 4) {
        std::memcpy(pixel, src, 4);
      } else {
        std::memcpy(pixel, src, e);
      }
    }
  }
  UnmapDirect(true);
  return rir::Status();
}

// With a stage buffer the pixels come from there, so they are those of the last CopyToStageBuffer
// whose commands have finished, not the image's present content. Without one the image memory is
// mapped.
rir::Status VulkanTexture::Download(cv::Mat& host_image) {
  if (out_stage_buffer) return out_stage_buffer->Download(host_image);
  return DownloadTexture(host_image);
}

rir::Status VulkanTexture::Download(cv::Mat& host_image, int32_t channel) {
  if (out_stage_buffer) return out_stage_buffer->Download(host_image, channel);
  return DownloadTexture(host_image, channel);
}

// Reads the image memory directly, with the conditions of MapDirect. The host image must already
// have the right size and element size; it is not reallocated here.
rir::Status VulkanTexture::DownloadTexture(cv::Mat& host_image) {
  const HostImage host = Describe(host_image);
  const uint64_t bpp = vulkan_utils::FormatBytes(static_cast<int32_t>(format));
  if (!UsableHostImage(host_image) || host.rows != height || host.cols != width || host.elem_size != bpp) {
    return RIR_SIZE_FAILURE("host image does not match texture " + std::to_string(width) + "x" +
                            std::to_string(height) + " of " + std::to_string(bpp) + " bytes per pixel");
  }
  uint8_t* mapped = nullptr;
  VkDeviceSize row_pitch = 0;
  rir::Status status = MapDirect(&mapped, &row_pitch);
  if (!status.ok()) return status;
  VkMappedMemoryRange range{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE, nullptr, memory, 0, VK_WHOLE_SIZE};
  // On memory that is not coherent the CPU cache may hold old bytes, so the range is invalidated
  // after mapping and before the first read.
  vkInvalidateMappedMemoryRanges(device->device, 1, &range);
  const uint64_t row_size = host.elem_size * host.cols;
  // The same split as in the direct upload, in the other direction: the padding after each image
  // row is skipped, and the host rows are written without gaps.
  if (row_size == row_pitch) {
    std::memcpy(host.data, mapped, row_size * host.rows);
  } else {
    uint8_t* dst = host.data;
    for (uint64_t r = 0; r < host.rows; ++r, dst += row_size, mapped += row_pitch) std::memcpy(dst, mapped, row_size);
  }
  // Nothing was written through the mapping, so there is nothing to flush.
  UnmapDirect(false);
  return rir::Status();
}

// The reverse of the direct one-channel upload: picks host elements out of four-channel pixels and
// packs them next to each other in the host image.
rir::Status VulkanTexture::DownloadTexture(cv::Mat& host_image, int32_t channel) {
  const HostImage host = Describe(host_image);
  const uint64_t bpp = vulkan_utils::FormatBytes(static_cast<int32_t>(format));
  if (!UsableHostImage(host_image) || host.rows != height || host.cols != width || !ChannelFits(host, channel) ||
      bpp != 4 * host.channel_size) {
    return RIR_SIZE_FAILURE("channel " + std::to_string(channel) + " of texture does not match host image");
  }
  uint8_t* mapped = nullptr;
  VkDeviceSize row_pitch = 0;
  rir::Status status = MapDirect(&mapped, &row_pitch);
  if (!status.ok()) return status;
  VkMappedMemoryRange range{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE, nullptr, memory, 0, VK_WHOLE_SIZE};
  vkInvalidateMappedMemoryRanges(device->device, 1, &range);
  const uint64_t c = host.channel_size;
  const uint64_t e = host.elem_size;
  uint8_t* dst = host.data;
  for (uint64_t r = 0; r < host.rows; ++r) {
    // With 2-byte channels and channel 1, reading starts at byte 2 of the row and steps by 8,
    // while the host side steps by e.
    const uint8_t* pixel = mapped + r * row_pitch + static_cast<uint64_t>(channel) * c;
    for (uint64_t x = 0; x < host.cols; ++x, pixel += 4 * c, dst += e) std::memcpy(dst, pixel, e);
  }
  UnmapDirect(false);
  return rir::Status();
}

// Needs CreateUploadStageBuffer first; without it the error is only logged and nothing is
// recorded, so the caller gets no status. The buffer has to be filled before the commands run.
// Afterwards the image is in the shader-read-only layout.
void VulkanTexture::CopyFromStageBuffer(VkCommandBuffer command_buffer) {
  if (!in_stage_buffer || !in_transition_before || !in_transition_after) {
    LLOG(ERROR) << "no in stage buffer, cann't copy from stage buffer";
    return;
  }
  // The copy requires the image in the transfer destination layout, so this transition has to be
  // recorded before it and the closing one after it.
  in_transition_before->Record(command_buffer, image);
  const VkBufferImageCopy region = WholeImageRegion(width, height);
  vkCmdCopyBufferToImage(command_buffer, in_stage_buffer->buffer(), image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                         &region);
  in_transition_after->Record(command_buffer, image);
}

// Needs CreateStageBuffer first, and otherwise only logs. The image is left in the transfer source
// layout, so later use must start its transition from there.
void VulkanTexture::CopyToStageBuffer(VkCommandBuffer command_buffer) {
  if (!out_stage_buffer || !out_transition || !out_buffer_transition) {
    LLOG(ERROR) << "no out stage buffer, cann't copy to stage buffer";
    return;
  }
  out_transition->Record(command_buffer, image);
  const VkBufferImageCopy region = WholeImageRegion(width, height);
  vkCmdCopyImageToBuffer(command_buffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, out_stage_buffer->buffer(), 1,
                         &region);
  // Has to follow the copy, since it covers the writes the copy makes, over the whole buffer.
  out_buffer_transition->Record(command_buffer, out_stage_buffer->buffer(), 0, out_stage_buffer->size());
}

// Copies this image to the top left corner of the destination without scaling: a 640x480 source
// fills that area of a 1920x1080 target and leaves the rest. Both images must be in the general
// layout when the commands run, and their formats must have the same texel size. They end up in
// the transfer source and transfer destination layouts.
void VulkanTexture::CopyTo(VkCommandBuffer command_buffer, const std::shared_ptr<VulkanTexture>& destination) {
  if (!destination || destination->width < width || destination->height < height) {
    LLOG(ERROR) << "copy destination is smaller than the source texture";
    return;
  }
  const VulkanImageLayoutTransition source_transition{
      VK_IMAGE_LAYOUT_GENERAL,           VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_MEMORY_WRITE_BIT,
      VK_ACCESS_TRANSFER_READ_BIT,       VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT};
  const VulkanImageLayoutTransition destination_transition{
      VK_IMAGE_LAYOUT_GENERAL,           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_ACCESS_MEMORY_READ_BIT,
      VK_ACCESS_TRANSFER_WRITE_BIT,      VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT};
  source_transition.Record(command_buffer, image);
  destination_transition.Record(command_buffer, destination->image);
  VkImageCopy region{};
  region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.srcOffset = {0, 0, 0};
  region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.dstOffset = {0, 0, 0};
  region.extent = {width, height, 1};
  vkCmdCopyImage(command_buffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination->image,
                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
}

// ---- Textures over Win32 external memory ----

rir::Status VulkanTexture::CreateWin32ExternalTexture2D(uint32_t format_value, uint32_t width_value,
                                                        uint32_t height_value, uint32_t usage_flags,
                                                        uint32_t tiling_value, uint32_t memory_flags_value,
                                                        uint32_t initial_layout_value, uint32_t descriptor_type_value,
                                                        rir::win32::Handle* handle, uint32_t view_format) {
  // Follows the same retry rule as CreateTexture2D: only a finished texture is refused, and
  // leftovers of a failed attempt are released first.
  if (allocated) return rir::Status(rir::kException, "resources is allocated");
  ReleaseImage();  // what an earlier failed creation left
  width = width_value;
  height = height_value;
  format = format_value;
  descriptor_type = descriptor_type_value;
  tiling = tiling_value;
  memory_flags = memory_flags_value;
  initial_layout = initial_layout_value;
  const uint32_t bytes = vulkan_utils::FormatBytes(static_cast<int32_t>(format));
  if (bytes == 0) {
    LLOG(ERROR) << "unsupported pixel format:" << format;
    return rir::Status(rir::kVulkanError, "unsupported format");
  }
  // Tested before anything is created, as the export below writes through this pointer.
  if (handle == nullptr) {
    LLOG(ERROR) << "no slot for the exported handle";
    return rir::Status(rir::kInvalidParam, "no slot for the exported handle");
  }
  // The NV extension is preferred when both are present. Support and a resolved pointer are both
  // required, because the pointers are filled separately by InitVulkanDeviceExtensions. The
  // creation and the export must use the same extension's structures and handle type, so each
  // branch does both.
  if (device->IsDeviceExtensionSupported("VK_NV_external_memory_win32") && vkGetMemoryWin32HandleNV != nullptr) {
    rir::Status status = CreateWin32ExtImage2DNV(format, usage_flags, tiling, memory_flags, initial_layout);
    if (!status.ok()) {
      LLOG(ERROR) << status;
      return status;
    }
    VkResult result =
        vkGetMemoryWin32HandleNV(device->device, memory, VK_EXTERNAL_MEMORY_HANDLE_TYPE_OPAQUE_WIN32_BIT_NV, handle);
    if (result != VK_SUCCESS) return RIR_VULKAN_FAILURE(result, "vkGetMemoryWin32HandleNV failed!");
  } else if (device->IsDeviceExtensionSupported("VK_KHR_external_memory_win32") &&
             vkGetMemoryWin32HandleKHR != nullptr) {
    rir::Status status = CreateWin32ExtImage2D(format, usage_flags, tiling, memory_flags, initial_layout);
    if (!status.ok()) {
      LLOG(ERROR) << status;
      return status;
    }
    VkMemoryGetWin32HandleInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_GET_WIN32_HANDLE_INFO_KHR;
    // The memory must already be allocated with an export record of this same handle type, which
    // CreateWin32ExtImage2D chains in.
    info.memory = memory;
    info.handleType = VK_EXTERNAL_MEMORY_HANDLE_TYPE_OPAQUE_WIN32_BIT;
    VkResult result = vkGetMemoryWin32HandleKHR(device->device, &info, handle);
    if (result != VK_SUCCESS) return RIR_VULKAN_FAILURE(result, "vkGetMemoryWin32HandleKHR failed!");
  } else {
    return rir::Status(rir::kVulkanError, "VK_external_memory_win32 is not supported.");
  }
  // A copy of the value given to the caller; both name the same handle, so it may be closed only
  // once.
  exported_handle = *handle;
  rir::Status status = CreateImageView2D(view_format != 0 ? view_format : format, image);
  if (!status.ok()) {
    LLOG(ERROR) << status;
    return status;
  }
  // Names the general layout whatever the descriptor type is, unlike CreateTexture2D, which picks
  // it by type.
  descriptor_image_info = {VK_NULL_HANDLE, image_view, VK_IMAGE_LAYOUT_GENERAL};
  LLOG(INFO) << "create texture " << name << " " << "width:" << width << " height:" << height
             << " format:" << vulkan_utils::FormatName(static_cast<int32_t>(format)) << " bytes:" << bytes
             << " description type:" << vulkan_utils::DescriptorTypeName(static_cast<int32_t>(descriptor_type))
             << " memflag:" << memory_flags << " init layout" << initial_layout;
  allocated = true;
  return rir::Status();
}

namespace {

// Creates the image with `image_next` chained and exportable memory with
// `allocate_next` chained.
struct ExternalRecords {
  // Head of the pNext chain for the image creation. The records are borrowed, and have to live
  // until CreateExternalImage returns.
  const void* image_next;
  // Head of the pNext chain for the memory allocation, with the same lifetime.
  const void* allocate_next;
};

}  // namespace

// The common part of the KHR and NV variants, which differ only in the chained records. It takes
// the size from the texture, so width and height must be set, and writes image, memory,
// allocation_size and owns_memory back to it. What exists at a failure stays there for
// ReleaseImage.
static rir::Status CreateExternalImage(VulkanTexture& texture, uint32_t format_value, uint32_t usage_flags,
                                       uint32_t tiling_value, uint32_t memory_flags_value,
                                       uint32_t initial_layout_value, const ExternalRecords& records,
                                       int32_t* type_out) {
  VulkanDevice& dev = *texture.device;
  const uint32_t family = static_cast<uint32_t>(dev.queue_family_index);
  VkImageCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  info.pNext = records.image_next;
  // Lets images created with the same parameters over the same memory read its contents
  // consistently.
  info.flags = VK_IMAGE_CREATE_ALIAS_BIT;
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = static_cast<VkFormat>(format_value);
  info.extent = {texture.width, texture.height, 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = static_cast<VkImageTiling>(tiling_value);
  info.usage = usage_flags;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.queueFamilyIndexCount = 1;
  info.pQueueFamilyIndices = &family;
  info.initialLayout = static_cast<VkImageLayout>(initial_layout_value);
  VkResult result = vkCreateImage(dev.device, &info, nullptr, &texture.image);
  if (result != VK_SUCCESS) {
    texture.image = VK_NULL_HANDLE;
    return RIR_VULKAN_FAILURE(result, "vkCreateImage failed!");
  }
  VkMemoryRequirements requirements{};
  vkGetImageMemoryRequirements(dev.device, texture.image, &requirements);
  rir::Status status = RIR_FIND_MEMORY_TYPE(dev, requirements, memory_flags_value, type_out);
  // Allocation is tried only with a valid type, and the one test below covers both steps.
  if (status.ok()) status = RIR_ALLOCATE_MEMORY(dev, requirements, *type_out, records.allocate_next, &texture.memory);
  if (!status.ok()) return status;
  // The size the driver asked for, which can exceed width * height * bytes per pixel; an importer
  // of the memory needs this value.
  texture.allocation_size = static_cast<uint32_t>(requirements.size);
  // Set only after the allocation succeeded and before binding, so that memory whose binding fails
  // is still freed by ReleaseImage.
  texture.owns_memory = true;
  result = vkBindImageMemory(dev.device, texture.image, texture.memory, 0);
  if (result != VK_SUCCESS) return RIR_VULKAN_FAILURE(result, "vkBindImageMemory failed!");
  return rir::Status();
}

// The image record declares that the image may be bound to external memory, and the export record
// makes the allocation exportable. Both name the handle type that is later passed to
// vkGetMemoryWin32HandleKHR.
rir::Status VulkanTexture::CreateWin32ExtImage2D(uint32_t format_value, uint32_t usage_flags, uint32_t tiling_value,
                                                 uint32_t memory_flags_value, uint32_t initial_layout_value) {
  VkExternalMemoryImageCreateInfo image_info{};
  image_info.sType = VK_STRUCTURE_TYPE_EXTERNAL_MEMORY_IMAGE_CREATE_INFO;
  image_info.handleTypes = VK_EXTERNAL_MEMORY_HANDLE_TYPE_OPAQUE_WIN32_BIT;
  VkExportMemoryAllocateInfo export_info{};
  export_info.sType = VK_STRUCTURE_TYPE_EXPORT_MEMORY_ALLOCATE_INFO;
  export_info.handleTypes = VK_EXTERNAL_MEMORY_HANDLE_TYPE_OPAQUE_WIN32_BIT;
  // Passing memory_type_index_ as the output lets MapDirect judge this memory like that of an
  // ordinary texture.
  rir::Status status = CreateExternalImage(*this, format_value, usage_flags, tiling_value, memory_flags_value,
                                           initial_layout_value, {&image_info, &export_info}, &memory_type_index_);
  return status;
}

// The same steps with the NV structures and handle type, to go with vkGetMemoryWin32HandleNV.
rir::Status VulkanTexture::CreateWin32ExtImage2DNV(uint32_t format_value, uint32_t usage_flags, uint32_t tiling_value,
                                                   uint32_t memory_flags_value, uint32_t initial_layout_value) {
  VkExternalMemoryImageCreateInfoNV image_info{};
  image_info.sType = VK_STRUCTURE_TYPE_EXTERNAL_MEMORY_IMAGE_CREATE_INFO_NV;
  image_info.handleTypes = VK_EXTERNAL_MEMORY_HANDLE_TYPE_OPAQUE_WIN32_BIT_NV;
  VkExportMemoryAllocateInfoNV export_info{};
  export_info.sType = VK_STRUCTURE_TYPE_EXPORT_MEMORY_ALLOCATE_INFO_NV;
  export_info.handleTypes = VK_EXTERNAL_MEMORY_HANDLE_TYPE_OPAQUE_WIN32_BIT_NV;
  rir::Status status = CreateExternalImage(*this, format_value, usage_flags, tiling_value, memory_flags_value,
                                           initial_layout_value, {&image_info, &export_info}, &memory_type_index_);
  return status;
}

}  // namespace rir
