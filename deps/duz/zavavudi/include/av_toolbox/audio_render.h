// cor::AudioRender: the audio output of the media framework; cor::ALAudioRender
// plays interleaved signed 16-bit PCM on the default OpenAL device through one
// source and a ring of four buffers.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

typedef struct ALCdevice_struct ALCdevice;
typedef struct ALCcontext_struct ALCcontext;

namespace cor {

class AudioRender {
 public:
  virtual void Configure(int channels, int sample_rate) = 0;
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual void Rewind() = 0;
  virtual void Release() = 0;
  virtual void Write(const uint8_t* data, int size) = 0;
  virtual int GetLantencyUs() = 0;
  virtual void SetGain(double gain) = 0;
  virtual double GetGain() = 0;
  // Whether the output is open: a write to a dead output plays nothing.
  virtual bool IsConfigured() const = 0;
  virtual ~AudioRender() = default;
};

class ALAudioRender : public AudioRender {
 public:
  static constexpr int kBufferCount = 4;
  static constexpr int kWaitPollMs = 5;
  static constexpr int kWaitTimeoutMs = 500;
  // A device that could not be opened is tried again at most this often.
  static constexpr int kReopenIntervalMs = 3000;

  ALAudioRender() = default;
  ~ALAudioRender() override;

  void Configure(int channels, int sample_rate) override;
  void Play() override;
  void Pause() override;
  void Rewind() override;
  void Release() override;
  void Write(const uint8_t* data, int size) override;
  int GetLantencyUs() override;
  void SetGain(double gain) override;
  double GetGain() override;

  static bool HasOutputDevice();

  bool IsConfigured() const override { return configured_.load(); }
  int GetBufferSize() const;
  int GetBufferDurationUs() const;
  int GetFreeBufferCount() const;

  // Microseconds of audio waiting: (4 - free - processed) buffers.
  static int LatencyFromCounts(int free_buffers, int processed, int buffer_duration_us);
  // buffer size * 1000000 / (rate * channels * 2), integer microseconds.
  static int BufferDurationUs(int buffer_size, int sample_rate, int channels);

 private:
  // The callers may be two threads (the feeding thread writes, a command
  // thread plays, pauses and releases): every member below is used under
  // mutex_, and the *Locked forms expect it held. Only the wait for a played
  // buffer lets go of it between its polls.
  void ConfigureLocked(int channels, int sample_rate);
  void PlayLocked();
  void ReleaseLocked();
  void SetGainLocked(double gain);
  bool DoPlay(std::unique_lock<std::mutex>& lock, const uint8_t* data, int size);
  bool PlayBuffer(std::unique_lock<std::mutex>& lock, const uint8_t* data, int size);

  mutable std::mutex mutex_;

  ALCcontext* context_ = nullptr;
  ALCdevice* device_ = nullptr;
  unsigned int source_ = 0;
  unsigned int buffers_[kBufferCount] = {0, 0, 0, 0};
  std::set<unsigned int> free_buffers_;
  int channels_ = 0;
  int sample_rate_ = 0;
  int buffer_size_ = 0;
  int buffer_duration_ = 0;
  std::vector<uint8_t> last_block_;
  bool log_configure_failure_ = true;
  std::atomic<bool> configured_{false};
  bool playing_ = false;
  double gain_ = 1.0;
};

}  // namespace cor
