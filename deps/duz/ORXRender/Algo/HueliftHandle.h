// The colour-enhancement handle: single-image HDR enhancement
// (rir::singleImageHdr), multi-frame denoising (rir::sequenceDenoise) or
// both on every frame the enhancement filter hands it, through the frame
// pipeline (depth = copy mode). Init opens the mode's modules as its steps;
// tests may install steps of their own in their place. A module that does
// not open logs its failure in Init (once).
//
// The filter writes mode_ and copyMode_ directly; changing the copy mode
// clears inited_. Frames come down into host memory, are processed there and
// go up into the final result buffer, which the filter draws once the first
// result exists (HasResult). Render thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Algo/AccelerationBuffer.h"
#include "Algo/BufferItemQueue.h"
#include "Algo/HandleStep.h"
#include "hdr_single_image/singleImageHdr.h"
#include "rir/sequenceDenoise.h"

namespace orxrender {

enum class HueliftMode : int32_t { NONE = 0, HDR_DENOISE = 1, HDR = 2, DENOISE = 3 };

class HueliftHandle {
 public:
  HueliftHandle() = default;
  ~HueliftHandle() = default;
  HueliftHandle(const HueliftHandle&) = delete;
  HueliftHandle& operator=(const HueliftHandle&) = delete;

  // The denoiser's answer: a status and the list of finished frames (BGRA
  // for the module; RGBA for a forced call).
  using DenoiseCall = std::function<int32_t(const uint8_t* input, int width, int height, std::vector<cv::Mat>& out)>;

  // Steps in place of the modules (tests that force an answer), installed
  // before Init: the enhancement (modes 1, 2) and the denoise (modes 1, 3)
  // step; a denoise call may also answer with no frame.
  void SetEnhanceStep(FrameStep step) { enhanceStep_ = std::move(step); }
  void SetDenoiseStep(FrameStep step);
  void SetDenoiseCall(DenoiseCall call) { denoiseCall_ = std::move(call); }
  // A mode always has its steps: the modules stand behind any not forced.
  bool HasStepsFor(HueliftMode mode) const;

  // True at once when initialised for the same size, version and mode.
  // Mode NONE, a version other than 1 or 2, a copy mode other than 1 or 2
  // or a size no texture holds (FrameSizeFits) log at E and give false. Otherwise rebuilds pipeline and buffers (the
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
  int32_t AccType() const { return accType_; }
  // The first of the single-image HDR module's compute types for the
  // version (the type both modules open with by auto).
  int32_t ComputeType() const { return computeType_; }
  // The final result buffer (null before the first Init) and the HDR
  // buffer (null where the table below has none).
  const std::shared_ptr<AccelerationBuffer>& FinalResultBuffer() const { return finalResultBuffer_; }
  const std::shared_ptr<AccelerationBuffer>& HdrBuffer() const { return hdrBuffer_; }
  // How many uploads reached the final result buffer since Init (the black
  // one of Init included).
  int UploadCount() const { return uploadCount_; }

  // The buffers of a mode and acceleration type: the HDR buffer's usage (0
  // none), the final result buffer's usage (0: the HDR buffer itself), and
  // which host images exist.
  struct Buffers {
    int32_t hdrUsage;
    int32_t finalUsage;
    bool hostInput;
    bool hostOutput;
    bool operator==(const Buffers&) const = default;
  };
  static Buffers BuffersFor(HueliftMode mode, int32_t accType);

  // The compute type both modules open with (0 auto; tests may set
  // another) and a compute-type list in place of the HDR module's own
  // (tests), whose first entry gives the acceleration type.
  int32_t openComputeType_ = 0;
  void SetComputeTypes(std::vector<int32_t> types) { forcedTypes_ = std::move(types); }

  HueliftMode mode_ = HueliftMode::HDR_DENOISE;
  int32_t copyMode_ = 0;
  bool inited_ = false;

 private:
  int32_t runStep(const FrameStep& step, const uint8_t* input, uint8_t* output);
  void openModules(bool enhance, bool denoise);
  void upload(const uint8_t* pixels);

  int32_t accType_ = 5;
  int32_t computeType_ = 0;
  std::vector<int32_t> forcedTypes_;
  int uploadCount_ = 0;
  int32_t version_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  HueliftMode initedMode_ = HueliftMode::NONE;
  bool enhanceOpen_ = false;
  bool denoiseOpen_ = false;
  bool hasResult_ = false;
  int initCount_ = 0;
  FrameStep enhanceStep_;
  DenoiseCall denoiseCall_;
  // What runs: the forced steps or the modules'.
  FrameStep enhance_;
  DenoiseCall denoise_;
  std::shared_ptr<rir::singleImageHdr> hdr_;
  std::shared_ptr<rir::sequenceDenoise> denoiser_;
  std::vector<cv::Mat> denoised_;
  std::shared_ptr<AccelerationBuffer> hdrBuffer_;
  std::vector<uint8_t> hostInput_;
  std::vector<uint8_t> hostOutput_;
  std::shared_ptr<AccelerationBuffer> finalResultBuffer_;
  std::unique_ptr<BufferItemQueue> queue_;
};

}  // namespace orxrender
