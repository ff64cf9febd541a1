// What the image-algorithm handles share: the per-frame step they run on a
// frame's host pixels, the retry rule for busy modules and the frame
// pipeline's use per Process call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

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

// A host image of a frame: width x height x 4 bytes.
inline size_t FrameBytes(int width, int height) { return size_t(width) * size_t(height) * 4; }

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

  // Installed before Init.
  void SetStep(FrameStep step) { step_ = std::move(step); }
  bool HasStep() const { return step_ != nullptr; }
  // The result buffer (null before the first Init).
  std::shared_ptr<BufferWrapperInterface> ResultBuffer() const { return resultBuffer_; }
  bool HasResult() const { return hasResult_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  // How many times Init rebuilt the handle.
  int InitCount() const { return initCount_; }

  int32_t copyMode_ = 0;
  bool inited_ = false;

 protected:
  // The rebuild for a new size; false (with an E line) for a copy mode
  // other than 1 or 2. Sets stepOpen_ by whether a step is installed.
  bool rebuild(Oryol::AppContext* context, int width, int height);
  // One frame through the pipeline and the step; a failing step is logged
  // by `failed` with its code and the previous result stays.
  bool processFrame(const Oryol::Id& inputTexture, const std::vector<Oryol::PooledPass*>& passes,
                    const std::function<void(int32_t)>& failed);

  bool stepOpen_ = false;

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool hasResult_ = false;
  int initCount_ = 0;
  FrameStep step_;
  std::vector<uint8_t> hostInput_;
  std::vector<uint8_t> hostOutput_;
  std::shared_ptr<BufferWrapperInterface> resultBuffer_;
  std::unique_ptr<BufferItemQueue> queue_;
};

}  // namespace orxrender
