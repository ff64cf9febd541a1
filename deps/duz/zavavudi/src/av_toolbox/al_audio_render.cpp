/*
 * Plays blocks of 16-bit PCM through an OpenAL source fed from a fixed set of buffers. Write is
 * the main path: it opens the device if none is open, waits for a buffer that is free or played
 * out, fills it and queues it on the source. When a step fails, the output is released and a later
 * Write tries to open it again, restoring the play state and gain remembered from before. One
 * mutex guards this state; methods ending in Locked expect it to be held, and Write gives it up
 * only while sleeping between polls.
 */
#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "av_toolbox/audio_render.h"
#include "llog/llog.h"
#include "llog/stlog.h"
#include "llog/string_printf.h"

namespace cor {

namespace {

constexpr const char* kTag = "ALAudioRender";

// One pace of device opens for the whole process: the next time an open may
// be tried (steady milliseconds), and whether the last one failed (said once
// in the log until an open succeeds).
std::atomic<int64_t> g_next_open_ms{0};
std::atomic<bool> g_open_failed{false};

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Reading the error also clears it, so each call reports what has gone wrong since the previous
// read.
void LogAlError(const char* label) {
  ALenum error = alGetError();
  if (error != AL_NO_ERROR) STLog::Instance().error(kTag, "%s error: %d", label, error);
}

}  // namespace

// Release must have been called before destruction; the destructor checks this and does not
// release anything itself.
ALAudioRender::~ALAudioRender() {
  CHECK(!configured_) << "ALAudioRender not released";
}

// Two bytes per sample: 4096 bytes of stereo at 48000 Hz are 4096 * 1000000 / 192000 = 21333 us.
// The product exceeds 32 bits even here, hence the 64-bit arithmetic.
int ALAudioRender::BufferDurationUs(int buffer_size, int sample_rate, int channels) {
  if (sample_rate <= 0 || channels <= 0) return 0;
  return static_cast<int>(static_cast<int64_t>(buffer_size) * 1000000 /
                          (static_cast<int64_t>(sample_rate) * channels * 2));
}

// A buffer is free, played out but still queued, or yet to be finished; the last kind makes up the
// latency. Three such buffers of 21333 us give 63999 us. The one being played counts in full, so
// the result moves in whole buffers.
int ALAudioRender::LatencyFromCounts(int free_buffers, int processed, int buffer_duration_us) {
  int bufferProcessing = kBufferCount - free_buffers - processed;
  CHECK_OP(bufferProcessing, 0, >=);
  return bufferProcessing * buffer_duration_us;
}

// Only asks for the default device's name and opens nothing, so true does not promise that an open
// will succeed.
bool ALAudioRender::HasOutputDevice() {
  if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT") != ALC_TRUE) {
    STLog::Instance().info(kTag, "ALC_ENUMERATION_EXT not exists.");
    return false;
  }
  const ALCchar* name = alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER);
  return name != nullptr && name[0] != '\0';
}

void ALAudioRender::Configure(int channels, int sample_rate) {
  std::lock_guard<std::mutex> lock(mutex_);
  ConfigureLocked(channels, sample_rate);
}

void ALAudioRender::ConfigureLocked(int channels, int sample_rate) {
  // Stored before any early return, because Write retries with these values when the device could
  // not be opened now.
  channels_ = channels;
  sample_rate_ = sample_rate;
  bool log = log_configure_failure_;
  log_configure_failure_ = false;
  if (configured_) return;
  // Without a device every open asks the sound system again, which writes
  // its own lines to the terminal each time: the process tries at most once
  // per kReopenIntervalMs, whichever render asks.
  const int64_t now = SteadyMs();
  if (now < g_next_open_ms.load()) return;
  if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT") != ALC_TRUE) {
    if (log) STLog::Instance().error(kTag, "ALC_ENUMERATION_EXT not exists.");
    g_next_open_ms.store(now + kReopenIntervalMs);
    return;
  }
  ALCdevice* device = alcOpenDevice(alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER));
  if (device == nullptr) {
    g_next_open_ms.store(now + kReopenIntervalMs);
    // The exchange returns the previous value, so only the first failure in a row is logged, and
    // the success that ends the row is logged once below.
    if (!g_open_failed.exchange(true)) {
      LogAlError("open device");
      STLog::Instance().error(kTag, "no audio output device could be opened: playing without sound, trying again at most every %d s",
                              kReopenIntervalMs / 1000);
    }
    return;
  }
  if (g_open_failed.exchange(false)) STLog::Instance().info(kTag, "audio output device opened");
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (context == nullptr) {
    if (log) STLog::Instance().error(kTag, "Create openal context failed");
    alcCloseDevice(device);
    return;
  }
  // The al* calls below act on the current context, so this has to come before the source and
  // buffers are generated.
  alcMakeContextCurrent(context);
  device_ = device;
  context_ = context;
  alGenSources(1, &source_);
  alSourcef(source_, AL_GAIN, 1.0f);
  alSource3f(source_, AL_POSITION, 0.0f, 0.0f, 0.0f);
  alGenBuffers(kBufferCount, buffers_);
  free_buffers_.clear();
  for (unsigned int buffer : buffers_) free_buffers_.insert(buffer);
  // Set last, so that true means device, context, source and buffers have all been set up.
  configured_.exchange(true);
}

void ALAudioRender::Play() {
  std::lock_guard<std::mutex> lock(mutex_);
  PlayLocked();
}

void ALAudioRender::PlayLocked() {
  if (configured_) alSourcePlay(source_);
  // Remembered even without a device, so that Write can start the source once an open succeeds.
  playing_ = true;
}

void ALAudioRender::Pause() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (configured_) alSourcePause(source_);
  playing_ = false;
}

void ALAudioRender::Rewind() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!configured_) return;
  alSourceRewind(source_);
  LogAlError("Rewind");
  // Detaching the queue is allowed only on a source that is not playing or paused, hence the
  // rewind first. Afterwards no buffer is queued and all count as free again.
  alSourcei(source_, AL_BUFFER, 0);
  LogAlError("alSourcei AL_BUFFER 0");
  free_buffers_.clear();
  for (unsigned int buffer : buffers_) free_buffers_.insert(buffer);
}

void ALAudioRender::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  ReleaseLocked();
}

// The order matters: buffers cannot be deleted while attached to a source, and the context has to
// go before its device is closed. Gain, play state, format and buffer size are kept for a reopen.
void ALAudioRender::ReleaseLocked() {
  if (!configured_) return;
  alSourceStop(source_);
  alSourcei(source_, AL_BUFFER, 0);
  LogAlError("alSourcei AL_BUFFER 0");
  alDeleteSources(1, &source_);
  LogAlError("delete source");
  alDeleteBuffers(kBufferCount, buffers_);
  LogAlError("delete buffers");
  source_ = 0;
  for (unsigned int& buffer : buffers_) buffer = 0;
  free_buffers_.clear();
  if (context_ != nullptr) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    context_ = nullptr;
  }
  if (device_ != nullptr) {
    alcCloseDevice(device_);
    device_ = nullptr;
  }
  configured_.exchange(false);
  STLog::Instance().info(kTag, "released");
}

void ALAudioRender::Write(const uint8_t* data, int size) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!configured_) {
    ConfigureLocked(channels_, sample_rate_);
    // The block is dropped when no device could be opened.
    if (!configured_) return;
    if (playing_) PlayLocked();
    // A new source starts at gain 1.0, so only another value needs to be applied again.
    if (gain_ != 1.0) SetGainLocked(gain_);
  }
  if (!DoPlay(lock, data, size)) ReleaseLocked();
}

// Returns false when the output can no longer be used, which makes Write release it; an empty
// block counts as success.
bool ALAudioRender::DoPlay(std::unique_lock<std::mutex>& lock, const uint8_t* data, int size) {
  CHECK(configured_.load());
  if (data == nullptr || size <= 0) return true;
  // The first non-empty block fixes the size of every buffer queued from then on.
  if (buffer_size_ == 0) {
    buffer_size_ = size;
    buffer_duration_ = BufferDurationUs(buffer_size_, sample_rate_, channels_);
    STLog::Instance().info(kTag, "buffer duration %d microseconds", buffer_duration_);
  }
  if (size > buffer_size_) {
    // A longer block is played whole, in buffers of the fixed size (the
    // remainder as a padded last buffer), rather than dropped.
    STLog::Instance().error(kTag, "buffer size changed: %d=>%d", buffer_size_, size);
    // With 4096-byte buffers, a block of 10000 bytes goes out as 4096, 4096 and 1808 bytes, the
    // last padded with 2288 zeros.
    for (int offset = 0; offset < size; offset += buffer_size_) {
      int piece = std::min(buffer_size_, size - offset);
      if (!PlayBuffer(lock, data + offset, piece)) return false;
    }
    return true;
  }
  return PlayBuffer(lock, data, size);
}

bool ALAudioRender::PlayBuffer(std::unique_lock<std::mutex>& lock, const uint8_t* data, int size) {
  ALuint buffer = 0;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // Between polls another thread may have released the output (then this
    // block is dropped) or rewound it (then a buffer is free again).
    if (!configured_) return false;
    if (!free_buffers_.empty()) {
      buffer = *free_buffers_.begin();
      free_buffers_.erase(free_buffers_.begin());
      break;
    }
    // Clears any older error, so that the check below concerns this query alone.
    alGetError();
    ALint processed = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
      STLog::Instance().error(kTag, "%s error: %d", "check processed source", error);
      return false;
    }
    if (processed > 0) {
      // The buffer goes straight to this call without passing through free_buffers_; other
      // finished ones stay queued for later calls.
      alSourceUnqueueBuffers(source_, 1, &buffer);
      error = alGetError();
      if (error != AL_NO_ERROR) {
        STLog::Instance().error(kTag, "unqueue buffer met error: %d", error);
        return false;
      }
      break;
    }
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kWaitTimeoutMs)) {
      STLog::Instance().error(kTag, "timed out to wait processed buffer");
      return false;
    }
    // Lets Pause, Rewind, Release and the getters run during the wait; the loop then checks all
    // state afresh.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(kWaitPollMs));
    lock.lock();
  }
  if (size < buffer_size_) {
    STLog::Instance().info(kTag, "buffer size smaller than first one, assume it's the last buffer");
    // Zero is silence in signed 16-bit samples. Padding keeps all queued buffers equally long,
    // which the latency calculation relies on.
    last_block_.assign(buffer_size_, 0);
    std::memcpy(last_block_.data(), data, size);
    data = last_block_.data();
    size = buffer_size_;
  }
  ALenum format;
  if (channels_ == 1) {
    format = AL_FORMAT_MONO16;
  } else {
    CHECK(channels_ == 2) << StringPrintf("channel count %d is not support", channels_);
    format = AL_FORMAT_STEREO16;
  }
  alGetError();
  alBufferData(buffer, format, data, size, sample_rate_);
  ALenum error = alGetError();
  if (error != AL_NO_ERROR) {
    STLog::Instance().error(kTag, "buffer data error: %d", error);
    free_buffers_.insert(buffer);
    return false;
  }
  alSourceQueueBuffers(source_, 1, &buffer);
  error = alGetError();
  if (error != AL_NO_ERROR) {
    STLog::Instance().error(kTag, "queue buffer error: %d", error);
    free_buffers_.insert(buffer);
    return false;
  }
  ALint state = 0;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  // A source that has run out of queued buffers stops, and queuing another does not restart it.
  if (state != AL_PLAYING) alSourcePlay(source_);
  return true;
}

int ALAudioRender::GetLantencyUs() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!configured_) return 0;
  alGetError();
  ALint processed = 0;
  alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
  ALenum error = alGetError();
  if (error != AL_NO_ERROR) {
    STLog::Instance().error(kTag, "get buffer processed met error: %d", error);
    return 0;
  }
  return LatencyFromCounts(static_cast<int>(free_buffers_.size()), processed, buffer_duration_);
}

void ALAudioRender::SetGain(double gain) {
  std::lock_guard<std::mutex> lock(mutex_);
  SetGainLocked(gain);
}

void ALAudioRender::SetGainLocked(double gain) {
  gain_ = gain;
  if (!configured_) return;
  alSourcef(source_, AL_GAIN, static_cast<float>(gain));
  LogAlError("alSourcef AL_GAIN");
}

// While a device is open the value comes back from the source as a float, so it can differ
// slightly from the double that was set.
double ALAudioRender::GetGain() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!configured_) return gain_;
  ALfloat value = 0.0f;
  alGetSourcef(source_, AL_GAIN, &value);
  LogAlError("alGetSourcef AL_GAIN");
  return value;
}

int ALAudioRender::GetBufferSize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return buffer_size_;
}

int ALAudioRender::GetBufferDurationUs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return buffer_duration_;
}

// Buffers that are played out but still queued are not included.
int ALAudioRender::GetFreeBufferCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(free_buffers_.size());
}

}  // namespace cor
