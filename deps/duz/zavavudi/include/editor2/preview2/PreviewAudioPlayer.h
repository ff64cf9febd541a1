// cor::PreviewAudioPlayer: plays the preview's mixed audio in step with the
// play clock. Mixed samples are cut into 20 ms buffers; a feeding thread
// hands each buffer to the audio output when the clock reaches its time and
// drops buffers that come too late. The clock is the master: the player
// never moves it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "av_toolbox/error.h"
#include "av_toolbox/media_sample.h"

namespace cor {

class AudioRender;
class PlayClock;
struct MixedAudioSample;

class PreviewAudioPlayer {
 public:
  struct AudioData {
    std::vector<uint8_t> data;
    std::vector<std::shared_ptr<MediaSampleMeta>> metas;
    int size = 0;
    double time = 0.0;
    bool isMute = false;
  };
  struct TrackStatus {
    std::string trackId;
    int clipIndex = 0;
    double srcTime = 0.0;
  };
  struct Status {
    double audioTime = -1.0;
    std::map<std::string, TrackStatus> tracks;
  };

  // The OpenAL output.
  explicit PreviewAudioPlayer(PlayClock* clock);
  // Another output (tests hand in a recording one).
  PreviewAudioPlayer(PlayClock* clock, std::shared_ptr<AudioRender> render);
  virtual ~PreviewAudioPlayer();

  PreviewAudioPlayer(const PreviewAudioPlayer&) = delete;
  PreviewAudioPlayer& operator=(const PreviewAudioPlayer&) = delete;

  void StartPlay();
  std::shared_ptr<Error> EnqueueSample(const std::shared_ptr<MixedAudioSample>& mixed);
  void Flush();
  void SetClock(PlayClock* clock);
  void SetVolume(double volume);
  double GetVolume();
  void SetMute(bool mute);
  bool IsEmpty();
  Status GetStatus();
  void Release();

  // Every enqueued frame is overwritten with silence (key-frame-only playback).
  bool silent_ = false;

  // Diagnostics and tests.
  size_t QueuedCount();
  bool HasPartialBuffer() const { return current_ != nullptr; }
  double PartialBufferTime() const { return current_ ? current_->time : -1.0; }

 private:
  void Start();
  void Entry();
  // Waits up to ms; true when neither a stop nor a park was asked meanwhile.
  bool WaitMs(std::unique_lock<std::mutex>& lock, double ms);
  void Suspend(std::unique_lock<std::mutex>& lock);
  void CheckOutput();

  std::thread thread_;
  bool stop_ = false;
  std::atomic<bool> started_{false};
  bool suspendRequested_ = false;
  std::atomic<bool> suspended_{false};
  int bufferBytes_ = 0;
  int bytesPerFrame_ = 0;
  int samplesPerBuffer_ = 0;
  int channels_ = 2;
  int sampleRate_ = 48000;
  PlayClock* clock_ = nullptr;
  std::mutex mutex_;
  std::condition_variable cond_;
  std::deque<std::shared_ptr<AudioData>> queue_;
  std::shared_ptr<AudioData> current_;
  std::shared_ptr<AudioRender> render_;
  double volume_ = 1.0;
  Status status_;
  bool outputDead_ = false;  // feeding thread and construction only
};

}  // namespace cor
