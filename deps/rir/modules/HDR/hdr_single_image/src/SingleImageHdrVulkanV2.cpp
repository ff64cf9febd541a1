/*
 * Enhances still images, video frames and shared GPU images with recorded Vulkan passes, while the
 * brightness analysis stays on the CPU at a reduced size. init builds the textures, pipelines and
 * command buffers of each package once; a frame then fills textures and submits what was recorded.
 * The video and shared paths answer one frame late: takeCurrentPackage picks the package for the
 * new frame, submitPending starts the one kept from the previous call, and waitPending ends it
 * before the packages change roles. For shared mode SetSharedResource has to come before init,
 * since it supplies the frame size and the images the passes are recorded against.
 */
#include "SingleImageHdrVulkanV2.h"

#include "llog/llog.h"
#include "singleImageHdrVulkanShaders.h"

namespace rir {

using hdrvk::kNotReady;
using hdrvk::kSharedOnly;
using hdrvk::TextureKind;

SingleImageHdrVulkanV2::SingleImageHdrVulkanV2() = default;

// Nothing is in flight here: every operation waits for what it submitted.
SingleImageHdrVulkanV2::~SingleImageHdrVulkanV2() = default;

// In shared mode both arguments are ignored, so a caller may pass 0 x 0: SetSharedResource has
// already stored the destination's size. The base class is set up with the reduced size, not the
// frame size; 1920 x 1080 gives 480 x 270.
Status SingleImageHdrVulkanV2::init(int32_t width, int32_t height) {
  if (!sharedMode_) {
    if (width < 1 || height < 1) return Status(kInvalidParam, "invalid args for widht and height");
    width_ = width;
    height_ = height;
  }
  const cv::Size work = WorkSize(width_, height_);
  singleImageHdrBase::init(work.width, work.height);
  initV2Tables();
  HDRVK_TRY(InitVulkanResources());
  // SetSharedResource reads this flag to decide whether existing passes must be recorded again, so
  // it is set after the last step that can fail.
  resourcesReady_ = true;
  return Status(kOk);
}

Status SingleImageHdrVulkanV2::InitVulkanResources() {
  // Both flags change before the first step that can fail, so readyForFrames refuses frames when
  // the set-up stops halfway.
  setUpTried_ = true;
  packagesComplete_ = false;
  if (!vkDevice_) vkDevice_ = VulkanDevice::DefaultDevice();
  if (!vkDevice_) return Status(kVulkanError, "Could not find vk device");
  HDRVK_TRY(hdrvk::MakeSampler(vkDevice_, sampler_));
  // A new set of packages starts a new stream.
  taskPackages_.clear();
  pendingPackage_.reset();
  currentPackage_.reset();
  pendingInFlight_ = false;
  // In shared mode recordConvert copies GPU images into the source and grey textures, so these two
  // need the kind that also takes copies.
  const TextureKind hostKind = sharedMode_ ? TextureKind::kHostSampledCopy : TextureKind::kHostSampled;
  const int W = width_, H = height_, w = smallWidth_, h = smallHeight_;
  for (int32_t i = 0; i < packageCount_; i++) {
    auto p = std::make_shared<VulkanHdrTaskPackage>();
    taskPackages_.push_back(p);
    HDRVK_TRY(hdrvk::MakeTexture(vkDevice_, hostKind, VK_FORMAT_R8G8B8A8_UNORM, W, H, p->srcTexture));
    if (sharedMode_) {
      // Both packages write the same shared image, so the enhancement of one has to end before the
      // other's starts.
      p->hdrTexture = sharedDstTexture_;
    } else {
      HDRVK_TRY(hdrvk::MakeTexture(vkDevice_, TextureKind::kStorage, VK_FORMAT_R8G8B8A8_UNORM, W, H, p->hdrTexture));
    }
    HDRVK_TRY(hdrvk::MakeTexture(vkDevice_, hostKind, VK_FORMAT_R8_UNORM, w, h, p->grayTexture));
    HDRVK_TRY(hdrvk::MakeTexture(vkDevice_, TextureKind::kHostSampled, VK_FORMAT_R32_SFLOAT, w, h, p->enhanceTexture));
    if (pixelFormat_ == kPixelBGRA32 && sharedMode_) HDRVK_TRY(BuildConvertVkCmdBuffer(p, static_cast<size_t>(i)));
    HDRVK_TRY(BuildEnhanceVkCmdBuffer(p));
  }
  packagesComplete_ = true;
  return Status(kOk);
}

// The bindings refer to the package's own textures and not to the shared source. A changed source
// therefore needs new commands but no new pipeline.
Status SingleImageHdrVulkanV2::BuildConvertVkCmdBuffer(const PackagePtr& p, size_t index) {
  HDRVK_TRY(hdrvk::MakeTexture(vkDevice_, TextureKind::kStorage, VK_FORMAT_R8_UNORM, smallWidth_, smallHeight_,
                                p->scaledGrayTexture));
  p->convertPipeline = std::make_shared<VulkanComputePipeline>(vkDevice_);
  p->convertPipeline->Bind(0, p->srcTexture);
  p->convertPipeline->Bind(1, p->scaledGrayTexture);
  p->convertPipeline->Bind(2, sampler_);
  HDRVK_TRY(p->convertPipeline->Create(hdrvk::kConvertShader.c_str(), "main"));
  return recordConvert(p, index);
}

Status SingleImageHdrVulkanV2::recordConvert(const PackagePtr& p, size_t index) {
  const size_t n = sharedSrcTextures_.size();
  if (n == 0) return Status(kUninited, "Un init for the shared resource or invalid shared num");
  auto cmd = std::make_shared<VulkanCommandBuffer>(vkDevice_);
  HDRVK_TRY(cmd->Begin());
  const VkCommandBuffer c = cmd->command_buffer;
  // One source: both packages copy it; two: package k copies source k.
  hdrvk::RecordCopy(c, sharedSrcTextures_[index & (n - 1)], p->srcTexture);
  hdrvk::RecordWriteBarrier(c, p->scaledGrayTexture);
  p->convertPipeline->Bind(c);
  // The group counts round up so that a partial block at the edge is still processed: 270 rows
  // give (270 + 7) / 8 = 34 groups.
  cmd->Dispatch(static_cast<uint32_t>((smallWidth_ + 7) / 8), static_cast<uint32_t>((smallHeight_ + 7) / 8));
  // The enhancement pass of the package reads the grey the GPU made; the
  // host reads the same grey back.
  hdrvk::RecordCopy(c, p->scaledGrayTexture, p->grayTexture);
  hdrvk::RecordStageCopy(c, p->scaledGrayTexture);
  if (cmd->End() != VK_SUCCESS) HDRVK_TRY(Status(kVulkanError, "vkEndCommandBuffer failed!"));
  // Stored after recording has succeeded; a failure above leaves the package with the commands it
  // had.
  p->convertCommands = cmd;
  return Status(kOk);
}

Status SingleImageHdrVulkanV2::BuildEnhanceVkCmdBuffer(const PackagePtr& p) {
  p->enhancePipeline = std::make_shared<VulkanComputePipeline>(vkDevice_);
  p->enhancePipeline->Bind(0, p->srcTexture);
  p->enhancePipeline->Bind(1, p->grayTexture);
  p->enhancePipeline->Bind(2, p->enhanceTexture);
  p->enhancePipeline->Bind(3, p->hdrTexture);
  p->enhancePipeline->Bind(4, sampler_);
  HDRVK_TRY(p->enhancePipeline->Create(hdrvk::kEnhanceShader.c_str(), "main"));
  return recordEnhance(p);
}

Status SingleImageHdrVulkanV2::recordEnhance(const PackagePtr& p) {
  auto cmd = std::make_shared<VulkanCommandBuffer>(vkDevice_);
  HDRVK_TRY(cmd->Begin());
  const VkCommandBuffer c = cmd->command_buffer;
  hdrvk::RecordReadBarrier(c, p->srcTexture);
  hdrvk::RecordReadBarrier(c, p->grayTexture);
  hdrvk::RecordReadBarrier(c, p->enhanceTexture);
  hdrvk::RecordWriteBarrier(c, p->hdrTexture);
  p->enhancePipeline->Bind(c);
  // Rounded up like the reduction pass, with 16 x 16 groups: 1920 x 1080 gives 120 x 68, and the
  // last row of groups reaches past the image.
  cmd->Dispatch(static_cast<uint32_t>((width_ + groupSizeX_ - 1) / groupSizeX_),
                static_cast<uint32_t>((height_ + groupSizeY_ - 1) / groupSizeY_));
  // A package's own result is copied to its stage buffer for the Download that follows. The shared
  // destination stays on the GPU and gets a barrier instead.
  if (p->hdrTexture->out_stage_buffer && p->hdrTexture != sharedDstTexture_) {
    hdrvk::RecordStageCopy(c, p->hdrTexture);
  } else {
    hdrvk::RecordWrittenBarrier(c, p->hdrTexture);
  }
  if (cmd->End() != VK_SUCCESS) HDRVK_TRY(Status(kVulkanError, "vkEndCommandBuffer failed!"));
  p->enhanceCommands = cmd;
  return Status(kOk);
}

Status SingleImageHdrVulkanV2::RebuildConvertVkCmdBuffers() {
  for (size_t k = 0; k < taskPackages_.size(); k++) {
    // Packages without a convert pipeline were built for buffer mode or for another pixel format
    // and have no reduction pass to renew.
    if (!taskPackages_[k]->convertPipeline) continue;
    Status s = recordConvert(taskPackages_[k], k);
    if (!s.ok()) return s;
  }
  return Status(kOk);
}

void SingleImageHdrVulkanV2::CalcEnhancedGrayV2() { enhancedGrayV2FromGray(); }

Status SingleImageHdrVulkanV2::readyForFrames() const {
  // Before any set-up this answers kOk, so callers also check the number of packages.
  return setUpTried_ && !packagesComplete_ ? Status(kUninited, kNotReady) : Status(kOk);
}

SingleImageHdrVulkanV2::PackagePtr SingleImageHdrVulkanV2::takeCurrentPackage() {
  // The choice is kept until a frame succeeds, so a call that failed midway gets the same package
  // again on the next try.
  if (currentPackage_) return currentPackage_;
  // Takes the package after the pending one and wraps to package 0: pending 0 gives 1, while
  // pending 1 or none gives 0. There must be at least one package.
  for (size_t k = 0; pendingPackage_ && k + 1 < taskPackages_.size(); k++) {
    if (taskPackages_[k] == pendingPackage_) return currentPackage_ = taskPackages_[k + 1];
  }
  return currentPackage_ = taskPackages_[0];
}

Status SingleImageHdrVulkanV2::submitPending() {
  HDRVK_TRY(submitPass(*pendingPackage_->enhanceCommands, false));
  // Set after a successful submit, so waitPending does not wait for a pass that was never started.
  pendingInFlight_ = true;
  return Status(kOk);
}

void SingleImageHdrVulkanV2::waitPending() {
  if (!pendingInFlight_) return;
  waitPass(*pendingPackage_->enhanceCommands);
  pendingInFlight_ = false;
}

Status SingleImageHdrVulkanV2::uploadFrame(const PackagePtr& p, const cv::Mat& bgra) {
  // Fills the three inputs that the recorded enhancement reads. grayLevels_[0] and enhancedLum_
  // must already belong to this frame, so CalcEnhancedGrayV2 runs first.
  HDRVK_TRY(p->srcTexture->Upload(bgra, false, false));
  HDRVK_TRY(p->grayTexture->Upload(grayLevels_[0], false, false));
  HDRVK_TRY(p->enhanceTexture->Upload(enhancedLum_, false, false));
  return Status(kOk);
}

Status SingleImageHdrVulkanV2::hdrImage(const cv::Mat& src, cv::Mat& dst) {
  if (sharedMode_) return Status(kUnsupport, kSharedOnly);
  Status ready = readyForFrames();
  if (!ready.ok()) return ready;
  if (taskPackages_.empty()) return Status(kUninited);
  if (src.empty()) return Status(kEof);
  const PackagePtr& p = taskPackages_[0];
  toBgraAndGray(src, grayLevels_[0], bgraFull_);
  CalcEnhancedGrayV2();
  HDRVK_TRY(uploadFrame(p, bgraFull_));
  HDRVK_TRY(submitPass(*p->enhanceCommands, true));
  // A destination that already fits keeps its buffer. It is sized for BGRA here, and fromBgra
  // changes it to the caller's format after the download.
  if (!hdrvk::HoldsFrame(dst, height_, width_)) dst.create(height_, width_, CV_8UC4);
  HDRVK_TRY(p->hdrTexture->Download(dst));
  fromBgra(dst);
  return Status(kOk);
}

Status SingleImageHdrVulkanV2::hdrVideoFrame(const cv::Mat& src, cv::Mat& dst) {
  if (sharedMode_) return Status(kUnsupport, kSharedOnly);
  Status ready = readyForFrames();
  if (!ready.ok()) return ready;
  if (taskPackages_.size() < 2) return Status(kUnsupport);
  // An empty frame flushes the stream. The last frame was uploaded but not yet submitted, so it is
  // submitted, awaited and handed out here; a second flush finds nothing pending and returns kEof.
  if (src.empty()) {
    if (!pendingPackage_) return Status(kEof);
    HDRVK_TRY(submitPending());
    waitPending();
    if (!hdrvk::HoldsFrame(dst, height_, width_)) dst.create(height_, width_, CV_8UC4);
    const Status r = pendingPackage_->hdrTexture->Download(dst);
    pendingPackage_.reset();
    if (r.ok()) fromBgra(dst);
    return r;
  }
  // Held as a copy, because currentPackage_ is reset before this function returns.
  const PackagePtr current = takeCurrentPackage();
  toBgraAndGray(src, grayLevels_[0], bgraFull_);
  // From here on the GPU enhances the previous frame while this thread works.
  if (pendingPackage_) HDRVK_TRY(submitPending());
  CalcEnhancedGrayV2();
  Status s = uploadFrame(current, bgraFull_);
  // The pending package stays pending after a failed upload. Its pass is awaited here and
  // submitted again by the next call, so its result is not lost.
  if (!s.ok()) {
    waitPending();
    return s;
  }
  // The first frame of a stream has no predecessor and returns kEagain with dst untouched. Frame 2
  // then delivers the result of frame 1, and the flush delivers the last one.
  Status r(kEagain);
  if (pendingPackage_) {
    waitPending();
    if (!hdrvk::HoldsFrame(dst, height_, width_)) dst.create(height_, width_, CV_8UC4);
    r = pendingPackage_->hdrTexture->Download(dst);
    pendingPackage_.reset();
    if (r.ok()) fromBgra(dst);
  }
  // The roles change even when the download failed: that result is dropped, and the new frame
  // still comes out on the next call.
  pendingPackage_ = current;
  currentPackage_.reset();
  return r;
}

Status SingleImageHdrVulkanV2::CreateVkTextureFromGpuMem(const GpuMem& record, std::shared_ptr<VulkanTexture>& out) {
  out = record.GetVulkanTexture();
  if (!out) return Status(kVulkanError, "SharedGPUresource is null");
  return Status(kOk);
}

Status SingleImageHdrVulkanV2::SetSharedResource(const std::vector<GpuMem>& sources, const GpuMem& destination) {
  bool changed = false;
  Status accepted = hdrvk::AcceptSharedSources(vkDevice_, sharedTextureCache_, sharedSrcTextures_, sources,
                                               resourcesReady_, width_, height_, changed);
  if (!accepted.ok()) return accepted;
  // The recorded copies name the old source images, so they are recorded again when the sources
  // change after init.
  if (changed && resourcesReady_ && !sharedSrcTextures_.empty()) {
    Status s = RebuildConvertVkCmdBuffers();
    if (!s.ok()) return s;
  }
  std::shared_ptr<VulkanTexture> t;
  Status s = hdrvk::AcceptSharedImage(sharedTextureCache_, destination, resourcesReady_, width_, height_,
                                      "Update dst GpuMem err: size not match", t);
  if (!s.ok()) return s;
  if (sharedDstTexture_ != t) {
    const std::shared_ptr<VulkanTexture> old = sharedDstTexture_;
    sharedDstTexture_ = t;
    if (resourcesReady_) {
      for (const PackagePtr& p : taskPackages_) {
        if (!p->enhancePipeline || p->hdrTexture != old) continue;  // built for buffer mode
        p->hdrTexture = sharedDstTexture_;
        // The descriptor set has to be updated before recording: in Vulkan, updating a set
        // normally invalidates command buffers that already bind it. This relies on no pass being
        // in flight between calls.
        p->enhancePipeline->Bind(3, sharedDstTexture_);
        p->enhancePipeline->UpdateDescriptorSets();
        HDRVK_TRY(recordEnhance(p));
      }
    }
  }
  // init takes the frame size from here in shared mode.
  width_ = static_cast<int32_t>(sharedDstTexture_->Width());
  height_ = static_cast<int32_t>(sharedDstTexture_->Height());
  sharedMode_ = true;
  return Status(kOk);
}

Status SingleImageHdrVulkanV2::UpdateSharedResouce(bool flush) {
  if (!sharedMode_) return Status(kUnsupport, "Is not shared mode");
  if (sharedSrcTextures_.size() != 1 && sharedSrcTextures_.size() != 2) {
    return Status(kUninited, "Un init for the shared resource or invalid shared num");
  }
  return HdrDoublePiplineShared(flush);
}

Status SingleImageHdrVulkanV2::HdrDoublePiplineShared(bool flush) {
  Status ready = readyForFrames();
  if (!ready.ok()) return ready;
  if (taskPackages_.size() < 2) return Status(kUninited, "Un init:src size is invalid");
  if (flush) {
    if (!pendingPackage_) return Status(kEof);
    // No download follows, since the pass writes straight into the shared destination.
    HDRVK_TRY(submitPass(*pendingPackage_->enhanceCommands, true));
    pendingPackage_.reset();
    return Status(kOk);
  }
  const PackagePtr current = takeCurrentPackage();
  if (!current->convertCommands) return Status(kUnsupport, "shared mode needs BGRA32 frames");
  // Waits, because the CPU needs the reduced grey next. The pass also copies the shared source
  // into the package, so the enhancement on the next call does not read the shared source again.
  HDRVK_TRY(submitPass(*current->convertCommands, true));
  if (pendingPackage_) HDRVK_TRY(submitPending());
  Status s = current->scaledGrayTexture->Download(grayLevels_[0]);
  if (s.ok()) {
    CalcEnhancedGrayV2();
    s = current->enhanceTexture->Upload(enhancedLum_, false, false);
  }
  if (!s.ok()) {
    LLOG(ERROR) << s;
    waitPending();
    return s;
  }
  // On the first step no enhancement has run, so the shared destination holds no result yet and
  // the caller gets kEagain.
  Status r(kEagain);
  if (pendingPackage_) {
    waitPending();
    pendingPackage_.reset();
    r = Status(kOk);
  }
  pendingPackage_ = current;
  currentPackage_.reset();
  return r;
}

}  // namespace rir
