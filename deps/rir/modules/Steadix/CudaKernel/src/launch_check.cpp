// Host side of the launchers: the wait and error raise around every launch,
// the refusal of unallocated headers, and the forms that allocate an empty
// output through rir::CUMat before launching.
#include "launch_check.h"

#include <string>

#include <opencv2/core.hpp>

#include "llog/llog.h"
#include "steadix/cuda/steadix_kernels.h"
#include "steadix/steadixBase.h"

namespace steadix::cuda {

void FinishLaunch(cudaStream_t stream, const char* launcher, const char* file, int line) {
  if (stream == nullptr) cudaDeviceSynchronize();
  const cudaError_t err = cudaGetLastError();
  if (err == cudaSuccess) return;
  const std::string text = cudaGetErrorString(err);
  LLOG(VERBOSE) << launcher << " failed: " << text;
  cv::error(cv::Error::GpuApiCallError, text, launcher, file, line);
}

void RequireAllocated(const cv::cuda::GpuMat& image, const char* what, const char* launcher,
                      const char* file, int line) {
  if (!image.empty()) return;
  const std::string text = std::string("empty GPU image: ") + what +
                           " (allocate it through rir::CUMat)";
  LLOG(VERBOSE) << launcher << ": " << text;
  cv::error(cv::Error::StsBadArg, text, launcher, file, line);
}

// The forms that allocate an empty output first.

int getSteadixEquirectMap_Caller(const cv::cuda::GpuMat& cube, rir::CUMat& map, double time,
                                 double sweep, GyroStabilizer& gyro, const float* r_w_f0,
                                 const float* r_m_i, Quatf* hostQuats, void* deviceQuats, int count,
                                 float cubeFocal, bool horizontal, cudaStream_t stream) {
  if (map.empty()) map.create(kDefaultMapRows, kDefaultMapCols, CV_32FC2);
  cv::cuda::GpuMat header = map.toGpuMat();
  return getSteadixEquirectMap_Caller(cube, header, time, sweep, gyro, r_w_f0, r_m_i, hostQuats,
                                      deviceQuats, count, cubeFocal, horizontal, stream);
}

int remap_Caller(const cv::cuda::GpuMat& src, rir::CUMat& dst, const cv::cuda::GpuMat& map,
                 cudaStream_t stream) {
  if (dst.empty()) dst.create(map.rows, map.cols, CV_8UC4);
  cv::cuda::GpuMat header = dst.toGpuMat();
  return remap_Caller(src, header, map, stream);
}

}  // namespace steadix::cuda
