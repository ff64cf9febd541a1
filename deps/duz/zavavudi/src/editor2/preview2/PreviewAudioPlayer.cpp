/*
 * Cuts mixed 16-bit audio into fixed-size buffers and hands them to an AudioRender in step with a
 * PlayClock. EnqueueSample fills and queues buffers on the caller's thread; the feeding thread
 * running Entry takes them out, compares their time with the clock, and drops, holds or writes
 * them. Flush and SetClock first park that thread through Suspend, so the queue or the clock can
 * change while it uses neither. StartPlay may be called once, and Release ends the thread before
 * it lets go of the renderer.
 */
#include "editor2/preview2/PreviewAudioPlayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include "av_toolbox/audio_render.h"
#include "editor2/preview2/SampleCache.h"
#include "editor2/preview2/VideoQueue.h"
#include "editor2/utils/AudioMixer.h"
#include "llog/llog.h"

namespace cor {

namespace {
constexpr double kLateToleranceMs = 100;
constexpr double kEarlyHoldMs = 100;
constexpr double kClockPollMs = 10;
}  // namespace

PreviewAudioPlayer::PreviewAudioPlayer(PlayClock* clock)
    : PreviewAudioPlayer(clock, std::make_shared<ALAudioRender>()) {}

PreviewAudioPlayer::PreviewAudioPlayer(PlayClock* clock, std::shared_ptr<AudioRender> render)
    : clock_(clock), render_(std::move(render)) {
  CHECK(render_ != nullptr);
  LLOG(INFO) << "audio player create: " << this;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  channels_ = stereo.nb_channels;
  bytesPerFrame_ = channels_ * 2;
  // A buffer holds 20 ms. At 44100 Hz, for example, that is 882 samples, or 3528 bytes of 16-bit
  // stereo.
  samplesPerBuffer_ = sampleRate_ * 20 / 1000;
  bufferBytes_ = bytesPerFrame_ * samplesPerBuffer_;
  render_->Configure(channels_, sampleRate_);
  CheckOutput();
  // The thread starts last, because Entry uses the renderer and the buffer sizes, and outputDead_
  // has no lock to guard it.
  Start();
}

// Release joins the thread; destroying a std::thread that is still joinable would terminate the
// process.
PreviewAudioPlayer::~PreviewAudioPlayer() { Release(); }

void PreviewAudioPlayer::Start() {
  thread_ = std::thread([this] {
    LLOG(INFO) << "audio player feeding thread start";
    Entry();
    LLOG(INFO) << "audio player feeding thread end";
  });
}

void PreviewAudioPlayer::StartPlay() {
  LLOG(INFO) << "start play";
  CHECK(!started_.load());
  started_ = true;
  render_->Play();
}

void PreviewAudioPlayer::CheckOutput() {
  const bool configured = render_->IsConfigured();
  if (!configured && !outputDead_) {
    LLOG(ERROR) << "audio output unavailable: the preview plays without sound";
    outputDead_ = true;
  } else if (configured && outputDead_) {
    LLOG(INFO) << "audio output available again";
    outputDead_ = false;
  }
}

// Touches current_ outside the mutex while Flush resets it, so both must be called from the same
// thread. A partly filled buffer stays in current_ until a later sample completes it.
std::shared_ptr<Error> PreviewAudioPlayer::EnqueueSample(
    const std::shared_ptr<MixedAudioSample>& mixed) {
  const auto& sample = mixed->sample;
  const std::shared_ptr<AVFrame>& frame = sample->GetFrame();
  CHECK_EQ(frame->sample_rate, sampleRate_);
  CHECK_EQ(frame->ch_layout.nb_channels, channels_);
  CHECK_EQ(frame->format, static_cast<int>(AV_SAMPLE_FMT_S16));
  const int total = frame->nb_samples * channels_ * 2;
  // Zeroes the frame itself, so the timing and the buffer count stay the same as with sound.
  if (silent_) std::memset(frame->data[0], 0, total);
  const auto& meta = *sample->GetMeta();
  int offset = 0;
  while (offset < total) {
    if (!current_) {
      current_ = std::make_shared<AudioData>();
      current_->metas = mixed->inputMetas;
      // A buffer takes the time and metas of the sample that opens it, even if the next one fills
      // the rest. At 44100 Hz, an offset of 3528 bytes is 882 samples, so 20 ms after sampleTime.
      current_->time =
          meta.sampleTime + static_cast<double>(offset / bytesPerFrame_) * 1000 / sampleRate_;
      current_->data.assign(bufferBytes_, 0);
      current_->isMute = meta.GetBool(kIsMuteAudioData, false);
    }
    const int n = std::min(total - offset, bufferBytes_ - current_->size);
    std::memcpy(current_->data.data() + current_->size, frame->data[0] + offset, n);
    current_->size += n;
    offset += n;
    if (current_->size == bufferBytes_) {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(current_));
      current_.reset();
      cond_.notify_all();
    }
  }
  return nullptr;
}

// True means the whole time passed, false that a stop or suspend cut it short. The loop is needed
// because new buffers signal the same condition.
bool PreviewAudioPlayer::WaitMs(std::unique_lock<std::mutex>& lock, double ms) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::microseconds(std::llround(ms * 1000));
  while (!stop_ && !suspendRequested_) {
    if (cond_.wait_until(lock, deadline) == std::cv_status::timeout) break;
  }
  return !stop_ && !suspendRequested_;
}

void PreviewAudioPlayer::Entry() {
  std::shared_ptr<AudioData> held;
  double tolerance = kLateToleranceMs;
  for (;;) {
    PlayClock* clock = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (stop_) {
        // A Suspend that is polling this flag would otherwise never return once the thread has
        // ended.
        suspended_ = true;
        held.reset();
        return;
      }
      if (suspendRequested_) {
        held.reset();
        suspended_ = true;
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      suspended_ = false;
      if (!held) {
        cond_.wait(lock, [this] { return stop_ || suspendRequested_ || !queue_.empty(); });
        if (stop_ || suspendRequested_) continue;
        held = queue_.front();
        queue_.pop_front();
      }
      clock = clock_;
    }
    // The clock is read with no lock of ours held.
    bool cut = false;
    while (!(clock && clock->IsRunning())) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!WaitMs(lock, kClockPollMs)) {
        cut = true;
        break;
      }
      clock = clock_;
    }
    if (cut) continue;
    const double now = clock->GetTime();
    const double rate = clock->GetRate();
    const double t = held->time;
    // With now = 1000, a buffer at 880 is past the 100 ms tolerance and is dropped. The tolerance
    // then falls to 0, so one at 980 goes too, until a buffer ahead of the clock restores it.
    if (now > t + tolerance) {
      if (!(rate > 1.0) && !held->isMute) {
        LLOG(INFO) << "audio buffer delayed " << now - t << "ms, dropped"
                   << ", buffer time: " << t;
      }
      tolerance = 0;
      held.reset();
      continue;
    }
    if (t > now) {
      tolerance = kLateToleranceMs;
      if (t - kEarlyHoldMs > now) {
        // Turns media time into real time: 150 ms ahead at rate 2 is 75 ms. The wait is capped at
        // 10 ms and the buffer stays held, so a pause, seek or rate change is noticed on the next
        // pass.
        const auto w = static_cast<int64_t>((t - now) / rate);
        std::unique_lock<std::mutex> lock(mutex_);
        const bool done = WaitMs(lock, static_cast<double>(std::min<int64_t>(w, 10)));
        if (!done || w > 10) continue;
      }
    }
    render_->Write(held->data.data(), held->size);
    CheckOutput();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      status_.audioTime = held->time;
      for (const auto& m : held->metas) {
        if (!m) continue;
        status_.tracks[m->trackName] = TrackStatus{m->trackName, m->clipIndex, m->srcTime};
      }
    }
    held.reset();
  }
}

// Returns with the lock held and the feeding thread parked, its held buffer dropped. The lock is
// let go while polling, since the thread needs it to set suspended_.
void PreviewAudioPlayer::Suspend(std::unique_lock<std::mutex>& lock) {
  suspendRequested_ = true;
  cond_.notify_all();
  while (!suspended_) {
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    lock.lock();
  }
}

void PreviewAudioPlayer::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (stop_) return;
  Suspend(lock);
  queue_.clear();
  current_.reset();
  render_->Rewind();
  suspendRequested_ = false;
}

void PreviewAudioPlayer::SetClock(PlayClock* clock) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (stop_) {
    clock_ = clock;
    return;
  }
  // The feeding thread uses the raw clock pointer without the lock, so it must be parked before
  // the old clock may go away.
  Suspend(lock);
  clock_ = clock;
  suspendRequested_ = false;
}

void PreviewAudioPlayer::SetVolume(double volume) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (render_) render_->SetGain(volume);
  volume_ = volume;
}

double PreviewAudioPlayer::GetVolume() {
  std::lock_guard<std::mutex> lock(mutex_);
  return render_ ? render_->GetGain() : volume_;
}

// Only the gain changes; buffers are still written, so the reported audioTime keeps moving while
// muted.
void PreviewAudioPlayer::SetMute(bool mute) {
  LLOG(INFO) << "setMute: " << (mute ? "yes" : "no");
  std::lock_guard<std::mutex> lock(mutex_);
  if (stop_ || !render_) return;
  if (mute) {
    volume_ = render_->GetGain();
    render_->SetGain(0.0);
  } else {
    render_->SetGain(volume_);
  }
}

bool PreviewAudioPlayer::IsEmpty() {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.empty();
}

size_t PreviewAudioPlayer::QueuedCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

PreviewAudioPlayer::Status PreviewAudioPlayer::GetStatus() {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

void PreviewAudioPlayer::Release() {
  LLOG(INFO) << "audio player release: " << this;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) return;
    stop_ = true;
    cond_.notify_all();
  }
  // Joined without the mutex, which the thread needs in order to see stop_. The renderer goes
  // afterwards, as Entry writes to it unlocked.
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  render_->Release();
  render_.reset();
}

}  // namespace cor
