// The Steadix map service: one single-lens renderer per lens, all of one
// platform, driven by the render engine's dynamic stitcher (create for two
// lenses, InitLenses, SetSharedResource, then the maps of every frame).
//
// Platform table (steadixBase.h for the codes): 1 → SteadixRenderPro_CPU with
// SteadixRender per lens. The GPU variants (0 CUDA, 3 OpenCL, 4 Vulkan) join
// the table with their back ends; any other code names no back end.
//
// Nothing returns a status. Misuse is written to the log at V and changes
// nothing: a lens index outside [0, lens count), fewer models than renderers
// (a text that parses into too few included) and fewer maps than lenses.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "steadix/steadixBase.h"

namespace steadix {

class SteadixRenderProImpl {
 public:
  // The variant of a platform code; empty, with an E line "unsupport
  // platform:" and the code, for a code without one.
  static std::shared_ptr<SteadixRenderProImpl> create(int lensCount, int platform);

  SteadixRenderProImpl(int lensCount, int platform);
  virtual ~SteadixRenderProImpl() = default;

  // Host-image forms, shared by the CPU, OpenCL and Vulkan variants.
  virtual void ComputeMaps(cv::OutputArray map, const float* r_w_f0, const float* r_m_i, int lens,
                           double time, double sweep, bool horizontal);
  virtual void ComputeAllMaps(std::vector<cv::Mat>& maps, const float* r_w_f0, const float* r_m_i,
                              double time, double sweep, bool horizontal);

  // rotation: 3 × 3, column after column. Model i goes to renderer i; extra
  // models are ignored.
  void InitLenses(const std::vector<std::shared_ptr<FisheyeModel>>& models, const float* rotation,
                  int cubeSize, float cubeFocal);
  void InitLenses(const std::string& offset, const float* rotation, int cubeSize, float cubeFocal);
  void SetSharedResource(const std::shared_ptr<GyroStabilizer>& gyro);

  int LensCount() const { return static_cast<int>(renderers_.size()); }
  int Platform() const { return platform_; }
  const std::shared_ptr<SteadixRenderBase>& Renderer(int lens) const { return renderers_.at(lens); }

 protected:
  bool HasLens(int lens) const;
  // Whether there are maps for all lenses (a V line when not).
  bool HasMapsForAllLenses(size_t maps) const;

  std::vector<std::shared_ptr<SteadixRenderBase>> renderers_;
  int platform_;
};

class SteadixRenderPro_CPU : public SteadixRenderProImpl {
 public:
  explicit SteadixRenderPro_CPU(int lensCount) : SteadixRenderProImpl(lensCount, kPlatformCpu) {}
};

class SteadixRenderPro_OPENCL2 : public SteadixRenderProImpl {
 public:
  explicit SteadixRenderPro_OPENCL2(int lensCount)
      : SteadixRenderProImpl(lensCount, kPlatformOpenCL2) {}
};

class SteadixRenderPro_VULKAN : public SteadixRenderProImpl {
 public:
  explicit SteadixRenderPro_VULKAN(int lensCount) : SteadixRenderProImpl(lensCount, kPlatformVulkan) {}
};

std::shared_ptr<SteadixRenderProImpl> CreateRenderPro(int lensCount, int platform);

}  // namespace steadix
