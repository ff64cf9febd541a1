// A real kernel for the launch-geometry tests.
#include <cuda_runtime.h>

namespace cud_test {

__global__ void FillKernel(unsigned char* data, int width, int height, int pitch) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x;
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x < width && y < height) data[y * pitch + x] = 1;
}

const void* FillKernelAddress() { return reinterpret_cast<const void*>(&FillKernel); }

}  // namespace cud_test
