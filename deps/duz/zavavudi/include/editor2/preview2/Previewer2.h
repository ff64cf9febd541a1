// cor::Previewer2: the preview player. An actor on its own event dispatcher
// thread: public calls change flags under a mutex or post events, and the
// handlers prepare the readers, pump samples, seek and release. Video groups
// reach the owner through the render callback (on the video queue's
// presentation thread); results through the notifier.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "av_toolbox/any.h"
#include "av_toolbox/error.h"
#include "eventloop/Event.h"

namespace cor {

class AudioTrackReader;
class EventDispatcher;
class PreviewAudioPlayer;
class RenderTrack;
class SourceManager;
class VideoQueue;
class VideoSampleGroup;
class VideoTrackReader;
struct BufferIOSourceEvent;
struct MixedAudioSample;
struct RenderTrackConfig;

inline constexpr const char* kPreviewErrorDomain = "com.corvana.duz.preview2";

enum class PreviewerNotifyType : int {
  PREPARE = 1,
  COMPLETE = 2,
  SEEK = 3,
  FAIL = 4,
  REBUFFER = 5,
  VIDEO_DECODER_HWACCEL_REPORT = 6,
  PREPARE_CACHE_PROGRESS = 20,
};

// "PREPARE", "COMPLETE", ...; "Unknown" for any other value.
const char* PreviewerNotifyTypeName(PreviewerNotifyType type);

class Previewer2 : public EventHandler, public std::enable_shared_from_this<Previewer2> {
 public:
  enum State : int { IDLE = 0, PREPARED = 1, PLAYING = 2 };
  // "IDLE", "PREPARED", "PLAYING"; "Unknown" otherwise.
  static const char* StateName(int state);

  // Event type codes.
  enum EventType : int {
    kEventPrepare = 1,
    kEventPlay = 2,
    kEventRelease = 4,
    kEventSeek = 5,
    kEventIgnored = 6,
    kEventBgmWeight = 7,
    kEventPump = 20,
  };

  // time2Ms and time3Ms copy the presented sample's srcTimeMs and
  // repeatOffsetMs (the video queue's record); audio entries carry -1 and the
  // source time.
  struct TrackStatus {
    std::string trackId;
    int clipIndex = 0;
    double srcTimeMs = 0.0;
    double time2Ms = 0.0;
    double time3Ms = 0.0;
  };
  struct Status {
    std::map<std::string, TrackStatus> tracks;
    double positionMs = 0.0;
  };

  using VideoRender = std::function<void(const std::shared_ptr<VideoSampleGroup>&)>;
  using Notifier = std::function<void(Previewer2*, PreviewerNotifyType, int, int,
                                      const std::string&, const std::string&, const cor::any&)>;

  Previewer2();
  ~Previewer2() override;

  Previewer2(const Previewer2&) = delete;
  Previewer2& operator=(const Previewer2&) = delete;

  // Blocks until the dispatcher thread has torn the player down. Must not be
  // called on the dispatcher thread, in the notifier or in the render callback.
  void Release();
  void SetVideoRender(VideoRender render);
  void SetNotifier(Notifier notifier);
  void SetCacheDir(std::string path);
  void SetOptions(const std::map<int, cor::any>& options);
  void BuildRenderTracks(const std::vector<std::shared_ptr<RenderTrackConfig>>& configs);
  void SetRenderTracks(const std::vector<std::shared_ptr<RenderTrack>>& tracks);
  void PrepareAsync(double startMs);
  void Play();
  void Pause();
  int Seek(double targetMs);
  void SetPlayRate(double rate);
  void SetForceVideoKeyFrameOnly(bool on);
  void SetVolume(double volume);
  double GetVolume();
  void SetBgmWeight(double weight);
  int StepBack(int count);
  int StepForward(int count);
  Status GetStatus();
  bool IsPlaying() const { return !paused_.load(); }
  bool IsSeeking() const { return seeking_.load(); }
  double GetDuration() const { return duration_; }
  int GetSerialId() const { return serialId_.load(); }
  int GetId() const { return id_; }
  bool MapMediaTimeToSrcTime(double mediaTime, int* clipIndex, double* srcTime,
                             double* srcTimeExtend, double* repeatOffset);
  bool MapSrcTimeToMediaTime(int clipIndex, double srcTime, double* mediaTime);
  double GetClipEndTime(int clipIndex);

  void HandleEvent(const std::shared_ptr<Event>& event) override;

  // Test access.
  double GetPlayRate();
  std::shared_ptr<RenderTrack> GetMainTrack() const { return mainTrack_; }
  std::shared_ptr<EventDispatcher> GetDispatcher() const { return dispatcher_; }
  // A buffer report as the source's input thread hands it over.
  void OnBufferIOSourceEvent(const std::shared_ptr<BufferIOSourceEvent>& report);
  // Posts an event of the given type with no data (for the unknown-event rule).
  void PostEventForTesting(int type);
  // Replaces the steady clock (milliseconds) that times the pump for the
  // buffering rule; before PrepareAsync only. The function is called on the
  // dispatcher thread and on the source's input thread.
  void SetSteadyClockForTesting(std::function<int64_t()> nowMs);

 private:
  void Notify(PreviewerNotifyType kind, int value, int extra, const std::string& domain,
              const std::string& desc, const cor::any& payload = cor::any());
  void NotifyError(PreviewerNotifyType kind, const std::shared_ptr<Error>& error, int extra);
  std::shared_ptr<Event> NewEvent(int type);
  void PerformPrepareAsync(const std::shared_ptr<Event>& event);
  void HandlePlay();
  void HandleRelease(const std::shared_ptr<Event>& event);
  void HandleSeek(const std::shared_ptr<Event>& event);
  void HandlePump(const std::shared_ptr<Event>& event);
  std::shared_ptr<Error> NextSampleGroup(bool fromPump);
  void ProcessBufferIOEvent(const std::shared_ptr<BufferIOSourceEvent>& report);
  int BackStepsInFileClip(const std::shared_ptr<class Clip>& clip, double s, int remaining,
                          double* targetSrc);
  void CheckNotOnOwnThreads(const char* what);

  bool released_ = false;
  std::vector<std::shared_ptr<RenderTrack>> renderTracks_;
  VideoRender videoRender_;
  Notifier notifier_;
  std::shared_ptr<EventDispatcher> dispatcher_;
  bool prepared_ = false;
  int state_ = IDLE;
  std::atomic<double> seekTime_{-1.0};
  std::atomic<bool> seeking_{false};
  double playRate_ = 1.0;
  double duration_ = 0.0;
  std::mutex audioMutex_;
  std::shared_ptr<PreviewAudioPlayer> audioPlayer_;
  double volume_ = 1.0;
  double bgmWeight_ = -1.0;
  std::mutex clockMutex_;
  std::shared_ptr<VideoQueue> videoQueue_;
  std::mutex lifecycleMutex_;
  std::shared_ptr<SourceManager> sourceManager_;
  std::shared_ptr<VideoTrackReader> videoTrackReader_;
  std::shared_ptr<AudioTrackReader> audioTrackReader_;
  std::shared_ptr<MixedAudioSample> pendingAudioSample_;
  std::shared_ptr<RenderTrack> mainTrack_;
  std::atomic<bool> paused_{true};
  double lastAudioTimeMs_ = -0.1;
  bool audioEnded_ = false;
  bool videoEnded_ = false;
  bool completePending_ = false;
  std::atomic<int> serialId_{0};
  int currentSerialId_ = 0;
  std::map<int, cor::any> options_;
  std::string cacheDir_;
  bool failed_ = false;
  int id_ = 0;
  std::atomic<int64_t> lastPumpTimeMs_{0};
  std::function<int64_t()> steadyMs_;  // the steady clock in ms
  std::atomic<bool> buffering_{false};
  int bufferProgress_[2] = {-1, -1};
  std::atomic<int> bufferSourceId_{-1};
  std::atomic<bool> forceVideoKeyFrameOnly_{false};
  std::atomic<bool> releasedFlag_{false};  // released_, for the other threads
  // Set while the notifier or the render callback runs (per thread).
  static thread_local int inCallback_;
};

}  // namespace cor
