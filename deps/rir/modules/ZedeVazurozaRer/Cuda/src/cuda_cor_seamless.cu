#include "Cuda/cuda_cor_seamless.h"

#include <vector_types.h>

#include "cuda_launch_util.h"

namespace cor::cuda_cor_seamless {
namespace {

using cuda_rules::Img;
using cuda_rules::Vec2;

__host__ __device__ inline Img<Vec2> asVec2(cv::cuda::PtrStepSz<float2> m) {
  return Img<Vec2>(m.rows, m.cols, reinterpret_cast<Vec2*>(m.data), m.step);
}

}  // namespace

__global__ void kernel_mapMerge(cv::cuda::PtrStepSz<float2> A, cv::cuda::PtrStepSz<float2> B,
                                cv::cuda::PtrStepSz<float2> destination, int W, int H, int P,
                                int Q) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x;
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= W || y >= H) return;
  asVec2(destination)(y, x) = cuda_rules::mapMergeAt(asVec2(A), asVec2(B), x, y, P, Q);
}

__global__ void kernel_filterLeftFisheye2LineMap(cv::cuda::PtrStepSz<float2> map, int columns,
                                                 int rows, int start, float threshold) {
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (y >= rows) return;
  cuda_rules::filterLeftRow(asVec2(map), y, columns, start, threshold);
}

__global__ void kernel_filterRightFisheye2LineMap(cv::cuda::PtrStepSz<float2> map, int columns,
                                                  int rows, int start, float threshold) {
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (y >= rows) return;
  cuda_rules::filterRightRow(asVec2(map), y, columns, start, threshold);
}

__global__ void kernel_gpu_getLineSphereMap(cv::cuda::PtrStepSz<float2> F,
                                            cv::cuda::PtrStepSz<float2> D,
                                            cv::cuda::PtrStepSz<float> alpha,
                                            cv::cuda::PtrStepSz<float2> L,
                                            cv::cuda::PtrStepSz<float2> S, int W, int H, int P,
                                            int Q) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x;
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= P || y >= Q) return;
  cuda_rules::lineSphereAt(asVec2(F), asVec2(D), alpha, asVec2(L), asVec2(S), x, y, W, H);
}

int mapMerge(const rir::CUMat& A, const rir::CUMat& B, rir::CUMat& destination, int W, int H,
             int P, int Q) {
  constexpr const char* fn = "cor::cuda_cor_seamless::mapMerge";
  using cuda_launch::usable;
  if (W < 1 || H < 1 || P < 1 || Q < 1 || !usable(fn, "A", A, CV_32FC2, H, W) ||
      !usable(fn, "B", B, CV_32FC2, Q, P) ||
      !usable(fn, "destination", destination, CV_32FC2, H, W))
    return -1;
  const dim3 block(16, 16), grid(cuda_launch::blocks(W, 16), cuda_launch::blocks(H, 16));
  kernel_mapMerge<<<grid, block>>>(cuda_launch::img<float2>(A), cuda_launch::img<float2>(B),
                                   cuda_launch::img<float2>(destination), W, H, P, Q);
  if (cuda_launch::launched(fn, "kernel_mapMerge") != 0) return -1;
  return cuda_launch::synchronised(fn);
}

int filterFisheye2LineMaps(rir::CUMat& left, rir::CUMat& right) {
  constexpr const char* fn = "cor::cuda_cor_seamless::filterFisheye2LineMaps";
  using cuda_launch::usable;
  if (!usable(fn, "left map", left, CV_32FC2) || !usable(fn, "right map", right, CV_32FC2))
    return -1;
  const int columns = left.cols(), rows = left.rows();
  if (!usable(fn, "right map", right, CV_32FC2, rows, columns)) return -1;
  const dim3 block(1, 16), grid(1, cuda_launch::blocks(rows, 16));
  kernel_filterLeftFisheye2LineMap<<<grid, block>>>(cuda_launch::img<float2>(left), columns, rows,
                                                    columns / 2, 0.005f);
  if (cuda_launch::launched(fn, "kernel_filterLeftFisheye2LineMap") != 0) return -1;
  kernel_filterRightFisheye2LineMap<<<grid, block>>>(cuda_launch::img<float2>(right), columns,
                                                     rows, columns / 2, 0.005f);
  if (cuda_launch::launched(fn, "kernel_filterRightFisheye2LineMap") != 0) return -1;
  return cuda_launch::synchronised(fn);
}

int getLineSphereMap(const rir::CUMat& F, const rir::CUMat& D, const rir::CUMat& alpha,
                     const rir::CUMat& L, rir::CUMat& S, int W, int H, int P, int Q,
                     cudaStream_t stream) {
  constexpr const char* fn = "cor::cuda_cor_seamless::getLineSphereMap";
  using cuda_launch::usable;
  if (W < 1 || H < 1 || P < 1 || Q < 1 || !usable(fn, "F", F, CV_32FC2, H, W) ||
      !usable(fn, "D", D, CV_32FC2, H, W) || !usable(fn, "alpha", alpha, CV_32FC1, Q, P) ||
      !usable(fn, "L", L, CV_32FC2, Q, P) || !usable(fn, "S", S, CV_32FC2, Q, P))
    return -1;
  const dim3 block(16, 16), grid(cuda_launch::blocks(P, 16), cuda_launch::blocks(Q, 16));
  kernel_gpu_getLineSphereMap<<<grid, block, 0, stream>>>(
      cuda_launch::img<float2>(F), cuda_launch::img<float2>(D), cuda_launch::img<float>(alpha),
      cuda_launch::img<float2>(L), cuda_launch::img<float2>(S), W, H, P, Q);
  if (cuda_launch::launched(fn, "kernel_gpu_getLineSphereMap") != 0) return -1;
  return stream == nullptr ? cuda_launch::synchronised(fn) : 0;
}

}  // namespace cor::cuda_cor_seamless
