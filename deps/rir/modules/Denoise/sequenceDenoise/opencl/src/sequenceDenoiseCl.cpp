/*
 * Averages one reference at a time on the OpenCL device while the CPU prepares the flows of the
 * next one. The window steps called by slideWindow meet in denoiseReference and deviceAverage;
 * denoiseImage uses deviceAverage alone. A slot index names the same frame in frames_,
 * smallFrames_, flows_ and the device's images, so these have to move on in step. init must
 * succeed first, because the other methods use impl_ directly.
 */
#include "sequenceDenoiseCl.h"

#include "llog/llog.h"

namespace rir {

namespace {

Status clStep(const char* step) { return Status(kOpenCL2Error, step); }

}  // namespace

Status sequenceDenoiseCl::init(int32_t width, int32_t height, int32_t mode) {
  if (!gpuWindowSupported(refCount_)) {
    LLOG(ERROR) << "no support refcount:" << refCount_;
    return Status(kInvalidParam);
  }
  if (!evenSize(width, height)) return Status(kInvalidParam, "odd frame size");
  // The base part goes first: impl_->init below takes the sizes and the weight table from it.
  sequenceDenoiseBase::init(width, height, mode);
  if (denoisedLuma_.rows != height || denoisedLuma_.cols != width || denoisedLuma_.type() != CV_8UC1 ||
      !denoisedLuma_.data)
    denoisedLuma_.create(height, width, CV_8UC1);
  impl_ = std::make_shared<sequenceDenoiseClImpl>();
  if (impl_->init(width_, height_, flowWidth_, flowHeight_, weights_.data(), refCount_) != 0) {
    impl_.reset();
    return Status(-1, "opecl error");
  }
  return Status(kOk);
}

// cpuWork runs once on every path, failures included, because it may slide smallFrames_ and
// compute the flows that the next call uploads. It has to follow the flow upload, since it
// overwrites flows_.
template <class Work>
Status sequenceDenoiseCl::deviceAverage(int32_t a, Work&& cpuWork) {
  if (impl_->uploadScaleFlowTextures(a, flows_) != 0) {
    cpuWork();
    return clStep("denoise flow upload failed");
  }
  if (impl_->weightAverage(a) != 0) {
    cpuWork();
    return clStep("denoise kernel failed");
  }
  cpuWork();
  if (impl_->waitCompleted() != 0) return clStep("denoise wait failed");
  if (impl_->downloadDenoiseTexture(denoisedLuma_) != 0) return clStep("denoise download failed");
  return Status(kOk);
}

Status sequenceDenoiseCl::denoiseReference(int32_t a, const cv::Mat& small, std::vector<cv::Mat>& outFrames) {
  const int32_t n = static_cast<int32_t>(refCount_);
  const Status s = deviceAverage(a, [&] {
    // With a window of 5 and a = 2, sliding the small lumas first puts the next frame in slot 2,
    // so computeFlows(a) already serves the next call. frames_ has not slid yet, so frames_[a]
    // below is still the averaged reference.
    if (!small.empty()) {
      smallFrames_.pop_front();
      smallFrames_.push_back(small);
      computeFlows(a);
    } else if (a + 1 < n) {
      computeFlows(a + 1);
    }
  });
  if (!s.ok()) {
    LLOG(VERBOSE) << s;
    return s;
  }
  cv::Mat output;
  convertFromYuvImage(frames_[static_cast<size_t>(a)], denoisedLuma_, output);
  outFrames.push_back(output);
  return s;
}

Status sequenceDenoiseCl::denoiseVideoFrame(const cv::Mat& frame, std::vector<cv::Mat>& outFrames) {
  return slideWindow(frame, outFrames);
}

int32_t sequenceDenoiseCl::uploadWindowFrame(const cv::Mat& yuv) { return impl_->uploadNoiseTexture(yuv); }

Status sequenceDenoiseCl::uploadFailed() const { return clStep("denoise frame upload failed"); }

Status sequenceDenoiseCl::outputWindowSlot(int32_t a, std::vector<cv::Mat>& outFrames) {
  return denoiseReference(a, cv::Mat(), outFrames);
}

// The middle of the current window goes out before the new frame enters.
Status sequenceDenoiseCl::outputAndSlide(int32_t a, const cv::Mat& yuv, const cv::Mat& small,
                                         std::vector<cv::Mat>& outFrames) {
  Status s = denoiseReference(a, small, outFrames);
  // The upload overwrites the oldest image, which the kernel for slot a reads, so it waits until
  // that output is done. An earlier failure keeps its status.
  if (impl_->uploadNoiseTexture(yuv) != 0 && s.ok()) s = uploadFailed();
  frames_.pop_front();
  frames_.push_back(yuv);
  return s;
}

Status sequenceDenoiseCl::denoiseImage(std::vector<cv::Mat>& images, uint32_t refIndex, cv::Mat& output) {
  if (refIndex >= images.size()) {
    LLOG(ERROR) << "refindex:" << refIndex << " >= image count:" << images.size();
    return Status(kInvalidParam);
  }
  if (images.size() != refCount_) return Status(kInvalidParam, "image count change");
  cv::Mat reference;
  Status result(kOk);
  for (size_t i = 0; i < images.size(); ++i) {
    cv::Mat yuv, small;
    convertToYuvImage(images[i], yuv, small);
    smallFrames_.push_back(small);
    if (i == refIndex) reference = yuv;
    // After refCount_ uploads slot i holds image i, even when an earlier set had filled the slots,
    // because each upload then replaces the oldest image.
    if (impl_->uploadNoiseTexture(yuv) != 0 && result.ok()) result = clStep("denoise frame upload failed");
    images[i].release();
  }
  if (result.ok()) {
    computeFlows(static_cast<int32_t>(refIndex));
    result = deviceAverage(static_cast<int32_t>(refIndex), [] {});
  }
  if (result.ok()) convertFromYuvImage(reference, denoisedLuma_, output);
  smallFrames_.clear();
  return result;
}

}  // namespace rir
