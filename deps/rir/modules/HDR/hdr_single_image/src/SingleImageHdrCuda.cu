// The CUDA back end's kernels and launchers (compiled with fast math).
#include "singleImageHdrCudaKernels.h"

#include <cuda_runtime.h>

#include "rir/cud/cud_error.h"
#include "singleImageHdrCudaRules.h"

namespace rir::hdrcuda {

namespace {

__device__ inline bool pixelOf(int32_t width, int32_t height, uint32_t& x, uint32_t& y) {
  x = blockIdx.x * blockDim.x + threadIdx.x;
  y = blockIdx.y * blockDim.y + threadIdx.y;
  return x < static_cast<uint32_t>(width) && y < static_cast<uint32_t>(height);
}

__global__ void KernelScaleArea(cudaTextureObject_t srcImg, cudaSurfaceObject_t dstImg, int32_t srcWidth,
                                int32_t srcHeight, int32_t dstWidth, int32_t dstHeight) {
  uint32_t x, y;
  if (!pixelOf(dstWidth, dstHeight, x, y)) return;
  const float sx = static_cast<float>(srcWidth) / static_cast<float>(dstWidth);
  const float sy = static_cast<float>(srcHeight) / static_cast<float>(dstHeight);
  CellSpan cx = cellSpan(static_cast<int32_t>(x), sx), cy = cellSpan(static_cast<int32_t>(y), sy);
  if (cx.end <= cx.begin) {
    cx.begin = nearestSource(static_cast<int32_t>(x), sx, srcWidth);
    cx.end = cx.begin + 1;
  }
  if (cy.end <= cy.begin) {
    cy.begin = nearestSource(static_cast<int32_t>(y), sy, srcHeight);
    cy.end = cy.begin + 1;
  }
  float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t count = 0;
  for (int32_t j = cy.begin; j < cy.end; j++) {
    for (int32_t i = cx.begin; i < cx.end; i++) {
      const float4 c = tex2D<float4>(srcImg, (static_cast<float>(i) + 0.5f) / static_cast<float>(srcWidth),
                                     (static_cast<float>(j) + 0.5f) / static_cast<float>(srcHeight));
      sum[0] = fmaf(c.x, 255.0f, sum[0]);
      sum[1] = fmaf(c.y, 255.0f, sum[1]);
      sum[2] = fmaf(c.z, 255.0f, sum[2]);
      sum[3] = fmaf(c.w, 255.0f, sum[3]);
      count++;
    }
  }
  const uchar4 out = make_uchar4(areaMean(sum[0], count), areaMean(sum[1], count), areaMean(sum[2], count),
                                 areaMean(sum[3], count));
  surf2Dwrite(out, dstImg, static_cast<int>(4 * x), static_cast<int>(y));
}

__global__ void KernelBgrToGrayWithSkin(cudaSurfaceObject_t srcImg, cudaSurfaceObject_t skinImg,
                                        cudaSurfaceObject_t iImg, int32_t width, int32_t height, int32_t skinFlag) {
  uint32_t x, y;
  if (!pixelOf(width, height, x, y)) return;
  const uchar4 p = surf2Dread<uchar4>(srcImg, static_cast<int>(4 * x), static_cast<int>(y));
  const float b = p.x, g = p.y, r = p.z;
  surf2Dwrite(grayOf(b, g, r), iImg, static_cast<int>(x), static_cast<int>(y));
  if (skinFlag == 0) return;
  surf2Dwrite(skinWeight(b, g, r), skinImg, static_cast<int>(4 * x), static_cast<int>(y));
}

__global__ void KernelHdr(const uint8_t* srcImg, cudaTextureObject_t iImg, cudaTextureObject_t eImg, uint8_t* dstImg,
                          float weight, int32_t pitch, int32_t width, int32_t height) {
  uint32_t x, y;
  if (!pixelOf(width, height, x, y)) return;
  const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
  const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
  const float ratio = enhanceRatio(tex2D<float>(iImg, u, v), tex2D<float>(eImg, u, v));
  const uint32_t at = y * static_cast<uint32_t>(pitch) + 3 * x;
  for (int c = 0; c < 3; c++) dstImg[at + c] = enhanceChannel(static_cast<float>(srcImg[at + c]), ratio, weight);
}

__global__ void KernelHdrToSurface(cudaTextureObject_t srcImg, cudaTextureObject_t iImg, cudaTextureObject_t eImg,
                                   cudaSurfaceObject_t dstImg, float weight, int32_t bytesPerPixel, int32_t width,
                                   int32_t height) {
  uint32_t x, y;
  if (!pixelOf(width, height, x, y)) return;
  const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
  const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
  const float4 s = tex2D<float4>(srcImg, u, v);
  const float ratio = enhanceRatio(tex2D<float>(iImg, u, v), tex2D<float>(eImg, u, v));
  const uchar4 out = make_uchar4(enhanceChannel(s.x * 255.0f, ratio, weight), enhanceChannel(s.y * 255.0f, ratio, weight),
                                 enhanceChannel(s.z * 255.0f, ratio, weight),
                                 static_cast<uint8_t>(s.w * 255.0f));
  surf2Dwrite(out, dstImg, static_cast<int>(x * static_cast<uint32_t>(bytesPerPixel)), static_cast<int>(y));
}

Status launched(const char* kernel) {
  const cudaError_t e = cudaGetLastError();
  if (e == cudaSuccess) return Status();
  return cud::ReportCudaError(static_cast<int32_t>(e), kernel, LLOG_FILE, __LINE__, LLOG_VERBOSE);
}

dim3 grid(const cud::CudKernelHelper& s) {
  return dim3(static_cast<unsigned>(s.gridX), static_cast<unsigned>(s.gridY), 1);
}
dim3 block(const cud::CudKernelHelper& s) {
  return dim3(static_cast<unsigned>(s.blockX), static_cast<unsigned>(s.blockY), 1);
}

}  // namespace

Status InitKernelHelpers(cud::CudKernelHelper& hdr, cud::CudKernelHelper& hdrSurface, cud::CudKernelHelper& gray,
                         cud::CudKernelHelper& scale, int32_t width, int32_t height, int32_t smallWidth,
                         int32_t smallHeight) {
  Status s = hdr.Init(KernelHdr, width, height);
  if (s.ok()) s = hdrSurface.Init(KernelHdrToSurface, width, height);
  if (s.ok()) s = gray.Init(KernelBgrToGrayWithSkin, smallWidth, smallHeight);
  if (s.ok()) s = scale.Init(KernelScaleArea, smallWidth, smallHeight);
  return s;
}

Status Hdr(const cud::CudKernelHelper& shape, cudaStream_t stream, const uint8_t* src, cudaTextureObject_t gray,
           cudaTextureObject_t enhanced, uint8_t* dst, float weight, int32_t pitch, int32_t width, int32_t height) {
  KernelHdr<<<grid(shape), block(shape), 0, stream>>>(src, gray, enhanced, dst, weight, pitch, width, height);
  return launched("KernelHdr");
}

Status HdrSurface(const cud::CudKernelHelper& shape, cudaStream_t stream, cudaTextureObject_t src,
                  cudaTextureObject_t gray, cudaTextureObject_t enhanced, cudaSurfaceObject_t dst, float weight,
                  int32_t bytesPerPixel, int32_t width, int32_t height) {
  KernelHdrToSurface<<<grid(shape), block(shape), 0, stream>>>(src, gray, enhanced, dst, weight, bytesPerPixel, width,
                                                               height);
  return launched("KernelHdrToSurface");
}

Status ImageScaleArea(const cud::CudKernelHelper& shape, cudaStream_t stream, cudaTextureObject_t src,
                      cudaSurfaceObject_t dst, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                      int32_t dstHeight) {
  KernelScaleArea<<<grid(shape), block(shape), 0, stream>>>(src, dst, srcWidth, srcHeight, dstWidth, dstHeight);
  return launched("KernelScaleArea");
}

Status BgrToGrayWithSkin(const cud::CudKernelHelper& shape, cudaStream_t stream, cudaSurfaceObject_t src,
                         cudaSurfaceObject_t skin, cudaSurfaceObject_t gray, int32_t width, int32_t height,
                         int32_t skinFlag) {
  KernelBgrToGrayWithSkin<<<grid(shape), block(shape), 0, stream>>>(src, skin, gray, width, height, skinFlag);
  return launched("KernelBgrToGrayWithSkin");
}

}  // namespace rir::hdrcuda
