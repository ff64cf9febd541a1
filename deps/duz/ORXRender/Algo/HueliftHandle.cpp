/*
 * Enhances and denoises video frames on the host, by modules or by steps installed in their place.
 * Init validates the settings, rebuilds queue, host images and result buffer for one size, version
 * and mode, and opens what the mode needs; it has to succeed in setting up before Process does any
 * work. Process then downloads the oldest queued frame, runs enhancement, denoising or one after
 * the other, and uploads the last picture made. Both share the mode, the size and the final result
 * buffer, whose texture ResultTexture hands out.
 */
#include "Algo/HueliftHandle.h"

#include <cstring>

#include <opencv2/imgproc.hpp>

#include "llog/llog.h"

namespace orxrender {

namespace {
constexpr int32_t kBufferFormat = 13;

// HDR_DENOISE satisfies both this test and the next one, which is what makes Process chain the two
// steps.
bool enhances(HueliftMode mode) { return mode == HueliftMode::HDR_DENOISE || mode == HueliftMode::HDR; }
bool denoises(HueliftMode mode) { return mode == HueliftMode::HDR_DENOISE || mode == HueliftMode::DENOISE; }
}  // namespace

// A finalUsage of 0 beside a nonzero hdrUsage tells Init to let the final result share the HDR
// buffer. On the host path HDR is such a case, while HDR_DENOISE has no HDR buffer and keeps the
// enhanced picture in the host output only.
HueliftHandle::Buffers HueliftHandle::BuffersFor(HueliftMode mode, int32_t accType) {
  const bool host = accType == 5;
  const int32_t gpu = int32_t(BufferUsage::CPU_WRITE_GPU);
  switch (mode) {
    case HueliftMode::HDR:
      return host ? Buffers{gpu, 0, true, true} : Buffers{4, 0, false, false};
    case HueliftMode::DENOISE:
      // No host output is needed, because the denoiser returns its pictures in its own list of
      // images.
      return Buffers{0, gpu, true, false};
    case HueliftMode::HDR_DENOISE:
      return host ? Buffers{0, gpu, true, true} : Buffers{4, gpu, true, false};
    default:
      return Buffers{0, 0, false, false};
  }
}

// Adapts a step with one output to the list form of a denoise call. An empty step removes the
// forced call, so the next rebuild goes back to the module.
void HueliftHandle::SetDenoiseStep(FrameStep step) {
  if (!step) {
    denoiseCall_ = nullptr;
    return;
  }
  denoiseCall_ = [step = std::move(step)](const uint8_t* input, int width, int height, std::vector<cv::Mat>& out) {
    // Allocates one continuous RGBA image of the frame's shape for the step to fill, which is the
    // form Process accepts for upload.
    out.assign(1, cv::Mat(height, width, CV_8UC4));
    return step(input, out.front().data, width, height);
  };
}

bool HueliftHandle::HasStepsFor(HueliftMode mode) const { return mode != HueliftMode::NONE; }

void HueliftHandle::openModules(bool enhance, bool denoise) {
  // Starting from the forced steps also drops the module steps of an earlier Init. Whatever is
  // still null after this method counts as not opened.
  enhance_ = enhanceStep_;
  denoise_ = denoiseCall_;
  if (enhance && !enhance_) {
    hdr_ = std::make_shared<rir::singleImageHdr>();
    const rir::Status status = hdr_->open(rir::ComputeType(openComputeType_), rir::singleImageHdr::AlgVer(version_));
    if (!status.ok()) {
      LLOG(ERROR) << "HDR open failed. errorNo:" << status.code << " errorString:" << status.ToString();
    } else {
      hdr_->setPixelFormat(rir::kPixelBGRA32);
      // accType 4 would hand the module the current OpenCL context here;
      // that path is not built on this platform (AccelerationTypeFor).
      auto module = hdr_;
      // The step holds its own reference to the module, so it does not depend on hdr_ or on this
      // handle staying alive.
      enhance_ = BgraModuleStep(
          [module](const cv::Mat& in, cv::Mat& out) { return module->hdrVideoFrame(in, out).code; });
    }
  }
  if (denoise && !denoise_) {
    denoiser_ = std::make_shared<rir::sequenceDenoise>();
    const rir::Status status = denoiser_->open(openComputeType_);
    if (!status.ok()) {
      LLOG(ERROR) << "denoise open failed. errorNo:" << status.code << " errorString:" << status.ToString();
    } else {
      denoiser_->setPixelFormat(rir::kPixelBGRA32);
      auto module = denoiser_;
      auto bgra = std::make_shared<cv::Mat>();
      denoise_ = [module, bgra](const uint8_t* input, int width, int height, std::vector<cv::Mat>& out) {
        const cv::Mat in(height, width, CV_8UC4, const_cast<uint8_t*>(input));
        cv::cvtColor(in, *bgra, cv::COLOR_RGBA2BGRA);
        // Emptied on each call, busy retries included, so that pictures of an earlier call cannot
        // pass for this one's.
        out.clear();
        const int32_t code = module->denoiseVideoFrame(*bgra, out).code;
        for (cv::Mat& m : out) {
          // Images of another type are left as they are; the shape check in Process refuses such a
          // first image.
          if (m.type() == CV_8UC4) cv::cvtColor(m, m, cv::COLOR_BGRA2RGBA);
        }
        return code;
      };
    }
  }
}

void HueliftHandle::upload(const uint8_t* pixels) {
  finalResultBuffer_->UploadData(pixels, int(FrameBytes(width_, height_)));
  uploadCount_++;
}

bool HueliftHandle::Init(Oryol::AppContext* context, int width, int height, int32_t version) {
  // mode_ is compared with the mode of the last rebuild because the filter writes it directly.
  // After an Init whose module did not open, a repeat with the same values returns true here,
  // while Process still gives false for its frames.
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
  // The last refusal comes before the size, version and mode are stored, so those still describe
  // the buffers that remain.
  if (!FrameSizeFits(width, height)) return false;
  version_ = version;
  width_ = width;
  height_ = height;
  initedMode_ = mode_;
  initCount_++;
  std::vector<int32_t> types = forcedTypes_;
  if (types.empty()) {
    for (rir::ComputeType t : rir::singleImageHdr::GetComputeTypes(rir::singleImageHdr::AlgVer(version))) {
      types.push_back(int32_t(t));
    }
  }
  // This type only decides the acceleration type; the modules are opened with openComputeType_.
  computeType_ = types.empty() ? int32_t(rir::kComputeCpu) : types.front();
  accType_ = AccelerationTypeFor(computeType_);
  // Only the host path is built: the other types' buffers (usage 4) have no
  // OpenGL kind here.
  CHECK(accType_ == 5) << "accType:" << accType_ << " is not implemented";
  queue_ = std::make_unique<BufferItemQueue>(copyMode_);
  queue_->Allocate(width, height, int32_t(BufferUsage::CPU_READ_GPU), 0, context);
  LLOG(INFO) << "accType:" << accType_ << " copyMode:" << copyMode_ << " computeType:" << computeType_
             << " version:" << version_ << " HueliftMode:" << int32_t(mode_);
  const bool enhance = enhances(mode_);
  const bool denoise = denoises(mode_);
  openModules(enhance, denoise);
  // A forced step can be present although the mode does not use it, hence the test of the mode as
  // well.
  enhanceOpen_ = enhance && enhance_ != nullptr;
  denoiseOpen_ = denoise && denoise_ != nullptr;
  const bool opened = (!enhance || enhanceOpen_) && (!denoise || denoiseOpen_);

  const Buffers buffers = BuffersFor(mode_, accType_);
  const size_t bytes = FrameBytes(width, height);
  hostInput_.assign(buffers.hostInput ? bytes : 0, 0);
  hostOutput_.assign(buffers.hostOutput ? bytes : 0, 0);
  auto make = [&](int32_t usage) {
    auto b = std::make_shared<AccelerationBuffer>(width, height, BufferUsage(usage), kBufferFormat,
                                                  AccelerationBuffer::Type::OPENGL);
    b->Init(context);
    return b;
  };
  hdrBuffer_ = buffers.hdrUsage != 0 ? make(buffers.hdrUsage) : nullptr;
  // Without a usage of its own the final result is the same object as hdrBuffer_, so one upload
  // serves both.
  finalResultBuffer_ = buffers.finalUsage != 0 ? make(buffers.finalUsage) : hdrBuffer_;
  uploadCount_ = 0;
  const std::vector<uint8_t> black(bytes, 0);
  // Needs width_, height_ and the final buffer set above. It counts as an upload, so the count is
  // 1 after Init while hasResult_ stays false.
  upload(black.data());
  hasResult_ = false;
  inited_ = true;
  return opened;
}

int32_t HueliftHandle::runStep(const FrameStep& step, const uint8_t* input, uint8_t* output) {
  return RunUntilNotBusy([&] { return step(input, output, width_, height_); });
}

// Reads mode_ as it is now, while the host images were sized for initedMode_; after a change of
// mode call Init before the next frame.
bool HueliftHandle::Process(Oryol::Gfx*, const Oryol::Id& inputTexture, const std::vector<Oryol::PooledPass*>& passes) {
  if (!inited_ || !queue_) return false;
  const bool enhance = enhances(mode_);
  const bool denoise = denoises(mode_);
  return RunFramePipeline(*queue_, inputTexture, passes, [&](BufferItem& item) {
    // A module that did not open fails quietly: its open failure was logged.
    if ((enhance && !enhanceOpen_) || (denoise && !denoiseOpen_)) return false;
    // Only the host path (5) is built; 1 and 2 belong to other platforms.
    CHECK(accType_ == 5) << "accType:" << accType_;
    const int bytes = int(FrameBytes(width_, height_));
    item.buffer->DownloadData(hostInput_.data(), bytes);
    const uint8_t* source = hostInput_.data();
    if (enhance) {
      const int32_t code = runStep(enhance_, hostInput_.data(), hostOutput_.data());
      if (code != kStepOk) {
        LLOG(ERROR) << "hdrVideoFrame error." << " errorCode:" << code << " errorString:" << rir::Status(code).ToString();
        return false;
      }
      if (!denoise) {
        upload(hostOutput_.data());
        hasResult_ = true;
        return true;
      }
      // With both steps active the denoiser reads the enhanced picture instead of the downloaded
      // one.
      source = hostOutput_.data();
    }
    const int32_t code = RunUntilNotBusy([&] { return denoise_(source, width_, height_, denoised_); });
    if (code != kStepOk) {
      LLOG(ERROR) << "denoise error." << " errorCode:" << code << " errorString:" << rir::Status(code).ToString();
      return false;
    }
    // A status of ok with an empty list still fails the frame, and the previous result stays.
    if (denoised_.empty()) {
      LLOG(ERROR) << "Something error. errorCode:" << 0 << " errorString:" << rir::Status(0).ToString();
      return false;
    }
    const cv::Mat& first = denoised_.front();
    // upload reads width x height x 4 bytes in one run, 2,000,000 for 1000 x 500, so rows with
    // padding between them are refused along with other shapes.
    if (first.type() != CV_8UC4 || first.cols != width_ || first.rows != height_ || !first.isContinuous()) {
      LLOG(ERROR) << "denoise error. a result of another shape. cols:" << first.cols << " rows:" << first.rows;
      return false;
    }
    upload(first.data);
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
  // An invalid id is logged but still returned, so callers have to check it.
  if (!id.IsValid()) LLOG(ERROR) << "finalResultBuffer_->GetOryolID().IsValid() failed";
  return id;
}

}  // namespace orxrender
