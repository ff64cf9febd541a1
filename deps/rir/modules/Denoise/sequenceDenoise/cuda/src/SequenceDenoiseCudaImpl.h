// The GPU side of the CUDA back end of the multi-frame denoiser: the chosen
// device, the frame stack (the luma of every window frame, one slot each),
// the layered flow texture, the weight table, the output luma, the launch
// geometry and a stream; and the launch of the kernel KernelDenoise for one
// reference. Used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "rir/cud/cud_buffer_1d.h"
#include "rir/cud/cud_buffer_2d.h"
#include "rir/cud/cud_buffer_3d.h"
#include "rir/cud/cud_kernel_helper.h"
#include "rir/cud/cud_stream.h"
#include "rir/cud/cud_texture.h"
#include "rir/status.h"

namespace rir {

class SequenceDenoiseCudaImpl {
 public:
  // The code Init and MakeCurrentDevice answer without a usable device.
  static constexpr int32_t kNoDevice = 19;

  SequenceDenoiseCudaImpl() = default;
  ~SequenceDenoiseCudaImpl();
  SequenceDenoiseCudaImpl(const SequenceDenoiseCudaImpl&) = delete;
  SequenceDenoiseCudaImpl& operator=(const SequenceDenoiseCudaImpl&) = delete;

  // 0, -1 (frame count outside 3..16, or an allocation), 19 (no device).
  int32_t Init(int32_t width, int32_t height, int32_t flowWidth, int32_t flowHeight,
               const std::vector<float>& weights, uint32_t count);
  int32_t AllocResources(const std::vector<float>& weights);
  void ReleaseResources();
  int32_t MakeCurrentDevice();
  // The first height rows of `frame` into the next slot of the stack.
  int32_t UploadNoiseTexture(const cv::Mat& frame);
  // Every flow but flows[r] into the layer of its frame's slot.
  int32_t UploadScaleFlowTextures(uint32_t r, const std::vector<cv::Mat>& flows);
  int32_t WeightAverage(uint32_t r);
  // The kernel over the frame: stack and output each with its own pitch.
  Status Denoise(uint64_t flowTexture, const uint8_t* stack, int32_t stackPitch, uint8_t* out, int32_t outPitch,
                 const float* weights, int32_t refSlot, int32_t width, int32_t height, int32_t neighbours);
  int32_t WaitCompleted();
  int32_t DownloadDenoiseTexture(cv::Mat& luma);

  const std::vector<int32_t>& slotOrder() const { return slotOrder_; }
  const cud::CudKernelHelper& launchGeometry() const { return launchGeometry_; }
  bool initialized() const { return initialized_ != 0; }

 private:
  int32_t flowWidth_ = 0;
  int32_t flowHeight_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t refCount_ = 0;
  int32_t nextNoiseSlot_ = 0;
  int32_t initialized_ = 0;
  float computeCapability_ = 0.0f;
  int32_t deviceIndex_ = -1;
  std::vector<int32_t> slotOrder_;
  std::shared_ptr<cud::CudTexture> flowTexture_;
  std::shared_ptr<cud::CudBuffer3D> noiseFrames_;
  std::shared_ptr<cud::CudBuffer2D> denoiseBuffer_;
  std::shared_ptr<cud::CudBuffer1D> weightBuffer_;
  cud::CudKernelHelper launchGeometry_;
  std::unique_ptr<cud::CudStream> stream_;
};

}  // namespace rir
