#pragma once
// Decoded sample groups into GPU textures for the renderer. Media threads
// push groups; they are uploaded through the texture loaders and the frame
// pool either on a loader thread with its own offscreen context (sharing
// objects with the render context) or, in synchronous mode, on the render
// thread when it asks for a new frame. Groups come out in push order;
// dropping happens only at a push.
//
// Locks: mutex_ may be held when callbackMutex_ is taken, never the reverse;
// uploads run with neither held; every wake-up is a notify-all.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Base/MediaTextureGroup.h"
#include "Core/AppContext.h"
#include "Media/TextureFramePool.h"
#include "Media/TextureLoader/TextureLoader.h"

namespace Oryol {
class OffscreenEnv;
}

namespace cor {
class VideoSampleGroup;
}

namespace orxrender {

class VideoTexture {
 public:
  struct SampleGroupLoadTask {
    int32_t state = 0;  // 0 queued, 1 loading, 2 loaded
    std::shared_ptr<MediaTextureGroup> mediaGroup;
    std::vector<std::shared_ptr<TextureFrame>> textureFrames;
  };
  using LoadedCallback = std::function<void(const std::shared_ptr<MediaTextureGroup>&)>;
  // Builds the loaders in the pool's order on the uploading context.
  using LoaderFactory = std::function<std::vector<std::shared_ptr<TextureLoader>>(Oryol::AppContext*, bool async)>;

  VideoTexture(bool async, uint64_t capacity);
  ~VideoTexture();
  VideoTexture(const VideoTexture&) = delete;
  VideoTexture& operator=(const VideoTexture&) = delete;

  void Init(Oryol::AppContext* appContext);
  // False when the group was not queued: stopped, dropped by the blocking
  // policy's Stop, or (asynchronous mode) no loader context could be made,
  // in which case every push fails at once instead of waiting.
  bool PushMediaGroup(const std::shared_ptr<MediaTextureGroup>& group);
  bool PushSampleGroup(const std::shared_ptr<cor::VideoSampleGroup>& group);
  bool PrepareAndCheckUpdate();
  std::shared_ptr<MediaTextureGroup> Update();
  void Stop();
  void Deinit();

  // 0 drop the oldest waiting group, 1 block the pusher.
  void SetQueueFullPolicy(int32_t policy) { queueFullPolicy_.store(policy); }
  int32_t GetQueueFullPolicy() const { return queueFullPolicy_.load(); }
  // Called after every upload attempt with the task's group.
  void SetLoadedCallback(LoadedCallback callback);
  void SetRealtime(bool realtime) { realtime_ = realtime; }
  // Replaces the standard loaders (set before Init).
  void SetLoaderFactory(LoaderFactory factory) { loaderFactory_ = std::move(factory); }
  // Queue lengths (for observers).
  size_t LoadingCount();
  size_t LoadedCount();
  // The loader thread's environment (asynchronous mode, while running).
  Oryol::OffscreenEnv* GetLoaderEnv() const { return loaderEnv_.get(); }

 private:
  Oryol::Gfx* gfx() const;
  void setupLoaders(Oryol::AppContext* ctx);
  void loaderThreadMain(void* shareContext, int32_t sampleCount, std::promise<void>* ready);
  void runLoadLoop();
  std::vector<std::shared_ptr<TextureFrame>> loadSampleGroup(const std::shared_ptr<cor::VideoSampleGroup>& group);
  std::vector<std::shared_ptr<TextureFrame>> loadFrames(const TextureFramePool::Samples& samples);
  void callLoaded(const std::shared_ptr<MediaTextureGroup>& group);
  void releaseLoading();

  std::atomic<bool> stopped_{false};
  // Asynchronous mode: the loader thread could not make its context.
  std::atomic<bool> loaderGone_{false};
  std::list<std::shared_ptr<SampleGroupLoadTask>> loadedFrameQueue_;
  std::list<std::shared_ptr<SampleGroupLoadTask>> loadingFrameQueue_;
  std::atomic<int32_t> queueFullPolicy_{0};
  std::mutex mutex_;
  std::condition_variable cond_;
  uint64_t queueCapacity_;
  bool async_;
  std::thread loaderThread_;
  std::thread::id initThreadId_;
  std::vector<std::shared_ptr<TextureLoader>> loaders_;
  std::unique_ptr<TextureFramePool> framePool_;
  // Converts software frames of a format no loader takes (8-bit 4:2:2 and
  // 4:4:4 of video range) to one that loads; made for the geometry it holds.
  struct FormatConverter;
  std::shared_ptr<FormatConverter> converter_;
  std::unique_ptr<Oryol::OffscreenEnv> loaderEnv_;
  std::mutex callbackMutex_;
  LoadedCallback loadedCallback_;
  bool realtime_ = false;
  Oryol::AppContext* appContext = nullptr;
  LoaderFactory loaderFactory_;
};

}  // namespace orxrender
