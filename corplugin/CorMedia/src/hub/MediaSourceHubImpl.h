// MediaSourceHubImpl: the object behind every MediaSourceHub operation. It
// keeps the registry of prepared clips, one cormedia::FileObject per path,
// and answers the queries from the per-file records.
//
// Frame requests are decoded on the caller's thread and handed, one at a
// time through a single slot, to the one render worker, which renders into
// the caller's buffers; the caller waits (without a time-out: its buffers must
// outlive the worker's writes). A request the worker did not render (the file
// removed meanwhile, a render that failed, no rendering context, the hub
// finalized) answers -1. Audio is read on the caller's thread.
//
// Locks: requestMutex before filesMutex, everywhere.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "CorMedia/MediaSourceHub.h"

namespace cor {
class MediaSample;
class VideoSampleGroup;
}  // namespace cor

namespace cormedia {
class FileObject;
struct FrameTime;
class RenderContext;
}  // namespace cormedia
namespace orxrender {
class RenderModel;
}

class MediaSourceHubImpl {
 public:
  MediaSourceHubImpl();
  // Stops and joins a worker that still runs.
  ~MediaSourceHubImpl();
  MediaSourceHubImpl(const MediaSourceHubImpl&) = delete;
  MediaSourceHubImpl& operator=(const MediaSourceHubImpl&) = delete;

  // Start-up on the calling thread, then the render worker. A second call
  // while the worker runs only logs.
  void initialize();
  void initOryolLibrary();

  // Empty path: false. Registers a new per-file object (whatever its
  // initialize answers) unless the path is registered already; true.
  bool prepare(const std::string& path);
  void remove(const std::string& path);
  void quiet(const std::string& path);
  void updateSettings(const std::shared_ptr<MediaSettings>& settings, const std::string& path);
  // Every file released, the registry emptied, the stop flag set.
  void finalize();

  // The file's shared records, or empty for an empty or unregistered path.
  std::shared_ptr<MediaInfo> getMediaInfo(const std::string& path);
  std::shared_ptr<MediaAttributes> getMediaAttributes(const std::string& path);
  std::shared_ptr<MediaSettings> getAppliedSettings(const std::string& path);
  // A copy of the file's MediaInfo taken under filesMutex; the default record
  // (the fallback values of the queries) for an unregistered path.
  MediaInfo readMediaInfo(const std::string& path);

  bool shouldShowSettingsDialog(const std::string& path);
  // Writes the share file anew with "Attributes" and "Request" (integers;
  // written aside, then renamed, so no earlier "Response" survives), then
  // runs the install folder's ImporterMenu with the share-file path and waits
  // for it, ending it after dialogTimeoutMs. Nothing happens for a file
  // without attributes or settings, or without an install location.
  void showSettingsDialog(const std::string& path, const std::string& shareFilePath);
  // How long the dialog may stay open.
  int dialogTimeoutMs = 30000;
  // The files whose decoders stay open when another file becomes the active
  // one: the most recently active ones, the active file among them (clips
  // shown in turn, as in a transition, keep theirs).
  static constexpr std::size_t kOpenDecoders = 4;

  // For inspection: the registered per-file object (empty when none), and
  // the active file's render model, read under the request lock (so never
  // while a frame is rendered; empty before the first frame).
  std::shared_ptr<cormedia::FileObject> fileObject(const std::string& path);
  std::shared_ptr<orxrender::RenderModel> activeRenderModel();
  std::string activeFile();
  // Called on the worker right after a frame was rendered, with both locks
  // still held (set before the first request; tests act here while a frame
  // is being rendered).
  std::function<void()> whileRendering;

  int32_t getVideoFrameRGBA(int64_t time, uint8_t* pixels, const std::string& path);
  int32_t getVideoFrameYUV(int64_t time, uint8_t* planes[3], int32_t strides[3], const std::string& path);
  // The same at a request time of either kind (milliseconds, or the exact
  // time of the picture shown then).
  int32_t getVideoFrameRGBA(const cormedia::FrameTime& time, uint8_t* pixels, const std::string& path);
  int32_t getVideoFrameYUV(const cormedia::FrameTime& time, uint8_t* planes[3], int32_t strides[3],
                           const std::string& path);
  int32_t getAudioFrame(int64_t start, int64_t count, float** channelBuffers, const std::string& path);

 private:
  // One frame request on its way to the worker.
  struct RenderTask {
    std::shared_ptr<cor::VideoSampleGroup> group;
    std::shared_ptr<cor::MediaSample> sample;
    std::string path;
    bool rendered = false;
    bool drawn = true;  // false: the frame was read but could not be drawn
  };
  // The caller's side of a request over its output sample.
  int32_t requestFrame(const cormedia::FrameTime& time, const std::shared_ptr<cor::MediaSample>& sample,
                       const std::string& path, bool quietWhenNoActive);
  void quietFiles(const std::string& path);
  void workerLoop();
  // One task on the worker, requestMutex held; true when it was rendered.
  bool renderTask(RenderTask& task);

  // The registered object, or empty; filesMutex held by the caller.
  std::shared_ptr<cormedia::FileObject> findLocked(const std::string& path) const;

  std::string activePath;
  // The paths of the recently active files, the most recent first (at most
  // kOpenDecoders; requestMutex).
  std::deque<std::string> recentPaths;
  std::thread worker;
  std::shared_ptr<RenderTask> pendingTask;
  std::mutex requestMutex;
  std::mutex filesMutex;
  std::condition_variable taskReady;
  std::condition_variable taskDone;
  std::unique_ptr<cormedia::RenderContext> context;
  std::map<std::string, std::shared_ptr<cormedia::FileObject>> files;
  bool stopRequested = false;
  // Stage 1 of the platform set-up succeeded (set before the worker starts).
  bool platformReady = false;
};
