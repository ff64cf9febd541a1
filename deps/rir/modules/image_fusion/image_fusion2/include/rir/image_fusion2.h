// Image fusion: for the two lens panoramas of a stitched frame, ratio maps
// that even out their colours around the seam (the render shaders apply them
// as (v + 1) r - 1 before blending).
//
// The facade picks one back end by compute type and algorithm when it is
// made and forwards Init and GetRatioMap to it: cpu by algorithm (MLP, MGP,
// MVC for any other code), opencl and cuda (MLP whatever the algorithm).
// Auto tries, for MLP only, CUDA (when built and a device answers), then
// OpenCL 2, then the CPU; other algorithms go straight to the CPU. A compute
// type without a back end (also cuda in a build without the toolkit)
// answers -3 from both calls and leaves the outputs alone; an exception
// inside a back end is -4 with its text.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include <opencv2/core.hpp>

#include "rir/image_fusion_base.h"
#include "rir/status.h"

namespace rir {

enum ImageFusionAlgorithm : int32_t { MLP = 0, MGP = 1, MVC = 2 };

// "mlp", "mgp", "mvc" or "unknown".
std::ostream& PrintImageFusionAlgorithm(std::ostream& os, int32_t algorithm);

class ImageFusion2 {
 public:
  ImageFusion2(int32_t computeType, int32_t algorithm);
  // A facade over a back end of the caller's own.
  explicit ImageFusion2(std::shared_ptr<ImageFusionBase> backend);

  Status Init(int32_t width, int32_t height);
  Status GetRatioMap(cv::InputArray left, cv::InputArray right, cv::OutputArray leftMap, cv::OutputArray rightMap);

  // The compute types auto tries, in order.
  static std::vector<int32_t> GetComputeTypes(bool notMlp);
  // Whether this build has the CUDA back end.
  static bool CudaBuilt();
  ImageFusionBase* backend() const { return backend_.get(); }

  bool hasBackend() const { return backend_ != nullptr; }
  // The CPU back end's shared-out steps on the calling thread (see
  // ImageFusionBase::setOneThread: all of MGP's; the GPU back ends ignore
  // it).
  void SetOneThread(bool on) {
    if (backend_) backend_->setOneThread(on);
  }
  // Each frame's solve starts from the last frame's (see
  // ImageFusionBase::setWarmStart: MGP on the CPU; off by default).
  void SetWarmStart(bool on) {
    if (backend_) backend_->setWarmStart(on);
  }
  // The pixels of each lens the ratio maps can follow (see
  // ImageFusionBase::InputsRead; false before Init or where the back end
  // cannot tell).
  bool InputsRead(cv::Mat& left, cv::Mat& right) const { return backend_ && backend_->InputsRead(left, right); }
  int32_t computeType() const { return computeType_; }

 private:
  std::shared_ptr<ImageFusionBase> backend_;
  int32_t computeType_ = kComputeCpu;
};

}  // namespace rir
