// The seamless blender on Vulkan compute (blender type 18).
//
// The Vulkan twin of the shared-memory OpenCL blender: the CPU blender with
// the fisheye-to-line map derivation and the per-frame belt mapping moved to
// two GLSL compute shaders (compiled at run time), each recorded once into a
// command buffer and re-submitted; every submission waits for its fence and
// the outputs are read back into the base's matrices. The per-frame tail (the
// dynamic seam and the map update) is the base's.
//
// Each image form is accepted only in its input layout (setSplitInput: 0 one
// side-by-side image, 1 one image per lens). The OpenGL form needs external
// memory for Windows handles and is refused elsewhere.
//
// Input textures are linear and host visible (uploads are plain writes) and
// stay in the general layout; outputs are storage images copied into staging
// buffers inside the recorded command buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "SeamlessBlender/SeamlessBlenderImpl.h"
#include "rir/status.h"
#include "rir/vulkan_command_buffer.h"
#include "rir/vulkan_compute_pipeline.h"
#include "rir/vulkan_device.h"
#include "rir/vulkan_sampler.h"
#include "rir/vulkan_texture.h"

namespace cor {

class SeamlessBlenderVulkan : public SeamlessBlenderImpl {
 public:
  SeamlessBlenderVulkan();
  ~SeamlessBlenderVulkan() override;

  // The base's init, then the Vulkan objects; −1 when either fails (every
  // frame is then refused).
  int init(const std::string& offset) override;
  int setFrame(const std::vector<ClImageSource>& sources) override;
  int setFrame(cv::InputArray left, cv::InputArray right) override;
  int setFrame(cv::InputArray images) override;
  using SeamlessBlenderImpl::setFrame;

  // Everything that does not depend on the source size; −60 when the device
  // lacks a texture feature the shaders need.
  rir::Status InitVulkan();
  // Source textures, line-mapping inputs, pipeline and command buffer for
  // sources of width × height.
  bool initMapLineInputSources(int width, int height);
  rir::Status GenFish2LineMap();
  // A new fisheye-to-sphere map (setFisheye2SphereMap and its Steadix form):
  // the maps are derived on the device.
  void calcFisheye2LineMap() override;
  rir::Status MapLineImage(cv::Mat& left, cv::Mat& right);
  // The per-frame step: belts on the device, then the base's dynamic seam and
  // map update. 0, or −1 (the map untouched) when a step fails.
  int processFrame(cv::Mat& map, bool flag);

  bool vulkanReady() const { return vulkanReady_; }

 protected:
  // A sampled input (linear, host visible, general layout) or a storage
  // output (optimal, device local, with its staging buffer).
  rir::Status makeInput(std::shared_ptr<rir::VulkanTexture>& tex, uint32_t format, int width,
                        int height);
  rir::Status makeOutput(std::shared_ptr<rir::VulkanTexture>& tex, uint32_t format, int width,
                         int height);
  // Moves freshly made inputs from the preinitialised to the general layout.
  rir::Status toGeneral(const std::vector<std::shared_ptr<rir::VulkanTexture>>& inputs);
  // Records the barriers of a pass: host writes of the inputs before the
  // shader reads, the outputs made writable.
  void recordPassBarriers(VkCommandBuffer cmd,
                          const std::vector<std::shared_ptr<rir::VulkanTexture>>& inputs,
                          const std::vector<std::shared_ptr<rir::VulkanTexture>>& outputs);
  rir::Status uploadLens(const std::shared_ptr<rir::VulkanTexture>& tex, int lens);
  // The line-mapping inputs follow the base's fisheye-to-line maps.
  rir::Status refreshMapLineInputs();
  // Whether the image form fits the input layout (else logged).
  bool layoutFits(bool pair) const;

  std::shared_ptr<rir::VulkanDevice> vk_device_;
  std::shared_ptr<rir::VulkanTexture> left_fish_sphere_map_tex_;
  std::shared_ptr<rir::VulkanTexture> right_fish_sphere_map_tex_;
  std::shared_ptr<rir::VulkanTexture> left_sphere_line_map_tex_;
  std::shared_ptr<rir::VulkanTexture> right_sphere_line_map_tex_;
  std::shared_ptr<rir::VulkanTexture> left_fish_line_map_tex_;
  std::shared_ptr<rir::VulkanTexture> right_fish_line_map_tex_;
  std::shared_ptr<rir::VulkanTexture> left_src_image_tex_;
  std::shared_ptr<rir::VulkanTexture> right_src_image_tex_;
  std::shared_ptr<rir::VulkanTexture> left_line_image_tex_;
  std::shared_ptr<rir::VulkanTexture> right_line_image_tex_;
  std::shared_ptr<rir::VulkanComputePipeline> map_line_pipeline_;
  std::shared_ptr<rir::VulkanComputePipeline> gen_map_pipeline_;
  std::shared_ptr<rir::VulkanCommandBuffer> map_line_cmd_;
  std::shared_ptr<rir::VulkanCommandBuffer> gen_map_cmd_;
  std::shared_ptr<rir::VulkanTexture> left_fish_line_input_tex_;
  std::shared_ptr<rir::VulkanTexture> right_fish_line_input_tex_;
  std::shared_ptr<rir::VulkanSampler> sampler_;
  int32_t map_line_push_[2] = {0, 0};
  int32_t gen_map_push_[2] = {0, 0};

  bool vulkanReady_ = false;
  int srcLayout_ = -1;  // the input layout the sources were made for
  cv::Mat fishLens_;    // a continuous copy of one lens rectangle
};

}  // namespace cor
