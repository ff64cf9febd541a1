// atelier::AsyncThumbnailService: the one worker thread that makes every
// thumbnail picture of the program (footage grid, clip strip, timeline).
// Requesters on the GUI thread queue tasks; the worker prepares each task
// (camera metadata, offset, view kind, render size, source frames), draws it
// with its own offscreen renderer through a render model chosen for the
// footage, crops it to a square when asked, stores the RGBA image and
// announces it with thumbnailReady. The owner named in the task then takes
// the image out with takeThumbnail.
//
// The thread runs only once started (the program starts it at start-up when
// "preference/thumbnail_service_enabled" is true); until then requests wait.
// A stopped service stays stopped. At exit (the application object's end, or
// the service's own destruction) the worker is stopped and waited for.
#pragma once

#include <QList>
#include <QMutex>
#include <QThread>
#include <QVector>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "thumbnail/thumbnail_task.h"

namespace Oryol {
class OffscreenEnv;
}
namespace orxrender {
class OffscreenRender;
class RenderModel;
class SequenceSource;
}  // namespace orxrender

namespace atelier {

class CorvaMetaData;
class FrameExtractor;

class AsyncThumbnailService : public QThread {
  Q_OBJECT

 public:
  static AsyncThumbnailService& instance();
  ~AsyncThumbnailService() override;

  // Starts the worker when the workspace setting allows it (once); true when
  // the worker runs afterwards.
  bool startIfEnabled();
  // GUI thread: queues a copy of the request (no check for duplicates). The
  // queued requests of an owner go when the owner is destroyed, so that no
  // answer names an object that no longer exists.
  void addTask(const ThumbnailTask& task);
  // Drops every queued timeline request (kind 1).
  void clearTimelineTasks();
  // The requests still waiting in the queue, of one owner (null: of all).
  int queuedTaskCount(const QObject* owner = nullptr) const;
  // Drops the queued timeline requests, ends the worker's loop and stops the
  // frame extractor (after a running extraction). Kind-0 requests stay
  // queued, never processed.
  void stop();
  // The first stored result with these five values, removed from the list;
  // empty for an empty path, a negative clip id or no match.
  std::shared_ptr<AVFrame> takeThumbnail(const QString& filePath, int clipId, int width, int height,
                                         qint64 timeStampMs);
  bool isStopped() const { return !running_.load(); }
  // Whether the service holds a video's decoders (its frame extractor):
  // from a video's first request until a second passes without one.
  bool holdsDecoders() const;
  // QThread::wait, then the worker's own lock: what the worker wrote is seen.
  void waitForWorker();

  // The square image of a rendered frame: viewKind 3 puts the middle of each
  // eye's half side by side; 1 and 2 cut the centred side x side region (an
  // already square frame is kept). Parts of the canvas outside the frame stay
  // opaque black. viewKind 0 (or no frame) returns the frame unchanged.
  static std::shared_ptr<AVFrame> cropToSquare(const std::shared_ptr<AVFrame>& frame, int viewKind, int side);
  // The render size of a square request for wide-angle footage, by the
  // display aspect of the metadata.
  static void adjustWideAngleRenderSize(const std::shared_ptr<CorvaMetaData>& metadata, ThumbnailTask& task);

  // Diagnostics: called on the worker after each task's render model was
  // chosen, with the prepared task and the renderer's root model.
  using ModelObserver = std::function<void(const ThumbnailTask&, const std::shared_ptr<orxrender::RenderModel>&)>;
  void setModelObserver(ModelObserver observer);

  // The longest a task waits for the frames of its footage (15 s unless
  // set); a task whose frames do not come within it fails.
  void setTaskTimeLimit(std::chrono::milliseconds limit) { taskTimeLimit_ = limit; }

 private slots:
  void dropTasksOf(QObject* owner);

 signals:
  void thumbnailReady(QString file_path, int clip_id, QObject* owner, int width, int height,
                      qlonglong timeStamp = 0);
  // A task that gives no picture (no frame within the time limit, damaged or
  // unreadable footage, nothing to draw): every processed task ends with
  // thumbnailReady or this. `cause` names the file and why where a photo was
  // refused (empty otherwise).
  void thumbnailFailed(QString file_path, int clip_id, QObject* owner, int width, int height,
                       qlonglong timeStamp = 0, QString cause = QString());

 protected:
  void run() override;

 private:
  AsyncThumbnailService();
  static void stopAtExit();

  // How long the worker waits without a request before it lets the video's
  // decoders go.
  static constexpr std::chrono::milliseconds kIdleRelease{1000};
  // Stops and drops the frame extractor (worker only), returning the freed
  // memory to the system.
  void releaseDecoders();
  bool setupRender();
  void releaseRender();
  void resizeOffscreenRender(const ThumbnailTask& task);
  // True when the task's picture was stored and announced.
  bool processTask(ThumbnailTask& task);
  void preprocessTask(ThumbnailTask& task);
  void preprocessVideo(ThumbnailTask& task, const std::shared_ptr<CorvaMetaData>& metadata);
  void preprocessGroup(ThumbnailTask& task);
  void updateRenderModel(const ThumbnailTask& task);
  static void applySquareViewMode(const std::shared_ptr<orxrender::RenderModel>& model);

  std::shared_ptr<Oryol::OffscreenEnv> env_;
  std::shared_ptr<orxrender::OffscreenRender> render_;
  std::shared_ptr<orxrender::SequenceSource> source_;
  std::shared_ptr<orxrender::RenderModel> model_;
  std::shared_ptr<FrameExtractor> extractor_;
  // The footage path the extractor was built for (under the extractor mutex).
  QString extractorPath_;
  QList<ThumbnailTask*> queue_;
  QVector<ThumbnailResult> results_;
  std::atomic<bool> running_{true};
  std::chrono::milliseconds taskTimeLimit_{15000};
  std::mutex resultMutex_;
  mutable std::mutex queueMutex_;
  mutable std::mutex extractorMutex_;
  std::mutex workerMutex_;  // held by the worker for its whole run
  std::condition_variable queueCondition_;
  // The identity of the current render model (worker only).
  std::string lastOffset_;
  QString lastPath_;
  int32_t lastSquare_ = 0;
  int32_t lastViewKind_ = 0;
  std::mutex observerMutex_;
  ModelObserver observer_;
};

}  // namespace atelier
