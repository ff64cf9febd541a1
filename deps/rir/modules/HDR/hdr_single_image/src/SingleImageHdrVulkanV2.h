// The Vulkan back end of the second version. The CPU converts the frame,
// finds its work-size grey and the enhanced grey E; the GPU runs the
// full-size colour step (one common gain per pixel) and, on shared images,
// the reduction of the source to the work-size grey.
//
// Everything that changes per frame lives in a task package (textures, two
// pipelines, two recorded passes); init makes two. Video frames and shared
// steps alternate between them: the enhancement of frame n - 1 is submitted
// without waiting and runs while the calling thread works on frame n; the
// call waits for it before it hands the result out, so nothing is in flight
// between calls. No thread and no lock of its own.
//
// Buffer mode takes BGR24, BGRA32 and YUV420 frames and answers in the same
// format; shared mode (SetSharedResource before init) needs BGRA32. A flushed
// stream can start again, from package 0.
#pragma once

#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "hdr_single_image/singleImageHdrBase.h"
#include "singleImageHdrVulkanCommon.h"

namespace rir {

class SingleImageHdrVulkanV2 : public singleImageHdrBase, protected hdrvk::PassRunner {
 public:
  struct VulkanHdrTaskPackage {
    std::shared_ptr<VulkanComputePipeline> enhancePipeline;
    std::shared_ptr<VulkanComputePipeline> convertPipeline;  // shared mode with BGRA32
    std::shared_ptr<VulkanCommandBuffer> enhanceCommands;
    std::shared_ptr<VulkanCommandBuffer> convertCommands;    // shared mode with BGRA32
    std::shared_ptr<VulkanTexture> srcTexture;
    std::shared_ptr<VulkanTexture> grayTexture;
    std::shared_ptr<VulkanTexture> scaledGrayTexture;        // shared mode with BGRA32
    std::shared_ptr<VulkanTexture> enhanceTexture;
    std::shared_ptr<VulkanTexture> hdrTexture;               // the shared destination in shared mode
  };
  using PackagePtr = std::shared_ptr<VulkanHdrTaskPackage>;

  SingleImageHdrVulkanV2();
  ~SingleImageHdrVulkanV2() override;

  using singleImageHdrBase::hdrImage;
  using singleImageHdrBase::hdrVideoFrame;
  using singleImageHdrBase::init;

  Status init(int32_t width, int32_t height) override;
  Status hdrImage(const cv::Mat& src, cv::Mat& dst) override;
  Status hdrVideoFrame(const cv::Mat& src, cv::Mat& dst) override;
  Status SetSharedResource(const std::vector<GpuMem>& src_frame, const GpuMem& dst) override;
  Status UpdateSharedResouce(bool flush) override;

 protected:
  Status InitVulkanResources();
  Status BuildConvertVkCmdBuffer(const PackagePtr& package, size_t index);
  Status BuildEnhanceVkCmdBuffer(const PackagePtr& package);
  Status RebuildConvertVkCmdBuffers();
  Status HdrDoublePiplineShared(bool flush);
  Status CreateVkTextureFromGpuMem(const GpuMem& record, std::shared_ptr<VulkanTexture>& out);
  void CalcEnhancedGrayV2();

  // The recorded passes of one package.
  Status recordConvert(const PackagePtr& package, size_t index);
  Status recordEnhance(const PackagePtr& package);
  // The package that takes the incoming frame.
  PackagePtr takeCurrentPackage();
  // Submits the pending package's enhancement without waiting.
  Status submitPending();
  // Waits for it when it was submitted.
  void waitPending();
  Status uploadFrame(const PackagePtr& package, const cv::Mat& bgra);
  // A failed init leaves no half-made package in use.
  Status readyForFrames() const;

  std::shared_ptr<VulkanDevice> vkDevice_;
  std::vector<PackagePtr> taskPackages_;
  PackagePtr currentPackage_;
  PackagePtr pendingPackage_;
  std::vector<std::shared_ptr<VulkanTexture>> sharedSrcTextures_;
  std::shared_ptr<VulkanTexture> sharedDstTexture_;
  std::shared_ptr<VulkanSampler> sampler_;
  hdrvk::SharedImageCache sharedTextureCache_;
  bool sharedMode_ = false;
  bool resourcesReady_ = false;
  int32_t packageCount_ = 2;
  int32_t groupSizeX_ = 16;
  int32_t groupSizeY_ = 16;
  // A set-up has been tried; packagesComplete_ is set when it completes and
  // cleared when the next one starts.
  bool setUpTried_ = false;
  bool packagesComplete_ = false;
  // The pending package's enhancement has been submitted and not waited for.
  bool pendingInFlight_ = false;
};

}  // namespace rir
