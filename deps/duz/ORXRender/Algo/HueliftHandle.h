// The colour-enhancement handle: single-image HDR enhancement, denoising or
// both on every frame the enhancement filter hands it, through the frame
// pipeline (depth = copy mode). The algorithms are steps installed on the
// handle; a mode whose step is missing fails to open in Init (logged once).
//
// The filter writes mode_ and copyMode_ directly; changing the copy mode
// clears inited_. Frames come down into host memory, are processed there and
// go up into the final result buffer, which the filter draws once the first
// result exists (HasResult). Render thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Algo/AccelerationBuffer.h"
#include "Algo/BufferItemQueue.h"
#include "Algo/HandleStep.h"

namespace orxrender {

enum class HueliftMode : int32_t { NONE = 0, HDR_DENOISE = 1, HDR = 2, DENOISE = 3 };

class HueliftHandle {
 public:
  HueliftHandle() = default;
  ~HueliftHandle() = default;
  HueliftHandle(const HueliftHandle&) = delete;
  HueliftHandle& operator=(const HueliftHandle&) = delete;

  // The enhancement (modes 1, 2) and denoise (modes 1, 3) steps; installed
  // before Init.
  void SetEnhanceStep(FrameStep step) { enhanceStep_ = std::move(step); }
  void SetDenoiseStep(FrameStep step) { denoiseStep_ = std::move(step); }
  // Whether the steps a mode runs are installed (NONE runs none).
  bool HasStepsFor(HueliftMode mode) const;

  // True at once when initialised for the same size, version and mode.
  // Mode NONE, a version other than 1 or 2 or a copy mode other than 1 or 2
  // log at E and give false. Otherwise rebuilds pipeline and buffers (the
  // result black) and opens the mode's steps; a missing step logs its open
  // failure at E, leaves the handle initialised (so the failure is logged
  // once) and gives false.
  bool Init(Oryol::AppContext* context, int width, int height, int32_t version);
  // One frame: true when a result was made or the pipeline is filling,
  // false when a step failed (the previous result stays).
  bool Process(Oryol::Gfx* gfx, const Oryol::Id& inputTexture, const std::vector<Oryol::PooledPass*>& passes);
  // The final result buffer's texture; without one an E line and an
  // invalid id.
  Oryol::Id ResultTexture() const;
  // Whether some frame's result reached the final result buffer.
  bool HasResult() const { return hasResult_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int32_t GetVersion() const { return version_; }
  // How many times Init rebuilt the handle.
  int InitCount() const { return initCount_; }

  HueliftMode mode_ = HueliftMode::HDR_DENOISE;
  int32_t copyMode_ = 0;
  bool inited_ = false;

 private:
  int32_t runStep(const FrameStep& step, const uint8_t* input, uint8_t* output);

  int32_t accType_ = 5;
  int32_t version_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  HueliftMode initedMode_ = HueliftMode::NONE;
  bool enhanceOpen_ = false;
  bool denoiseOpen_ = false;
  bool hasResult_ = false;
  int initCount_ = 0;
  FrameStep enhanceStep_;
  FrameStep denoiseStep_;
  std::vector<uint8_t> hostInput_;
  std::vector<uint8_t> hostOutput_;
  std::vector<uint8_t> hostDenoised_;
  std::shared_ptr<AccelerationBuffer> finalResultBuffer_;
  std::unique_ptr<BufferItemQueue> queue_;
};

}  // namespace orxrender
