#include "Algo/HandleStep.h"

#include "llog/llog.h"

namespace orxrender {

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

bool RunFramePipeline(BufferItemQueue& queue, const Oryol::Id& inputTexture,
                      const std::vector<Oryol::PooledPass*>& passes, const std::function<bool(BufferItem&)>& work) {
  if (!queue.Submit(inputTexture, passes)) {
    LLOG(ERROR) << "frame pipeline full: an item was not released";
    return false;
  }
  if (queue.FreeCount() > 0) return true;
  const std::shared_ptr<BufferItem> item = queue.Acquire();
  if (!item) return true;
  const bool result = work(*item);
  queue.Release(item);
  return result;
}

}  // namespace orxrender

namespace orxrender {

bool SingleStepHandle::rebuild(Oryol::AppContext* context, int width, int height) {
  if (copyMode_ != 1 && copyMode_ != 2) {
    LLOG(ERROR) << "copy mode invalid. copyMode:" << copyMode_;
    return false;
  }
  width_ = width;
  height_ = height;
  initCount_++;
  queue_ = std::make_unique<BufferItemQueue>(copyMode_);
  queue_->Allocate(width, height, int32_t(BufferUsage::CPU_READ_GPU), 0, context);
  const size_t bytes = FrameBytes(width, height);
  hostInput_.assign(bytes, 0);
  hostOutput_.assign(bytes, 0);
  resultBuffer_ = std::make_shared<AccelerationBuffer>(width, height, BufferUsage::CPU_WRITE_GPU, 13,
                                                       AccelerationBuffer::Type::OPENGL);
  resultBuffer_->Init(context);
  resultBuffer_->UploadData(hostOutput_.data(), int(bytes));
  hasResult_ = false;
  stepOpen_ = step_ != nullptr;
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
    const int32_t code =
        RunUntilNotBusy([&] { return step_(hostInput_.data(), hostOutput_.data(), width_, height_); });
    if (code != kStepOk) {
      failed(code);
      return false;
    }
    resultBuffer_->UploadData(hostOutput_.data(), bytes);
    hasResult_ = true;
    return true;
  });
}

}  // namespace orxrender
