#include "Cuda/cuda_cor.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>

#include <vector_types.h>

#include "Source/LensTables.h"
#include "cuda_launch_util.h"
#include "llog/llog.h"

namespace cor::cuda_cor {

// The lens-map kernel's coefficient table, one row per low byte of the lens
// type, generated from the GPU kernels' lens table (uploaded once per device).
__constant__ float kLensCoefficients[256][5];

namespace {

using cuda_rules::Img;
using cuda_rules::Px;
using cuda_rules::Vec2;

bool coefficientsOnDevice(const char* fn) {
  static std::mutex mutex;
  static std::set<int> devices;
  int device = 0;
  if (cudaGetDevice(&device) != cudaSuccess) {
    LLOG(ERROR) << fn << ": no current CUDA device";
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex);
  if (devices.count(device)) return true;
  const auto rows = kernel_lens::dense(kernel_lens::Table::Cuda);
  const cudaError_t e = cudaMemcpyToSymbol(kLensCoefficients, rows.data(), sizeof(kLensCoefficients));
  if (e != cudaSuccess) {
    LLOG(ERROR) << fn << ": lens table upload: " << cudaGetErrorString(e);
    return false;
  }
  devices.insert(device);
  return true;
}

int finish(const char* fn, const char* kernel, cudaStream_t stream) {
  if (cuda_launch::launched(fn, kernel) != 0) return -1;
  return stream == nullptr ? cuda_launch::synchronised(fn) : 0;
}

template <class E, int CN, bool Sixteen>
__device__ void remapBody(cv::cuda::PtrStepSzb src, cv::cuda::PtrStepSzb out,
                          cv::cuda::PtrStepSz<float2> map, float scale) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x;
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= out.cols || y >= out.rows) return;
  const Img<Px<E, CN>> s(src.rows, src.cols, reinterpret_cast<Px<E, CN>*>(src.data), src.step);
  const Img<Vec2> m(map.rows, map.cols, reinterpret_cast<Vec2*>(map.data), map.step);
  *reinterpret_cast<Px<uint8_t, CN>*>(out.ptr(y) + x * CN) =
      cuda_rules::mapImageNormAt<E, CN, Sixteen>(s, m, x, y, out.cols, out.rows, scale);
}

}  // namespace

__global__ void kernel_getMapNorm(cv::cuda::PtrStepSz<float2> map, float cx, float cy,
                                  int lensWidth, int lensHeight, float ratio, int rectX, int rectY,
                                  int rectWidth, int rectHeight, int panoramaWidth,
                                  int panoramaHeight, float fov, int lensType,
                                  cv::cuda::PtrStepSz<float> rotation) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x;
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= rectWidth || y >= rectHeight) return;
  const cuda_rules::LensMapParams p{cx,     cy,        lensWidth,  lensHeight,    ratio,
                                    rectX,  rectY,     rectWidth,  rectHeight,    panoramaWidth,
                                    panoramaHeight, fov, lensType};
  float R[9];
  for (int k = 0; k < 9; ++k) R[k] = rotation(k / 3, k % 3);
  Vec2 v;
  if (cuda_rules::mapNormAt(p, R, kLensCoefficients[lensType & 0xFF], x, y, &v))
    map(y, x) = make_float2(v.x, v.y);
}

__global__ void kernel_mapImageNorm_uchar(cv::cuda::PtrStepSzb src, cv::cuda::PtrStepSzb out,
                                          cv::cuda::PtrStepSz<float2> map) {
  remapBody<uint8_t, 1, false>(src, out, map, 1.0f);
}
__global__ void kernel_mapImageNorm_uchar2(cv::cuda::PtrStepSzb src, cv::cuda::PtrStepSzb out,
                                           cv::cuda::PtrStepSz<float2> map) {
  remapBody<uint8_t, 2, false>(src, out, map, 1.0f);
}
__global__ void kernel_mapImageNorm_uchar3(cv::cuda::PtrStepSzb src, cv::cuda::PtrStepSzb out,
                                           cv::cuda::PtrStepSz<float2> map) {
  remapBody<uint8_t, 3, false>(src, out, map, 1.0f);
}
__global__ void kernel_mapImageNorm_ushort_uchar(cv::cuda::PtrStepSzb src, cv::cuda::PtrStepSzb out,
                                                 cv::cuda::PtrStepSz<float2> map, float scale) {
  remapBody<uint16_t, 1, true>(src, out, map, scale);
}
__global__ void kernel_mapImageNorm_ushort2_uchar2(cv::cuda::PtrStepSzb src,
                                                   cv::cuda::PtrStepSzb out,
                                                   cv::cuda::PtrStepSz<float2> map, float scale) {
  remapBody<uint16_t, 2, true>(src, out, map, scale);
}
__global__ void kernel_mapImageNorm_ushort3_uchar3(cv::cuda::PtrStepSzb src,
                                                   cv::cuda::PtrStepSzb out,
                                                   cv::cuda::PtrStepSz<float2> map, float scale) {
  remapBody<uint16_t, 3, true>(src, out, map, scale);
}

int getMapNorm(rir::CUMat& map, float centerX, float centerY, float radius, int lensWidth,
               int lensHeight, int panoramaWidth, int panoramaHeight, int lensType,
               const rir::CUMat& rotation, int rectX, int rectY, int rectWidth, int rectHeight,
               int /*unused*/, float fovDegrees, cudaStream_t stream) {
  constexpr const char* fn = "cor::cuda_cor::getMapNorm";
  const float nominal = static_cast<float>(orxrender::ResolveLensFovDegrees(lensType));
  const float fov = fovDegrees == 0.0f ? nominal : fovDegrees;
  if (rectWidth == 0 || rectHeight == 0) {
    rectX = 0;
    rectY = 0;
    rectWidth = panoramaWidth;
    rectHeight = panoramaHeight;
  }
  const float ratio = radius / fov2Radius(nominal / 2.0f, lensType);
  if (rectWidth < 1 || rectHeight < 1 || panoramaWidth < 1 || panoramaHeight < 2 ||
      lensWidth < 1 || lensHeight < 1 || !std::isfinite(ratio)) {
    LLOG(ERROR) << fn << ": rectangle " << rectWidth << " x " << rectHeight << ", panorama "
                << panoramaWidth << " x " << panoramaHeight << ", lens type " << lensType
                << " give no map";
    return -1;
  }
  if (!cuda_launch::usable(fn, "map", map, CV_32FC2, rectHeight, rectWidth) ||
      !cuda_launch::usable(fn, "rotation", rotation, CV_32FC1, 3, 3) ||
      !coefficientsOnDevice(fn))
    return -1;
  const dim3 block(16, 16), grid(cuda_launch::blocks(rectWidth, 16), cuda_launch::blocks(rectHeight, 16));
  kernel_getMapNorm<<<grid, block, 0, stream>>>(
      cuda_launch::img<float2>(map), centerX, centerY, lensWidth, lensHeight, ratio, rectX, rectY,
      rectWidth, rectHeight, panoramaWidth, panoramaHeight, fov, lensType,
      cuda_launch::img<float>(rotation));
  return finish(fn, "kernel_getMapNorm", stream);
}

int mapImageNorm(const rir::CUMat& src, rir::CUMat& out, const rir::CUMat& map, float scale,
                 cudaStream_t stream) {
  constexpr const char* fn = "cor::cuda_cor::mapImageNorm";
  const int type = src.empty() ? -1 : src.type();
  const int cn = src.empty() ? 0 : CV_MAT_CN(type);
  const bool sixteen = CV_MAT_DEPTH(type) == CV_16U;
  if ((CV_MAT_DEPTH(type) != CV_8U && !sixteen) || cn < 1 || cn > 3) {
    std::printf("not supported mapImageNorm type\n");
    return -1;
  }
  if (!cuda_launch::usable(fn, "source", src, type, 1, 1) ||
      !cuda_launch::usable(fn, "output", out, CV_8UC(cn), 1, 1) ||
      !cuda_launch::usable(fn, "map", map, CV_32FC2, 1, 1))
    return -1;
  const dim3 block(16, 16), grid(cuda_launch::blocks(out.cols(), 16), cuda_launch::blocks(out.rows(), 16));
  const auto s = cuda_launch::img<uchar>(src);
  const auto o = cuda_launch::img<uchar>(out);
  const auto m = cuda_launch::img<float2>(map);
  const char* name = "";
  switch (sixteen * 4 + cn) {
    case 1: kernel_mapImageNorm_uchar<<<grid, block, 0, stream>>>(s, o, m); name = "kernel_mapImageNorm_uchar"; break;
    case 2: kernel_mapImageNorm_uchar2<<<grid, block, 0, stream>>>(s, o, m); name = "kernel_mapImageNorm_uchar2"; break;
    case 3: kernel_mapImageNorm_uchar3<<<grid, block, 0, stream>>>(s, o, m); name = "kernel_mapImageNorm_uchar3"; break;
    case 5: kernel_mapImageNorm_ushort_uchar<<<grid, block, 0, stream>>>(s, o, m, scale); name = "kernel_mapImageNorm_ushort_uchar"; break;
    case 6: kernel_mapImageNorm_ushort2_uchar2<<<grid, block, 0, stream>>>(s, o, m, scale); name = "kernel_mapImageNorm_ushort2_uchar2"; break;
    default: kernel_mapImageNorm_ushort3_uchar3<<<grid, block, 0, stream>>>(s, o, m, scale); name = "kernel_mapImageNorm_ushort3_uchar3"; break;
  }
  return finish(fn, name, stream);
}

}  // namespace cor::cuda_cor
