// The night video on Vulkan: BGRA frames; the gain applied by a compute
// shader from a command buffer recorded once at init, while a worker thread
// computes the gain map of the current frame; the denoiser's CPU back end in
// BGRA32. A failed upload, submit or download gives -60 with the step's text
// and that frame is not handed to the denoiser.
#pragma once

#include <memory>

#include "rir/superNightVideoBase.h"
#include "rir/vulkan_buffer.h"
#include "rir/vulkan_command_buffer.h"
#include "rir/vulkan_compute_pipeline.h"
#include "rir/vulkan_device.h"
#include "rir/vulkan_sampler.h"
#include "rir/vulkan_texture.h"

namespace rir {

class superNightVideoVulkan : public superNightVideoBase {
 public:
  superNightVideoVulkan() = default;
  ~superNightVideoVulkan() override;

  Status init(int32_t width, int32_t height) override;
  Status run(cv::Mat& frame, std::vector<cv::Mat>& outFrames) override;

  // The gain of `gain` on a BGRA frame of the working size, on the device,
  // in place (the fourth channel is left as the shader leaves it).
  virtual Status brighten(cv::Mat& frame, const cv::Mat& gain);

  // The compute shader (GLSL 450).
  static const char* shaderSource();
  float bb() const { return bb_; }
  bool firstFrame() const { return firstFrame_; }

 private:
  bool firstFrame_ = true;
  cv::Mat prevFrame_;
  cv::Mat prevGain_;
  float bb_ = -1.0f;
  std::shared_ptr<VulkanDevice> device_;
  std::shared_ptr<VulkanComputePipeline> pipeline_;
  std::shared_ptr<VulkanCommandBuffer> commandBuffer_;
  std::shared_ptr<VulkanTexture> srcTexture_;
  std::shared_ptr<VulkanTexture> gainTexture_;
  std::shared_ptr<VulkanTexture> dstTexture_;
  std::shared_ptr<VulkanBuffer> uniformBuffer_;
  std::shared_ptr<VulkanSampler> sampler_;
};

}  // namespace rir
