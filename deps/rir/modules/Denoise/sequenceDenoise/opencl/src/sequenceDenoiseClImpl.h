// The OpenCL side of the multi-frame denoiser: one session (context, queue,
// the program of the kernel `step1` for the window size), the flow images of
// the neighbours, the frame images of the window (oldest first), the output
// image, the weight table and two samplers. The images are laid over shared
// virtual memory where the device can, otherwise they are device images
// (hpc's one helper decides). Every operation returns 0 or the code of the
// failing step, logged at E.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "rir/ocl_mem.h"
#include "rir/ocl_session.h"

namespace rir {

class sequenceDenoiseClImpl {
 public:
  sequenceDenoiseClImpl() = default;
  ~sequenceDenoiseClImpl();
  sequenceDenoiseClImpl(const sequenceDenoiseClImpl&) = delete;
  sequenceDenoiseClImpl& operator=(const sequenceDenoiseClImpl&) = delete;

  // Session, capabilities, row pitches, then allocResources.
  int32_t init(int32_t width, int32_t height, int32_t flowWidth, int32_t flowHeight, const float* weights,
               uint32_t refCount);
  int32_t allocResources(uint32_t refCount, const float* weights);
  void releaseResources();

  // The luma plane (first height rows) of an I420 frame into the next frame
  // image; once every image holds a frame the oldest one is reused.
  int32_t uploadNoiseTexture(const cv::Mat& frame);
  // Every flow but flows[refIndex] into the flow images, in window order.
  int32_t uploadScaleFlowTextures(int32_t refIndex, const std::vector<cv::Mat>& flows);
  // Binds the arguments and enqueues `step1` (flushed, not waited for).
  int32_t weightAverage(int32_t refIndex);
  int32_t initKernel(int32_t refIndex);
  int32_t waitCompleted();
  // The output image into an 8-bit matrix of height x width (continuous).
  int32_t downloadDenoiseTexture(cv::Mat& out);

  // The kernel text for a window of refCount frames: refCount - 1
  // neighbours (5 -> 4, 7 -> 6, 8 -> 7, anything else 8).
  static std::string kernelSource(uint32_t refCount);
  static constexpr const char* kKernelName = "step1";

  const std::shared_ptr<oclSession>& session() const { return session_; }
  int32_t flowPitch() const { return flowPitch_; }
  int32_t imagePitch() const { return imagePitch_; }
  bool svmFineGrain() const { return svmFineGrain_; }
  bool importHostMemory() const { return importHostMemory_; }
  // Whether the images lie over shared virtual memory (false once refused).
  bool usesSvmImages() const { return trySvm_; }
  uint32_t flowChannels() const { return flowChannels_; }
  bool ready() const { return denoiseTexture_ != nullptr; }
  int32_t nextNoiseSlot() const { return nextNoiseSlot_; }

 private:
  std::shared_ptr<oclSession> session_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t flowWidth_ = 0;
  int32_t flowHeight_ = 0;
  int32_t flowPitch_ = 0;
  int32_t imagePitch_ = 0;
  int32_t nextNoiseSlot_ = 0;
  uint32_t refCount_ = 0;
  std::vector<std::shared_ptr<oclMem>> flowTextures_;
  std::vector<std::shared_ptr<oclMem>> noiseTextures_;
  std::shared_ptr<oclMem> denoiseTexture_;
  cl_mem weightBuffer_ = nullptr;
  cl_sampler flowSampler_ = nullptr;
  cl_sampler pixelSampler_ = nullptr;
  bool svmFineGrain_ = false;
  bool importHostMemory_ = false;
  bool trySvm_ = true;
  uint32_t flowChannels_ = 2;  // 4 where the device has no two-channel float images
  cv::Mat wideFlow_;
};

}  // namespace rir
