// The Vulkan back end of the first version. The CPU finds the work-size grey
// and the enhanced grey E (the base's steps); the GPU runs the full-size
// colour step and, on shared images, the reduction of the source to the
// work-size grey and skin confidence.
//
// Buffer mode: cv::Mat frames (hdrImage, hdrVideoFrame). Shared mode: the
// caller's Vulkan images registered with SetSharedResource, then stepped with
// UpdateSharedResouce. Video and shared streams run one frame behind: the CPU
// estimate of frame n runs on the back end's worker while the GPU enhances
// frame n - 1. Every submission waits for its fence; no lock of its own (the
// device's queue lock is taken by each submission).
//
// Pixel formats BGR24 and BGRA32 (YUV420 is refused at init). hdrImage
// always answers 8-bit BGRA; hdrVideoFrame answers the caller's format.
#pragma once

#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "hdr_single_image/singleImageHdrBase.h"
#include "knifebase/ThreadPool.h"
#include "singleImageHdrVulkanCommon.h"

namespace rir {

class singleImageHdrVulkan : public singleImageHdrBase, protected hdrvk::PassRunner {
 public:
  singleImageHdrVulkan();
  ~singleImageHdrVulkan() override;

  using singleImageHdrBase::hdrImage;
  using singleImageHdrBase::hdrVideoFrame;
  using singleImageHdrBase::init;

  Status init(int32_t width, int32_t height) override;
  Status hdrImage(const cv::Mat& src, cv::Mat& dst) override;
  Status hdrVideoFrame(const cv::Mat& src, cv::Mat& dst) override;
  Status SetSharedResource(const std::vector<GpuMem>& src_frame, const GpuMem& dst) override;
  Status UpdateSharedResouce(bool flush) override;

 protected:
  using TexturePtr = hdrvk::TexturePtr;

  Status InitVulkanResources();
  Status RecordGrayCommandBuffers();
  // Records the enhancement pass of slot k into a new command buffer;
  // toStage: the result is copied to the staging buffer (buffer mode).
  Status recordHdrPass(size_t k, bool toStage);
  // Host part of one enhancement of slot 0 with the BGRA image b.
  Status uploadEnhancement(const cv::Mat& b);
  // E and the weight (the shared road's host part).
  Status uploadEnhanceAndWeight();
  // One waited submission of a recorded pass.
  Status submit(const std::shared_ptr<VulkanCommandBuffer>& cmd);
  // The result into dst (8-bit BGRA, made so when it is not).
  Status download(cv::Mat& dst);
  // Upload, enhancement and read-back of bgra with the current grey and E.
  Status enhanceSync(const cv::Mat& bgra, cv::Mat& dst);

  std::shared_ptr<VulkanDevice> vkDevice_;
  std::vector<std::shared_ptr<VulkanComputePipeline>> hdrPipelines_{2};
  std::vector<std::shared_ptr<VulkanComputePipeline>> grayPipelines_{2};
  std::vector<std::shared_ptr<VulkanCommandBuffer>> hdrCommands_{2};
  std::vector<std::shared_ptr<VulkanCommandBuffer>> grayCommands_{2};
  std::vector<TexturePtr> sharedSrcTextures_;
  std::vector<TexturePtr> srcTextures_;
  std::vector<TexturePtr> grayTextures_;
  std::vector<TexturePtr> grayOutTextures_;
  std::vector<TexturePtr> skinTextures_;
  TexturePtr enhanceTexture_;
  TexturePtr outTexture_;
  std::shared_ptr<VulkanBuffer> weightBuffer_;
  std::shared_ptr<VulkanSampler> sampler_;
  hdrvk::SharedImageCache sharedTextureCache_;
  cv::Mat pendingBgra_;
  cv::Mat nextBgra_;
  bool sharedMode_ = false;
  // Set by a successful InitVulkanResources, cleared when a set-up starts,
  // so that a failed one leaves no half-made objects in use.
  bool resourcesReady_ = false;
  bool finished_ = false;
  uint64_t slotCount_ = 2;
  uint64_t sharedSrcCount_ = 0;
  uint32_t frameCount_ = 0;
  ThreadPool worker_{2};
};

}  // namespace rir
