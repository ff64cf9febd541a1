/*
 * Carries a frame from a GPU texture through host memory and an algorithm step back to a texture
 * that can be drawn. A rebuild picks the acceleration type, sizes the host images, queue and
 * result buffer together and installs the step; after that each frame is submitted to the queue,
 * and the oldest queued item is downloaded, stepped and uploaded once the queue is full. A step
 * that answers busy is called again at once, and any other failure leaves the last uploaded result
 * in place. The free functions hold the rules for retries, frame sizes and pixel order.
 */
#include "Algo/HandleStep.h"

#include <opencv2/imgproc.hpp>

#include "Util/TextureUtils.h"
#include "llog/llog.h"
#include "rir/gpu_availability.h"
#include "rir/status.h"

namespace orxrender {

// Spins without a pause or a limit, so a call that keeps answering kStepBusy blocks the calling
// thread.
int32_t RunUntilNotBusy(const std::function<int32_t()>& call) {
  int32_t code = call();
  while (code == kStepBusy) code = call();
  return code;
}

const char* StepStatusText(int32_t code) {
  switch (code) {
    case kStepOk:
      return "ok";
    case kStepBusy:
      return "eagain";
    case kStepNotOpen:
      return "module not open";
    default:
      return "failed";
  }
}

// For OpenCL both flags must be true to get 4: (true, true) gives 4, while (true, false) logs and
// gives 5. Metal gives 2 and the rest 5 whatever the flags are.
int32_t AccelerationTypeFor(int32_t computeType, bool opencl2, bool glSharing) {
  if (computeType == rir::kComputeMetal) return 2;
  if (computeType != rir::kComputeOpenCL) return 5;
  if (opencl2 && glSharing) return 4;
  LLOG(INFO) << "OpenCL cannot share the GL textures here (opencl2:" << opencl2 << " glSharing:" << glSharing
             << "): frames go through host memory. accType:5";
  return 5;
}

int32_t AccelerationTypeFor(int32_t computeType) {
  if (computeType != rir::kComputeOpenCL) return AccelerationTypeFor(computeType, false, false);
  // The shared-texture path needs OpenCL-GL sharing (cl_khr_gl_sharing),
  // which the OpenCL devices of this platform (PoCL) lack; it is not built
  // here, so an opencl start always takes the host path.
  return AccelerationTypeFor(computeType, rir::isOpencl2Avaliable(), false);
}

FrameStep BgraModuleStep(BgraCall call) {
  struct Images {
    cv::Mat bgra, out, rgba;
  };
  // Held by shared_ptr because a std::function can be copied: copies of the step share these
  // images, and their memory is reused from frame to frame.
  auto images = std::make_shared<Images>();
  return [call = std::move(call), images](const uint8_t* input, uint8_t* output, int width, int height) -> int32_t {
    const cv::Mat in(height, width, CV_8UC4, const_cast<uint8_t*>(input));
    cv::cvtColor(in, images->bgra, cv::COLOR_RGBA2BGRA);
    // Some modules write into the caller's image of the frame's shape.
    images->out.create(height, width, CV_8UC4);
    const int32_t code = call(images->bgra, images->out);
    if (code != kStepOk) return code;
    // The module may have replaced the image. With another size or type the conversion below would
    // allocate a new dst and leave the caller's output unwritten.
    if (images->out.rows != height || images->out.cols != width || images->out.type() != CV_8UC4) {
      LLOG(ERROR) << "module result of another shape. rows:" << images->out.rows << " cols:" << images->out.cols
                  << " type:" << images->out.type();
      return rir::kInvalidParam;
    }
    cv::Mat dst(height, width, CV_8UC4, output);
    cv::cvtColor(images->out, dst, cv::COLOR_BGRA2RGBA);
    return kStepOk;
  };
}

bool RunFramePipeline(BufferItemQueue& queue, const Oryol::Id& inputTexture,
                      const std::vector<Oryol::PooledPass*>& passes, const std::function<bool(BufferItem&)>& work) {
  if (!queue.Submit(inputTexture, passes)) {
    LLOG(ERROR) << "frame pipeline full: an item was not released";
    return false;
  }
  // A free slot means the queue is still filling. With depth 2 the first frame returns true here
  // without work, and the second leaves no free slot, so the first frame's item is processed.
  if (queue.FreeCount() > 0) return true;
  const std::shared_ptr<BufferItem> item = queue.Acquire();
  if (!item) return true;
  const bool result = work(*item);
  queue.Release(item);
  return result;
}

}  // namespace orxrender

namespace orxrender {

int32_t SingleStepHandle::firstComputeType(const std::vector<int32_t>& moduleTypes) const {
  const std::vector<int32_t>& types = forcedTypes_.empty() ? moduleTypes : forcedTypes_;
  return types.empty() ? int32_t(rir::kComputeCpu) : types.front();
}

bool FrameSizeFits(int width, int height) {
  // A limit of 0 or less counts as unknown, and then only the positive check on both sides
  // applies.
  const int64_t side = MaxTextureSide();
  if (width > 0 && height > 0 && (side <= 0 || (width <= side && height <= side))) return true;
  LLOG(ERROR) << "frame size refused. Width:" << width << " Height:" << height << " MaxTextureSize:" << side;
  return false;
}

bool SingleStepHandle::rebuild(Oryol::AppContext* context, int width, int height, int32_t computeType,
                               const std::function<FrameStep()>& open) {
  // Checked before any member changes, so a refused copy mode leaves the earlier set-up as it was.
  // inited_ is not touched here.
  if (copyMode_ != 1 && copyMode_ != 2) {
    LLOG(ERROR) << "copy mode invalid. copyMode:" << copyMode_;
    return false;
  }
  computeType_ = computeType;
  accType_ = AccelerationTypeFor(computeType);
  // The host path is the only one of these handles.
  CHECK(accType_ == 5) << "accType:" << accType_ << " is not implemented";
  width_ = width;
  height_ = height;
  initCount_++;
  hasResult_ = false;
  // A size no texture can hold gets no buffers (they would be invalid
  // textures); the module is still opened, so its own refusal is logged, and
  // no frame is processed until a size that fits.
  const bool fits = FrameSizeFits(width, height);
  if (fits) {
    queue_ = std::make_unique<BufferItemQueue>(copyMode_);
    queue_->Allocate(width, height, int32_t(BufferUsage::CPU_READ_GPU), 0, context);
    const size_t bytes = FrameBytes(width, height);
    hostInput_.assign(bytes, 0);
    hostOutput_.assign(bytes, 0);
    resultBuffer_ = std::make_shared<AccelerationBuffer>(width, height, BufferUsage::CPU_WRITE_GPU, 13,
                                                         AccelerationBuffer::Type::OPENGL);
    resultBuffer_->Init(context);
    // hostOutput_ was just filled with zeros, so this upload is what makes the fresh result buffer
    // black.
    resultBuffer_->UploadData(hostOutput_.data(), int(bytes));
  } else {
    queue_.reset();
    resultBuffer_.reset();
    hostInput_.clear();
    hostOutput_.clear();
  }
  // A forced step wins and open is then not called at all.
  activeStep_ = step_ ? step_ : open();
  stepOpen_ = fits && activeStep_ != nullptr;
  return true;
}

bool SingleStepHandle::processFrame(const Oryol::Id& inputTexture, const std::vector<Oryol::PooledPass*>& passes,
                                    const std::function<void(int32_t)>& failed) {
  if (!inited_ || !queue_) return false;
  return RunFramePipeline(*queue_, inputTexture, passes, [&](BufferItem& item) {
    // Without a step the open failure was logged once, in Init.
    if (!stepOpen_) return false;
    const int bytes = int(hostInput_.size());
    item.buffer->DownloadData(hostInput_.data(), bytes);
    // The step gets raw pointers without lengths and relies on both host images holding width_ x
    // height_ x 4 bytes, as rebuild sized them.
    const int32_t code =
        RunUntilNotBusy([&] { return activeStep_(hostInput_.data(), hostOutput_.data(), width_, height_); });
    if (code != kStepOk) {
      failed(code);
      return false;
    }
    resultBuffer_->UploadData(hostOutput_.data(), bytes);
    hasResult_ = true;
    resultCount_++;
    return true;
  });
}

}  // namespace orxrender
