// cor::PlayClock: the preview's play clock, a media time in milliseconds that
// runs with the steady clock at a play rate and can be started, paused,
// positioned and reset. cor::VideoQueue: the presentation stage of the video
// path on that clock; one presentation thread waits for each sample group's
// time and hands the group to the video render callback.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace knife {
class DispatchQueue;
}

namespace cor {

class VideoSampleGroup;

class PlayClock {
 public:
  // Steady time in signed 64-bit nanoseconds.
  using TimeSource = std::function<int64_t()>;

  PlayClock();
  virtual ~PlayClock();

  PlayClock(const PlayClock&) = delete;
  PlayClock& operator=(const PlayClock&) = delete;

  virtual double GetTime();
  virtual void SetTime(double ms);
  virtual void Reset();
  virtual void SetRate(double rate);
  virtual double GetRate();
  virtual void Pause();
  virtual void Start(double ms);
  virtual int32_t GetSyncMode();
  virtual void SetSyncMode(const int32_t& mode);
  bool IsRunning();

  // The steady clock unless replaced (tests).
  void SetTimeSource(TimeSource source);
  static int64_t SteadyNowNs();

 private:
  int64_t NowLocked() const;
  double TimeLocked(int64_t now) const;
  void AnchorLocked(double ms, int64_t now);

  double rate_ = 1.0;
  int32_t syncMode_ = 0;
  bool started_ = false;
  bool paused_ = false;
  int64_t anchorSteadyNs_ = 0;
  int64_t pauseStartNs_ = 0;
  int64_t anchorMediaNs_ = 0;
  int64_t pausedTotalNs_ = 0;
  TimeSource now_;
  std::mutex mutex_;
};

class VideoQueue : public PlayClock {
 public:
  using RenderCallback = std::function<void(const std::shared_ptr<VideoSampleGroup>&)>;

  struct PresentedSample {
    double mediaTimeMs = -1.0;
    std::string trackId;
    int32_t clipIndex = 0;
    double srcTimeMs = 0.0;
    double time2Ms = 0.0;
    double time3Ms = 0.0;
  };

  VideoQueue(RenderCallback render, double startMs, double rate, int32_t syncMode);
  ~VideoQueue() override;

  // Blocks while two groups are held. Dropped while the queue stops.
  void QueueSampleGroup(std::shared_ptr<VideoSampleGroup> group, bool force);
  void WaitUntilIdle();
  bool IsIdle();
  void Stop();
  void BeginFlush();
  void EndFlush();
  void Clear();
  PresentedSample GetLastPresented();
  void AddSteps(int32_t n);

  // Diagnostics: a group was presented since construction or the last Clear.
  bool IsRenderStarted() const { return renderStarted_.load(); }
  int32_t GetStepCount() const { return stepCount_.load(); }

 private:
  void Present(const std::shared_ptr<VideoSampleGroup>& group, bool force);
  void RenderSample(const std::shared_ptr<VideoSampleGroup>& group);
  bool WaitFor(double ms);

  RenderCallback render_;
  std::unique_ptr<knife::DispatchQueue> presentQueue_;
  std::mutex waitMutex_;
  std::condition_variable waitCond_;
  std::atomic<bool> quit_{false};
  std::atomic<bool> flushing_{false};
  std::atomic<bool> renderStarted_{false};
  std::mutex infoMutex_;
  PresentedSample lastPresented_;
  std::optional<double> nextTargetMs_;
  std::atomic<int32_t> stepCount_{0};
};

}  // namespace cor
