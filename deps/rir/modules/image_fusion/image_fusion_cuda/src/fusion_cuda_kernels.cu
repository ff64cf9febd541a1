// The fusion back end's kernels: one thread per pixel (the border balance:
// one per row), each the rule of image_fusion_cuda_rules.h.
#include <cuda_runtime.h>

#include "fusion_cuda_kernels.h"

namespace rir {

using namespace fusion_cuda;

#define FUSION_PIXEL(cols_, rows_)                      \
  const int x = blockIdx.x * blockDim.x + threadIdx.x;  \
  const int y = blockIdx.y * blockDim.y + threadIdx.y;  \
  if (x >= (cols_) || y >= (rows_)) return;

__global__ void kernel_remap_extend(Bytes a, Bytes b, Floats mapX, Floats mapY, OutBytes rotA, OutBytes rotB,
                                    OutBytes extA, OutBytes extB) {
  FUSION_PIXEL(rotA.cols, rotA.rows)
  const float sx = mapX.row(y)[x], sy = mapY.row(y)[x];
  const int margin = (extA.cols - rotA.cols) / 2;
  int cols[3];
  ExtendedColumns(x, rotA.cols, margin, cols);
  uint8_t pa[3], pb[3];
  if (!SampleWrapped(a, sx, sy, pa) || !SampleWrapped(b, sx, sy, pb)) return;
  for (int k = 0; k < 3; ++k) {
    rotA.at(x, y, k) = pa[k];
    rotB.at(x, y, k) = pb[k];
    for (int c : cols) {
      if (c < 0) continue;
      extA.at(c, y, k) = pa[k];
      extB.at(c, y, k) = pb[k];
    }
  }
}

__global__ void kernel_GetLaplacian(Bytes extA, Bytes extB, OutFloats laplacian, float weight) {
  FUSION_PIXEL(extA.cols, extA.rows)
  for (int k = 0; k < 3; ++k) laplacian.at(x, y, k) = Divergence(extA, extB, x, y, k, weight);
}

__global__ void kernelFusionSide(Bytes fusedExtended, OutBytes fused) {
  FUSION_PIXEL(fused.cols, fused.rows)
  for (int k = 0; k < 3; ++k) fused.at(x, y, k) = FoldPixel(fusedExtended, x, y, k, fused.cols);
}

__global__ void kernel_calRatio(Bytes rotA, Bytes rotB, Bytes fused, OutFloats r1, OutFloats r2) {
  FUSION_PIXEL(rotA.cols, rotA.rows)
  for (int k = 0; k < 3; ++k) RatioPixel(rotA, rotB, fused, x, y, k, r1.at(x, y, k), r2.at(x, y, k));
}

__global__ void kernel_blur(Floats r1, Floats r2, OutFloats o1, OutFloats o2, int kw, int kh) {
  FUSION_PIXEL(r1.cols, r1.rows)
  for (int k = 0; k < 3; ++k) {
    o1.at(x, y, k) = BoxMean(r1, x, y, k, kw, kh);
    o2.at(x, y, k) = BoxMean(r2, x, y, k, kw, kh);
  }
}

__global__ void kernel_controlRatioMap(OutFloats r1, OutFloats r2, int rows) {
  FUSION_PIXEL(r1.cols, rows)
  for (int k = 0; k < 3; ++k) {
    r1.at(x, y, k) = Fade(r1.at(x, y, k), y, rows);
    r2.at(x, r2.rows - 1 - y, k) = Fade(r2.at(x, r2.rows - 1 - y, k), y, rows);
  }
}

__global__ void kernel_remap_back(Floats src, Floats mapX, Floats mapY, OutFloats dst) {
  FUSION_PIXEL(dst.cols, dst.rows)
  float v[3];
  SampleConstant(src, mapX.row(y)[x], mapY.row(y)[x], v);
  for (int k = 0; k < 3; ++k) dst.at(x, y, k) = v[k];
}

__global__ void kernel_controlLeftAndRight(OutFloats map, int cols) {
  const int y = blockIdx.x * blockDim.x + threadIdx.x;
  if (y >= map.rows) return;
  BalanceRow(map.row(y), map.cols, cols);
}

namespace fusion_cuda {

namespace {

dim3 grid(int cols, int rows, int block) {
  return dim3(static_cast<unsigned>((cols + block - 1) / block), static_cast<unsigned>((rows + block - 1) / block));
}

}  // namespace

cudaError_t RemapExtend(Bytes a, Bytes b, Floats mapX, Floats mapY, OutBytes rotA, OutBytes rotB, OutBytes extA,
                        OutBytes extB, cudaStream_t stream) {
  kernel_remap_extend<<<grid(rotA.cols, rotA.rows, 16), dim3(16, 16), 0, stream>>>(a, b, mapX, mapY, rotA, rotB,
                                                                                  extA, extB);
  return cudaGetLastError();
}

cudaError_t GetLaplacian(Bytes extA, Bytes extB, OutFloats laplacian, float weight, cudaStream_t stream) {
  kernel_GetLaplacian<<<grid(extA.cols, extA.rows, 16), dim3(16, 16), 0, stream>>>(extA, extB, laplacian, weight);
  return cudaGetLastError();
}

cudaError_t FusionSide(Bytes fusedExtended, OutBytes fused, cudaStream_t stream) {
  kernelFusionSide<<<grid(fused.cols, fused.rows, 32), dim3(32, 32), 0, stream>>>(fusedExtended, fused);
  return cudaGetLastError();
}

cudaError_t CalRatio(Bytes rotA, Bytes rotB, Bytes fused, OutFloats r1, OutFloats r2, cudaStream_t stream) {
  kernel_calRatio<<<grid(rotA.cols, rotA.rows, 32), dim3(32, 32), 0, stream>>>(rotA, rotB, fused, r1, r2);
  return cudaGetLastError();
}

cudaError_t Blur(Floats r1, Floats r2, OutFloats o1, OutFloats o2, int kw, int kh, cudaStream_t stream) {
  kernel_blur<<<grid(r1.cols, r1.rows, 32), dim3(32, 32), 0, stream>>>(r1, r2, o1, o2, kw, kh);
  return cudaGetLastError();
}

cudaError_t ControlRatioMap(OutFloats r1, OutFloats r2, int rows, cudaStream_t stream) {
  if (rows <= 0) return cudaSuccess;
  kernel_controlRatioMap<<<grid(r1.cols, rows, 32), dim3(32, 32), 0, stream>>>(r1, r2, rows);
  return cudaGetLastError();
}

cudaError_t RemapBack(Floats src, Floats mapX, Floats mapY, OutFloats dst, cudaStream_t stream) {
  kernel_remap_back<<<grid(dst.cols, dst.rows, 32), dim3(32, 32), 0, stream>>>(src, mapX, mapY, dst);
  return cudaGetLastError();
}

cudaError_t ControlLeftAndRight(OutFloats map, int cols, cudaStream_t stream) {
  if (cols <= 0) return cudaSuccess;
  kernel_controlLeftAndRight<<<dim3(static_cast<unsigned>((map.rows + 255) / 256)), dim3(256), 0, stream>>>(map,
                                                                                                       cols);
  return cudaGetLastError();
}

}  // namespace fusion_cuda
}  // namespace rir
