/*
 * Makes the textures, records the barriers and copies of the compute passes, and admits the
 * caller's shared images. Every barrier goes through one helper that ends in GENERAL, so a
 * recorded pass finds its images as the last one left them. A texture is created in its initial
 * layout, moved to GENERAL by a waited one-off submission and only then handed out. Shared sources
 * are looked up in the cache first and compared with the current slots afterwards, which tells the
 * caller whether anything was replaced.
 */
#include "singleImageHdrVulkanCommon.h"

#include "llog/llog.h"

namespace rir::hdrvk {

namespace {

// The two kinds of work the passes do on an image, so a barrier with this mask covers a dispatch
// and a copy alike.
constexpr uint32_t kShaderStages = VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;

// The new layout is fixed; oldLayout must be the one the image is really in at that point. With
// GENERAL as oldLayout nothing is converted and only the memory dependency remains.
void general(VkCommandBuffer cmd, const TexturePtr& t, uint32_t oldLayout, uint32_t srcAccess, uint32_t dstAccess,
             uint32_t srcStage, uint32_t dstStage) {
  const VulkanImageLayoutTransition barrier{oldLayout, VK_IMAGE_LAYOUT_GENERAL, srcAccess, dstAccess, srcStage,
                                            dstStage};
  barrier.Record(cmd, t->image);
}

// Moves a new texture from its initial layout to GENERAL, keeping its content.
Status toGeneral(const std::shared_ptr<VulkanDevice>& device, const TexturePtr& t) {
  // This command buffer is local, so the submission below has to be waited for: the GPU must be
  // done with it before it goes out of scope.
  VulkanCommandBuffer once(device);
  Status s = once.Begin();
  if (!s.ok()) return s;
  general(once.command_buffer, t, VK_IMAGE_LAYOUT_PREINITIALIZED, VK_ACCESS_HOST_WRITE_BIT,
          VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT,
          VK_PIPELINE_STAGE_HOST_BIT, kShaderStages);
  if (once.End() != VK_SUCCESS) return Status(kVulkanError, "vkEndCommandBuffer failed!");
  return once.Submit(true);
}

}  // namespace

Status MakeTexture(const std::shared_ptr<VulkanDevice>& device, TextureKind kind, uint32_t format, int width,
                   int height, TexturePtr& out) {
  out = std::make_shared<VulkanTexture>(device);
  Status s;
  // Optimal tiling has no layout the host can address, hence the transfer-source usage and the
  // staging buffer for reading results back.
  if (kind == TextureKind::kStorage) {
    s = out->CreateTexture2D(format, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                             VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT, VK_IMAGE_TILING_OPTIMAL,
                             VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, VK_IMAGE_LAYOUT_PREINITIALIZED,
                             VK_DESCRIPTOR_TYPE_STORAGE_IMAGE);
    if (s.ok()) {
      // Success is judged by the buffer handle, and a missing buffer fails the whole texture.
      out->CreateStageBuffer(VK_IMAGE_LAYOUT_GENERAL);
      if (!out->out_stage_buffer || out->out_stage_buffer->buffer() == VK_NULL_HANDLE) {
        s = Status(kVulkanError, "staging buffer not created");
      }
    }
  } else {
    // Linear tiling in host-visible memory lets the host write the texels directly, without an
    // upload copy.
    uint32_t usage = VK_IMAGE_USAGE_SAMPLED_BIT;
    if (kind == TextureKind::kHostSampledCopy) usage |= VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    s = out->CreateTexture2D(format, static_cast<uint32_t>(width), static_cast<uint32_t>(height), usage,
                             VK_IMAGE_TILING_LINEAR, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                             VK_IMAGE_LAYOUT_PREINITIALIZED, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE);
    // Host writes and shader reads share the general layout.
    out->descriptor_image_info.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
  }
  if (s.ok()) s = toGeneral(device, out);
  // A caller gets either a texture already in GENERAL or a null pointer, never a half-made one.
  if (!s.ok()) out.reset();
  return s;
}

Status MakeSampler(const std::shared_ptr<VulkanDevice>& device, std::shared_ptr<VulkanSampler>& out) {
  out = std::make_shared<VulkanSampler>(device);
  return out->Create(VK_FILTER_LINEAR, VK_FILTER_LINEAR, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, false, 0);
}

// Both host and transfer writes are named as sources, so one barrier serves an uploaded texture as
// well as one filled by RecordCopy.
void RecordReadBarrier(VkCommandBuffer cmd, const TexturePtr& t) {
  general(cmd, t, VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_HOST_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT,
          VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_HOST_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
          VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
}

// Holds the dispatch back until earlier shader reads and copies have ended; otherwise new pixels
// could land in an image still being read.
void RecordWriteBarrier(VkCommandBuffer cmd, const TexturePtr& t) {
  general(cmd, t, VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_MEMORY_READ_BIT, VK_ACCESS_SHADER_WRITE_BIT,
          kShaderStages, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
}

// Host read is among the destinations too, so the result may be consumed by the CPU as well as by
// later device work.
void RecordWrittenBarrier(VkCommandBuffer cmd, const TexturePtr& t) {
  general(cmd, t, VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_SHADER_WRITE_BIT,
          VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_HOST_READ_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
          VK_PIPELINE_STAGE_ALL_COMMANDS_BIT | VK_PIPELINE_STAGE_HOST_BIT);
}

void RecordCopy(VkCommandBuffer cmd, const TexturePtr& from, const TexturePtr& to) {
  from->CopyTo(cmd, to);
  // The old layouts named here and below must be the ones CopyTo leaves behind: transfer source
  // for one image, transfer destination for the other.
  general(cmd, from, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_MEMORY_READ_BIT,
          VK_PIPELINE_STAGE_TRANSFER_BIT, kShaderStages);
  general(cmd, to, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
          VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, kShaderStages);
}

void RecordStageCopy(VkCommandBuffer cmd, const TexturePtr& t) {
  t->CopyToStageBuffer(cmd);
  general(cmd, t, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_MEMORY_READ_BIT,
          VK_PIPELINE_STAGE_TRANSFER_BIT, kShaderStages);
}

// A cropped view of several rows that is narrower than its parent fails the continuity test,
// because its rows are not packed.
bool HoldsFrame(const cv::Mat& m, int rows, int cols) {
  return m.dims == 2 && m.type() == CV_8UC4 && m.rows == rows && m.cols == cols && m.data != nullptr &&
         m.isContinuous();
}

Status AcceptSharedImage(SharedImageCache& cache, const GpuMem& record, bool checkSize, int32_t width,
                         int32_t height, const char* mismatch, TexturePtr& out) {
  // operator[] inserts an empty entry for a new record, so each refusal below erases it again; the
  // cache then holds only accepted images.
  TexturePtr& entry = cache[record];
  if (!entry) {
    TexturePtr image = record.GetVulkanTexture();
    if (!image) {
      cache.erase(record);
      const Status s(kVulkanError, "SharedGPUresource is null");
      LLOG(ERROR) << s;
      return s;
    }
    if (checkSize && (static_cast<int32_t>(image->Width()) != width ||
                      static_cast<int32_t>(image->Height()) != height)) {
      cache.erase(record);
      return Status(kInvalidParam, mismatch);
    }
    entry = image;
  }
  out = entry;
  return Status(kOk);
}

Status AcceptSharedSources(std::shared_ptr<VulkanDevice>& device, SharedImageCache& cache,
                           std::vector<TexturePtr>& slots, const std::vector<GpuMem>& sources, bool checkSize,
                           int32_t width, int32_t height, bool& changed) {
  changed = false;
  if (!SharedImagesSupported()) return Status(kVulkanError, "VulkanGlShare not support.");
  if (!device) device = VulkanDevice::DefaultDevice();
  if (!device) return Status(kVulkanError, "Get default device failed");
  // Tested before this call adds its images: eight entries stay, nine are dropped. Images still in
  // slots survive, since the slots hold their own references.
  if (cache.size() > 8) cache.clear();
  // A changed number of sources changes what the passes copy, too.
  if (slots.size() != sources.size()) {
    // Added slots start null, so the comparison below always fills them.
    slots.resize(sources.size());
    changed = true;
  }
  for (size_t k = 0; k < sources.size(); k++) {
    TexturePtr t;
    Status s = AcceptSharedImage(cache, sources[k], checkSize, width, height, "Update src GpuMem err: size not match", t);
    if (!s.ok()) return s;
    // Compared by image identity: handing in the same images in the same order leaves changed
    // false.
    if (slots[k] != t) {
      slots[k] = t;
      changed = true;
    }
  }
  return Status(kOk);
}

}  // namespace rir::hdrvk
