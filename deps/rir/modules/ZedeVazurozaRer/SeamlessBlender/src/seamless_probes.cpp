// The facade's two static probes. The CUDA one talks to the runtime only where
// the build has CUDA; the OpenCL one is the template blender's (OpenCV's
// OpenCL layer).
#include <sstream>


#include "SeamlessBlender/SeamlessBlender.h"
#include "TemplateBlender/TemplateBlender.h"
#include "llog/llog.h"
#include "seamless_probe_rules.h"

#if COR_WITH_CUDA
#include <cuda_runtime_api.h>
#endif

namespace cor {
namespace seamless_probe {

int firstUsableCudaDevice(int count, const std::function<CudaDeviceFacts(int)>& facts) {
  for (int i = 0; i < count; ++i) {
    const CudaDeviceFacts f = facts(i);
    if (f.ok && f.major >= 1) return i;
  }
  return -1;
}

std::string cudaDeviceInfoLine(const CudaDeviceFacts& f) {
  std::ostringstream os;
  os << "\n CUDA Device Info:"
     << "\n Name:              " << f.name
     << "\n TotalGlobalMem:    " << (f.totalGlobalMem >> 20) << "M"
     << "\n SharedMemPerBlock: " << (f.sharedMemPerBlock >> 10) << "K"
     << "\n MaxThreadsPerBlock: " << f.maxThreadsPerBlock;
  return os.str();
}

}  // namespace seamless_probe

bool SeamlessBlender::isCudaAvailable() {
#if COR_WITH_CUDA
  int count = 0;
  if (cudaGetDeviceCount(&count) != cudaSuccess || count <= 0) return false;
  seamless_probe::CudaDeviceFacts chosen;
  const int device = seamless_probe::firstUsableCudaDevice(count, [&](int i) {
    seamless_probe::CudaDeviceFacts f;
    cudaDeviceProp prop{};
    if (cudaGetDeviceProperties(&prop, i) != cudaSuccess) return f;
    f.ok = true;
    f.major = prop.major;
    f.name = prop.name;
    f.totalGlobalMem = prop.totalGlobalMem;
    f.sharedMemPerBlock = prop.sharedMemPerBlock;
    f.maxThreadsPerBlock = prop.maxThreadsPerBlock;
    chosen = f;
    return f;
  });
  if (device < 0) return false;
  LLOG(INFO) << seamless_probe::cudaDeviceInfoLine(chosen);
  return cudaSetDevice(device) == cudaSuccess;
#else
  return false;  // this build has no CUDA
#endif
}

// The same GPU-context probe, with the same lines, as the template blender's.
bool SeamlessBlender::isOpenclAvailable() { return TemplateBlender::isOpenclAvailable(); }

}  // namespace cor
