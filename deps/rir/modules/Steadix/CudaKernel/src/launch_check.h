// What every Steadix launcher does around its launch: the grid of 16 × 16
// blocks over a coverage image, the wait on the default stream and the raise
// of a CUDA error; and the refusal of an unallocated GPU image.
#pragma once

#include <cuda_runtime_api.h>

#include <opencv2/core/cuda.hpp>

namespace steadix::cuda {

constexpr unsigned kBlockEdge = 16;

inline dim3 LaunchBlock() { return dim3(kBlockEdge, kBlockEdge, 1); }
inline dim3 LaunchGrid(int width, int height) {
  return dim3((width + kBlockEdge - 1) / kBlockEdge, (height + kBlockEdge - 1) / kBlockEdge, 1);
}

// With a null stream waits for the device; then a pending CUDA error is
// written at V and raised as cv::Exception −217 naming `launcher`.
void FinishLaunch(cudaStream_t stream, const char* launcher, const char* file, int line);

// Raises cv::Exception StsBadArg naming `launcher` for an empty GPU image.
void RequireAllocated(const cv::cuda::GpuMat& image, const char* what, const char* launcher,
                      const char* file, int line);

}  // namespace steadix::cuda
