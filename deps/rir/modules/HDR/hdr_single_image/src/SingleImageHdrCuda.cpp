/*
 * Turns frames into enhanced ones by splitting the work between the caller's thread and one CUDA
 * worker thread. The caller attaches a task package, so that the base's analysis writes into the
 * package's buffers, then sets its kind and submits it. The worker runs that kind's steps on the
 * single stream, waits for the stream and publishes the status in the package, where the caller
 * collects it once. Shared textures need SetSharedResource, then init, then UpdateSharedResouce,
 * because init sizes the grey ring from the registered sources. The queue mutex and a package's
 * doneMutex are never held together, so they need no lock order.
 */
#include "SingleImageHdrCuda.h"

#include <cuda_gl_interop.h>
#include <cuda_runtime_api.h>

#include <algorithm>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "llog/llog.h"
#include "rir/cud/cud_device.h"
#include "rir/cud/cud_error.h"
#include "singleImageHdrCudaKernels.h"

namespace rir {

namespace {

constexpr const char kNotReady[] = "not initialised";
// Linear filtering in CUDA needs a texture that reads as float. The 8-bit textures therefore use
// the normalized read, which yields 0 to 1, while the float E texture can be read as its own
// element type.
constexpr int32_t kClamp = 1, kLinear = 1, kElementRead = 0, kNormalizedRead = 1;

Status refused() {
  Status s(kUninited, kNotReady);
  LLOG(VERBOSE) << s;
  return s;
}

// Passes the status through unchanged, so a failure can be logged in the same expression that
// returns it.
Status logged(Status s) {
  if (!s.ok()) LLOG(VERBOSE) << s;
  return s;
}

// A page-locked buffer of bytes and an image header over it.
Status hostImage(std::shared_ptr<cud::CudBuffer1D>& buffer, cv::Mat& image, int rows, int cols, int type) {
  // The Mat made here only points at the buffer's bytes and holds no reference to them, which is
  // why a package stores both: the buffer has to outlive the image. For example, 1080 rows by 1920
  // columns of CV_8UC3 take 1080 * 1920 * 3 = 6220800 bytes.
  buffer = std::make_shared<cud::CudBuffer1D>();
  const size_t bytes = static_cast<size_t>(rows) * static_cast<size_t>(cols) * CV_ELEM_SIZE(type);
  Status s = buffer->Create(static_cast<uint32_t>(bytes), true, 0);
  if (!s.ok()) return s;
  image = cv::Mat(rows, cols, type, buffer->data());
  return Status();
}

// Registers an OpenGL texture with CUDA, maps it and lays a texture or
// surface object (usage) over its array.
Status mapGlTexture(const GpuMem& m, uint32_t flags, const char* which, cud::CudGraphicResource& resource,
                    cud::CudTexture& texture, int32_t usage) {
  // Registration comes first, then the mapping that yields the array, then the object over that
  // array. The caller owns resource and texture and has to keep the resource as long as the
  // texture is in use.
  Status s = resource.RegisterGlTexture(m.texture_name, m.texture_target, flags);
  if (!s.ok()) {
    LLOG(VERBOSE) << "err:" << s << " Regiter from " << which << " gl texture " << m.texture_name << ","
                  << m.texture_target;
    return s;
  }
  cudaArray_t array = nullptr;
  if (!(s = resource.MappedArray(array)).ok()) return logged(s);
  return logged(texture.CreateFromArray(array, usage));
}

// Blocks the calling thread until the work queued on the stream so far has finished. Errors of
// asynchronous copies and kernels can first show up here, so the result has to be checked.
Status streamWait(cudaStream_t stream) {
  const cudaError_t e = cudaStreamSynchronize(stream);
  if (e == cudaSuccess) return Status();
  return cud::ReportCudaError(static_cast<int32_t>(e), "cudaStreamSynchronize", LLOG_FILE, __LINE__, LLOG_VERBOSE);
}

}  // namespace

SingleImageHdrCuda::SingleImageHdrCuda() = default;

// The worker finishes what is queued and is joined before the packages go.
SingleImageHdrCuda::~SingleImageHdrCuda() { StopWorker(); }

// Sets up the device, stream, packages, kernels and worker for one frame size, and may be called
// again to change it. With 0 and 0 it reuses width_ and height_, which must already be positive
// and come with a chosen device, as SetSharedResource leaves them. A zero width with a non-zero
// height is refused.
Status SingleImageHdrCuda::init(int32_t width, int32_t height) {
  const bool sizeOk = width != 0 ? (width >= 2 && height >= 2)
                                 : (height == 0 && width_ > 0 && height_ > 0 && device_ >= 0);
  if (!sizeOk) {
    LLOG(VERBOSE) << width << "," << height << "," << width_ << "," << height_ << "," << device_;
    return Status(kInvalidParam);
  }
  if (width == 0) {
    width = width_;
    height = height_;
  }
  // Cleared before the first step that can fail, so that a set-up that stops halfway leaves the
  // frame methods refusing work.
  ready_ = false;
  const cv::Size work = WorkSize(width, height);
  smallWidth_ = work.width;
  smallHeight_ = work.height;
  width_ = width;
  height_ = height;
  // The worker uses stream_ and the packages, which are replaced below, so it has to be joined
  // first.
  StopWorker();
  if (device_ < 0) {
    // The runtime's own answer first, so that a machine without a device
    // hears why.
    int count = 0;
    const cudaError_t e = cudaGetDeviceCount(&count);
    if (e != cudaSuccess) {
      return logged(cud::ReportCudaError(static_cast<int32_t>(e), "cudaGetDeviceCount", LLOG_FILE, __LINE__,
                                         LLOG_VERBOSE));
    }
    Status s = cud::CudDevice::ChooseDevice(-1);
    if (!s.ok()) return logged(s);
    device_ = cud::CudDevice::CurrentDevice();
  } else if (device_ != cud::CudDevice::CurrentDevice()) {
    // CUDA keeps the current device per host thread. This call covers the caller's thread only;
    // the worker selects the device again for itself.
    cudaSetDevice(device_);
  }
  stream_ = std::make_shared<cud::CudStream>();
  Status s = stream_->Create(-1, 0);
  if (!s.ok()) return logged(s);
  // The base works at the reduced size only; the full size stays with the packages and kernels of
  // this class.
  singleImageHdrBase::init(smallWidth_, smallHeight_);
  packageA_ = std::make_shared<CudaHdrTaskPackage>();
  if (!(s = InitPackage(packageA_, false)).ok()) return logged(s);
  packageB_ = std::make_shared<CudaHdrTaskPackage>();
  if (!(s = InitPackage(packageB_, false)).ok()) return logged(s);
  currentPackage_ = packageA_;
  // Its grey ring gets one image per source registered at this moment. With no shared textures the
  // ring is empty, and UpdateSharedResouce refuses the package if the counts differ later.
  sharedPackage_ = std::make_shared<CudaHdrTaskPackage>();
  if (!(s = InitPackage(sharedPackage_, true)).ok()) return logged(s);
  s = hdrcuda::InitKernelHelpers(hdrKernelHelper_, hdrSurfaceKernelHelper_, grayKernelHelper_, scaleKernelHelper_,
                                 width_, height_, smallWidth_, smallHeight_);
  if (!s.ok()) return logged(s);
  // Started last, when the stream, packages and kernel helpers that its tasks use are in place.
  StartWorker();
  ready_ = true;
  return Status();
}

// Allocates the buffers of one package and stops at the first failure. The two modes differ in
// where the small grey lives: a cv::Mat package has the single image smallGray, a shared one has
// the ring grayRing plus the surfaces that the device writes.
Status SingleImageHdrCuda::InitPackage(const PackagePtr& p, bool sharedMode) {
  const int W = width_, H = height_, w = smallWidth_, h = smallHeight_;
  p->srcBgrDev = std::make_shared<cud::CudBuffer2D>();
  Status s = p->srcBgrDev->Create(W, H, 3, false);
  if (!s.ok()) return s;
  p->dstBgrDev = std::make_shared<cud::CudBuffer2D>();
  if (!(s = p->dstBgrDev->Create(W, H, 3, false)).ok()) return s;
  p->enhancedLumTex = std::make_shared<cud::CudTexture>();
  p->enhancedLumTex->SetDesc(kClamp, kLinear, kElementRead, 1);
  if (!(s = p->enhancedLumTex->Create(w, h, CV_32FC1, cud::CudTexture::kUsageTexture)).ok()) return s;
  p->fullGrayTex = std::make_shared<cud::CudTexture>();
  p->fullGrayTex->SetDesc(kClamp, kLinear, kNormalizedRead, 1);
  if (!(s = p->fullGrayTex->Create(W, H, CV_8UC1, cud::CudTexture::kUsageTexture)).ok()) return s;
  if (!(s = hostImage(p->srcBgrHost, p->srcBgr, H, W, CV_8UC3)).ok()) return s;
  if (!(s = hostImage(p->enhancedLumHost, p->enhancedLum, h, w, CV_32FC1)).ok()) return s;
  if (!(s = hostImage(p->fullGrayHost, p->fullGray, H, W, CV_8UC1)).ok()) return s;
  if (!(s = hostImage(p->dstBgrHost, p->dstBgr, H, W, CV_8UC3)).ok()) return s;
  p->device = device_;
  p->sharedMode = sharedMode;
  if (sharedMode) {
    p->skinSurface = std::make_shared<cud::CudTexture>();
    if (!(s = p->skinSurface->Create(w, h, CV_32FC1, cud::CudTexture::kUsageSurfaceWrite)).ok()) return s;
    if (!(s = hostImage(p->skinHost, p->skin, h, w, CV_32FC1)).ok()) return s;
    p->smallGraySurface = std::make_shared<cud::CudTexture>();
    if (!(s = p->smallGraySurface->Create(w, h, CV_8UC1, cud::CudTexture::kUsageSurfaceWrite)).ok()) return s;
    // One host image per source lets the grey of the previous frame be read while the next one is
    // downloaded. With a single source the ring has one slot, and the two tasks of a frame run
    // strictly one after the other.
    const size_t n = srcMems_.size();
    p->grayRingHost.assign(n, nullptr);
    p->grayRing.assign(n, cv::Mat());
    for (size_t k = 0; k < n; k++) {
      if (!(s = hostImage(p->grayRingHost[k], p->grayRing[k], h, w, CV_8UC1)).ok()) return s;
    }
    p->scaledSrcTex = std::make_shared<cud::CudTexture>();
    // CalColorConvert hands this surface to two kernels in a row, first to the scaling and then to
    // the grey and skin conversion, hence both usages.
    const int32_t usage = cud::CudTexture::kUsageSurface | cud::CudTexture::kUsageSurfaceWrite;
    if (!(s = p->scaledSrcTex->Create(w, h, CV_8UC4, usage)).ok()) return s;
  } else {
    if (!(s = hostImage(p->smallGrayHost, p->smallGray, h, w, CV_8UC1)).ok()) return s;
  }
  return Status();
}

// ---------------------------------------------------------------------------
// Worker and queue

void SingleImageHdrCuda::StartWorker() {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    workerFailed_ = false;
    workerStatus_ = Status();
  }
  workerThread_ = std::thread([this] { CudaWorkLoop(); });
}

// Does nothing when no worker is running, so init, the destructor and a device change can call it
// freely. Tasks already queued are still served, because the loop ends only once the queue is
// empty.
Status SingleImageHdrCuda::StopWorker() {
  if (workerThread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(queueMutex_);
      // Set under the mutex, so the worker cannot test its wait condition and fall asleep between
      // this change and the notification.
      stopRequested_ = true;
    }
    queueCond_.notify_one();
    // Joined without holding queueMutex_, which the worker needs to drain the queue and leave its
    // loop.
    workerThread_.join();
    std::lock_guard<std::mutex> lock(queueMutex_);
    // Otherwise the next worker would quit as soon as it found its queue empty.
    stopRequested_ = false;
  }
  return Status();
}

// Publishes the result of a package and wakes its waiters. The status is written under the same
// lock as done, so whoever sees done also sees the matching status. Setting inputsTaken too
// releases a caller in WaitInputsTaken when a task ends before its copies.
void SingleImageHdrCuda::finishTask(CudaHdrTaskPackage& p, const Status& s) {
  {
    std::lock_guard<std::mutex> lock(p.doneMutex);
    p.status = s;
    p.done = true;
    p.inputsTaken = true;
  }
  p.doneCond.notify_all();
}

Status SingleImageHdrCuda::CudaWorkLoop() {
  const cudaError_t e = cudaSetDevice(device_);
  if (e != cudaSuccess) {
    const Status s = cud::ReportCudaError(static_cast<int32_t>(e), " Worker loop: cuda set device fail", LLOG_FILE,
                                          __LINE__, LLOG_VERBOSE);
    // Nobody serves the queue any more: every waiter, now and later, is told.
    std::vector<PackagePtr> orphans;
    {
      // The failure flag and the emptying of the queue share one lock with the check in
      // SubmitTask. A package is therefore either among the orphans here or refused there, and
      // cannot fall in between.
      std::lock_guard<std::mutex> lock(queueMutex_);
      workerFailed_ = true;
      workerStatus_ = s;
      orphans.swap(taskQueue_);
    }
    for (const PackagePtr& t : orphans) finishTask(*t, s);
    return s;
  }
  int32_t current = device_;
  for (;;) {
    PackagePtr t;
    {
      std::unique_lock<std::mutex> lock(queueMutex_);
      // Work is tested before the stop request, and a stop with a filled queue keeps the loop
      // going until the last package is finished.
      queueCond_.wait(lock, [this] { return !taskQueue_.empty() || stopRequested_; });
      if (taskQueue_.empty()) break;  // stop requested, everything served
      t = taskQueue_.front();
      taskQueue_.erase(taskQueue_.begin());
    }
    // The device is switched only when a package was made for another one than the last package
    // used.
    if (t->device != current) {
      cudaSetDevice(t->device);
      current = t->device;
    }
    finishTask(*t, RunTask(*t));
  }
  return Status();
}

// Runs the steps for the package's kind: 1 is a whole cv::Mat frame, 2 reduces a shared source to
// small grey and skin, 3 writes the enhanced colour into the shared destination. After a failed
// step the following ones are skipped and the first error is kept.
Status SingleImageHdrCuda::RunTask(CudaHdrTaskPackage& p) {
  const cudaStream_t stream = stream_->stream();
  Status s;
  switch (p.kind) {
    case 1:
      s = UploadTexture(p, true);
      if (s.ok()) s = CalReflectAndEnhance(p, false);
      if (s.ok()) s = DownloadOutputTexture(p);
      break;
    case 2:
      s = CalColorConvert(p);
      if (s.ok()) s = DownloadGraySkinTexture(p);
      break;
    case 3: {
      s = UploadTexture(p, false);
      // The caller writes the next frame's E into the same host image: it
      // may once the copies are done.
      const Status copied = streamWait(stream);
      if (s.ok()) s = copied;
      {
        // Set even if the upload failed, since the stream wait above has ended and the caller may
        // be blocked on this flag.
        std::lock_guard<std::mutex> lock(p.doneMutex);
        p.inputsTaken = true;
      }
      p.doneCond.notify_all();
      if (s.ok()) s = CalReflectAndEnhance(p, true);
      break;
    }
    case 0:
      LLOG(WARNING) << "Queue a none task";
      return Status();
    default:
      return Status();
  }
  // Waited for after a failed step as well, because earlier steps may have left copies on the
  // stream that still use the package's buffers. A step's own error takes precedence over the one
  // from the wait.
  const Status waited = streamWait(stream);
  return s.ok() ? waited : s;
}

// Hands a package to the worker; the caller must have filled its inputs and kind and must no
// longer be waiting for an earlier task in it. Without a usable worker the package is finished on
// the spot with the failure, so a later WaitTask returns instead of blocking.
void SingleImageHdrCuda::SubmitTask(const PackagePtr& p) {
  {
    // The flags are reset before the package enters the queue. Done afterwards, the reset could
    // wipe out the result of a worker that had already finished, and the waiter would block for
    // good.
    std::lock_guard<std::mutex> lock(p->doneMutex);
    p->collected = false;
    p->done = false;
    p->inputsTaken = false;
    p->status = Status();
  }
  bool served = false;
  Status failure(kUninited, "no worker");
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (workerFailed_) {
      failure = workerStatus_;
    } else if (workerThread_.joinable()) {
      taskQueue_.push_back(p);
      served = true;
    }
  }
  if (served) {
    queueCond_.notify_one();
  } else {
    finishTask(*p, failure);
  }
}

// Returns true once per submission, to the call that collects the result. A package that was never
// submitted or is already collected gives false at once, which the video path uses to tell that no
// earlier frame is due.
bool SingleImageHdrCuda::WaitTask(const PackagePtr& p) {
  std::unique_lock<std::mutex> lock(p->doneMutex);
  if (p->collected) return false;
  p->doneCond.wait(lock, [&] { return p->done; });
  p->collected = true;
  return true;
}

// Returns earlier than WaitTask and does not collect the result, so WaitTask must still follow.
// Testing done as well covers a task that ended without reaching its copies.
void SingleImageHdrCuda::WaitInputsTaken(const PackagePtr& p) {
  std::unique_lock<std::mutex> lock(p->doneMutex);
  p->doneCond.wait(lock, [&] { return p->inputsTaken || p->done; });
}

// Copies the status under one lock and releases it before taking the other. The worker only raises
// workerFailed_; ready_ is cleared here, on the caller's thread, so it needs no lock.
Status SingleImageHdrCuda::collectedStatus(const PackagePtr& p) {
  Status s;
  {
    std::lock_guard<std::mutex> lock(p->doneMutex);
    s = p->status;
  }
  if (!s.ok()) {
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (workerFailed_) ready_ = false;  // later frames are refused
  }
  return logged(s);
}

// Makes the base's images share memory with the package, so the analysis and the worker's
// downloads land directly in page-locked buffers. It must run before the package is submitted and
// not while another task still writes through grayLevels_[0].
void SingleImageHdrCuda::AttachPackage(const PackagePtr& p) {
  enhancedLum_ = p->enhancedLum;
  if (p->sharedMode) {
    p->prevGraySlot = p->graySlot;
    // Starts at -1, so three sources give the slots 0, 1, 2, 0. The modulus is not zero because
    // UpdateSharedResouce lets through only a ring as long as the non-empty source list.
    p->graySlot = (p->graySlot + 1) % static_cast<int32_t>(p->grayRing.size());
    grayLevels_[0] = p->grayRing[p->graySlot];
    if (enableSkin_) skinConf_ = p->skin;
  } else {
    grayLevels_[0] = p->smallGray;
  }
}

// Converts out of the package's own image, so the caller's frame does not depend on a buffer that
// a later task overwrites.
void SingleImageHdrCuda::deliver(const PackagePtr& p, cv::Mat& dst) {
  cv::cvtColor(p->dstBgr, dst, cv::COLOR_BGR2BGRA);
  fromBgra(dst);
}

// ---------------------------------------------------------------------------
// The cv::Mat road

Status SingleImageHdrCuda::hdrImage(const cv::Mat& src, cv::Mat& dst) {
  if (src.data == nullptr || src.total() == 0) return Status(kEof);
  if (!ready_ || !packageA_ || !packageB_) return refused();
  // A stream left unfinished: its packages are idle again before one is reused.
  WaitTask(packageA_);
  // Waiting on both packages also collects them, so a video result not yet fetched is dropped and
  // the next video frame starts a new sequence with kEagain.
  WaitTask(packageB_);
  currentPackage_ = packageA_;
  AttachPackage(currentPackage_);
  cv::Mat bgra;
  calcEnhancedGray(src, bgra);
  // For a frame of width_ by height_ the target already has the right size and type, so OpenCV
  // writes into the page-locked memory and does not allocate a new image.
  cv::cvtColor(bgra, currentPackage_->srcBgr, cv::COLOR_BGRA2BGR);
  currentPackage_->kind = 1;
  SubmitTask(currentPackage_);
  if (WaitTask(currentPackage_)) {
    const Status s = collectedStatus(currentPackage_);
    if (!s.ok()) return s;
    deliver(currentPackage_, dst);
  }
  return Status();
}

// Alternates the two packages and returns the result of the previous call. Frame 1 goes into
// package B, finds A already collected and gives kEagain; frame 2 goes into A and delivers frame 1
// from B. An empty source then delivers frame 2, and a second empty one gives kEof.
Status SingleImageHdrCuda::hdrVideoFrame(const cv::Mat& src, cv::Mat& dst) {
  if (!ready_ || !packageA_ || !packageB_) return refused();
  if (src.data != nullptr && src.total() > 0) {
    const PackagePtr prev = currentPackage_;
    currentPackage_ = currentPackage_ == packageA_ ? packageB_ : packageA_;
    AttachPackage(currentPackage_);
    cv::Mat bgra;
    calcEnhancedGray(src, bgra);
    cv::cvtColor(bgra, currentPackage_->srcBgr, cv::COLOR_BGRA2BGR);
    currentPackage_->kind = 1;
    SubmitTask(currentPackage_);
    // The older package is waited for only after the new one is queued, so the device has work
    // while this frame is delivered. It also leaves prev idle for the next call, which will refill
    // it.
    if (!WaitTask(prev)) {
      dst.release();
      return Status(kEagain);
    }
    const Status s = collectedStatus(prev);
    if (!s.ok()) return s;
    deliver(prev, dst);
    return Status();
  }
  if (WaitTask(currentPackage_)) {
    const Status s = collectedStatus(currentPackage_);
    if (!s.ok()) return s;
    deliver(currentPackage_, dst);
    return Status();
  }
  dst.release();
  return Status(kEof);
}

// ---------------------------------------------------------------------------
// Worker steps

Status SingleImageHdrCuda::UploadTexture(CudaHdrTaskPackage& p, bool withResize) {
  const cudaStream_t stream = stream_->stream();
  Status s;
  if (withResize) {
    if (!(s = p.srcBgrDev->Upload(p.srcBgr, false, stream)).ok()) return logged(s);
    cv::resize(p.smallGray, p.fullGray, p.srcBgr.size(), 0, 0, cv::INTER_LINEAR);
  }
  if (!(s = p.fullGrayTex->Upload(p.fullGray, false, stream)).ok()) return logged(s);
  return logged(p.enhancedLumTex->Upload(p.enhancedLum, false, stream));
}

// Runs the colour kernel into the package's own buffer or into the mapped destination. The surface
// variant reads prevSrcTex, not srcTex, because with several sources the newest texture is already
// one frame ahead of the grey and E being used.
Status SingleImageHdrCuda::CalReflectAndEnhance(CudaHdrTaskPackage& p, bool toSurface) {
  const cudaStream_t stream = stream_->stream();
  if (!toSurface) {
    return logged(hdrcuda::Hdr(hdrKernelHelper_, stream, static_cast<const uint8_t*>(p.srcBgrDev->data()),
                               p.fullGrayTex->texture(), p.enhancedLumTex->texture(),
                               static_cast<uint8_t*>(p.dstBgrDev->data()), effectWeight_,
                               static_cast<int32_t>(p.dstBgrDev->pitch()), width_, height_));
  }
  if (!p.prevSrcTex || !p.dstSurface) return logged(Status(kUninited, "no shared texture mapped"));
  return logged(hdrcuda::HdrSurface(hdrSurfaceKernelHelper_, stream, p.prevSrcTex->texture(), p.fullGrayTex->texture(),
                                    p.enhancedLumTex->texture(), p.dstSurface->surface(), effectWeight_,
                                    pixelFormat_ == kPixelBGR24 ? 3 : 4, width_, height_));
}

// Only queues the copy; dstBgr is valid after the stream wait at the end of RunTask.
Status SingleImageHdrCuda::DownloadOutputTexture(CudaHdrTaskPackage& p) {
  return logged(p.dstBgrDev->Download(p.dstBgr, false, stream_->stream()));
}

// Reduces the mapped source to the work size first and derives grey and skin from that small
// image, so the second kernel touches far fewer pixels than the full frame has.
Status SingleImageHdrCuda::CalColorConvert(CudaHdrTaskPackage& p) {
  if (!p.srcTex) return logged(Status(kUninited, "no shared texture mapped"));
  const cudaStream_t stream = stream_->stream();
  Status s = hdrcuda::ImageScaleArea(scaleKernelHelper_, stream, p.srcTex->texture(), p.scaledSrcTex->surface(),
                                     width_, height_, smallWidth_, smallHeight_);
  if (!s.ok()) return logged(s);
  return logged(hdrcuda::BgrToGrayWithSkin(grayKernelHelper_, stream, p.scaledSrcTex->surface(),
                                           p.skinSurface->surface(), p.smallGraySurface->surface(), smallWidth_,
                                           smallHeight_, enableSkin_ ? 1 : 0));
}

Status SingleImageHdrCuda::DownloadGraySkinTexture(CudaHdrTaskPackage& p) {
  const cudaStream_t stream = stream_->stream();
  // The target is the ring image that AttachPackage selected for this frame, which is why the
  // caller must not attach again until this task is done.
  Status s = p.smallGraySurface->Download(grayLevels_[0], false, stream);
  if (s.ok() && enableSkin_) s = p.skinSurface->Download(p.skin, false, stream);
  return logged(s);
}

// ---------------------------------------------------------------------------
// OpenGL interop (the caller's thread, which holds the OpenGL context)

bool SingleImageHdrCuda::MakeGlContextDeviceAsCurrent() {
  unsigned int count = 0;
  int devices[256] = {};
  const cudaError_t e = cudaGLGetDevices(&count, devices, 256, cudaGLDeviceListAll);
  LLOG(INFO) << "cuda_device_count = " << count << " cuda_ret=" << static_cast<int32_t>(e);
  if (e != cudaSuccess || count == 0) return false;
  for (unsigned int k = 0; k < count; k++) LLOG(INFO) << devices[k];
  if (count > 1) {
    LLOG(INFO) << "Gl context has multi gpu binding";
    return false;
  }
  const int32_t d = devices[0];
  if (d < 0) return false;
  if (d == device_) return true;
  // Everything bound to the old device goes; the next init sets up anew.
  StopWorker();
  ready_ = false;
  packageA_.reset();
  packageB_.reset();
  currentPackage_.reset();
  sharedPackage_.reset();
  pendingPackage_.reset();
  stream_.reset();
  device_ = d;
  return true;
}

// Registers the source and destination textures and takes over their size. The lists are emptied
// first, so after a refused call UpdateSharedResouce answers kUninited and does not use old
// textures. The sources' number fixes the length of the grey ring in the init that follows.
Status SingleImageHdrCuda::SetSharedResource(const std::vector<GpuMem>& srcs, const GpuMem& dst) {
  srcMems_.clear();
  dstMems_.clear();
  if (srcs.empty() || dst.kind != GpuMem::kOpenGLTexture) return logged(Status(kInvalidParam));
  if (pixelFormat_ == kPixelBGR24) {
    // The destination texture holds four bytes a texel.
    return logged(Status(kInvalidParam, "BGR24 is not supported on shared textures"));
  }
  if (srcs[0].Height() != dst.Height()) {
    LLOG(VERBOSE) << "Texture height: src and dst is not same, unsupport";
    return logged(Status(kInvalidParam));
  }
  if (srcs[0].Width() != dst.Width()) {
    LLOG(VERBOSE) << "Texture width: src and dst is not same, unsupport";
    return logged(Status(kInvalidParam));
  }
  if (!MakeGlContextDeviceAsCurrent()) {
    LLOG(VERBOSE) << "no cuda";
    return Status(kCudaError, "no cuda");
  }
  for (const GpuMem& m : srcs) {
    srcMems_.push_back(std::make_shared<GpuMem>(m.texture_name, m.texture_target, m.value0, m.value1));
  }
  dstMems_.push_back(std::make_shared<GpuMem>(dst.texture_name, dst.texture_target, dst.value0, dst.value1));
  width_ = static_cast<int32_t>(dst.Width());
  height_ = static_cast<int32_t>(dst.Height());
  return Status();
}

// Maps the next source in turn and shifts the current one to the previous place, so frame k - 1
// stays mapped while frame k is analysed. From -1, three sources are visited as 0, 1, 2, 0. If
// mapping fails, the held handles stay as they were.
Status SingleImageHdrCuda::CreateCudTextureFromGpuMem(const PackagePtr& p) {
  auto texture = std::make_shared<cud::CudTexture>();
  auto resource = std::make_shared<cud::CudGraphicResource>();
  p->prevSrcIndex = p->srcIndex;
  p->srcIndex = (p->srcIndex + 1) % static_cast<int32_t>(srcMems_.size());
  texture->SetDesc(kClamp, kLinear, kNormalizedRead, 1);
  Status s = mapGlTexture(*srcMems_[p->srcIndex], 0, "src", *resource, *texture, cud::CudTexture::kUsageTexture);
  if (!s.ok()) return s;
  p->prevSrcTex = p->srcTex;
  p->srcTex = texture;
  p->prevSrcResource = p->srcResource;
  p->srcResource = resource;
  return Status();
}

Status SingleImageHdrCuda::CreateCudSurfaceFromGpuMem(const PackagePtr& p) {
  auto surface = std::make_shared<cud::CudTexture>();
  auto resource = std::make_shared<cud::CudGraphicResource>();
  p->dstIndex = 0;
  p->prevDstIndex = 0;
  // Write-discard tells CUDA that the old contents are not read and will be replaced completely,
  // so the kernel has to write the whole destination.
  Status s = mapGlTexture(*dstMems_[p->dstIndex], cudaGraphicsRegisterFlagsWriteDiscard, "dst", *resource, *surface,
                          cud::CudTexture::kUsageSurface);
  if (!s.ok()) return s;
  p->dstSurface = surface;
  p->dstResource = resource;
  // Equal current and previous handles make ReleaseGlInteropResources drop both.
  p->prevDstResource = p->dstResource;
  return Status();
}

// Drops the previous source, and the current one only if it is the same object. In a running
// sequence frame k therefore stays mapped while k - 1 is let go; callers that want everything
// released set the two equal first. Each texture or surface is reset before the resource whose
// array it lies over.
Status SingleImageHdrCuda::ReleaseGlInteropResources(const PackagePtr& p) {
  if (p->srcTex == p->prevSrcTex) p->srcTex.reset();
  p->prevSrcTex.reset();
  if (p->srcResource == p->prevSrcResource) p->srcResource.reset();
  p->prevSrcResource.reset();
  p->dstSurface.reset();
  if (p->dstResource == p->prevDstResource) p->dstResource.reset();
  p->prevDstResource.reset();
  return Status();
}

// Processes one shared frame. A single source is finished within its own call, so there is nothing
// to flush; several sources run one frame behind, and flush writes the last one.
Status SingleImageHdrCuda::UpdateSharedResouce(bool flush) {
  if (srcMems_.empty()) return Status(kUninited);
  // Never attach a package the set-up did not make for these sources.
  if (!ready_ || !sharedPackage_ || sharedPackage_->grayRing.size() != srcMems_.size()) return refused();
  if (pixelFormat_ == kPixelBGR24) return logged(Status(kInvalidParam, "BGR24 is not supported on shared textures"));
  if (srcMems_.size() == 1) {
    if (flush) return Status(kEof);
    return HdrSingleSrcGlTexture(sharedPackage_);
  }
  if (!flush) return HdrMultiSrcGlTexture(sharedPackage_);
  if (!pendingPackage_) return Status(kEof);
  const PackagePtr p = pendingPackage_;
  pendingPackage_.reset();
  // The last frame has no successor to push it into the previous place, so it is moved there by
  // hand. Its E is already in the package, computed at the end of the last HdrMultiSrcGlTexture
  // call.
  p->prevGraySlot = p->graySlot;
  cv::resize(p->grayRing[p->graySlot], p->fullGray, p->fullGray.size(), 0, 0, cv::INTER_LINEAR);
  p->prevSrcIndex = p->srcIndex;
  p->kind = 3;
  p->prevSrcTex = p->srcTex;
  p->prevSrcResource = p->srcResource;
  Status s = CreateCudSurfaceFromGpuMem(p);
  if (s.ok()) {
    SubmitTask(p);
    WaitTask(p);
    s = collectedStatus(p);
  }
  ReleaseGlInteropResources(p);
  return s;
}

// Runs both device tasks of a frame on one package, with the CPU analysis between them: kind 2
// yields the grey and skin, from which E is computed, and kind 3 uses E to write the destination.
Status SingleImageHdrCuda::HdrSingleSrcGlTexture(const PackagePtr& p) {
  if (srcMems_.size() != 1) return Status(kInvalidParam);
  p->srcIndex = 0;
  AttachPackage(p);
  p->kind = 2;
  Status s = CreateCudTextureFromGpuMem(p);
  if (!s.ok()) return logged(s);
  p->prevSrcIndex = p->srcIndex;
  SubmitTask(p);
  WaitTask(p);
  s = collectedStatus(p);
  if (s.ok()) {
    cv::Mat none;
    // No source image is passed, since the kind 2 task has already put the grey, and the skin if
    // enabled, where the base's fields point.
    calcEnhancedGray(cv::Mat(), none);
    p->kind = 3;
    p->prevSrcTex = p->srcTex;
    p->prevSrcResource = p->srcResource;
    s = CreateCudSurfaceFromGpuMem(p);
  }
  if (s.ok()) {
    p->prevGraySlot = p->graySlot;
    cv::resize(p->grayRing[p->prevGraySlot], p->fullGray, p->fullGray.size(), 0, 0, cv::INTER_LINEAR);
    SubmitTask(p);
    WaitTask(p);
    s = collectedStatus(p);
  }
  // Also after a failure: the textures go back to OpenGL.
  p->prevSrcTex = p->srcTex;
  p->prevSrcResource = p->srcResource;
  ReleaseGlInteropResources(p);
  return s;
}

// Overlaps two frames on one package. While the worker reduces frame k, the caller enlarges the
// grey of k - 1; while the worker colours k - 1, the caller computes E for k. The first call has
// nothing owed and returns kEagain; each later successful one has written the frame before it.
Status SingleImageHdrCuda::HdrMultiSrcGlTexture(const PackagePtr& p) {
  Status result(kEagain);
  AttachPackage(p);
  p->kind = 2;
  Status s = CreateCudTextureFromGpuMem(p);
  if (!s.ok()) return logged(s);
  SubmitTask(p);
  const bool owed = pendingPackage_ != nullptr;
  if (owed) {
    // Frame k - 1's grey (another ring image than the one being written).
    cv::resize(p->grayRing[p->prevGraySlot], p->fullGray, p->fullGray.size(), 0, 0, cv::INTER_LINEAR);
  }
  WaitTask(p);
  s = collectedStatus(p);
  if (s.ok() && owed) {
    // Changed only after WaitTask, because the worker reads the kind from the same package.
    p->kind = 3;
    s = CreateCudSurfaceFromGpuMem(p);
    if (s.ok()) {
      SubmitTask(p);
      // Frame k - 1's E must be on the device before frame k's is written
      // into the same host image.
      WaitInputsTaken(p);
    }
  }
  if (!s.ok()) {
    // The stream starts anew; the textures go back to OpenGL.
    pendingPackage_.reset();
    p->prevSrcTex = p->srcTex;
    p->prevSrcResource = p->srcResource;
    ReleaseGlInteropResources(p);
    return s;
  }
  cv::Mat none;
  // Writes frame k's E over that of k - 1 in the shared host image, which the wait above has made
  // free.
  calcEnhancedGray(cv::Mat(), none);
  if (owed) {
    WaitTask(p);
    s = collectedStatus(p);
    ReleaseGlInteropResources(p);
    // Cleared before the status check: if writing frame k - 1 failed, no frame is owed and the
    // next call starts again with kEagain.
    pendingPackage_.reset();
    if (!s.ok()) return s;
    result = Status();
  }
  // Marks frame k as owed: its grey, E and mapped texture stay in the package until the next call
  // or a flush.
  pendingPackage_ = p;
  return result;
}

}  // namespace rir
