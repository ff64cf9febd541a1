/*
 * Presents video sample groups when they are due by a media clock that can be paused, re-anchored
 * and run at another rate. QueueSampleGroup posts each group to a dispatch queue, whose task waits
 * for the clock, applies the sync mode and calls the render callback. quit_ and flushing_ are
 * changed under waitMutex_ and signalled through waitCond_, which wakes a task in the middle of
 * its wait. The clock state and the last presented sample each have a mutex of their own.
 */
#include "editor2/preview2/VideoQueue.h"

#include <chrono>
#include <cmath>
#include <iomanip>

#include "av_toolbox/media_sample.h"
#include "jobweaver/DispatchQueue.h"
#include "llog/llog.h"

namespace cor {

namespace {

// Rounds to whole microseconds before scaling: 16.6667 ms becomes 16667 us, hence 16667000 ns.
int64_t WholeMicrosNs(double ms) { return std::llround(ms * 1000) * 1000; }

double GroupTime(const std::shared_ptr<VideoSampleGroup>& group) {
  if (!group || group->samples.empty() || !group->samples.front()) return 0.0;
  return group->samples.front()->GetMeta()->sampleTime;
}

// Lowers the count by n (n < 0) or raises it, never below 0.
void AddClamped(std::atomic<int32_t>& count, int32_t n) {
  int32_t current = count.load();
  // A failed exchange reloads current, so the clamp is worked out again from the newest count.
  while (!count.compare_exchange_weak(current, std::max(current + n, 0))) {
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// PlayClock

PlayClock::PlayClock() : now_(&PlayClock::SteadyNowNs) {}

PlayClock::~PlayClock() = default;

int64_t PlayClock::SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void PlayClock::SetTimeSource(TimeSource source) {
  std::lock_guard<std::mutex> lock(mutex_);
  now_ = source ? std::move(source) : TimeSource(&PlayClock::SteadyNowNs);
}

int64_t PlayClock::NowLocked() const { return now_(); }

// Media time is the anchor plus the rate times the running time since then, without pauses.
// Anchored at 1000 ms with rate 2, after 500 ms of which 100 were paused, it is 1000 + 2 * 400 =
// 1800 ms. While paused, the start of the pause stands in for now.
double PlayClock::TimeLocked(int64_t now) const {
  if (!started_) return 0.0;
  const int64_t t = paused_ ? pauseStartNs_ : now;
  const double ns = rate_ * static_cast<double>(t - pausedTotalNs_ - anchorSteadyNs_) +
                    static_cast<double>(anchorMediaNs_);
  return std::trunc(ns / 1000) / 1000;
}

void PlayClock::AnchorLocked(double ms, int64_t now) {
  if (!started_) return;
  anchorSteadyNs_ = now;
  anchorMediaNs_ = WholeMicrosNs(ms);
  pausedTotalNs_ = 0;
  // The pause now begins at the anchor; otherwise resuming would also subtract paused time from
  // before it.
  if (paused_) pauseStartNs_ = now;
}

double PlayClock::GetTime() {
  std::lock_guard<std::mutex> lock(mutex_);
  return TimeLocked(NowLocked());
}

void PlayClock::SetTime(double ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  AnchorLocked(ms, NowLocked());
}

void PlayClock::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t now = NowLocked();
  started_ = false;
  paused_ = false;
  pausedTotalNs_ = 0;
  pauseStartNs_ = now;
  anchorSteadyNs_ = now;
  anchorMediaNs_ = 0;
}

void PlayClock::SetRate(double rate) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t now = NowLocked();
  // Read at the old rate and anchored again after the change, so the clock does not jump and only
  // its speed differs.
  const double t = TimeLocked(now);
  rate_ = rate;
  AnchorLocked(t, now);
}

double PlayClock::GetRate() {
  std::lock_guard<std::mutex> lock(mutex_);
  return rate_;
}

void PlayClock::Pause() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!started_ || paused_) return;
  pauseStartNs_ = NowLocked();
  paused_ = true;
}

// ms counts only for a clock that has not started. A paused one resumes where it stopped, and a
// running one is left alone.
void PlayClock::Start(double ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t now = NowLocked();
  if (!started_) {
    anchorSteadyNs_ = now;
    anchorMediaNs_ = WholeMicrosNs(ms);
    pausedTotalNs_ = 0;
    started_ = true;
    paused_ = false;
  } else if (paused_) {
    paused_ = false;
    pausedTotalNs_ += now - pauseStartNs_;
  }
}

int32_t PlayClock::GetSyncMode() {
  std::lock_guard<std::mutex> lock(mutex_);
  return syncMode_;
}

void PlayClock::SetSyncMode(const int32_t& mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  syncMode_ = mode;
}

bool PlayClock::IsRunning() {
  std::lock_guard<std::mutex> lock(mutex_);
  return started_ && !paused_;
}

// ---------------------------------------------------------------------------
// VideoQueue

VideoQueue::VideoQueue(RenderCallback render, double startMs, double rate, int32_t syncMode)
    : render_(std::move(render)),
      presentQueue_(std::make_unique<knife::DispatchQueue>(2, "DispatchQueue")) {
  CHECK(render_ != nullptr);
  SetRate(rate);
  SetSyncMode(syncMode);
  Start(startMs);
}

VideoQueue::~VideoQueue() {
  // The tasks hold a raw this, so they must end before the members go; stopping first releases one
  // that is waiting.
  Stop();
  presentQueue_->WaitUntilIdle();
  presentQueue_->Stop();
  presentQueue_.reset();
}

void VideoQueue::QueueSampleGroup(std::shared_ptr<VideoSampleGroup> group, bool force) {
  {
    std::lock_guard<std::mutex> lock(waitMutex_);
    if (quit_) return;
  }
  // Dispatching blocks while two tasks are held; the running one may be
  // waiting on waitMutex_, so the mutex is not held here.
  presentQueue_->Dispatch([this, group = std::move(group), force] { Present(group, force); });
}

void VideoQueue::Present(const std::shared_ptr<VideoSampleGroup>& group, bool force) {
  if (quit_) return;  // dispatched as the queue began to stop
  // The first group is shown at once, whatever the clock says.
  if (!renderStarted_.exchange(true)) {
    RenderSample(group);
    return;
  }
  const double pts = GroupTime(group);
  const int32_t mode = GetSyncMode();
  // Mode 1 paces a group by the clock time of the previous one plus its frame interval, when that
  // is known.
  const double target = nextTargetMs_ && mode == 1 ? *nextTargetMs_ : pts;
  bool checkClock = true;
  for (;;) {
    const bool flushing = flushing_.load();
    const int32_t steps = stepCount_.load();
    // Comes before the test of force and mode 2, so these skip the wait for the due time but not a
    // pause. A paused queue looks again every 10 ms.
    if (!IsRunning() && !flushing && steps == 0) {
      if (!WaitFor(10)) return;
      continue;
    }
    if (mode == 2 || flushing || force || steps != 0) {
      if (steps > 0) AddClamped(stepCount_, -1);
      checkClock = !flushing;
      break;
    }
    const double now = GetTime();
    // Groups go out up to 5 ms early. The lead is media time, so the rate divides it: target 1040
    // at clock 1000 leaves 35 ms, a wait of 17.5 ms at rate 2.
    const double due = target - 5;
    if (due <= now) break;
    const double lead = due - now;
    if (lead > 5000) {
      LLOG(WARNING) << "VideoQueue queue sample, sample too early: " << lead << "ms"
                    << ", sample time: " << target << "ms, media time: " << now << "ms";
    }
    if (!WaitFor(lead / GetRate())) return;
    // The clock may have been paused during the wait; the group then has to wait for a resume.
    if (!IsRunning()) continue;
    break;
  }
  if (checkClock) {
    const double now = GetTime();
    if (now > target + 100) {
      LLOG(INFO) << std::fixed << "VideoQueue queue sample, sample too late: " << now - target
                 << "ms" << ", sample time: " << target << "ms, media time: " << now << "ms";
    }
    // Mode 1 pulls a clock more than 10 ms ahead back to the group's time; mode 2 makes the clock
    // follow the groups.
    if (mode == 1 && now > pts + 10) {
      SetTime(pts);
    } else if (mode == 2) {
      SetTime(target);
    }
  }
  const double interval = group && !group->samples.empty() && group->samples.front()
                              ? group->samples.front()->GetMeta()->frameIntervalMs
                              : -1.0;
  // An interval of -1 leaves no target, so the next group goes by its own time.
  if (std::fabs(interval + 1) <= 1e-6) {
    nextTargetMs_.reset();
  } else {
    nextTargetMs_ = GetTime() + interval;
  }
  if (flushing_ && !force) return;
  RenderSample(group);
}

void VideoQueue::RenderSample(const std::shared_ptr<VideoSampleGroup>& group) {
  const int64_t start = SteadyNowNs();
  render_(group);
  {
    std::lock_guard<std::mutex> lock(infoMutex_);
    PresentedSample presented;
    presented.mediaTimeMs = GroupTime(group);
    if (group && !group->samples.empty() && group->samples.front()) {
      const auto& meta = *group->samples.front()->GetMeta();
      presented.trackId = meta.trackName;
      presented.clipIndex = meta.clipIndex;
      presented.srcTimeMs = meta.srcTime;
      presented.time2Ms = meta.srcTimeMs;
      presented.time3Ms = meta.repeatOffsetMs;
    }
    lastPresented_ = presented;
  }
  const int64_t elapsed = (SteadyNowNs() - start) / 1000000;
  if (elapsed > 100) {
    LLOG(WARNING) << "render video sample group cost too much time: " << elapsed << "ms"
                  << ", sample desc: " << (group ? group->DebugString() : std::string("null"));
  }
}

// Gives false only when the queue is stopping. A flush ends the wait early with true, and the loop
// guards against spurious wakeups.
bool VideoQueue::WaitFor(double ms) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::nanoseconds(WholeMicrosNs(ms));
  std::unique_lock<std::mutex> lock(waitMutex_);
  if (quit_) return false;
  while (!flushing_) {
    if (waitCond_.wait_until(lock, deadline) == std::cv_status::timeout) break;
    if (quit_) break;
  }
  return !quit_;
}

void VideoQueue::WaitUntilIdle() { presentQueue_->WaitUntilIdle(); }

bool VideoQueue::IsIdle() { return presentQueue_->IsIdle(); }

void VideoQueue::Stop() {
  std::lock_guard<std::mutex> lock(waitMutex_);
  quit_ = true;
  waitCond_.notify_all();
}

void VideoQueue::BeginFlush() {
  std::lock_guard<std::mutex> lock(waitMutex_);
  flushing_ = true;
  waitCond_.notify_all();
}

void VideoQueue::EndFlush() {
  std::unique_lock<std::mutex> lock(waitMutex_);
  // flushing_ must stay set until the queue is idle, so that the groups still held pass without
  // waiting and are dropped. The lock is released meanwhile, because a running task may need
  // waitMutex_ to finish.
  if (flushing_) {
    lock.unlock();
    presentQueue_->WaitUntilIdle();
    lock.lock();
  }
  flushing_ = false;
  waitCond_.notify_all();
}

void VideoQueue::Clear() {
  Stop();
  presentQueue_->WaitUntilIdle();
  {
    std::lock_guard<std::mutex> lock(waitMutex_);
    quit_ = false;
    flushing_ = false;
  }
  renderStarted_ = false;
  {
    std::lock_guard<std::mutex> lock(infoMutex_);
    lastPresented_ = PresentedSample{};
  }
  // Needs no lock only because the queue was drained above; Present is the other user. The clock
  // reset below leaves it unstarted, so groups after the first wait for Start, a step or a flush.
  nextTargetMs_.reset();
  Reset();
}

VideoQueue::PresentedSample VideoQueue::GetLastPresented() {
  std::lock_guard<std::mutex> lock(infoMutex_);
  return lastPresented_;
}

void VideoQueue::AddSteps(int32_t n) { AddClamped(stepCount_, n); }

}  // namespace cor
