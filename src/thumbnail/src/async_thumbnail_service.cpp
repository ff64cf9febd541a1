/*
 * Turns queued tasks into RGBA pictures on one worker thread. Tasks are copied into a locked
 * queue; the worker takes them oldest first, has each one prepared, renders its frame group off
 * screen and stores the image until a caller takes it. Success and failure are both reported by
 * signals. The GL objects are made, used and ended inside the worker's run, while the queue,
 * results, observer and extractor each have a mutex of their own. Shutdown takes two steps: stop()
 * tells the worker to end, waitForWorker() waits until it has.
 */
#include "thumbnail/async_thumbnail_service.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/quaternion.hpp>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "Engine/Offscreen/OffscreenEnv.h"
#include "RenderModel/SphereRenderModel.h"
#include "Renderer/OffscreenRender.h"
#include "Source/SequenceSource.h"
#include "Util/BaseCameraController.h"
#include "av_toolbox/frame_util.h"
#include "av_toolbox/media_sample.h"
#include "knifebase/MemoryRelease.h"
#include "llog/llog.h"
#include "models/workspace_settings.h"
#include "thumbnail/frame_extractor.h"

namespace atelier {

AsyncThumbnailService& AsyncThumbnailService::instance() {
  static AsyncThumbnailService service;
  return service;
}

AsyncThumbnailService::AsyncThumbnailService() {
  // The worker's GL context must end while the application's platform still
  // exists: the application object's end stops and waits for the worker.
  if (QCoreApplication::instance()) qAddPostRoutine(&AsyncThumbnailService::stopAtExit);
}

AsyncThumbnailService::~AsyncThumbnailService() {
  // Destroying a running QThread aborts the program.
  stop();
  waitForWorker();
  // stop() deletes the timeline tasks alone and the worker leaves its loop without emptying the
  // queue, so the remaining raw pointers are freed here, once the worker has ended.
  qDeleteAll(queue_);
  queue_.clear();
}

// Can run twice, from the application's post routine and from atexit; the second run finds nothing
// left to stop and a wait that returns at once.
void AsyncThumbnailService::stopAtExit() {
  AsyncThumbnailService& service = instance();
  service.stop();
  service.waitForWorker();
}

void AsyncThumbnailService::waitForWorker() {
  wait();
  // The worker holds this lock for its whole run: taking it after the wait
  // orders everything the worker did before what follows here (QThread's
  // own wait does so too, through locks no race detector sees).
  std::lock_guard<std::mutex> lock(workerMutex_);
}

// A worker that has finished is not started again, nor is one that had not yet run when stop()
// cleared running_.
bool AsyncThumbnailService::startIfEnabled() {
  if (!isRunning() && !isFinished() && running_.load() && WorkspaceSettings::instance().thumbnailServiceEnabled())
    start(QThread::InheritPriority);
  return isRunning();
}

void AsyncThumbnailService::addTask(const ThumbnailTask& task) {
  auto* copy = new ThumbnailTask(task);
  // The fields from here on belong to the preparation; resetting them keeps a requester's reused
  // task from bringing in an old size, matrix or frame group.
  copy->offset.clear();
  copy->renderWidth = -1;
  copy->renderHeight = -1;
  copy->viewMatrix = glm::mat4(1.0f);
  copy->frameGroup.reset();
  if (task.owner) {
    // UniqueConnection refuses duplicates, so an owner with fifty tasks still triggers one sweep
    // of the queue when it is destroyed.
    connect(task.owner, &QObject::destroyed, this, &AsyncThumbnailService::dropTasksOf, Qt::UniqueConnection);
  }
  std::lock_guard<std::mutex> lock(queueMutex_);
  queue_.append(copy);
  queueCondition_.notify_all();
}

void AsyncThumbnailService::dropTasksOf(QObject* owner) {
  std::lock_guard<std::mutex> lock(queueMutex_);
  for (auto it = queue_.begin(); it != queue_.end();) {
    // The owner is compared as an address and not dereferenced: by the time destroyed is emitted,
    // its derived parts are gone.
    if ((*it)->owner == owner) {
      delete *it;
      it = queue_.erase(it);
    } else {
      ++it;
    }
  }
}

// A null owner counts the tasks of all requesters. The task the worker is busy with has left the
// queue and is not counted.
int AsyncThumbnailService::queuedTaskCount(const QObject* owner) const {
  std::lock_guard<std::mutex> lock(queueMutex_);
  int count = 0;
  for (const ThumbnailTask* task : queue_)
    if (!owner || task->owner == owner) ++count;
  return count;
}

void AsyncThumbnailService::clearTimelineTasks() {
  std::lock_guard<std::mutex> lock(queueMutex_);
  for (auto it = queue_.begin(); it != queue_.end();) {
    if ((*it)->kind == 1) {
      delete *it;
      it = queue_.erase(it);
    } else {
      ++it;
    }
  }
}

void AsyncThumbnailService::releaseDecoders() {
  std::shared_ptr<FrameExtractor> extractor;
  {
    std::lock_guard<std::mutex> lock(extractorMutex_);
    // Moved out under the lock but stopped after it, so that holdsDecoders() and stop() need not
    // wait while reader threads are joined.
    extractor = std::move(extractor_);
    extractorPath_.clear();
  }
  if (!extractor) return;
  extractor->Stop();
  extractor.reset();
  // Comes after the reset, so that what the extractor freed can be handed back too.
  knife::ReleaseFreedMemory();
}

bool AsyncThumbnailService::holdsDecoders() const {
  std::lock_guard<std::mutex> lock(extractorMutex_);
  return extractor_ != nullptr;
}

void AsyncThumbnailService::stop() {
  clearTimelineTasks();
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    // Set under the queue lock although it is atomic: otherwise the worker could test its wait
    // condition, miss this change and the notify, and then sleep on.
    running_.store(false);
    queueCondition_.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(extractorMutex_);
    // Answers the extractor's open requests with null, which wakes a worker waiting in its
    // Extract. As running_ is already false, the worker then ends without reporting that task as
    // failed.
    if (extractor_) extractor_->Stop();
    extractor_.reset();
    extractorPath_.clear();
  }
  JoinAbandonedReaders();
}

// Hands over the oldest match and removes it, so each stored picture is taken once. Width and
// height must be those of the request: a square asked for as 200 x 100 is found under 200 x 100,
// though its image is 100 x 100.
std::shared_ptr<AVFrame> AsyncThumbnailService::takeThumbnail(const QString& filePath, int clipId, int width,
                                                              int height, qint64 timeStampMs) {
  if (filePath.isEmpty() || clipId < 0) return nullptr;
  std::lock_guard<std::mutex> lock(resultMutex_);
  for (int i = 0; i < results_.size(); ++i) {
    const ThumbnailResult& r = results_[i];
    if (r.clipId == clipId && r.filePath == filePath && r.width == width && r.height == height &&
        r.timeStampMs == timeStampMs) {
      std::shared_ptr<AVFrame> image = r.image;
      results_.remove(i);
      return image;
    }
  }
  return nullptr;
}

void AsyncThumbnailService::setModelObserver(ModelObserver observer) {
  std::lock_guard<std::mutex> lock(observerMutex_);
  observer_ = std::move(observer);
}

bool AsyncThumbnailService::setupRender() {
  env_ = std::make_shared<Oryol::OffscreenEnv>();
  if (!env_->IsValid()) {
    LLOG(ERROR) << "AsyncThumbnailService: no offscreen OpenGL context, no thumbnail is drawn";
    return false;
  }
  source_ = std::make_shared<orxrender::SequenceSource>(false);
  source_->appContext = env_->GetAppContext();
  source_->Init();
  return true;
}

// The context goes last, because the source and the renderer are shut down while it still exists.
// Also copes with a setupRender() that failed halfway.
void AsyncThumbnailService::releaseRender() {
  if (source_) {
    source_->Deinit();
    source_.reset();
  }
  if (render_) {
    render_->Deinit();
    render_.reset();
  }
  model_.reset();
  env_.reset();
}

void AsyncThumbnailService::resizeOffscreenRender(const ThumbnailTask& task) {
  if (render_) {
    render_->Deinit();
    render_.reset();
  }
  render_ = std::make_shared<orxrender::OffscreenRender>(task.renderWidth, task.renderHeight, true);
  render_->SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  render_->SetPreferOryolTextureReader(true);
  render_->Init(env_->GetAppContext(), nullptr);
  render_->ResolvePixelFormat({AV_PIX_FMT_RGBA});
}

void AsyncThumbnailService::run() {
  std::lock_guard<std::mutex> worker(workerMutex_);
  // Without a context the loop still runs, so each request is answered with thumbnailFailed
  // instead of staying queued.
  const bool canRender = setupRender();
  // Qt keeps the current GL context in storage it made while the context
  // was set up; an exit without the application object's end destroys that
  // storage before this function-static service. Registered now, the stop
  // runs before that storage goes.
  static std::once_flag atExit;
  std::call_once(atExit, [] { std::atexit(&AsyncThumbnailService::stopAtExit); });
  while (true) {
    if (!running_.load()) break;
    ThumbnailTask task;
    {
      std::unique_lock<std::mutex> lock(queueMutex_);
      // A second without requests: the video's decoders and their frames go
      // (a strip that is full asks for nothing more), and the freed memory
      // back to the system; the next request opens the file again.
      if (!queueCondition_.wait_for(lock, kIdleRelease, [this] { return !queue_.isEmpty() || !running_.load(); })) {
        // Stopping the readers may take a while; addTask() must not block on the queue lock
        // meanwhile.
        lock.unlock();
        releaseDecoders();
        lock.lock();
        // The condition is tested before sleeping, so a task added while the lock was released is
        // picked up at once.
        queueCondition_.wait(lock, [this] { return !queue_.isEmpty() || !running_.load(); });
      }
      if (!running_.load()) break;
      ThumbnailTask* next = queue_.takeFirst();
      task = std::move(*next);
      delete next;
    }
    if (!(canRender && processTask(task)) && running_.load()) {
      LLOG(ERROR) << "AsyncThumbnailService: no thumbnail of " << task.filePath.toLocal8Bit().constData() << " at "
                  << task.timeStampMs << " ms";
      emit thumbnailFailed(task.filePath, task.clipId, task.owner, task.width, task.height, task.timeStampMs,
                           QString::fromLocal8Bit(task.failure.c_str()));
    }
  }
  releaseRender();
}

bool AsyncThumbnailService::processTask(ThumbnailTask& task) {
  preprocessTask(task);
  // The renderer's size is fixed when it is built, so it is kept for tasks of equal size and
  // rebuilt for another.
  if (running_.load() && task.renderWidth > 0 && task.renderHeight > 0 &&
      (!render_ || render_->GetWidth() != task.renderWidth || render_->GetHeight() != task.renderHeight))
    resizeOffscreenRender(task);
  if (!render_) return false;
  updateRenderModel(task);
  {
    std::lock_guard<std::mutex> lock(observerMutex_);
    // Runs on the worker with observerMutex_ held: an observer that called setModelObserver()
    // would deadlock.
    if (observer_) observer_(task, render_->GetRootRenderModel());
  }
  if (running_.load()) {
    if (auto* sphere = dynamic_cast<orxrender::SphereRenderModel*>(model_.get())) {
      // The inverse of a view matrix is the camera's own pose: a view matrix turning by 30 degrees
      // about y gives an orientation of -30 degrees.
      const glm::quat orientation = glm::normalize(glm::quat_cast(glm::inverse(task.viewMatrix)));
      sphere->GetCameraController()->SetOrientation(orientation);
    }
  }
  if (!task.frameGroup) return false;
  std::shared_ptr<AVFrame> frame = cor::NewVideoFrame(task.renderWidth, task.renderHeight, AV_PIX_FMT_RGBA, 1);
  if (!frame) return false;
  source_->PushFrameGroup(task.frameGroup);
  // A push that gives no new frame (a group without samples) would deliver
  // unrendered pixels: such a task is dropped like the other failures.
  if (!source_->HasNewFrame()) return false;
  source_->Update();
  if (!render_->GetRootRenderModel()) return false;
  render_->UpdateFrameGroup(source_->GetFrameGroup());
  // The sample wraps the frame, so the pixels land in the image that is cropped and stored below.
  if (!render_->RenderToSample(cor::NewMediaSampleWithFrame(frame))) {
    LLOG(ERROR) << "AsyncThumbnailService: the thumbnail could not be read back";
    return false;
  }
  if (task.square == 1 && task.viewKind != 0) frame = cropToSquare(frame, task.viewKind, task.height);
  if (!frame) return false;
  {
    std::lock_guard<std::mutex> lock(resultMutex_);
    results_.append(ThumbnailResult{task.filePath, task.clipId, task.timeStampMs, task.width, task.height, frame});
  }
  // Emitted after the result is stored and its lock released, so a directly connected slot can
  // call takeThumbnail() from here.
  emit thumbnailReady(task.filePath, task.clipId, task.owner, task.width, task.height, task.timeStampMs);
  return true;
}

// Cuts without scaling. View kind 0, a side of zero or less, and a non-stereo frame that is
// already square give the frame back unchanged.
std::shared_ptr<AVFrame> AsyncThumbnailService::cropToSquare(const std::shared_ptr<AVFrame>& frame, int viewKind,
                                                            int side) {
  if (!frame || viewKind == 0 || side <= 0) return frame;
  const int w = frame->width, h = frame->height;
  if (viewKind != 3 && w == h) return frame;
  std::shared_ptr<AVFrame> canvas = cor::NewVideoFrame(side, side, AV_PIX_FMT_RGBA, 1);
  if (!canvas) return nullptr;
  for (int y = 0; y < side; ++y) {
    uint8_t* row = canvas->data[0] + size_t(y) * canvas->linesize[0];
    for (int x = 0; x < side; ++x) {
      // Opaque black first: whatever the copies don't cover, as with a frame smaller than the
      // canvas, stays a black border.
      row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = 0;
      row[4 * x + 3] = 255;
    }
  }
  // Copies the source columns [sx, sx + n) of rows [sy, sy + rows) to the
  // canvas from column dx, clipped to both the frame and the canvas.
  const auto copy = [&](int sx, int sy, int dx, int n, int rows) {
    const int x0 = std::max({0, sx, sx + (0 - dx)}), x1 = std::min({w, sx + n, sx + (side - dx)});
    if (x1 <= x0) return;
    for (int r = 0; r < rows && r < side; ++r) {
      const int srcY = sy + r;
      if (srcY < 0 || srcY >= h) continue;
      const uint8_t* src = frame->data[0] + size_t(srcY) * frame->linesize[0] + 4 * size_t(x0);
      uint8_t* dst = canvas->data[0] + size_t(r) * canvas->linesize[0] + 4 * size_t(dx + (x0 - sx));
      std::memcpy(dst, src, 4 * size_t(x1 - x0));
    }
  };
  if (viewKind == 3) {
    // Takes the middle half of each eye's picture. With w = 400 and side = 200, columns 50 to 149
    // go to canvas columns 0 to 99, and 250 to 349 go to 100 to 199. For an odd side the right
    // part gets the extra column: 101 splits into 50 and 51.
    copy(w / 8, 0, 0, std::min(w / 4, side / 2), side);
    copy(5 * w / 8, 0, side / 2, std::min(w / 4, side - side / 2), side);
  } else if (w < h) {
    copy(0, (h - w) / 2, 0, side, side);
  } else {
    // Centred when side equals the frame's height: a 200 x 100 frame with side 100 gives columns
    // 50 to 149.
    copy((w - h) / 2, 0, 0, side, side);
  }
  return canvas;
}

}  // namespace atelier
