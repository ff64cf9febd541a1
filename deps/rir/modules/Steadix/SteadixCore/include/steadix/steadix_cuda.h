// The CUDA Steadix renderer (platform 0) and its map service. The cube map of the lens lives in device memory (6S × S of
// CV_32FC3, built there by the cube-map kernel); maps are computed in either
// readout mode by the CUDA map kernels over 51 row rotations of the sweep.
//
// Device memory comes from rir::CUMat (this OpenCV has no CUDA allocator);
// cv::cuda::GpuMat arguments are headers over such memory. The renderer
// answers only where a CUDA device does: without a CUDA build or device,
// platform 0 is an unsupported platform.
//
// A CUDA error raised by a launcher while a map or remap is computed is
// written at V and leaves the output as it was (the render thread goes on).
#pragma once

#include <memory>
#include <vector>

#include "steadix/cuda/map_frame.h"
#include "steadix/steadixBase.h"
#include "steadix/steadixPro.h"

#if COR_WITH_CUDA
#include <array>

#include <opencv2/core/cuda.hpp>

#include "cumat/cumat.h"
#endif

namespace steadix::cuda {

// Whether this build has CUDA and a device answers.
bool DeviceAvailable();
// A new renderer where a device answers; else empty.
std::shared_ptr<SteadixRenderBase> MakeRender();

#if COR_WITH_CUDA

class SteadixRender : public SteadixRenderBase {
 public:
  SteadixRender();
  ~SteadixRender() override;
  SteadixRender(const SteadixRender&) = delete;
  SteadixRender& operator=(const SteadixRender&) = delete;

  // Builds the cube on the device; the cube image is re-made only when the
  // size changes.
  void InitLens(const FisheyeModel& model, const float* rotation, int cubeSize,
                float cubeFocal) override;
  // A GPU map (a GpuMat header, which must be allocated, CV_32FC2) is written
  // in place; a host map (empty: 128 × 256) is computed on the device and
  // downloaded.
  void ComputeMap(cv::OutputArray map, const float* r_w_f0, const float* r_m_i, double time,
                  double sweep, bool horizontal) override;
  // An empty map becomes 128 × 256 of CV_32FC2.
  void ComputeMap(rir::CUMat& map, const float* r_w_f0, const float* r_m_i, double time,
                  double sweep, bool horizontal);
  // Through a temporary 128 × 256 map: GPU images (the destination allocated,
  // CV_8UC4) or host images (uploaded, remapped, downloaded; an empty
  // destination gets the map's size).
  void ComputeMapAndRemap(cv::InputArray src, const float* r_w_f0, const float* r_m_i,
                          cv::OutputArray dst, double time, double sweep, bool horizontal) override;
  // An empty destination becomes CV_8UC4 of the map's size.
  void ComputeMapAndRemap(const rir::CUMat& src, const float* r_w_f0, const float* r_m_i,
                          rir::CUMat& dst, double time, double sweep, bool horizontal);

  const rir::CUMat& CubeImage() const { return cube_; }
  float CubeFocal() const { return cube_focal_; }
  const std::array<Quatf, kCudaSweepSamples>& SampledRotations() const { return quats_; }

 private:
  // Runs the map launcher into a header; false (logged) on a CUDA error.
  bool MapInto(cv::cuda::GpuMat& map, const float* r_w_f0, const float* r_m_i, double time,
               double sweep, bool horizontal);
  template <class Dst>
  bool MapAndRemap(const cv::cuda::GpuMat& src, Dst& dst, const float* r_w_f0, const float* r_m_i,
                   double time, double sweep, bool horizontal);

  rir::CUMat cube_;
  float cube_focal_ = 1.0f;
  std::array<Quatf, kCudaSweepSamples> quats_;
  void* device_quats_ = nullptr;  // kCudaSweepSamples quaternions
};

#endif  // COR_WITH_CUDA

}  // namespace steadix::cuda

namespace steadix {

#if COR_WITH_CUDA
// The map service of platform 0: the host forms of the base work with GPU
// headers or host maps; these are the device-memory forms.
class SteadixRenderPro_CUDA : public SteadixRenderProImpl {
 public:
  explicit SteadixRenderPro_CUDA(int lensCount) : SteadixRenderProImpl(lensCount, kPlatformCuda) {}

  void ComputeMaps(rir::CUMat& map, const float* r_w_f0, const float* r_m_i, int lens, double time,
                   double sweep, bool horizontal);
  void ComputeAllMaps(std::vector<rir::CUMat>& maps, const float* r_w_f0, const float* r_m_i,
                      double time, double sweep, bool horizontal);
  using SteadixRenderProImpl::ComputeAllMaps;
  using SteadixRenderProImpl::ComputeMaps;

 private:
  cuda::SteadixRender* CudaRenderer(int lens) const;
};
#endif

}  // namespace steadix
