// The Vulkan Steadix renderer (platform 4). Horizontal-readout maps run as a
// GLSL compute shader through the Vulkan layer; vertical-readout maps run the
// CPU rows on the renderer's own cube map.
//
// GPU objects (six RGBA32F linear cube faces, the RG32F map image with its
// staging buffer, the two uniform blocks, the sampler, the pipeline and the
// per-map command buffer) are made at the first horizontal map and rebuilt
// when InitLens has replaced the cube map or a map of another size is asked
// for. The one-time layout transitions (faces to shader-read, map to general)
// run in a command buffer of their own; the per-map command buffer returns the
// map to general after its copy. A failing set-up or run is logged at V and the
// map is computed on the CPU.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "rir/status.h"
#include "steadix/cubic2fisheye_map.h"
#include "steadix/steadixBase.h"

namespace rir {
class VulkanDevice;
class VulkanComputePipeline;
class VulkanCommandBuffer;
class VulkanTexture;
class VulkanBuffer;
class VulkanSampler;
}  // namespace rir

namespace steadix::vulkan {

const char* SteadixShaderSource();

// A new renderer; empty in a build without the Vulkan layer.
std::shared_ptr<SteadixRenderBase> MakeRender();

class SteadixRender : public SteadixRenderBase {
 public:
  SteadixRender();
  ~SteadixRender() override;

  void InitLens(const FisheyeModel& model, const float* rotation, int cubeSize,
                float cubeFocal) override;
  void ComputeMap(cv::OutputArray map, const float* r_w_f0, const float* r_m_i, double time,
                  double sweep, bool horizontal) override;

  // The GPU map; false (logged, map unwritten) when the GPU path failed.
  bool getSteadixEquirectMap_HorizonalMode(cv::OutputArray map, const float* r_w_f0,
                                           const float* r_m_i, double time, double sweep);
  void getSteadixEquirectMap_VerticalMode(cv::OutputArray map, const float* r_w_f0,
                                          const float* r_m_i, double time, double sweep);
  rir::Status InitVulkanResources(int size, float focal, int width, int height, float thetaStep,
                                  float phiStep);

  const Cubic2FisheyeMap& CubeMap() const { return *cube_map_; }
  bool LastMapOnDevice() const { return last_on_device_; }

 private:
  std::shared_ptr<Cubic2FisheyeMap> cube_map_;
  bool initialized_ = false;
  bool faces_stale_ = false;
  bool last_on_device_ = false;
  int32_t map_width_ = 0;
  int32_t map_height_ = 0;
  float theta_step_ = 0;
  float phi_step_ = 0;
  std::vector<float> stab_params_;  // 880 bytes
  std::shared_ptr<rir::VulkanDevice> device_;
  std::shared_ptr<rir::VulkanComputePipeline> pipeline_;
  std::shared_ptr<rir::VulkanCommandBuffer> command_buffer_;
  std::vector<std::shared_ptr<rir::VulkanTexture>> vec_tx_cube_maps_;
  std::shared_ptr<rir::VulkanTexture> tx_dst_map_;
  std::shared_ptr<rir::VulkanBuffer> cube_params_buffer_;
  std::shared_ptr<rir::VulkanBuffer> stab_params_buffer_;
  std::shared_ptr<rir::VulkanSampler> sampler_;
};

}  // namespace steadix::vulkan
