// The OpenCL Steadix renderer (platform 3). Horizontal-readout maps run on the
// OpenCL device with the kernel "Steadix_GetEquirectMapH"; vertical-readout
// maps run the CPU rows on the renderer's own cube map.
//
// Device objects (six RGBA32F cube faces, the RG32F map image, the 52-entry
// orientation buffer) are made at the first horizontal map, as shared virtual
// memory where the runtime allows it and as device memory otherwise. They are
// rebuilt when InitLens has replaced the cube map or a map of another size is
// asked for. Any failure of the device path is logged at V and the map is then
// computed on the CPU, so a map handed in is always written.
#pragma once

#include <memory>
#include <vector>

#include "rir/ocl_mem.h"
#include "rir/ocl_session.h"
#include "steadix/cubic2fisheye_map.h"
#include "steadix/steadixBase.h"

namespace steadix::opencl2 {

// The kernel's source text.
const char* SteadixKernelSource();

class SteadixRender : public SteadixRenderBase {
 public:
  SteadixRender();

  void InitLens(const FisheyeModel& model, const float* rotation, int cubeSize,
                float cubeFocal) override;
  void ComputeMap(cv::OutputArray map, const float* r_w_f0, const float* r_m_i, double time,
                  double sweep, bool horizontal) override;

  // Session (once) and device objects for maps of width × height; 0 on success.
  int InitOcl(int width, int height);
  // The device map; 0 on success, else the failing status (map unwritten).
  int getSteadixEquirectMap_RowByRowSweep(cv::OutputArray map, const float* r_w_f0,
                                          const float* r_m_i, double time, double sweep);
  void getSteadixEquirectMap_VerticalMode(cv::OutputArray map, const float* r_w_f0,
                                          const float* r_m_i, double time, double sweep);

  const Cubic2FisheyeMap& CubeMap() const { return *cube_; }
  // Whether the last horizontal map came from the OpenCL device.
  bool LastMapOnDevice() const { return last_on_device_; }
  // Whether the device objects live in shared virtual memory.
  bool UsesSharedMemory() const { return use_svm_; }

 private:
  int BuildDeviceObjects(int width, int height);
  int MakeImage(rir::oclMem& mem, int width, int height, int channels, int flags);

  std::shared_ptr<Cubic2FisheyeMap> cube_;
  std::shared_ptr<rir::oclSession> session_;
  std::vector<std::shared_ptr<rir::oclMem>> cube_faces_;
  std::shared_ptr<rir::oclMem> dst_map_;
  std::shared_ptr<rir::oclMem> quats_;
  bool ready_ = false;
  bool session_ready_ = false;
  bool faces_stale_ = false;
  bool use_svm_ = true;
  bool last_on_device_ = false;
};

}  // namespace steadix::opencl2
