#include <cuda_runtime.h>

#include "ColorConvert/Cuda/CudaRgbToYuv.h"
#include "ColorConvert/Cuda/rgb2yuv_rules.h"

namespace orxrender {

namespace {

__constant__ int kRgb2Yuv_bt601_video_range[9] = {66, 129, 25, -38, -74, 112, 112, -94, -18};
__constant__ int kRgb2Yuv_bt601_full_range[9] = {77, 150, 29, -43, -84, 127, 127, -106, -21};

// The pixel of this thread, false past the last pixel.
__device__ bool pixelOf(int width, int height, int* x, int* y) {
  const long long index = static_cast<long long>(blockIdx.x) * blockDim.x + threadIdx.x;
  if (index >= static_cast<long long>(width) * height) return false;
  *x = static_cast<int>(index % width);
  *y = static_cast<int>(index / width);
  return true;
}

// The luma and chroma of this thread's pixel; false past the last pixel.
template <bool kVideo>
__device__ bool pixelYuv(cudaTextureObject_t tex, int width, int height, int* x, int* y, uint8_t* Y, uint8_t* U,
                         uint8_t* V) {
  if (!pixelOf(width, height, x, y)) return false;
  const uchar4 p = tex2D<uchar4>(tex, *x + 0.5f, *y + 0.5f);
  cuda_rules::RgbToYuv(kVideo ? kRgb2Yuv_bt601_video_range : kRgb2Yuv_bt601_full_range, kVideo, p.x, p.y, p.z, Y, U,
                       V);
  return true;
}

template <bool kVideo>
__global__ void nv12Kernel(uint8_t* yPlane, uint8_t* uvPlane, cudaTextureObject_t tex, int width, int height,
                           int yPitch, int uvPitch) {
  int x = 0, y = 0;
  uint8_t Y, U, V;
  if (!pixelYuv<kVideo>(tex, width, height, &x, &y, &Y, &U, &V)) return;
  yPlane[y * yPitch + x] = Y;
  if ((x & 1) == 0 && (y & 1) == 0) {
    uvPlane[(y / 2) * uvPitch + x] = U;
    uvPlane[(y / 2) * uvPitch + x + 1] = V;
  }
}

template <bool kVideo>
__global__ void planarKernel(uint8_t* yPlane, uint8_t* uPlane, uint8_t* vPlane, cudaTextureObject_t tex, int width,
                             int height, int yPitch, int cPitch) {
  int x = 0, y = 0;
  uint8_t Y, U, V;
  if (!pixelYuv<kVideo>(tex, width, height, &x, &y, &Y, &U, &V)) return;
  yPlane[y * yPitch + x] = Y;
  if ((x & 1) == 0 && (y & 1) == 0) {
    uPlane[(y / 2) * cPitch + x / 2] = U;
    vPlane[(y / 2) * cPitch + x / 2] = V;
  }
}

int finish() {
  const cudaError_t launch = cudaGetLastError();
  if (launch != cudaSuccess) return static_cast<int>(launch);
  const cudaError_t sync = cudaDeviceSynchronize();
  if (sync != cudaSuccess) return static_cast<int>(sync);
  return static_cast<int>(cudaGetLastError());
}

}  // namespace

int convertRGBA2YUV(unsigned long long texture, int width, int height, uint8_t* y, int yPitch, uint8_t* uv,
                    int uvPitch, bool fullRange) {
  const int blocks = cuda_rules::BlocksFor(width, height);
  if (blocks == 0) return 0;
  if (fullRange) {
    nv12Kernel<false><<<blocks, cuda_rules::kThreadsPerBlock>>>(y, uv, texture, width, height, yPitch, uvPitch);
  } else {
    nv12Kernel<true><<<blocks, cuda_rules::kThreadsPerBlock>>>(y, uv, texture, width, height, yPitch, uvPitch);
  }
  return finish();
}

int convertRGBA2YUV(unsigned long long texture, int width, int height, uint8_t* y, int yPitch, uint8_t* u,
                    int uPitch, uint8_t* v, int /*vPitch: the chroma planes share uPitch*/, bool fullRange) {
  const int blocks = cuda_rules::BlocksFor(width, height);
  if (blocks == 0) return 0;
  if (fullRange) {
    planarKernel<false><<<blocks, cuda_rules::kThreadsPerBlock>>>(y, u, v, texture, width, height, yPitch, uPitch);
  } else {
    planarKernel<true><<<blocks, cuda_rules::kThreadsPerBlock>>>(y, u, v, texture, width, height, yPitch, uPitch);
  }
  return finish();
}

}  // namespace orxrender
