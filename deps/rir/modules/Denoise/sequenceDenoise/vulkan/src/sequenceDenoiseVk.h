// The Vulkan back end of the multi-frame denoiser (compute type vulkan):
// conversions and flows on the CPU (the base's), the weighted average of the
// luma in a compute shader. The window lives in a ring of device textures,
// four frames per RGBA8 texture and two flows per RGBA16F texture; the
// command buffer is recorded once at init and resubmitted for every output.
// The flows of the next reference are computed on TBB tasks while the
// calling thread runs the device step, so a pool of one thread suffices.
// Windows of 5, 7, 8 or 9 frames; a stream shorter than the window goes
// through the CPU averaging at its end. A failed upload, submission or
// download gives -60 with the step's text and no frame for that reference.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "rir/sequenceDenoiseBase.h"
#include "rir/vulkan_buffer.h"
#include "rir/vulkan_command_buffer.h"
#include "rir/vulkan_compute_pipeline.h"
#include "rir/vulkan_device.h"
#include "rir/vulkan_sampler.h"
#include "rir/vulkan_texture.h"

namespace rir {

class sequenceDenoiseVk : public sequenceDenoiseBase {
 public:
  // The shader's uniform block.
  struct UniformData {
    int32_t ref_idx = 0;    // ring slot of the reference
    int32_t ref_cnt = 0;    // frames in the window
    int32_t start_idx = 0;  // ring slot of the oldest frame
    float noise_level = 0;  // sigma, in 8-bit levels
  };

  sequenceDenoiseVk() = default;
  ~sequenceDenoiseVk() override;

  Status init(int32_t width, int32_t height, int32_t mode) override;
  Status denoiseVideoFrame(const cv::Mat& frame, std::vector<cv::Mat>& outFrames) override;
  Status denoiseImage(std::vector<cv::Mat>& images, uint32_t refIndex, cv::Mat& output) override;

  // The GLSL text for a window of refCount frames (empty for other sizes).
  static std::string shaderFor(uint32_t refCount);
  // The text init compiles (the window's shader).
  virtual std::string shaderSource() const { return shaderFor(refCount_); }

  int32_t startIndex() const { return frameInfo_.start_idx; }
  int32_t uploadedFrames() const { return uploadedFrames_; }
  bool ready() const { return static_cast<bool>(commandBuffer_); }

 private:
  int32_t initVulkanResources();
  int32_t createWeightBuffer();
  int32_t createOriginImgVec();
  int32_t createOriginFlowVec();
  int32_t createOriginCommandBuffer();

  int32_t uploadOriginNoiseTexture(const cv::Mat& frame);
  Status uploadFlowTextures(int32_t a);
  Status submitAndWait(int32_t a);
  // The device step of reference a and the output frame (none on failure).
  Status deviceOutput(int32_t a, std::vector<cv::Mat>& outFrames);
  Status denoiseReference(int32_t a, std::vector<cv::Mat>& outFrames);
  int32_t uploadWindowFrame(const cv::Mat& yuv) override;
  Status uploadFailed() const override;
  Status outputWindowSlot(int32_t a, std::vector<cv::Mat>& outFrames) override;
  // The flows of the next window on a task while the device step runs.
  Status outputAndSlide(int32_t a, const cv::Mat& frame, const cv::Mat& small,
                        std::vector<cv::Mat>& outFrames) override;

  cv::Mat denoisedLuma_;
  std::shared_ptr<VulkanDevice> device_;
  std::vector<std::shared_ptr<VulkanTexture>> flowTextures_;
  std::vector<std::shared_ptr<VulkanTexture>> frameTextures_;
  std::shared_ptr<VulkanTexture> outputTexture_;
  std::shared_ptr<VulkanBuffer> weightBuffer_;
  std::shared_ptr<VulkanSampler> linearSampler_;
  std::shared_ptr<VulkanSampler> nearestSampler_;
  std::shared_ptr<VulkanComputePipeline> pipeline_;
  std::shared_ptr<VulkanCommandBuffer> commandBuffer_;
  int32_t uploadedFrames_ = 0;
  UniformData frameInfo_;
  cv::Mat halfFlow_;
};

}  // namespace rir
