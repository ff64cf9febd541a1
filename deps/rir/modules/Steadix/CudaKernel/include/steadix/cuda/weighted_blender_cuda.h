// The GPU weighted accumulator (CUDA builds only): alpha-weighted sums of
// CV_8UC4 GPU images in device memory of rir::CUMat, and their means. Where the
// host accumulator rounds the means to even, this one truncates them.
#pragma once

#include <opencv2/core/cuda.hpp>

#include "cumat/cumat.h"

namespace steadix::cuda {

// Averages CV_8UC4 GPU images weighted by their alpha (see
// steadix::WeightedBlender). The sums are uninitialised until Reset; Normalize
// turns the colour sums into the means, so a new series needs Reset.
//
// The sums are 32-bit like the host form's, within the same
// steadix::WeightedBlender::kMaxWeightSum. The device sums are not read back:
// every feed counts as one of weight 255, so the 33026th feed after Reset
// raises a cv::Exception (cv::Error::StsOutOfRange) and changes nothing.
class WeightedBlender {
 public:
  WeightedBlender(int width, int height);

  void Reset();
  // A CV_8UC4 image at least as large as the accumulator (its top-left part
  // is fed); anything else, or a feed past the weight limit, raises
  // cv::Exception and changes nothing.
  void Feed(const cv::cuda::GpuMat& image);
  // The means, truncated, into a CV_8UC3 image of the accumulator's size (an
  // output of another size or type is re-made).
  void Normalize(rir::CUMat& output);

  const rir::CUMat& ColourSums() const { return colour_sums_; }
  const rir::CUMat& WeightSums() const { return weight_sums_; }

 private:
  rir::CUMat colour_sums_;  // CV_32SC3
  rir::CUMat weight_sums_;  // CV_32SC1
  int weight_bound_ = 0;    // 255 for every feed since Reset
};

}  // namespace steadix::cuda
