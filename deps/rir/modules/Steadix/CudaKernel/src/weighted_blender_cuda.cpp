/*
 * Keeps alpha-weighted colour sums and weight sums in device memory and turns them into a mean
 * image. Reset zeroes both, each Feed adds one image through a kernel, and Normalize divides the
 * colour sums in place before packing them as bytes. Every launch here passes a null stream, so
 * the device finishes one step before the next begins.
 */
#include "steadix/cuda/weighted_blender_cuda.h"

#include <cuda_runtime_api.h>

#include <opencv2/core.hpp>

#include "launch_check.h"
#include "steadix/cuda/steadix_kernels.h"
#include "steadix/weighted_blender.h"

namespace steadix::cuda {

WeightedBlender::WeightedBlender(int width, int height)
    : colour_sums_(height, width, CV_32SC3), weight_sums_(height, width, CV_32SC1) {}

void WeightedBlender::Reset() {
  for (const rir::CUMat* m : {&colour_sums_, &weight_sums_}) {
    cudaMemset2D(m->data(), static_cast<size_t>(m->step()), 0,
                 static_cast<size_t>(m->impl()->widthBytes), static_cast<size_t>(m->rows()));
  }
  // Raises an error left pending by either memset; the weight bound is then not cleared.
  FinishLaunch(nullptr, "steadix::cuda::WeightedBlender::Reset", __FILE__, __LINE__);
  weight_bound_ = 0;
}

void WeightedBlender::Feed(const cv::cuda::GpuMat& image) {
  CV_Check(image.type(), image.type() == CV_8UC4, "fed images must be 8-bit with four channels");
  const int rows = colour_sums_.rows(), cols = colour_sums_.cols();
  CV_Assert(image.rows >= rows && image.cols >= cols);
  if (weight_bound_ > steadix::WeightedBlender::kMaxWeightSum - 255) {
    CV_Error(cv::Error::StsOutOfRange, "the weight sums are full: Reset before feeding more images");
  }
  cv::cuda::GpuMat colour = colour_sums_.toGpuMat(), weight = weight_sums_.toGpuMat();
  // The crop shares the image's memory and makes the launch cover exactly the accumulator, since
  // the sums must be at least as large as the image.
  feedWeightedImage_caller(image(cv::Rect(0, 0, cols, rows)), colour, weight, nullptr);
  weight_bound_ += 255;
}

void WeightedBlender::Normalize(rir::CUMat& output) {
  cv::cuda::GpuMat colour = colour_sums_.toGpuMat();
  normalizeImage_Caller(colour, weight_sums_.toGpuMat(), nullptr);
  if (output.empty() || output.type() != CV_8UC3 || output.size() != colour_sums_.size()) {
    output.create(colour_sums_.rows(), colour_sums_.cols(), CV_8UC3);
  }
  cv::cuda::GpuMat out = output.toGpuMat();
  packMeans_Caller(colour, out, nullptr);
}

}  // namespace steadix::cuda
