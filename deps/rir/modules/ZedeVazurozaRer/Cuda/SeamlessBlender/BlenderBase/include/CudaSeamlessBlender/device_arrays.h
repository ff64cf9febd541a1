// Device matrices through OpenCV's array proxies: a device image crosses the
// interface as a cv::cuda::GpuMat header over memory rir::CUMat allocated (a
// header never owns it). OpenCV's own GpuMat accessors need its CUDA build,
// so the headers are read and written through the array's object.
#pragma once

#if COR_WITH_CUDA
#include <vector>

#include <cuda_runtime_api.h>

#include <opencv2/core.hpp>
#include <opencv2/core/cuda.hpp>

#include "cumat/cumat.h"

namespace cor::device_arrays {

inline bool isDeviceImage(const cv::_InputArray& a) {
  return a.kind() == cv::_InputArray::CUDA_GPU_MAT;
}
inline bool isDeviceList(const cv::_InputArray& a) {
  return a.kind() == cv::_InputArray::STD_VECTOR_CUDA_GPU_MAT;
}
inline const cv::cuda::GpuMat& deviceImage(const cv::_InputArray& a) {
  return *static_cast<const cv::cuda::GpuMat*>(a.getObj());
}
inline const std::vector<cv::cuda::GpuMat>& deviceList(const cv::_InputArray& a) {
  return *static_cast<const std::vector<cv::cuda::GpuMat>*>(a.getObj());
}

// A matrix over the header's memory (no copy); empty for an empty header.
inline rir::CUMat wrap(const cv::cuda::GpuMat& g) {
  if (g.empty() || g.data == nullptr) return rir::CUMat();
  return rir::CUMat(g);
}

// Whether m holds device memory.
inline bool hasMemory(const rir::CUMat& m) { return !m.empty() && m.data() != nullptr; }

// The output's GpuMat becomes a header over m (empty when m is). False, and
// nothing written, when the output is not a device image.
inline bool handOut(const rir::CUMat& m, const cv::_OutputArray& out) {
  if (out.kind() != cv::_InputArray::CUDA_GPU_MAT) return false;
  *static_cast<cv::cuda::GpuMat*>(out.getObj()) =
      hasMemory(m) ? m.toGpuMat() : cv::cuda::GpuMat();
  return true;
}

// m (created when it lacks the image's shape) receives the host image, on
// the default stream; false after a log line naming `fn` and `what`.
bool upload(const cv::Mat& image, rir::CUMat& m, const char* fn, const char* what);
// The host image (created when it lacks m's shape) receives m; false after a
// log line.
bool download(const rir::CUMat& m, cv::Mat& image, const char* fn, const char* what);
// Waits for a stream (the null stream: the whole device); false after a log
// line.
bool finished(cudaStream_t stream, const char* fn, const char* what);

}  // namespace cor::device_arrays
#endif
