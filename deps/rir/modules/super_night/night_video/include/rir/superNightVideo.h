// rir::superNightVideo: the night video. Every frame is brightened by a gain
// map from a synthetic exposure fusion (one call late) and then denoised by
// the multi-frame denoiser, on the CPU, OpenCL or Vulkan.
//
//   auto night = std::make_shared<rir::superNightVideo>();
//   night->open(rir::kComputeAuto);
//   night->setPixelFormat(rir::kPixelYUV420); night->setNoiseLevel(3);
//   for (frame : video) night->run(frame, out);     // 0 with frames, -20 none yet
//   while (night->run(cv::Mat(), out).code != -21)  // the rest
//     ...
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "rir/sequenceDenoise.h"
#include "rir/status.h"
#include "rir/superNightVideoBase.h"

namespace rir {

// The compute types whose night-video back end this program holds. The
// automatic choice takes the first of denoiseAutoCandidates over them
// (Vulkan, OpenCL 2, simd, cpu: no CUDA back end here).
std::vector<int32_t> superNightVideoBuiltComputeTypes();

class superNightVideo {
 public:
  // 0 auto, 1 cpu, 2 simd, 4 opencl, 7 vulkan; -3 for any other type (the
  // back end stays). A new back end starts uninitialised.
  Status open(int32_t computeType);
  // -11 without a back end.
  Status setPixelFormat(int32_t format);
  // Stores max(level, 0.0001); reaches the denoiser with the first frame.
  Status setNoiseLevel(float level);
  // 0 with frames in outFrames, -20 none ready yet, -21 the end of stream
  // (also for an empty first frame), -11 before open, -4 for an exception.
  Status run(cv::Mat frame, std::vector<cv::Mat>& outFrames);

  int32_t computeType() const { return computeType_; }
  bool initialized() const { return initialized_; }
  const std::shared_ptr<superNightVideoBase>& backend() const { return backend_; }

 private:
  std::shared_ptr<superNightVideoBase> backend_;
  bool initialized_ = false;
  int32_t computeType_ = -1;
};

}  // namespace rir
