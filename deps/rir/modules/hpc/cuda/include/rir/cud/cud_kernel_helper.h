// Launch geometry of a kernel that runs one thread per image pixel.
#pragma once

#include <cstdint>

#include "rir/status.h"

namespace rir {
namespace cud {

class CudKernelHelper {
 public:
  // Reads the kernel's thread limit and the current device's warp size, then
  // computes the geometry (see Layout). On failure the geometry is unchanged.
  Status Init(const void* kernel, int32_t width, int32_t height);
  template <typename... Args>
  Status Init(void (*kernel)(Args...), int32_t width, int32_t height) {
    return Init(reinterpret_cast<const void*>(kernel), width, height);
  }

  // Blocks of warpSize x (maxThreadsPerBlock / warpSize) x 1 threads and a
  // grid that covers width x height. Needs no CUDA call.
  void Layout(int32_t maxThreadsPerBlock, int32_t warpSize, int32_t width, int32_t height);

  int32_t gridX = 0, gridY = 0, gridZ = 0;
  int32_t blockX = 0, blockY = 0, blockZ = 0;
  int32_t width = 0, height = 0;
};

}  // namespace cud
}  // namespace rir
