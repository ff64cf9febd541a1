// Image fusion on CUDA: the screened-Poisson (MLP) method with every image
// on the device except during the cosine-domain solve, which runs on the
// host. Device images are cumat matrices; the kernels run on the back end's
// own stream. Built only with the CUDA toolkit.
//
// Codes: -10 "input image empty" (tested before anything else, no device
// needed), -11 before a successful Init, -10 "input image size invalid" or
// "input image channel invalid"; -70 for a failed runtime call or a refused
// kernel launch (message: the runtime's text, a blank and the call's or the
// kernel's name), outputs untouched.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "cumat/cumat.h"
#include "rir/cud/cud_stream.h"
#include "rir/image_fusion_base.h"

namespace rir {

class MLPFusionMLPCUDA : public ImageFusionBase {
 public:
  MLPFusionMLPCUDA() = default;

  // Chooses the device (-70 "no cuda device" without one), builds the maps
  // and denominators and allocates the device images.
  Status Init(int32_t width, int32_t height) override;
  // Device images (cv::cuda::GpuMat views of device memory); the outputs
  // become views of the back end's result maps, valid until the next call.
  // A host matrix makes the array proxy throw.
  Status GetRatioMap(cv::InputArray first, cv::InputArray second, cv::OutputArray out1,
                     cv::OutputArray out2) override;
  // The same on cumat matrices; out1 and out2 are created (CV_32FC3, H x W)
  // where they differ and receive copies of the maps.
  Status GetRatioMap(const CUMat& first, const CUMat& second, CUMat& out1, CUMat& out2);

  // The verdict on one launch: ok for cudaSuccess, else the logged -70
  // "<runtime's text> <kernel>".
  static Status LaunchStatus(int32_t cudaError, const char* kernel);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t extendedWidth() const { return extendedWidth_; }
  const cv::Mat& denominators() const { return denominators_; }

 private:
  // Before a successful Init -11, then the size and channel checks (-10).
  Status checkPair(const CUMat& first, const CUMat& second) const;
  Status compute(const CUMat& first, const CUMat& second);
  Status solvePoisson();

  int32_t width_ = 200;
  int32_t height_ = 100;
  int32_t extendedWidth_ = 240;
  int32_t kernelWidth_ = 200;
  int32_t kernelHeight_ = 100;
  float laplacianWeight_ = 1e-4f;
  bool ready_ = false;

  cud::CudStream stream_;
  CUMat fwdMapX_, fwdMapY_, invMapX_, invMapY_;
  cv::Mat denominators_;
  CUMat rotated_[2];
  CUMat extended_[2];
  CUMat laplacian_;
  CUMat fusedExtended_;
  CUMat fused_;
  CUMat ratio_[2];
  CUMat blurred_[2];
  CUMat result_[2];

  cv::Mat hostLaplacian_, hostFused_;
};

}  // namespace rir
