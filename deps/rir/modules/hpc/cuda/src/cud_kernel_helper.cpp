/*
 * Works out a block and grid size that cover a w by h image. Init asks CUDA for the kernel's
 * thread limit and the device's warp size, then Layout does the arithmetic, which needs no driver.
 */
#include "rir/cud/cud_kernel_helper.h"

#include <cuda_runtime_api.h>

#include "rir/cud/cud_error.h"

namespace rir {
namespace cud {

Status CudKernelHelper::Init(const void* kernel, int32_t w, int32_t h) {
  width = w;
  height = h;
  cudaFuncAttributes attr{};
  CUD_RETURN_IF_ERROR(cudaFuncGetAttributes(&attr, kernel), "cudaFuncGetAttributes", VERBOSE);
  int device = -1;
  CUD_RETURN_IF_ERROR(cudaGetDevice(&device), "cudaGetDevice", VERBOSE);
  int warp = 0;
  CUD_RETURN_IF_ERROR(cudaDeviceGetAttribute(&warp, cudaDevAttrWarpSize, device),
                      "cudaDeviceGetAttribute", VERBOSE);
  Layout(attr.maxThreadsPerBlock, warp, w, h);
  return Status();
}

void CudKernelHelper::Layout(int32_t maxThreadsPerBlock, int32_t warpSize, int32_t w, int32_t h) {
  width = w;
  height = h;
  // Also keeps blockY, a divisor below, from becoming 0.
  if (warpSize <= 0 || maxThreadsPerBlock < warpSize) return;  // no usable geometry
  blockX = warpSize;
  blockY = maxThreadsPerBlock / warpSize;
  blockZ = 1;
  // Rounds up: 1920 wide with blockX 32 gives 1951 / 32 = 60.
  gridX = (w + blockX - 1) / blockX;
  gridY = (h + blockY - 1) / blockY;
  gridZ = 1;
}

}  // namespace cud
}  // namespace rir
