// The OpenCL side of the night video: one session (context, out-of-order
// queue, the program of the brightness kernel), the three colour planes in
// and out, the gain map and a nearest-filter sampler. Every operation returns
// 0 or the OpenCL code of the failing step (logged at E).
#pragma once

#include <cstdint>
#include <memory>

#include <opencv2/core.hpp>

#include "rir/ocl_mem.h"
#include "rir/ocl_session.h"

namespace rir {

class superNightVideoClImp {
 public:
  superNightVideoClImp() = default;
  ~superNightVideoClImp();
  superNightVideoClImp(const superNightVideoClImp&) = delete;
  superNightVideoClImp& operator=(const superNightVideoClImp&) = delete;

  // The session, the seven images and the sampler for frames of width x
  // height; the two further values are stored only.
  int32_t init(int32_t width, int32_t height, int32_t reserved0 = 0, int32_t reserved1 = 0);
  // The seven images (released again when one fails).
  int32_t createImages();
  void releaseImages();

  // A BGR frame split into the input planes, the gain map copied in.
  int32_t uploadBrightnessAdjustmentTaskTextures(const cv::Mat& bgr, const cv::Mat& gain);
  // One plane's kernel enqueued and flushed.
  int32_t execBrightnessAdjustmentTask(int32_t plane, float strength);
  int32_t initBrightnessAdjustmentTaskKernel(int32_t plane, float strength);
  int32_t waitCompleted();
  // The output planes interleaved into a BGR frame of the working size.
  int32_t downloadBrightnessAdjustmentTaskTextures(cv::Mat& bgr);
  // Any three planes read back into a new CV_8UC3 matrix.
  int32_t downloadDeviceImg(const std::shared_ptr<oclMem> planes[3], cv::Mat& bgr);

  const std::shared_ptr<oclSession>& session() const { return session_; }
  bool usesSvmImages() const { return trySvm_; }
  bool imagesReady() const { return gainImage_ != nullptr; }

 private:
  std::shared_ptr<oclSession> session_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t reserved0_ = 0;
  int32_t reserved1_ = 0;
  std::shared_ptr<oclMem> inputPlanes_[3];
  std::shared_ptr<oclMem> gainImage_;
  std::shared_ptr<oclMem> outputPlanes_[3];
  cl_sampler pixelSampler_ = nullptr;
  bool trySvm_ = true;
  cv::Mat hostPlanes_[3];
};

}  // namespace rir
