/*
 * Recolours frames with a Vulkan compute pass while the grey estimate runs on the CPU in the base
 * class. Host mode uploads the image, its grey and the enhanced grey E, and reads the result back;
 * shared mode copies GPU images into slots, makes the grey on the GPU and writes into the shared
 * destination. Both video paths run one frame late, so the GPU can enhance the previous frame
 * while a worker estimates the new one. That overlap works only because E is uploaded before the
 * worker starts to overwrite it. Shared mode needs SetSharedResource before init.
 */
#include "singleImageHdrVulkan.h"

#include <future>

#include "llog/llog.h"
#include "singleImageHdrVulkanShaders.h"

namespace rir {

using hdrvk::kNotReady;
using hdrvk::kSharedOnly;
using hdrvk::TextureKind;

singleImageHdrVulkan::singleImageHdrVulkan() = default;

// Members go in reverse order: the worker first (it runs what is queued and
// joins), the device last.
singleImageHdrVulkan::~singleImageHdrVulkan() = default;

Status singleImageHdrVulkan::init(int32_t width, int32_t height) {
  if (pixelFormat_ != kPixelBGR24 && pixelFormat_ != kPixelBGRA32) {
    return Status(kInvalidParam, "Not support yuv420");
  }
  if (sharedMode_) {
    // In shared mode the arguments are ignored and the first source image sets the size. With no
    // source the size becomes 0 and the check below rejects it.
    const TexturePtr first = sharedSrcTextures_.empty() ? nullptr : sharedSrcTextures_[0];
    width = first ? static_cast<int32_t>(first->Width()) : 0;
    height = first ? static_cast<int32_t>(first->Height()) : 0;
  }
  if (width <= 0 || height <= 0) {
    return Status(kInvalidParam, "width or height is invalid or GPU shared resource is not set.");
  }
  width_ = width;
  height_ = height;
  const cv::Size work = WorkSize(width, height);
  singleImageHdrBase::init(work.width, work.height);
  HDRVK_TRY(InitVulkanResources());
  return Status(kOk);
}

// Builds in order of dependence: textures and weight buffer, then the pipelines that bind them,
// then the command buffers that record those pipelines.
Status singleImageHdrVulkan::InitVulkanResources() {
  // Cleared first and set only at the very end, so a failure in between leaves the object
  // answering kNotReady.
  resourcesReady_ = false;
  if (!vkDevice_) vkDevice_ = VulkanDevice::DefaultDevice();
  if (!vkDevice_) return Status(kVulkanError, "Get default device failed");
  HDRVK_TRY(hdrvk::MakeSampler(vkDevice_, sampler_));
  hdrPipelines_.assign(2, nullptr);
  grayPipelines_.assign(2, nullptr);
  hdrCommands_.assign(2, nullptr);
  grayCommands_.assign(2, nullptr);
  const int W = width_, H = height_, w = smallWidth_, h = smallHeight_;
  if (sharedMode_) {
    // Each slot keeps one frame's source and grey, so the new frame can be taken in while the
    // previous one still waits for its enhancement pass.
    const size_t n = static_cast<size_t>(slotCount_);
    srcTextures_.assign(n, nullptr);
    grayTextures_.assign(n, nullptr);
    grayOutTextures_.assign(n, nullptr);
    skinTextures_.assign(enableSkin_ ? n : 0, nullptr);
    for (size_t k = 0; k < n; k++) {
      // The source and grey textures are copy targets here: the grey pass fills both by GPU
      // copies, where host mode uploads them.
      HDRVK_TRY(hdrvk::MakeTexture(vkDevice_, TextureKind::kHostSampledCopy, VK_FORMAT_R8G8B8A8_UNORM, W, H,
                                   srcTextures_[k]));
      HDRVK_TRY(hdrvk::MakeTexture(vkDevice_, TextureKind::kHostSampledCopy, VK_FORMAT_R8_UNORM, w, h,
                                   grayTextures_[k]));
      HDRVK_TRY(hdrvk::MakeTexture(vkDevice_, TextureKind::kStorage, VK_FORMAT_R8_UNORM, w, h, grayOutTextures_[k]));
      if (enableSkin_) {
        HDRVK_TRY(hdrvk::MakeTexture(vkDevice_, TextureKind::kStorage, VK_FORMAT_R32_SFLOAT, w, h, skinTextures_[k]));
      }
    }
    // outTexture_ is the destination image SetSharedResource stored.
  } else {
    srcTextures_.assign(1, nullptr);
    grayTextures_.assign(1, nullptr);
    grayOutTextures_.clear();
    skinTextures_.clear();
    HDRVK_TRY(hdrvk::MakeTexture(vkDevice_, TextureKind::kHostSampled, VK_FORMAT_R8G8B8A8_UNORM, W, H,
                                 srcTextures_[0]));
    HDRVK_TRY(hdrvk::MakeTexture(vkDevice_, TextureKind::kStorage, VK_FORMAT_R8G8B8A8_UNORM, W, H, outTexture_));
    HDRVK_TRY(hdrvk::MakeTexture(vkDevice_, TextureKind::kHostSampled, VK_FORMAT_R8_UNORM, w, h, grayTextures_[0]));
  }
  // A single E texture serves all slots, so the E of the right frame has to go up before each
  // enhancement pass is submitted.
  HDRVK_TRY(hdrvk::MakeTexture(vkDevice_, TextureKind::kHostSampled, VK_FORMAT_R32_SFLOAT, w, h, enhanceTexture_));
  weightBuffer_ = std::make_shared<VulkanBuffer>(vkDevice_);
  HDRVK_TRY(weightBuffer_->Create(4, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                                  VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER));
  HDRVK_TRY(weightBuffer_->Upload(&effectWeight_, sizeof(effectWeight_)));
  // Host mode makes one turn and leaves the second entries of the pipeline and command lists null.
  for (size_t k = 0; k < srcTextures_.size(); k++) {
    if (sharedMode_) {
      auto gray = std::make_shared<VulkanComputePipeline>(vkDevice_);
      gray->Bind(0, srcTextures_[k]);
      gray->Bind(1, grayOutTextures_[k]);
      gray->Bind(2, sampler_);
      if (enableSkin_) gray->Bind(3, skinTextures_[k]);
      HDRVK_TRY(gray->Create((enableSkin_ ? hdrvk::kGraySkinShader : hdrvk::kGrayShader).c_str(), "main"));
      grayPipelines_[k] = gray;
    }
    auto hdr = std::make_shared<VulkanComputePipeline>(vkDevice_);
    hdr->Bind(0, srcTextures_[k]);
    hdr->Bind(1, grayTextures_[k]);
    hdr->Bind(2, enhanceTexture_);
    hdr->Bind(3, outTexture_);
    hdr->Bind(4, weightBuffer_);
    hdr->Bind(5, sampler_);
    HDRVK_TRY(hdr->Create(hdrvk::kHdrShader.c_str(), "main"));
    hdrPipelines_[k] = hdr;
    HDRVK_TRY(recordHdrPass(k, !sharedMode_));
  }
  if (sharedMode_) HDRVK_TRY(RecordGrayCommandBuffers());
  resourcesReady_ = true;
  return Status(kOk);
}

// Records the enhancement pass of slot k. With toStage the result is also copied for download;
// without it the result stays in the shared destination image.
Status singleImageHdrVulkan::recordHdrPass(size_t k, bool toStage) {
  auto cmd = std::make_shared<VulkanCommandBuffer>(vkDevice_);
  HDRVK_TRY(cmd->Begin());
  const VkCommandBuffer c = cmd->command_buffer;
  hdrvk::RecordReadBarrier(c, srcTextures_[k]);
  hdrvk::RecordReadBarrier(c, grayTextures_[k]);
  hdrvk::RecordReadBarrier(c, enhanceTexture_);
  hdrvk::RecordWriteBarrier(c, outTexture_);
  hdrPipelines_[k]->Bind(c);
  // The group counts round up so that a partial tile at the right or bottom edge is still covered:
  // 1080 rows give 1095 / 16 = 68 groups, enough for 1088.
  cmd->Dispatch(static_cast<uint32_t>((width_ + 15) / 16), static_cast<uint32_t>((height_ + 15) / 16));
  if (toStage) {
    hdrvk::RecordStageCopy(c, outTexture_);
  } else {
    hdrvk::RecordWrittenBarrier(c, outTexture_);
  }
  if (cmd->End() != VK_SUCCESS) HDRVK_TRY(Status(kVulkanError, "vkEndCommandBuffer failed!"));
  // Stored only after recording has succeeded, so a failed attempt leaves the slot's former
  // command buffer in place.
  hdrCommands_[k] = cmd;
  return Status(kOk);
}

// Records, per slot, the copy of the source, the grey pass and the copies of its results. The
// slot's own copy matters because its enhancement pass runs one call later, when the shared source
// may already hold the next frame.
Status singleImageHdrVulkan::RecordGrayCommandBuffers() {
  const size_t n = sharedSrcTextures_.size();
  if (n == 0) return Status(kUninited, "shared resources not set.");
  for (size_t k = 0; k < srcTextures_.size(); k++) {
    auto cmd = std::make_shared<VulkanCommandBuffer>(vkDevice_);
    HDRVK_TRY(cmd->Begin());
    const VkCommandBuffer c = cmd->command_buffer;
    // One source: both slots copy it; two: slot k copies source k.
    hdrvk::RecordCopy(c, sharedSrcTextures_[k & (n - 1)], srcTextures_[k]);
    hdrvk::RecordWriteBarrier(c, grayOutTextures_[k]);
    if (enableSkin_) hdrvk::RecordWriteBarrier(c, skinTextures_[k]);
    grayPipelines_[k]->Bind(c);
    cmd->Dispatch(static_cast<uint32_t>((smallWidth_ + 15) / 16), static_cast<uint32_t>((smallHeight_ + 15) / 16));
    hdrvk::RecordStageCopy(c, grayOutTextures_[k]);
    // The enhancement pass of the same slot reads the grey the GPU made.
    hdrvk::RecordCopy(c, grayOutTextures_[k], grayTextures_[k]);
    if (enableSkin_) hdrvk::RecordStageCopy(c, skinTextures_[k]);
    if (cmd->End() != VK_SUCCESS) HDRVK_TRY(Status(kVulkanError, "vkEndCommandBuffer failed!"));
    grayCommands_[k] = cmd;
  }
  return Status(kOk);
}

// b, grayLevels_[0] and enhancedLum_ must belong to the same frame; nothing here checks that.
Status singleImageHdrVulkan::uploadEnhancement(const cv::Mat& b) {
  HDRVK_TRY(srcTextures_[0]->Upload(b, false, false));
  HDRVK_TRY(grayTextures_[0]->Upload(grayLevels_[0], false, false));
  return uploadEnhanceAndWeight();
}

// The weight goes up with every E, so a changed effectWeight_ takes effect at the next pass
// without recording the commands again.
Status singleImageHdrVulkan::uploadEnhanceAndWeight() {
  HDRVK_TRY(enhanceTexture_->Upload(enhancedLum_, false, false));
  HDRVK_TRY(weightBuffer_->Upload(&effectWeight_, sizeof(effectWeight_)));
  return Status(kOk);
}

Status singleImageHdrVulkan::submit(const std::shared_ptr<VulkanCommandBuffer>& cmd) {
  // A null command means the slot was never recorded, as with all slots before init.
  if (!cmd) return Status(kUninited, kNotReady);
  HDRVK_TRY(submitPass(*cmd, true));
  return Status(kOk);
}

Status singleImageHdrVulkan::download(cv::Mat& dst) {
  if (!hdrvk::HoldsFrame(dst, height_, width_)) dst.create(height_, width_, CV_8UC4);
  HDRVK_TRY(outTexture_->Download(dst));
  return Status(kOk);
}

Status singleImageHdrVulkan::hdrImage(const cv::Mat& src, cv::Mat& dst) {
  if (sharedMode_) return Status(kUnsupport, kSharedOnly);
  if (!resourcesReady_) return Status(kUninited, kNotReady);
  if (src.empty()) return Status(kEof);
  calcEnhancedGray(src, bgraFull_);
  return enhanceSync(bgraFull_, dst);
}

// Each step runs only if the one before succeeded, and the first failure is what the caller gets.
Status singleImageHdrVulkan::enhanceSync(const cv::Mat& bgra, cv::Mat& dst) {
  Status s = uploadEnhancement(bgra);
  if (s.ok()) s = submit(hdrCommands_[0]);
  if (s.ok()) s = download(dst);
  return s;
}

// Returns results one call late. The first frame gives kEagain, the second call delivers frame 1,
// the third frame 2; an empty src then delivers the last frame, and later calls give kEof. An
// empty src with nothing pending gives kEof at once.
Status singleImageHdrVulkan::hdrVideoFrame(const cv::Mat& src, cv::Mat& dst) {
  if (finished_) return Status(kEof);
  if (sharedMode_) return Status(kUnsupport, kSharedOnly);
  if (!resourcesReady_) return Status(kUninited, kNotReady);
  if (!hdrvk::HoldsFrame(dst, height_, width_)) dst.create(height_, width_, CV_8UC4);
  if (src.empty()) {
    // Set before the work, so the stream is over even if the last enhancement fails.
    finished_ = true;
    if (pendingBgra_.empty()) return Status(kEof);
    Status s = enhanceSync(pendingBgra_, dst);
    if (!s.ok()) return s;
    fromBgra(dst);
    return Status(kOk);
  }
  if (pendingBgra_.empty()) {
    // The first frame has no predecessor to enhance, so its estimate runs right here, without the
    // worker.
    calcEnhancedGray(src, nextBgra_);
    std::swap(pendingBgra_, nextBgra_);
    return Status(kEagain);
  }
  // grayLevels_[0] and E still hold the pending frame's results.
  HDRVK_TRY(uploadEnhancement(pendingBgra_));
  // The estimate of the new frame runs beside the GPU's enhancement of the
  // pending one; from here on only the task touches the work images.
  std::future<void> estimate = worker_.enqueue([this, &src] { calcEnhancedGray(src, nextBgra_); });
  Status s = submit(hdrCommands_[0]);
  if (s.ok()) s = download(dst);
  estimate.wait();
  if (!s.ok()) {
    estimate.get();
    return s;
  }
  fromBgra(dst);
  estimate.get();  // an exception of the estimate comes back here
  // The new frame becomes the pending one, and the old buffer is reused for the next estimate.
  std::swap(pendingBgra_, nextBgra_);
  return Status(kOk);
}

// Before init this only stores the images, from which init takes the size. After a shared-mode
// init it also records again the passes that use a replaced image.
Status singleImageHdrVulkan::SetSharedResource(const std::vector<GpuMem>& sources, const GpuMem& destination) {
  bool changed = false;
  Status accepted = hdrvk::AcceptSharedSources(vkDevice_, sharedTextureCache_, sharedSrcTextures_, sources,
                                               resourcesReady_, width_, height_, changed);
  if (!accepted.ok()) return accepted;
  sharedSrcCount_ = sources.size();
  // resourcesReady_ is tested first because the pipeline list is empty before init. A null first
  // grey pipeline means init ran in host mode, so there are no shared passes to renew.
  const bool passesBuilt = resourcesReady_ && grayPipelines_[0] != nullptr;
  if (changed && passesBuilt) {
    Status s = RecordGrayCommandBuffers();
    if (!s.ok()) return s;
  }
  TexturePtr t;
  Status s = hdrvk::AcceptSharedImage(sharedTextureCache_, destination, resourcesReady_, width_, height_,
                                      "Update dst GpuMem err: size not match", t);
  if (!s.ok()) return s;
  // Compared by pointer: passing the same texture again costs no new recording.
  if (outTexture_ != t) {
    outTexture_ = t;
    if (passesBuilt) {
      for (size_t k = 0; k < srcTextures_.size(); k++) {
        // The destination sits at binding 3. The descriptor set is updated before the pass is
        // recorded again, since in Vulkan such an update normally invalidates command buffers that
        // have the set bound, and the recorded barrier names the old image as well.
        hdrPipelines_[k]->Bind(3, outTexture_);
        HDRVK_TRY(hdrPipelines_[k]->UpdateDescriptorSets());
        HDRVK_TRY(recordHdrPass(k, false));
      }
    }
  }
  sharedMode_ = true;
  return Status(kOk);
}

// Call 1 makes the grey of frame 0 in slot 0 and returns kEagain. Call 2 makes the grey of frame 1
// in slot 1 and enhances slot 0 into the destination; call 3 swaps the slots again. A flush takes
// no new frame and enhances the last one, or gives kEof if there was none.
Status singleImageHdrVulkan::UpdateSharedResouce(bool flush) {
  if (!sharedMode_) return Status(kUninited, "shared resources not set.");
  if (finished_) return Status(kEof);
  // The command check also catches an object whose init ran in host mode: its resources are ready,
  // but no grey pass was recorded.
  if (!resourcesReady_ || grayCommands_[0] == nullptr) return Status(kUninited, kNotReady);
  const size_t k = frameCount_ % 2, p = 1 - k;
  if (flush) {
    finished_ = true;
    if (frameCount_ == 0) return Status(kEof);
    HDRVK_TRY(uploadEnhanceAndWeight());
    return submit(hdrCommands_[p]);
  }
  HDRVK_TRY(submit(grayCommands_[k]));
  // Overwriting the host grey is harmless to the waiting frame, whose pass reads the grey kept in
  // its own slot's texture; its E is still in enhancedLum_.
  HDRVK_TRY(grayOutTextures_[k]->Download(grayLevels_[0]));
  if (enableSkin_) HDRVK_TRY(skinTextures_[k]->Download(skinConf_));
  if (frameCount_ == 0) {
    cv::Mat none;
    // The estimate gets no pixels: its inputs, the grey and with enableSkin_ the skin confidence,
    // were downloaded just above.
    calcEnhancedGray(cv::Mat(), none);
    frameCount_ = 1;
    return Status(kEagain);
  }
  // The previous frame's E goes up before the estimate of this one starts.
  HDRVK_TRY(uploadEnhanceAndWeight());
  std::future<void> estimate = worker_.enqueue([this] {
    cv::Mat none;
    calcEnhancedGray(cv::Mat(), none);
  });
  Status s = submit(hdrCommands_[p]);
  estimate.wait();
  // Rethrows an exception of the estimate before the GPU status is looked at.
  estimate.get();
  if (!s.ok()) return s;
  // Counts only completed calls; its parity decides which slot takes the next frame.
  frameCount_++;
  return Status(kOk);
}

}  // namespace rir
