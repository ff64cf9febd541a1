// The cube-map kernel of a lens and its launcher.
#include <cuda_runtime.h>

#include <opencv2/core.hpp>

#include "launch_check.h"
#include "steadix/cuda/kernel_rules.h"
#include "steadix/cuda/steadix_kernels.h"

namespace steadix::cuda {

// A 3 × 3 rotation passed by value, column after column.
struct Rotation3 {
  float m[9];
};

__global__ void setupCubeData_kernel(CubeView cube, const compatible::LenModel* lens,
                                     Rotation3 rotation, int S, float k) {
  const int j = blockIdx.x * blockDim.x + threadIdx.x;
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (j >= S || y >= 6 * S) return;
  cube.ptr(y)[j] = CubeTexelOf(*lens, rotation.m, S, k, j, y);
}

int setupCubeData_Caller(cv::cuda::GpuMat& cube, const compatible::LenModel* deviceLens,
                         const float* rotation, int S, float cubeFocal, cudaStream_t stream) {
  constexpr const char* kName = "steadix::cuda::setupCubeData_Caller";
  RequireAllocated(cube, "cube", kName, __FILE__, __LINE__);
  CV_Assert(S > 0 && cube.type() == CV_32FC3 && cube.cols >= S && cube.rows >= 6 * S &&
            deviceLens != nullptr);
  Rotation3 r;
  for (int i = 0; i < 9; ++i) r.m[i] = rotation[i];
  const float k = static_cast<float>(1.0 / static_cast<double>(static_cast<float>(S) * cubeFocal));
  setupCubeData_kernel<<<LaunchGrid(S, 6 * S), LaunchBlock(), 0, stream>>>(cube, deviceLens, r, S, k);
  FinishLaunch(stream, kName, __FILE__, __LINE__);
  return 0;
}

}  // namespace steadix::cuda
