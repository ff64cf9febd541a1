#include "rir/gpu_availability.h"

#if COR_WITH_CUDA
#include "rir/cud/cud_device.h"
#endif

namespace rir {

// The count is preset to -1, so a missing driver or runtime answers false.
bool IsCudaAvailable() {
#if COR_WITH_CUDA
  return cud::CudDevice::DeviceCount() > 0;
#else
  return false;  // built without CUDA
#endif
}

}  // namespace rir
