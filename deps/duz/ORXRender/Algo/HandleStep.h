// What the image-algorithm handles share: the per-frame step they run on a
// frame's host pixels, the retry rule for busy modules and the frame
// pipeline's use per Process call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "Algo/BufferItemQueue.h"

namespace orxrender {

// Module status codes the handles act on.
constexpr int32_t kStepOk = 0;
constexpr int32_t kStepBusy = -20;     // repeated at once
constexpr int32_t kStepNotOpen = -11;  // no module behind the handle

// One frame of an algorithm on host pixels (width x height RGBA8, rows as
// read back from the GPU): reads `input`, writes `output` (same size) and
// returns a status code (kStepOk, kStepBusy, or a failure).
using FrameStep = std::function<int32_t(const uint8_t* input, uint8_t* output, int width, int height)>;

// Calls `call` until it answers something other than kStepBusy.
int32_t RunUntilNotBusy(const std::function<int32_t()>& call);
// The text of a status code for the log.
const char* StepStatusText(int32_t code);

// The pipeline of one Process call: submits the frame; while the pipeline
// fills returns true; otherwise hands the oldest item to `work`, releases it
// whatever the outcome and returns what `work` returned.
bool RunFramePipeline(BufferItemQueue& queue, const Oryol::Id& inputTexture,
                      const std::vector<Oryol::PooledPass*>& passes, const std::function<bool(BufferItem&)>& work);

// The acceleration type a handle takes from its module's first compute
// type: 2 for metal, 4 for opencl where OpenCL 2 is usable and the GL
// context can be shared with it, 5 (download, host, upload) otherwise. An
// opencl start that cannot share falls back to 5 with an I line (always
// here: the shared-texture path is not built on this platform).
int32_t AccelerationTypeFor(int32_t computeType);
int32_t AccelerationTypeFor(int32_t computeType, bool opencl2, bool glSharing);

// A module call on 8-bit BGRA host images (the pixel format the handles
// set, 3), wrapped as a step on the pool's RGBA pixels: the frame is turned
// to BGRA, the module runs, and its BGRA result is turned back to RGBA.
using BgraCall = std::function<int32_t(const cv::Mat& bgra, cv::Mat& out)>;
FrameStep BgraModuleStep(BgraCall call);

// A host image of a frame: width x height x 4 bytes.
inline size_t FrameBytes(int width, int height) { return size_t(width) * size_t(height) * 4; }
// Whether frame textures of this size can exist (both sides at least 1 and
// at most GL_MAX_TEXTURE_SIZE); false with the E line "frame size refused.".
// Run on the thread of the GL context.
bool FrameSizeFits(int width, int height);

}  // namespace orxrender

namespace orxrender {

// A handle of one step whose result is a finished image (the underwater and
// cartoon handles): the pipeline of depth = copy mode, host images and a
// result buffer (black after each rebuild) that the filter draws once a
// frame's result reached it. The subclass names its module in its lines.
class SingleStepHandle {
 public:
  SingleStepHandle() = default;
  virtual ~SingleStepHandle() = default;
  SingleStepHandle(const SingleStepHandle&) = delete;
  SingleStepHandle& operator=(const SingleStepHandle&) = delete;

  // A step in place of the module (tests that force an answer); installed
  // before Init. Without one, Init opens the handle's module as its step.
  void SetStep(FrameStep step) { step_ = std::move(step); }
  bool HasStep() const { return step_ != nullptr; }
  // A compute-type list in place of the module's own (tests): its first
  // entry is what the module opens with and gives the acceleration type.
  void SetComputeTypes(std::vector<int32_t> types) { forcedTypes_ = std::move(types); }
  // Whether the last Init left a step to run (the forced one or an open
  // module).
  bool StepOpen() const { return stepOpen_; }
  int32_t ComputeType() const { return computeType_; }
  int32_t AccType() const { return accType_; }
  // The result buffer (null before the first Init and after an Init with a
  // size no texture holds: none or longer than GL_MAX_TEXTURE_SIZE).
  std::shared_ptr<BufferWrapperInterface> ResultBuffer() const { return resultBuffer_; }
  bool HasResult() const { return hasResult_; }
  // How many frame results reached the result buffer since construction.
  int ResultCount() const { return resultCount_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  // How many times Init rebuilt the handle.
  int InitCount() const { return initCount_; }

  int32_t copyMode_ = 0;
  bool inited_ = false;

 protected:
  // The rebuild for a new size; false (with an E line) for a copy mode
  // other than 1 or 2. Takes the acceleration type from `computeType`
  // (only 5 runs here: any other is a failed check), then installs the
  // forced step or, without one, what `open` makes (null when the module
  // did not open). A size no texture holds gets no buffers and an E line;
  // `open` still runs and no frame is processed.
  bool rebuild(Oryol::AppContext* context, int width, int height, int32_t computeType,
               const std::function<FrameStep()>& open);
  // One frame through the pipeline and the step; a failing step is logged
  // by `failed` with its code and the previous result stays.
  bool processFrame(const Oryol::Id& inputTexture, const std::vector<Oryol::PooledPass*>& passes,
                    const std::function<void(int32_t)>& failed);

  // The first of the forced list, else of `moduleTypes` (cpu when empty).
  int32_t firstComputeType(const std::vector<int32_t>& moduleTypes) const;

  bool stepOpen_ = false;
  std::vector<int32_t> forcedTypes_;
  int32_t computeType_ = 0;
  int32_t accType_ = 5;

 private:
  FrameStep activeStep_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool hasResult_ = false;
  int resultCount_ = 0;
  int initCount_ = 0;
  FrameStep step_;
  std::vector<uint8_t> hostInput_;
  std::vector<uint8_t> hostOutput_;
  std::shared_ptr<BufferWrapperInterface> resultBuffer_;
  std::unique_ptr<BufferItemQueue> queue_;
};

}  // namespace orxrender
