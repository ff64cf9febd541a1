// Linux has neither DXGI nor Direct3D: the adapter list is empty, and there is
// no AMF runtime to ask.
#include "gpu_adapters.h"

#include "llog/llog.h"

namespace cor {
namespace platform {

std::vector<GPUDeviceInfo> EnumerateGpuAdapters(bool /*only_with_output*/) {
  LLOG(VERBOSE) << "CreateDXGIFactory failed " << "0x80004001";
  return {};
}

std::vector<AMFCodecCap> QueryAmfCodecCaps() {
  LLOG(VERBOSE) << "AMF::InitFactory failed " << "AMF_NOT_FOUND";
  return {};
}

}  // namespace platform
}  // namespace cor
