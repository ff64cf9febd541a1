// Steadix map and remap kernels and their launchers.
#include <cuda_runtime.h>

#include <algorithm>

#include <opencv2/core.hpp>

#include "launch_check.h"
#include "steadix/cuda/kernel_rules.h"
#include "steadix/cuda/map_frame.h"
#include "steadix/cuda/steadix_kernels.h"

namespace steadix::cuda {

namespace {

// The two map kernels differ only in the time channel; 1/(S·focal), time and
// sweep are part of their parameter lists and not read.
__device__ __forceinline__ void MapThread(CubeView cube, cv::cuda::PtrStepSz<float2> map,
                                          const MapFrame& frame, bool horizontal) {
  const int j = blockIdx.x * blockDim.x + threadIdx.x;
  const int i = blockIdx.y * blockDim.y + threadIdx.y;
  if (j >= map.cols || i >= map.rows) return;
  MapElement(cube, frame, i, j, horizontal, &map.ptr(i)[j].x);
}

}  // namespace

__global__ void getSteadixEquirectMap_VerticalMode_kernel(CubeView cube,
                                                          cv::cuda::PtrStepSz<float2> map,
                                                          Quatf centre, const Quatf* samples,
                                                          int count, int S, float /*invL*/, float L,
                                                          double phiStep, double thetaStep,
                                                          double /*time*/, double /*sweep*/) {
  MapThread(cube, map, MapFrame{centre, samples, count, S, L, phiStep, thetaStep}, false);
}

__global__ void getSteadixEquirectMap_HorizonalMode_kernel(CubeView cube,
                                                           cv::cuda::PtrStepSz<float2> map,
                                                           Quatf centre, const Quatf* samples,
                                                           int count, int S, float /*invL*/,
                                                           float L, double phiStep,
                                                           double thetaStep, double /*time*/,
                                                           double /*sweep*/) {
  MapThread(cube, map, MapFrame{centre, samples, count, S, L, phiStep, thetaStep}, true);
}

template <int kSrcChannels>
__device__ __forceinline__ void RemapThread(cv::cuda::PtrStepSz<uint8_t> src,
                                            cv::cuda::PtrStepSz<uchar4> dst,
                                            cv::cuda::PtrStepSz<float> map, RemapFrame frame) {
  const int j = blockIdx.x * blockDim.x + threadIdx.x;
  const int i = blockIdx.y * blockDim.y + threadIdx.y;
  if (j >= dst.cols || i >= dst.rows) return;
  frame.srcChannels = kSrcChannels;
  uint8_t px[4];
  RemapPixel(src, map, frame, i, j, px);
  dst.ptr(i)[j] = make_uchar4(px[0], px[1], px[2], px[3]);
}

// The map's element type is in `mapChannels` (two or three floats).
__global__ void remapC3_kernel(cv::cuda::PtrStepSz<uint8_t> src, cv::cuda::PtrStepSz<uchar4> dst,
                               cv::cuda::PtrStepSz<float> map, int mapChannels, double rowFactor,
                               double colFactor, double uLimit, double vLimit) {
  RemapThread<3>(src, dst, map,
                 RemapFrame{rowFactor, colFactor, float(uLimit), float(vLimit), mapChannels, 3});
}

__global__ void remapC4_kernel(cv::cuda::PtrStepSz<uint8_t> src, cv::cuda::PtrStepSz<uchar4> dst,
                               cv::cuda::PtrStepSz<float> map, int mapChannels, double rowFactor,
                               double colFactor, double uLimit, double vLimit) {
  RemapThread<4>(src, dst, map,
                 RemapFrame{rowFactor, colFactor, float(uLimit), float(vLimit), mapChannels, 4});
}

int getSteadixEquirectMap_Caller(const cv::cuda::GpuMat& cube, cv::cuda::GpuMat& map, double time,
                                 double sweep, GyroStabilizer& gyro, const float* r_w_f0,
                                 const float* r_m_i, Quatf* hostQuats, void* deviceQuats, int count,
                                 float cubeFocal, bool horizontal, cudaStream_t stream) {
  constexpr const char* kName = "steadix::cuda::getSteadixEquirectMap_Caller";
  RequireAllocated(map, "map", kName, __FILE__, __LINE__);
  RequireAllocated(cube, "cube", kName, __FILE__, __LINE__);
  CV_Assert(map.type() == CV_32FC2 && map.rows >= 2 && cube.type() == CV_32FC3 && count >= 2 &&
            hostQuats != nullptr && deviceQuats != nullptr);
  MapFrame f = PrepareMapFrame(gyro, map.rows, map.cols, cube.rows, cube.cols, cubeFocal, r_w_f0,
                               r_m_i, time, sweep, hostQuats, count);
  cudaMemcpy(deviceQuats, hostQuats, static_cast<size_t>(count) * sizeof(Quatf),
             cudaMemcpyHostToDevice);
  f.samples = static_cast<const Quatf*>(deviceQuats);
  const dim3 grid = LaunchGrid(map.cols, map.rows);
  auto* kernel = horizontal ? getSteadixEquirectMap_HorizonalMode_kernel
                            : getSteadixEquirectMap_VerticalMode_kernel;
  kernel<<<grid, LaunchBlock(), 0, stream>>>(cube, map, f.centre, f.samples, f.count, f.S,
                                             1.0f / f.L, f.L, f.phiStep, f.thetaStep, time, sweep);
  FinishLaunch(stream, kName, __FILE__, __LINE__);
  return 0;
}

int remap_Caller(const cv::cuda::GpuMat& src, cv::cuda::GpuMat& dst, const cv::cuda::GpuMat& map,
                 cudaStream_t stream) {
  constexpr const char* kName = "steadix::cuda::remap_Caller";
  RequireAllocated(dst, "destination", kName, __FILE__, __LINE__);
  if (dst.type() != CV_8UC4 || (src.type() != CV_8UC3 && src.type() != CV_8UC4)) {
    cv::error(cv::Error::BadDepth, "src or dst type not supported", kName, __FILE__, __LINE__);
  }
  if (map.type() != CV_32FC2 && map.type() != CV_32FC3) {
    cv::error(cv::Error::BadDepth, "map type not supported", kName, __FILE__, __LINE__);
  }
  CV_Assert(!src.empty() && !map.empty());
  const double rowFactor = static_cast<double>(map.rows - 1) / dst.rows;
  const double colFactor = static_cast<double>(map.cols - 1) / dst.cols;
  const double uLimit = static_cast<float>(1.0 - 1.0 / src.cols);
  const double vLimit = 1.0 - 1.0 / src.rows;
  const int mapChannels = map.channels();
  const dim3 grid = LaunchGrid(dst.cols, dst.rows);
  if (src.channels() == 3) {
    remapC3_kernel<<<grid, LaunchBlock(), 0, stream>>>(src, dst, map, mapChannels, rowFactor,
                                                       colFactor, uLimit, vLimit);
  } else {
    remapC4_kernel<<<grid, LaunchBlock(), 0, stream>>>(src, dst, map, mapChannels, rowFactor,
                                                       colFactor, uLimit, vLimit);
  }
  FinishLaunch(stream, kName, __FILE__, __LINE__);
  return 0;
}

}  // namespace steadix::cuda
