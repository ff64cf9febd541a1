#include "Algo/HueliftHandle.h"

#include "llog/llog.h"

namespace orxrender {

namespace {
// The compute type the host path runs with (cpu).
constexpr int32_t kComputeType = 1;
constexpr int32_t kBufferFormat = 13;
}  // namespace

bool HueliftHandle::HasStepsFor(HueliftMode mode) const {
  const bool enhance = mode == HueliftMode::HDR_DENOISE || mode == HueliftMode::HDR;
  const bool denoise = mode == HueliftMode::HDR_DENOISE || mode == HueliftMode::DENOISE;
  return (!enhance || enhanceStep_ != nullptr) && (!denoise || denoiseStep_ != nullptr);
}

bool HueliftHandle::Init(Oryol::AppContext* context, int width, int height, int32_t version) {
  if (inited_ && width == width_ && height == height_ && version == version_ && mode_ == initedMode_) return true;
  // A refused set-up leaves no pipeline to process with (the last result
  // stays drawable).
  inited_ = false;
  queue_.reset();
  if (mode_ == HueliftMode::NONE) {
    LLOG(ERROR) << "mode_ != HueliftMode::NONE failed";
    return false;
  }
  if (version != 1 && version != 2) {
    LLOG(ERROR) << "rir::singleImageHdr::AlgVer::V1 == rirVersion || rir::singleImageHdr::AlgVer::V2 == rirVersion "
                   "failed. version:"
                << version;
    return false;
  }
  if (copyMode_ != 1 && copyMode_ != 2) {
    LLOG(ERROR) << "copy mode invalid. copyMode:" << copyMode_;
    return false;
  }
  version_ = version;
  width_ = width;
  height_ = height;
  initedMode_ = mode_;
  initCount_++;
  queue_ = std::make_unique<BufferItemQueue>(copyMode_);
  queue_->Allocate(width, height, int32_t(BufferUsage::CPU_READ_GPU), 0, context);
  LLOG(INFO) << "accType:" << accType_ << " copyMode:" << copyMode_ << " computeType:" << kComputeType
             << " version:" << version_ << " HueliftMode:" << int32_t(mode_);
  bool opened = true;
  const bool enhance = mode_ == HueliftMode::HDR_DENOISE || mode_ == HueliftMode::HDR;
  const bool denoise = mode_ == HueliftMode::HDR_DENOISE || mode_ == HueliftMode::DENOISE;
  enhanceOpen_ = enhance && enhanceStep_ != nullptr;
  denoiseOpen_ = denoise && denoiseStep_ != nullptr;
  if (enhance && !enhanceOpen_) {
    LLOG(ERROR) << "HDR open failed. errorNo:" << kStepNotOpen << " errorString:" << StepStatusText(kStepNotOpen);
    opened = false;
  }
  if (denoise && !denoiseOpen_) {
    LLOG(ERROR) << "denoise open failed. errorNo:" << kStepNotOpen << " errorString:" << StepStatusText(kStepNotOpen);
    opened = false;
  }
  const size_t bytes = FrameBytes(width, height);
  hostInput_.assign(bytes, 0);
  hostOutput_.assign(bytes, 0);
  hostDenoised_.assign(denoise ? bytes : 0, 0);
  finalResultBuffer_ = std::make_shared<AccelerationBuffer>(width, height, BufferUsage::CPU_WRITE_GPU, kBufferFormat,
                                                            AccelerationBuffer::Type::OPENGL);
  finalResultBuffer_->Init(context);
  finalResultBuffer_->UploadData(hostOutput_.data(), int(bytes));
  hasResult_ = false;
  inited_ = true;
  return opened;
}

int32_t HueliftHandle::runStep(const FrameStep& step, const uint8_t* input, uint8_t* output) {
  return RunUntilNotBusy([&] { return step(input, output, width_, height_); });
}

bool HueliftHandle::Process(Oryol::Gfx*, const Oryol::Id& inputTexture, const std::vector<Oryol::PooledPass*>& passes) {
  if (!inited_ || !queue_) return false;
  const bool enhance = mode_ == HueliftMode::HDR_DENOISE || mode_ == HueliftMode::HDR;
  const bool denoise = mode_ == HueliftMode::HDR_DENOISE || mode_ == HueliftMode::DENOISE;
  return RunFramePipeline(*queue_, inputTexture, passes, [&](BufferItem& item) {
    // A step that did not open fails quietly: its open failure was logged.
    if ((enhance && !enhanceOpen_) || (denoise && !denoiseOpen_)) return false;
    const int bytes = int(hostInput_.size());
    item.buffer->DownloadData(hostInput_.data(), bytes);
    const uint8_t* result = hostInput_.data();
    if (enhance) {
      const int32_t code = runStep(enhanceStep_, hostInput_.data(), hostOutput_.data());
      if (code != kStepOk) {
        LLOG(ERROR) << "hdrVideoFrame error." << " errorCode:" << code << " errorString:" << StepStatusText(code);
        return false;
      }
      result = hostOutput_.data();
    }
    if (denoise) {
      const int32_t code = runStep(denoiseStep_, result, hostDenoised_.data());
      if (code != kStepOk) {
        LLOG(ERROR) << "denoise error." << " errorCode:" << code << " errorString:" << StepStatusText(code);
        return false;
      }
      result = hostDenoised_.data();
    }
    finalResultBuffer_->UploadData(result, bytes);
    hasResult_ = true;
    return true;
  });
}

Oryol::Id HueliftHandle::ResultTexture() const {
  if (finalResultBuffer_ == nullptr) {
    LLOG(ERROR) << "finalResultBuffer_ != nullptr failed";
    return Oryol::Id::InvalidId();
  }
  const Oryol::Id id = finalResultBuffer_->GetOryolID();
  if (!id.IsValid()) LLOG(ERROR) << "finalResultBuffer_->GetOryolID().IsValid() failed";
  return id;
}

}  // namespace orxrender
