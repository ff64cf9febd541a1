/*
 * Denoises a frame against its neighbours on the GPU, either for a video stream or for one set of
 * images. For video, the calling thread converts frames, computes flows and fills two task
 * packages in turn, while a worker thread takes them from a queue and runs the upload, kernel and
 * download steps. A finished frame is collected when its package comes round again, so output lags
 * behind input. A package belongs to the caller while idle and to the worker from queueing until
 * it is idle again. Image sets skip the queue and run on the calling thread.
 */
#include "SequenceDenoiseCuda.h"

#include <opencv2/imgproc.hpp>

#include "SequenceDenoiseCudaImpl.h"
#include "llog/llog.h"

namespace rir {

namespace {

// A zero code becomes -1, because zero means success for the device steps and a failure must not
// carry it.
Status stepFailure(int32_t code, const char* step) {
  Status s(code == 0 ? -1 : code, step);
  LLOG(VERBOSE) << s;
  return s;
}

}  // namespace

// The worker uses impl_ and the packages, so it is joined before they are dropped. Tasks still
// queued are run first.
SequenceDenoiseCuda::~SequenceDenoiseCuda() {
  stopWorker();
  packageA_.reset();
  packageB_.reset();
  currentPackage_.reset();
  impl_.reset();
}

Status SequenceDenoiseCuda::init(int32_t width, int32_t height, int32_t mode) {
  if (!evenSize(width, height)) return Status(kInvalidParam);
  if (!gpuWindowSupported(refCount_)) {
    LLOG(ERROR) << "no support refcount:" << refCount_;
    return Status(kInvalidParam);
  }
  sequenceDenoiseBase::init(width, height, mode);
  outputIndex_ = 0;
  // An earlier worker must end before impl_ is replaced, since it calls impl_ without a lock.
  stopWorker();
  // The device first: without one nothing below can be had.
  impl_ = std::make_shared<SequenceDenoiseCudaImpl>();
  const int32_t r = impl_->Init(width, height, flowWidth_, flowHeight_, weights_, refCount_);
  if (r != 0) {
    impl_.reset();
    if (r == SequenceDenoiseCudaImpl::kNoDevice) return Status(r, "no cuda device");
    return Status(-1, "Can not happen for cuda init fail");
  }
  if (mode == kInputVideo) {
    const Status s = allocatePackages(width, height);
    if (!s.ok()) {
      impl_.reset();
      return s;
    }
    // The first swap in GetCudaTaskPackageAndOutput therefore hands out packageB_.
    currentPackage_ = packageA_;
  } else if (denoisedLuma_.rows != height || denoisedLuma_.cols != width || denoisedLuma_.type() != CV_8UC1) {
    denoisedLuma_.create(height, width, CV_8UC1);
  }
  if (mode == kInputVideo && !worker_.joinable()) {
    stopRequested_ = false;
    worker_ = std::thread([this] { CudaWorkLoop(); });
  }
  return Status(kOk);
}

Status SequenceDenoiseCuda::allocatePackages(int32_t width, int32_t height) {
  packageA_ = std::make_shared<CudaAsyncDnTaskPackage>();
  packageB_ = std::make_shared<CudaAsyncDnTaskPackage>();
  for (const auto& pkg : {packageA_, packageB_}) {
    pkg->width = width;
    pkg->height = height;
    pkg->outputBuffer = std::make_shared<cud::CudBuffer1D>();
    // One I420 image: a full luma plane plus two quarter-size chroma planes. 1920 x 1080 needs
    // 3110400 bytes, seen by the Mat below as 1620 rows. The Mat only points into the buffer, so
    // the package keeps both.
    Status s = pkg->outputBuffer->Create(static_cast<uint32_t>(width * height * 3 / 2), true);
    if (!s.ok()) return s;
    pkg->output = cv::Mat(height * 3 / 2, width, CV_8UC1, pkg->outputBuffer->data());
  }
  // Eight bytes per pixel: two floats, matching CV_32FC2.
  const uint32_t flowBytes = static_cast<uint32_t>(flowHeight_ * flowWidth_ * 8);
  for (const auto& pkg : {packageA_, packageB_}) {
    for (uint32_t i = 0; i < refCount_; ++i) {
      auto buffer = std::make_shared<cud::CudBuffer1D>();
      Status s = buffer->Create(flowBytes, true);
      if (!s.ok()) return s;
      pkg->flowBuffers.push_back(buffer);
      pkg->flows.emplace_back(flowHeight_, flowWidth_, CV_32FC2, buffer->data());
    }
  }
  return Status(kOk);
}

// Switches to the other package, waits until the worker is done with it and collects the result of
// its previous task before giving it out for refilling. The wait also limits the work in flight to
// two packages. Only the first failure is kept in *failure.
int32_t SequenceDenoiseCuda::GetCudaTaskPackageAndOutput(std::shared_ptr<CudaAsyncDnTaskPackage>& pkg,
                                                         std::vector<cv::Mat>& outFrames, Status* failure) {
  currentPackage_ = currentPackage_ == packageA_ ? packageB_ : packageA_;
  if (!currentPackage_) {
    LLOG(ERROR) << "Err: " << "Can not happen for swap pkg" << "," << -1;
    return -1;
  }
  CudaAsyncDnTaskPackage& p = *currentPackage_;
  {
    std::unique_lock<std::mutex> lock(p.stateMutex);
    p.stateChanged.wait(lock, [&p] { return p.state == CudaAsyncDnTaskPackage::kIdle; });
  }
  if (p.kind == CudaAsyncDnTaskPackage::kDenoise || p.kind == CudaAsyncDnTaskPackage::kUploadAndDenoise) {
    if (p.status.ok()) {
      // The device delivers luma only, so chroma comes from the reference frame. The index refers
      // to the package's own frame list, which still holds the window as it was at filling time,
      // even if frames_ has moved on.
      const cv::Rect chroma(0, p.height, p.width, p.height / 2);
      p.frames[p.refIndex](chroma).copyTo(p.output(chroma));
      cv::Mat out;
      switch (pixelFormat_) {
        case kPixelBGRA32:
          cv::cvtColor(p.output, out, cv::COLOR_YUV2BGRA_I420);
          break;
        case kPixelBGR24:
          cv::cvtColor(p.output, out, cv::COLOR_YUV2BGR_I420);
          break;
        default:
          // The output lies in the package's buffer, which its next task overwrites, so the caller
          // needs a copy.
          out = p.output.clone();
          break;
      }
      outFrames.push_back(out);
    } else if (failure && failure->ok()) {
      // The luma of a failed reference is not handed out.
      *failure = p.status;
    }
    // Clearing the kind keeps the same frame from being handed out twice if the package is
    // collected again without being refilled.
    p.kind = CudaAsyncDnTaskPackage::kNone;
  } else if (!p.status.ok() && failure && failure->ok()) {
    *failure = p.status;
  }
  p.status = Status(kOk);
  pkg = currentPackage_;
  return 0;
}

// Queues one task, after collecting what the package held before, so outFrames may receive an
// earlier frame here and not the one for refIndex.
void SequenceDenoiseCuda::fillPackage(int32_t kind, uint32_t refIndex, const cv::Mat& frame,
                                      std::vector<cv::Mat>& outFrames, Status& result) {
  std::shared_ptr<CudaAsyncDnTaskPackage> pkg;
  if (GetCudaTaskPackageAndOutput(pkg, outFrames, &result) != 0) {
    if (result.ok()) result = Status(-1, "Can not happen for swap pkg");
    return;
  }
  // The lists are copied because the caller removes the oldest frame from its own while this task
  // is still pending. Copying a Mat shares its pixels, so this costs little.
  pkg->smallFrames = smallFrames_;
  pkg->frames = frames_;
  pkg->kind = kind;
  pkg->frame = kind == CudaAsyncDnTaskPackage::kDenoise ? cv::Mat() : frame;
  pkg->refIndex = refIndex;
  // The flows are computed here on the calling thread, and before queueing, because the worker
  // reads them as soon as it takes the package.
  if (kind == CudaAsyncDnTaskPackage::kDenoise || kind == CudaAsyncDnTaskPackage::kUploadAndDenoise)
    computeFlows(static_cast<int32_t>(refIndex), pkg->smallFrames, pkg->flows);
  enqueuePackage(pkg);
}

void SequenceDenoiseCuda::enqueuePackage(const std::shared_ptr<CudaAsyncDnTaskPackage>& pkg) {
  {
    // The state has to change before the push. Otherwise the worker could finish and set kIdle
    // first, kQueued would then overwrite it, and the next wait for this package would never end.
    std::lock_guard<std::mutex> state(pkg->stateMutex);
    pkg->state = CudaAsyncDnTaskPackage::kQueued;
  }
  std::lock_guard<std::mutex> lock(queueMutex_);
  taskQueue_.push_back(pkg);
  queueCondition_.notify_one();
}

// Runs on the worker thread and stops at the first step that fails. A CUDA context is current per
// thread, so the one made current during init on another thread does not serve here. WaitCompleted
// precedes the success return because the caller reads and reuses the package's buffers once it is
// idle.
Status SequenceDenoiseCuda::runPackage(CudaAsyncDnTaskPackage& pkg) {
  int32_t r = 0;
  switch (pkg.kind) {
    case CudaAsyncDnTaskPackage::kUpload:
      if ((r = impl_->MakeCurrentDevice()) != 0) return stepFailure(r, "cuda device not current");
      if ((r = impl_->UploadNoiseTexture(pkg.frame)) != 0) return stepFailure(r, "cuda frame upload failed");
      if ((r = impl_->WaitCompleted()) != 0) return stepFailure(r, "cuda wait failed");
      return Status(kOk);
    case CudaAsyncDnTaskPackage::kDenoise:
    case CudaAsyncDnTaskPackage::kUploadAndDenoise: {
      if ((r = impl_->MakeCurrentDevice()) != 0) return stepFailure(r, "cuda device not current");
      if (pkg.kind == CudaAsyncDnTaskPackage::kUploadAndDenoise &&
          (r = impl_->UploadNoiseTexture(pkg.frame)) != 0)
        return stepFailure(r, "cuda frame upload failed");
      if ((r = impl_->UploadScaleFlowTextures(pkg.refIndex, pkg.flows)) != 0)
        return stepFailure(r, "cuda flow upload failed");
      if ((r = impl_->WeightAverage(pkg.refIndex)) != 0) return stepFailure(r, "cuda kernel failed");
      // A header over the first height rows of the output; the chroma rows below are filled in
      // when the result is collected.
      cv::Mat luma = pkg.output(cv::Rect(0, 0, pkg.width, pkg.height));
      if ((r = impl_->DownloadDenoiseTexture(luma)) != 0) return stepFailure(r, "cuda download failed");
      if ((r = impl_->WaitCompleted()) != 0) return stepFailure(r, "cuda wait failed");
      return Status(kOk);
    }
    default:
      LLOG(WARNING) << "Queue a none task";
      return Status(kOk);
  }
}

void SequenceDenoiseCuda::CudaWorkLoop() {
  for (;;) {
    std::shared_ptr<CudaAsyncDnTaskPackage> pkg;
    {
      std::unique_lock<std::mutex> lock(queueMutex_);
      if (taskQueue_.empty()) {
        // The stop flag counts only when the queue is empty, so tasks already queued are finished
        // first.
        if (stopRequested_) return;
        // The wait has no condition of its own: pkg stays null and the next pass checks the queue
        // again, which also covers spurious wake-ups.
        queueCondition_.wait(lock);
      } else {
        pkg = taskQueue_.front();
        taskQueue_.erase(taskQueue_.begin());
      }
    }
    if (!pkg) continue;
    {
      std::lock_guard<std::mutex> state(pkg->stateMutex);
      pkg->state = CudaAsyncDnTaskPackage::kRunning;
    }
    // No lock is held during the device work, so the caller can fill and queue the other package
    // meanwhile.
    const Status s = runPackage(*pkg);
    {
      std::lock_guard<std::mutex> state(pkg->stateMutex);
      // The status is stored under the same lock as the idle state, so a caller that sees kIdle
      // also sees the result.
      pkg->status = s;
      pkg->state = CudaAsyncDnTaskPackage::kIdle;
    }
    pkg->stateChanged.notify_all();
  }
}

void SequenceDenoiseCuda::stopWorker() {
  if (!worker_.joinable()) return;
  {
    // Setting the flag under the queue lock keeps the notification from falling between the
    // worker's empty check and its wait, which would leave join() hanging.
    std::lock_guard<std::mutex> lock(queueMutex_);
    stopRequested_ = true;
    queueCondition_.notify_one();
  }
  worker_.join();
  stopRequested_ = false;
}

// An empty frame marks the end of the stream. With n = 5, frames 1 to 4 are only uploaded and give
// kEagain, frame 5 queues references 0, 1 and 2, each later frame queues reference 2 of the moved
// window, and the end queues 3 and 4. Six input frames thus give 3 + 1 + 2 = 6 outputs.
Status SequenceDenoiseCuda::denoiseVideoFrame(const cv::Mat& frame, std::vector<cv::Mat>& outFrames) {
  if (eof_) return Status(kEof);
  if (!impl_ || !packageA_) return Status(kUninited, "not initialised");
  const uint32_t n = refCount_;
  Status result(kOk);
  if (hasPixels(frame)) {
    cv::Mat yuv, small;
    convertToYuvImage(frame, yuv, small);
    if (frames_.size() >= n) {
      frames_.pop_front();
      smallFrames_.pop_front();
    }
    frames_.push_back(yuv);
    smallFrames_.push_back(small);
    if (frames_.size() < n) {
      fillPackage(CudaAsyncDnTaskPackage::kUpload, 0, yuv, outFrames, result);
      return result.ok() ? Status(kEagain) : result;
    }
    // True only for the first full window: the loop below leaves outputIndex_ at n / 2 + 1, where
    // the flush at the end of the stream resumes.
    if (outputIndex_ < 1) {
      fillPackage(CudaAsyncDnTaskPackage::kUpload, 0, yuv, outFrames, result);
      for (; static_cast<uint32_t>(outputIndex_) <= n / 2; ++outputIndex_)
        fillPackage(CudaAsyncDnTaskPackage::kDenoise, static_cast<uint32_t>(outputIndex_), cv::Mat(), outFrames,
                    result);
      return result;
    }
    fillPackage(CudaAsyncDnTaskPackage::kUploadAndDenoise, n / 2, yuv, outFrames, result);
    return result;
  }
  eof_ = true;
  if (frames_.size() < n) {
    // The kernel exists for the full window only: a shorter stream is
    // averaged on the CPU over the frames there are.
    if (frames_.empty()) return Status(kEof);
    averageAllOnCpu(outFrames);
    return Status(kOk);
  }
  // The frames after the centre have no later neighbours to wait for. They use the last window,
  // which has already been queued for upload, so no frame is passed.
  for (; static_cast<uint32_t>(outputIndex_) < n; ++outputIndex_)
    fillPackage(CudaAsyncDnTaskPackage::kDenoise, static_cast<uint32_t>(outputIndex_), cv::Mat(), outFrames, result);
  // The last two packages: waited for and collected, not filled again.
  for (int i = 0; i < 2; ++i) {
    std::shared_ptr<CudaAsyncDnTaskPackage> pkg;
    GetCudaTaskPackageAndOutput(pkg, outFrames, &result);
  }
  return result;
}

// The images are consumed: once the checks pass, each one is released after its upload, even when
// a step fails. Their number must equal the window size given at init.
Status SequenceDenoiseCuda::denoiseImage(std::vector<cv::Mat>& images, uint32_t refIndex, cv::Mat& output) {
  if (!impl_) return Status(kUninited);
  if (impl_->MakeCurrentDevice() != 0) return Status(kCudaError, "No device, please check init result");
  if (refIndex >= images.size()) return Status(kInvalidParam);
  if (images.size() != refCount_) return Status(kInvalidParam, "image count change");
  cv::Mat reference;
  Status result(kOk);
  for (size_t i = 0; i < images.size(); ++i) {
    cv::Mat yuv, small;
    convertToYuvImage(images[i], yuv, small);
    smallFrames_.push_back(small);
    if (i == refIndex) reference = yuv;
    int32_t r = impl_->UploadNoiseTexture(yuv);
    // The loop goes on after a failed upload so that the remaining images are released too; the
    // first error is the one returned.
    if (r != 0 && result.ok()) result = stepFailure(r, "cuda frame upload failed");
    images[i].release();
  }
  if (result.ok()) {
    computeFlows(static_cast<int32_t>(refIndex));
    int32_t r = 0;
    if ((r = impl_->UploadScaleFlowTextures(refIndex, flows_)) != 0)
      result = stepFailure(r, "cuda flow upload failed");
    else if ((r = impl_->WeightAverage(refIndex)) != 0)
      result = stepFailure(r, "cuda kernel failed");
    else if ((r = impl_->WaitCompleted()) != 0)
      result = stepFailure(r, "cuda wait failed");
    else if ((r = impl_->DownloadDenoiseTexture(denoisedLuma_)) != 0)
      result = stepFailure(r, "cuda download failed");
  }
  // Only the luma was averaged; the reference image is passed along with it to build the output.
  if (result.ok()) convertFromYuvImage(reference, denoisedLuma_, output);
  // Cleared after failures as well, so that the next call does not start with the small frames of
  // this one.
  smallFrames_.clear();
  return result;
}

}  // namespace rir
