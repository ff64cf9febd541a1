/*
 * Turns groups of decoded video samples into textures, either on a loader thread with its own
 * shared GL context or, in synchronous mode, on the render thread. A pushed group waits in
 * loadingFrameQueue_, is converted, scaled and uploaded by loadSampleGroup, and moves to
 * loadedFrameQueue_, from which Update hands it out as MediaTextures. mutex_ guards both queues,
 * and cond_ wakes blocked pushers as well as the loader. Init comes first, and Update may be
 * called only after PrepareAndCheckUpdate has returned true. Stop ends the loading for good, and
 * Deinit or the destructor then waits for the thread.
 */
#include "Media/VideoTexture.h"

#include <algorithm>
#include <chrono>

#include <QOpenGLContext>

#include "Engine/Offscreen/OffscreenEnv.h"
#include "Gfx/GLFunctions.h"
#include "Media/ColorFormat.h"
#include "Media/TextureLoader/CudaNV12TextureLoader.h"
#include "Media/TextureLoader/Nv12TextureLoader.h"
#include "Media/TextureLoader/RgbTextureLoader.h"
#include "Media/TextureLoader/Yuv420pTextureLoader.h"
#include "Util/TextureUtils.h"
#include "av_toolbox/media_sample.h"
#include "av_toolbox/scaler.h"
#include "llog/llog.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace orxrender {

namespace {

// The main samples come first, then csSamples. Loading and Update both use this order, so texture
// i belongs to sample i.
TextureFramePool::Samples allSamples(const cor::VideoSampleGroup& group) {
  TextureFramePool::Samples samples = group.samples;
  samples.insert(samples.end(), group.csSamples.begin(), group.csSamples.end());
  return samples;
}

// A software frame with a side longer than the renderer's texture limit
// (a panorama of 20000 x 10000 against llvmpipe's 16384) scaled to fit,
// keeping its shape and its metadata; other samples as they are. A frame
// that cannot be scaled is kept, and its upload refuses it.
std::shared_ptr<cor::MediaSample> fitToTextureLimit(const std::shared_ptr<cor::MediaSample>& sample,
                                                    int64_t maxSide) {
  const std::shared_ptr<AVFrame> frame = sample->GetFrame();
  // A limit of 0 or less counts as unknown and leaves the frame alone.
  if (maxSide <= 0 || frame->hw_frames_ctx != nullptr || (frame->width <= maxSide && frame->height <= maxSide))
    return sample;
  // The longer side sets the scale: 32768 x 16384 against a limit of 16384 gives 0.5, so the
  // result is 16384 x 8192.
  const double scale = static_cast<double>(maxSide) / std::max(frame->width, frame->height);
  // Even sides, for the chroma planes.
  const int width = std::max(2, static_cast<int>(frame->width * scale) & ~1);
  // Rounding down to even can reach 0, which the lower bound prevents: a height of 3 at scale 0.5
  // becomes 1, then 0, then 2.
  const int height = std::max(2, static_cast<int>(frame->height * scale) & ~1);
  cor::Scaler scaler(width, height, frame->format, SWS_AREA);
  std::shared_ptr<AVFrame> scaled;
  if (!scaler.EnsureContext(frame) || scaler.ScaleFrame(frame, scaled) < 0 || !scaled) {
    LLOG(ERROR) << "a frame of " << frame->width << "x" << frame->height
                << " is larger than the renderer's textures (" << maxSide << ") and could not be scaled";
    return sample;
  }
  LLOG(INFO) << "a frame of " << frame->width << "x" << frame->height << " scaled to " << width << "x" << height
             << ": the renderer's textures hold at most " << maxSide;
  auto out = cor::NewMediaSampleWithFrame(scaled);
  out->SetMeta(sample->GetMeta());
  return out;
}

// The format a software YUV frame that no loader takes is converted to: its
// chroma layout at 10 bits (the 4:2:2 and 4:4:4 layouts load at 10 bits in
// either range), else planar 4:2:0. -1 for a frame that loads as it is or
// that is no planar YUV.
int loadableFormatOf(const AVFrame& f) {
  if (f.hw_frames_ctx != nullptr || MakeColorFormat(f.format, f.color_range) != UNDEFINED_FORMAT) return -1;
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f.format));
  // RGB, palette, hardware and bitstream formats are left out, and fewer than three components
  // rules out grey.
  if (!d || (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)) ||
      d->nb_components < 3)
    return -1;
  // The shifts tell the layout: 1 and 0 mean chroma of half width and full height (4:2:2), 0 and 0
  // mean full size (4:4:4). Others, such as 4:1:1 with 2 and 0, end up as 4:2:0.
  if (d->log2_chroma_w == 1 && d->log2_chroma_h == 0) return AV_PIX_FMT_YUV422P10LE;
  if (d->log2_chroma_w == 0 && d->log2_chroma_h == 0) return AV_PIX_FMT_YUV444P10LE;
  return AV_PIX_FMT_YUV420P;
}

}  // namespace

// Keeps one scaler along with the size and formats it was built for, so that a run of like frames
// builds it only once.
struct VideoTexture::FormatConverter {
  int width = 0, height = 0, from = -1, to = -1;
  std::unique_ptr<cor::Scaler> scaler;

  // The sample converted when its format loads in no loader; as it is
  // otherwise, or when it cannot be converted (its upload then refuses it).
  std::shared_ptr<cor::MediaSample> Convert(const std::shared_ptr<cor::MediaSample>& sample) {
    const std::shared_ptr<AVFrame> frame = sample->GetFrame();
    const int target = loadableFormatOf(*frame);
    if (target < 0) return sample;
    // A change of size, source format or target builds a new scaler. The log line below sits in
    // this branch, so it appears per change and not per frame.
    if (!scaler || width != frame->width || height != frame->height || from != frame->format || to != target) {
      scaler = std::make_unique<cor::Scaler>(frame->width, frame->height, target, SWS_POINT);
      width = frame->width;
      height = frame->height;
      from = frame->format;
      to = target;
      LLOG(INFO) << "frames of " << ColorFormatFailureText(frame->format, frame->color_range) << " converted to "
                 << av_get_pix_fmt_name(static_cast<AVPixelFormat>(target));
    }
    std::shared_ptr<AVFrame> converted;
    if (!scaler->EnsureContext(frame) || scaler->ScaleFrame(frame, converted) < 0 || !converted) {
      LLOG(ERROR) << "a frame of " << ColorFormatFailureText(frame->format, frame->color_range)
                  << " could not be converted";
      return sample;
    }
    auto out = cor::NewMediaSampleWithFrame(converted);
    out->SetMeta(sample->GetMeta());
    return out;
  }
};

// Starts no thread; Init does that in asynchronous mode.
VideoTexture::VideoTexture(bool async, uint64_t capacity) : queueCapacity_(capacity), async_(async) {}

VideoTexture::~VideoTexture() {
  // The loader thread uses this object's members, so it must have ended before they are torn down.
  if (async_) {
    if (!stopped_) Stop();
    if (loaderThread_.joinable()) loaderThread_.join();
  }
  {
    // Taking the lock waits for a callback that is still running.
    std::lock_guard<std::mutex> lock(callbackMutex_);
    loadedCallback_ = nullptr;
  }
  // In asynchronous mode the loader thread has already released these three while its context
  // existed; what is left here belongs to synchronous mode without a Deinit.
  loaderEnv_.reset();
  framePool_.reset();
  loaders_.clear();
}

Oryol::Gfx* VideoTexture::gfx() const {
  CHECK(this->appContext != nullptr) << "this->appContext";
  return appContext->gfx();
}

void VideoTexture::SetLoadedCallback(LoadedCallback callback) {
  std::lock_guard<std::mutex> lock(callbackMutex_);
  loadedCallback_ = std::move(callback);
}

// Includes the group being loaded now, since it stays at the front of the queue until its upload
// ends.
size_t VideoTexture::LoadingCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return loadingFrameQueue_.size();
}

size_t VideoTexture::LoadedCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return loadedFrameQueue_.size();
}

// Runs on the thread that will do the uploads, with that thread's context.
void VideoTexture::setupLoaders(Oryol::AppContext* ctx) {
  if (loaderFactory_) {
    loaders_ = loaderFactory_(ctx, async_);
  } else {
    loaders_ = {std::make_shared<CudaNV12TextureLoader>(ctx, async_), std::make_shared<Nv12TextureLoader>(ctx, async_),
                std::make_shared<Yuv420pTextureLoader>(ctx, async_, 0),
                std::make_shared<Yuv420pTextureLoader>(ctx, async_, 1),
                std::make_shared<Yuv420pTextureLoader>(ctx, async_, 2), std::make_shared<RgbTextureLoader>(ctx, async_)};
  }
  // With a capacity of 3 the pool is given 4: a load starts with at most 2 groups loaded, so
  // those, the one being loaded and the one last taken by Update make 4. The pool also gets the
  // address of loaders_, so it is released before that member goes away.
  framePool_ = std::make_unique<TextureFramePool>(async_ ? queueCapacity_ + 1 : 1, &loaders_);
}

void VideoTexture::Init(Oryol::AppContext* ctx) {
  appContext = ctx;
  // Deinit compares against this in synchronous mode.
  initThreadId_ = std::this_thread::get_id();
  loaders_.clear();
  if (!async_) {
    setupLoaders(appContext);
    return;
  }
  // The loader's context shares objects with the render context and takes
  // its sample count.
  QOpenGLContext* share = QOpenGLContext::currentContext();
  // Stands when there is no valid graphics object to ask.
  int32_t sampleCount = 4;
  if (ctx != nullptr && ctx->gfx() != nullptr && ctx->gfx()->IsValid()) sampleCount = ctx->gfx()->GfxSetup().SampleCount;
  std::promise<void> ready;
  std::future<void> done = ready.get_future();
  // Qt's current context is per thread, so share was read before the thread starts. The thread
  // borrows the local promise by reference, and Init waits below; each way through
  // loaderThreadMain must therefore set it, or Init would hang.
  loaderThread_ = std::thread([this, share, sampleCount, &ready] { loaderThreadMain(share, sampleCount, &ready); });
  done.wait();
}

void VideoTexture::loaderThreadMain(void* shareContext, int32_t sampleCount, std::promise<void>* ready) {
  loaderEnv_ = std::make_unique<Oryol::OffscreenEnv>(static_cast<QOpenGLContext*>(shareContext), sampleCount);
  if (!loaderEnv_->IsValid()) {
    // No context for uploads: nothing is ever loaded, so pushes fail at
    // once (a blocked pusher is woken); the program goes on.
    LLOG(ERROR) << "failed to create the loader's offscreen context";
    loaderEnv_.reset();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Set before the promise, so a push made after Init returns already sees it.
      loaderGone_ = true;
      loadingFrameQueue_.clear();
      cond_.notify_all();
    }
    ready->set_value();
    return;
  }
  setupLoaders(loaderEnv_->GetAppContext());
  ready->set_value();
  runLoadLoop();
  {
    // Loaded tasks hold texture frames, so the queues are emptied while the context still exists.
    std::lock_guard<std::mutex> lock(mutex_);
    loadingFrameQueue_.clear();
    loadedFrameQueue_.clear();
  }
  // Loaders and pool hold GL objects of this context, so the context goes last.
  loaders_.clear();
  framePool_.reset();
  loaderEnv_.reset();
}

bool VideoTexture::PushSampleGroup(const std::shared_ptr<cor::VideoSampleGroup>& group) {
  return PushMediaGroup(std::make_shared<MediaTextureGroup>(group));
}

// Returns whether the group was queued. Policy 0 drops waiting groups to make room, policy 1
// blocks until there is room, and any other value refuses the group.
bool VideoTexture::PushMediaGroup(const std::shared_ptr<MediaTextureGroup>& group) {
  if (stopped_ || loaderGone_) return false;
  auto task = std::make_shared<SampleGroupLoadTask>();
  task->mediaGroup = group;
  // Read once, so a change of policy does not affect a push already under way.
  const int32_t policy = queueFullPolicy_.load();
  std::unique_lock<std::mutex> lock(mutex_);
  if (policy == 0) {
    auto it = loadingFrameQueue_.begin();
    while (it != loadingFrameQueue_.end() && loadingFrameQueue_.size() + loadedFrameQueue_.size() >= queueCapacity_) {
      // Only groups not yet started may go, oldest first; the one being loaded must stay at the
      // front, where the loader expects it. With a capacity of 3 and one group loading, one
      // waiting and one loaded, the waiting one is dropped and the new one takes its place. If
      // nothing can be dropped, the push still goes through and exceeds the capacity.
      if ((*it)->state == 0) {
        it = loadingFrameQueue_.erase(it);
      } else {
        ++it;
      }
    }
    if (loaderGone_) return false;
    loadingFrameQueue_.push_back(task);
    cond_.notify_all();
    return true;
  }
  if (policy == 1) {
    // Room comes from Update and from groups that fail to load; Stop and a missing loader context
    // also end the wait.
    cond_.wait(lock, [&] {
      return stopped_ || loaderGone_ || loadingFrameQueue_.size() + loadedFrameQueue_.size() < queueCapacity_;
    });
    // The wait may have ended because of a stop, so the room is checked again along with the
    // flags.
    if (loadingFrameQueue_.size() + loadedFrameQueue_.size() < queueCapacity_ && !stopped_ && !loaderGone_) {
      loadingFrameQueue_.push_back(task);
      cond_.notify_all();
      return true;
    }
  }
  return false;
}

// The callback runs with callbackMutex_ held, so it must not call SetLoadedCallback. In
// synchronous mode mutex_ is held too, so there it must not push or ask for the counts either.
void VideoTexture::callLoaded(const std::shared_ptr<MediaTextureGroup>& group) {
  std::lock_guard<std::mutex> lock(callbackMutex_);
  if (loadedCallback_) loadedCallback_(group);
}

// Takes one group at a time through the states 0 (waiting), 1 (loading) and 2 (done). The task
// stays queued while it loads, so it keeps counting towards the capacity. A stop takes effect
// between groups; an upload already begun is finished first.
void VideoTexture::runLoadLoop() {
  for (;;) {
    std::shared_ptr<SampleGroupLoadTask> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      while (!stopped_ && (loadingFrameQueue_.empty() || loadedFrameQueue_.size() >= queueCapacity_)) cond_.wait(lock);
      if (stopped_) return;
      task = loadingFrameQueue_.front();
      task->state = 1;
    }
    CHECK(nullptr != task->mediaGroup);
    CHECK(nullptr != task->mediaGroup->GetSampleGroup());
    // Done without mutex_, so pushes and the render thread go on during a slow upload.
    auto frames = loadSampleGroup(task->mediaGroup->GetSampleGroup());
    // Called for failed loads as well, and before the group can be seen in loadedFrameQueue_.
    callLoaded(task->mediaGroup);
    std::lock_guard<std::mutex> lock(mutex_);
    task->textureFrames = std::move(frames);
    task->state = 2;
    CHECK(loadingFrameQueue_.front() == task);
    loadingFrameQueue_.pop_front();
    if (task->textureFrames.empty()) {
      LLOG(INFO) << "drop one sample group because loading failed: "
                 << task->mediaGroup->GetSampleGroup()->DebugString();
      // A dropped group frees room, so blocked pushers are woken. A loaded one only changes
      // queues, which leaves the total as it was.
      cond_.notify_all();
    } else {
      loadedFrameQueue_.push_back(task);
    }
  }
}

// In asynchronous mode this only reports whether a group is ready. In synchronous mode it does the
// loading itself, so it needs the render thread and its context.
bool VideoTexture::PrepareAndCheckUpdate() {
  if (!async_) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Stops at the first group that loads and skips those that fail, so one call uploads no more
    // than is needed for one Update.
    while (loadedFrameQueue_.empty() && !loadingFrameQueue_.empty()) {
      auto task = loadingFrameQueue_.front();
      task->state = 1;
      // State 1 keeps a push from dropping this task while the lock is released.
      lock.unlock();
      CHECK(nullptr != task->mediaGroup);
      CHECK(nullptr != task->mediaGroup->GetSampleGroup());
      auto frames = loadSampleGroup(task->mediaGroup->GetSampleGroup());
      // The uploads ran on the render context itself, behind the engine's state cache.
      gfx()->ResetStateCache();
      lock.lock();
      CHECK(!loadingFrameQueue_.empty());
      CHECK(loadingFrameQueue_.front() == task);
      loadingFrameQueue_.pop_front();
      task->textureFrames = std::move(frames);
      task->state = 2;
      callLoaded(task->mediaGroup);  // callbackMutex_ under mutex_: the one allowed order
      if (task->textureFrames.empty()) {
        cond_.notify_all();
        LLOG(INFO) << "drop one sample group because loading failed";
      } else {
        loadedFrameQueue_.push_back(task);
      }
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  return !loadedFrameQueue_.empty();
}

// An empty result means failure: one unusable sample drops the whole group.
std::vector<std::shared_ptr<TextureFrame>> VideoTexture::loadSampleGroup(
    const std::shared_ptr<cor::VideoSampleGroup>& group) {
  const auto start = std::chrono::steady_clock::now();
  TextureFramePool::Samples samples = allSamples(*group);
  const int64_t maxSide = MaxTextureSide();
  for (auto& sample : samples) {
    // A damaged file can give a frame without a pixel format: the group is
    // dropped rather than the program stopped.
    const AVFrame* f = sample && sample->GetFrame() ? sample->GetFrame().get() : nullptr;
    if (f == nullptr || f->format == -1) return {};
    if (!converter_) converter_ = std::make_shared<FormatConverter>();
    // Replaces entries of the local list only, so the group keeps its original samples. Conversion
    // comes first, so that scaling works on a format the loaders take.
    sample = fitToTextureLimit(converter_->Convert(sample), maxSide);
  }
  // The pool must fit these samples before loadFrames asks it for a slot.
  if (!framePool_->IsReusable(samples)) framePool_->ResetPool(samples);
  auto frames = loadFrames(samples);
  const int64_t ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  // Warns from 71 ms on; the time covers conversion, scaling and the wait for the consumer as well
  // as the upload.
  if (ns >= 71000000) LLOG(WARNING) << "load frame group slow, cost: " << ns / 1000000 << "ms";
  return frames;
}

// Fills one pool slot, all or nothing. A failure returns before Advance, so the next group uses
// the same slot again.
std::vector<std::shared_ptr<TextureFrame>> VideoTexture::loadFrames(const TextureFramePool::Samples& samples) {
  const TextureFramePool::Slot slot = framePool_->CurrentSlot();
  std::vector<std::shared_ptr<TextureFrame>> frames;
  for (size_t i = 0; i < samples.size() && i < slot.size(); i++) {
    const auto& entry = slot[i];
    // No loader was found for this sample.
    if (!entry.second) return {};
    // Only the loader thread races the render thread for a frame; in
    // synchronous mode the render thread refills what it has drawn itself
    // (and nobody signals, so a wait would always run out).
    if (async_ && !entry.first->WaitConsumed()) {
      LLOG(ERROR) << "failed wait texture consumer drawing complete, will overwrite new content";
    }
    if (!entry.second->LoadFrame(samples[i], entry.first)) return {};
    frames.push_back(entry.first);
  }
  // Catches a slot with fewer entries than there are samples, where the loop ended early.
  if (frames.size() != samples.size()) return {};
  if (async_) {
    // The render thread draws these textures from another context, so the uploads must be complete
    // before the group is handed over.
    for (const auto& entry : slot) entry.second->Finish();
    ::glFinish();
  }
  framePool_->Advance();
  return frames;
}

// Takes the oldest loaded group and wraps its frames as textures for the render thread. An empty
// queue stops the program.
std::shared_ptr<MediaTextureGroup> VideoTexture::Update() {
  std::shared_ptr<SampleGroupLoadTask> task;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    CHECK(!loadedFrameQueue_.empty());
    task = loadedFrameQueue_.front();
    loadedFrameQueue_.pop_front();
    // The free place may let both a blocked pusher and the waiting loader continue.
    cond_.notify_all();
  }
  const auto samples = allSamples(*task->mediaGroup->GetSampleGroup());
  CHECK_EQ(samples.size(), task->textureFrames.size());
  std::vector<std::shared_ptr<MediaTexture>> textures(task->textureFrames.size());
  for (size_t i = 0; i < task->textureFrames.size(); i++) {
    const auto& frame = task->textureFrames[i];
    // The size comes from the texture frame, since the sample may have been scaled down for the
    // upload.
    textures[i] = std::make_shared<MediaTexture>(gfx(), frame->GetWidth(), frame->GetHeight(), frame,
                                                 Oryol::Id::InvalidId());
  }
  task->mediaGroup->SetTextures(textures);
  ResetTextureBindings(*gfx());
  return task->mediaGroup;
}

// Only sets the flag and wakes the waiters; it does not wait for the thread. Holding the lock
// keeps a waiter from missing the signal between its check and its sleep. Nothing resets the flag,
// so a stopped object takes no more groups.
void VideoTexture::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  cond_.notify_all();
}

void VideoTexture::releaseLoading() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    loadingFrameQueue_.clear();
    loadedFrameQueue_.clear();
  }
  // The pool points at loaders_, so it goes before they do.
  framePool_.reset();
  loaders_.clear();
}

void VideoTexture::Deinit() {
  if (!stopped_) Stop();
  if (async_) {
    // Joins the loader thread, so this must not be called from the loaded callback, which runs on
    // that thread. The thread has cleaned up after itself by then.
    if (loaderThread_.joinable()) loaderThread_.join();
    return;
  }
  // The GL objects belong to the context of the thread that called Init, so they are released
  // there. Clearing the id afterwards makes a second call do nothing.
  if (initThreadId_ != std::thread::id()) {
    CHECK(initThreadId_ == std::this_thread::get_id()) << "Deinit not in same thead of init";
    releaseLoading();
    initThreadId_ = std::thread::id();
  }
}

}  // namespace orxrender
