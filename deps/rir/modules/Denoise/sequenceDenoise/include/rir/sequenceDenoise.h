// rir::sequenceDenoise: the multi-frame denoiser. The luma of a frame is
// averaged with the lumas of its neighbour frames, aligned to it by dense
// optical flow and weighted by their difference from it; chroma comes from
// the frame itself.
//
//   rir::sequenceDenoise dn;
//   dn.open(rir::kComputeAuto);
//   dn.setSigma(6); dn.setPixelFormat(rir::kPixelBGR24);
//   for (frame : video) dn.denoiseVideoFrame(frame, out);  // 0 with frames, -20 none yet
//   dn.denoiseVideoFrame(cv::Mat(), out);                  // the rest, then -21
//
// or, for a burst, one denoiseImage(images, reference, output) call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "rir/sequenceDenoiseBase.h"
#include "rir/status.h"

namespace rir {

// What the automatic choice asks about the machine, one probe per GPU layer.
struct DenoiseProbes {
  std::function<bool()> vulkan;   // the default Vulkan device can be made
  std::function<bool()> cuda;     // at least one CUDA device
  std::function<bool()> opencl2;  // OpenCL 2.0 or later is usable
};

// The automatic candidates in order of preference (7, 5, 4, then 2 and 1)
// among the compute types in `built`; a GPU type is probed only when built.
std::vector<int32_t> denoiseAutoCandidates(const std::vector<int32_t>& built, const DenoiseProbes& probes);
// The compute types whose back end this program holds.
std::vector<int32_t> denoiseBuiltComputeTypes();

class sequenceDenoise {
 public:
  // 0 auto, 1 cpu, 2 simd, 4 opencl, 5 cuda, 7 vulkan (when built); -3 for a
  // type without a back end (the earlier back end stays). A new back end
  // starts uninitialised.
  Status open(int32_t computeType);
  void setSigma(float sigma);
  void setFlowScale(float scale);
  void setRefCount(uint32_t count);
  Status setPixelFormat(int32_t format);
  // 0 with frames in outFrames, -20 none ready yet, -21 the end of stream.
  Status denoiseVideoFrame(const cv::Mat& frame, std::vector<cv::Mat>& outFrames);
  Status denoiseImage(std::vector<cv::Mat>& images, uint32_t refIndex, cv::Mat& output);

  // The compute type the last successful open made a back end for.
  int32_t computeType() const { return computeType_; }
  const std::shared_ptr<sequenceDenoiseBase>& backend() const { return backend_; }

 private:
  // The luma size a frame of this facade's pixel format stands for.
  void frameSize(const cv::Mat& frame, int32_t& width, int32_t& height) const;
  bool sameSize(const cv::Mat& frame) const;

  std::shared_ptr<sequenceDenoiseBase> backend_;
  bool initialized_ = false;
  int32_t mediaType_ = 0;
  int32_t computeType_ = -1;
};

}  // namespace rir
