// Weighted-sum and normalisation kernels of the GPU accumulator and their
// launchers.
#include <cuda_runtime.h>

#include <opencv2/core.hpp>

#include "cumat/pixel_rules.h"
#include "launch_check.h"
#include "steadix/cuda/kernel_rules.h"
#include "steadix/cuda/steadix_kernels.h"

namespace steadix::cuda {

__global__ void weightSum_kernel(cv::cuda::PtrStepSz<uchar4> image, cv::cuda::PtrStepSz<int> colour,
                                 cv::cuda::PtrStepSz<int> weight) {
  const int j = blockIdx.x * blockDim.x + threadIdx.x;
  const int i = blockIdx.y * blockDim.y + threadIdx.y;
  if (j >= image.cols || i >= image.rows) return;
  const uchar4 p = image.ptr(i)[j];
  const uint8_t bgra[4] = {p.x, p.y, p.z, p.w};
  const WeightedTerms t = WeightedPixel(bgra);
  int* c = colour.ptr(i) + 3 * j;
  for (int k = 0; k < 3; ++k) atomicAdd(c + k, t.colour[k]);
  atomicAdd(weight.ptr(i) + j, t.weight);
}

__global__ void normalizeImage_kernel(cv::cuda::PtrStepSz<int> colour, cv::cuda::PtrStepSz<int> weight) {
  const int j = blockIdx.x * blockDim.x + threadIdx.x;
  const int i = blockIdx.y * blockDim.y + threadIdx.y;
  if (j >= weight.cols || i >= weight.rows) return;
  NormalizePixel(colour.ptr(i) + 3 * j, weight.ptr(i)[j]);
}

__global__ void packMeans_kernel(cv::cuda::PtrStepSz<int> colour, cv::cuda::PtrStepSz<uint8_t> out) {
  const int j = blockIdx.x * blockDim.x + threadIdx.x;
  const int i = blockIdx.y * blockDim.y + threadIdx.y;
  if (j >= out.cols || i >= out.rows) return;
  const int* c = colour.ptr(i) + 3 * j;
  uint8_t* o = out.ptr(i) + 3 * j;
  for (int k = 0; k < 3; ++k) o[k] = rir::pixel::SaturateInt<uint8_t>(c[k]);
}

int feedWeightedImage_caller(const cv::cuda::GpuMat& image, cv::cuda::GpuMat& colourSums,
                             cv::cuda::GpuMat& weightSums, cudaStream_t stream) {
  constexpr const char* kName = "steadix::cuda::feedWeightedImage_caller";
  CV_Check(image.type(), image.type() == CV_8UC4, "fed images must be 8-bit with four channels");
  CV_Assert(colourSums.type() == CV_32SC3 && weightSums.type() == CV_32SC1 &&
            colourSums.rows >= image.rows && colourSums.cols >= image.cols &&
            weightSums.rows >= image.rows && weightSums.cols >= image.cols);
  weightSum_kernel<<<LaunchGrid(image.cols, image.rows), LaunchBlock(), 0, stream>>>(
      image, colourSums, weightSums);
  FinishLaunch(stream, kName, __FILE__, __LINE__);
  return 0;
}

int normalizeImage_Caller(cv::cuda::GpuMat& colourSums, const cv::cuda::GpuMat& weightSums,
                          cudaStream_t stream) {
  constexpr const char* kName = "steadix::cuda::normalizeImage_Caller";
  CV_Assert(colourSums.type() == CV_32SC3 && weightSums.type() == CV_32SC1 &&
            weightSums.rows >= colourSums.rows && weightSums.cols >= colourSums.cols);
  normalizeImage_kernel<<<LaunchGrid(colourSums.cols, colourSums.rows), LaunchBlock(), 0, stream>>>(
      colourSums, weightSums(cv::Rect(0, 0, colourSums.cols, colourSums.rows)));
  FinishLaunch(stream, kName, __FILE__, __LINE__);
  return 0;
}

int packMeans_Caller(const cv::cuda::GpuMat& colourSums, cv::cuda::GpuMat& output,
                     cudaStream_t stream) {
  constexpr const char* kName = "steadix::cuda::packMeans_Caller";
  RequireAllocated(output, "output", kName, __FILE__, __LINE__);
  CV_Assert(colourSums.type() == CV_32SC3 && output.type() == CV_8UC3 &&
            output.rows <= colourSums.rows && output.cols <= colourSums.cols);
  packMeans_kernel<<<LaunchGrid(output.cols, output.rows), LaunchBlock(), 0, stream>>>(colourSums,
                                                                                       output);
  FinishLaunch(stream, kName, __FILE__, __LINE__);
  return 0;
}

}  // namespace steadix::cuda
