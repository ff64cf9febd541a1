#include "Cuda/cudaTransform.h"

#include <vector_types.h>

#include "cuda_launch_util.h"
#include "llog/llog.h"

namespace cor::cudaTransform {

__global__ void kernel_convertFisheye2SphereMap_57KTo4K(cv::cuda::PtrStepSz<float2> map, int columns,
                                                       int rows) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x;
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= columns || y >= rows) return;
  const float2 v = map(y, x);
  const cuda_rules::Vec2 r = cuda_rules::sideBySideAt(cuda_rules::Vec2{v.x, v.y}, y, rows);
  map(y, x) = make_float2(r.x, r.y);
}

int convertFisheye2SphereMap_57KTo4K(rir::CUMat& map) {
  constexpr const char* fn = "cor::cudaTransform::convertFisheye2SphereMap_57KTo4K";
  if (!cuda_launch::usable(fn, "map", map, CV_32FC2)) return -1;
  const dim3 block(16, 16), grid(cuda_launch::blocks(map.cols(), 16), cuda_launch::blocks(map.rows(), 16));
  kernel_convertFisheye2SphereMap_57KTo4K<<<grid, block>>>(cuda_launch::img<float2>(map), map.cols(),
                                                           map.rows());
  const cudaError_t launch = cudaGetLastError();
  if (launch != cudaSuccess) {
    LLOG(ERROR) << fn << ": kernel_convertFisheye2SphereMap_57KTo4K did not launch: "
                << cudaGetErrorString(launch);
    return static_cast<int>(launch);
  }
  const cudaError_t e = cudaDeviceSynchronize();
  if (e != cudaSuccess) LLOG(ERROR) << fn << ": " << cudaGetErrorString(e);
  return static_cast<int>(e);
}

}  // namespace cor::cudaTransform
