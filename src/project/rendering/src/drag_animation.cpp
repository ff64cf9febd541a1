/*
 * Moves a view from a start pose to an end pose over time. Tick adds up the elapsed milliseconds,
 * and GetPose turns that sum into the start pose, a blend or no pose at all. Arm and SetPlaying
 * decide whether time counts, and one mutex guards the state they share with Tick.
 */
#include "project/rendering/drag_animation.h"

namespace atelier {
namespace {

double Lerp(double a, double b, double t) { return a + (b - a) * t; }

Angle LerpAngle(const Angle& a, const Angle& b, double t) {
  return Angle::radians(Lerp(a.toRadians(), b.toRadians(), t));
}

}  // namespace

DragAnimation::DragAnimation(int64_t timeMs, bool armed, bool playing)
    : paused_(playing ? 0 : 1), state_(armed ? kArmed : kIdle), lastTick_(timeMs) {}

void DragAnimation::SetStartPose(const Pose& pose) {
  std::lock_guard<std::mutex> lock(mutex_);
  elapsed_ = 0;
  start_ = pose;
}

void DragAnimation::SetEndPose(const Pose& pose) {
  std::lock_guard<std::mutex> lock(mutex_);
  end_ = pose;
}

void DragAnimation::Tick(int64_t nowMs) {
  // The idle and paused test is made under the lock too: the flags are
  // written by other threads.
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ == kIdle || paused_) return;
  // A time at or before the last tick adds nothing, so a clock that steps back cannot lower the
  // sum.
  if (nowMs > lastTick_) elapsed_ += nowMs - lastTick_;
  lastTick_ = nowMs;
  if (state_ == kArmed) state_ = kRunning;
}

bool DragAnimation::Arm(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!on) {
    // An armed move goes back to idle; a running one stays running, and the answer is false either
    // way.
    if (state_ == kArmed) state_ = kIdle;
    return false;
  }
  if (state_ == kIdle) {
    state_ = kArmed;
    SkipHoldLocked();
    return true;
  }
  return state_ == kRunning;
}

bool DragAnimation::SetPlaying(bool playing) {
  std::lock_guard<std::mutex> lock(mutex_);
  bool skipped = false;
  if (playing && state_ == kArmed) {
    SkipHoldLocked();
    skipped = true;
  }
  paused_ = playing ? 0 : 1;
  return skipped;
}

bool DragAnimation::GetPose(Pose& pose) {
  std::lock_guard<std::mutex> lock(mutex_);
  // At the end time the answer is false and the caller's pose stays untouched.
  if (state_ != kIdle && elapsed_ >= kEndMs) return false;
  if (state_ != kIdle && elapsed_ >= kHoldMs) {
    // t is 0 at kHoldMs and stays below 1 until kEndMs; halfway, distances 1.0 and 2.0 give 1.5.
    const double t = static_cast<double>(elapsed_ - kHoldMs) / static_cast<double>(kEndMs - kHoldMs);
    pose.pan = LerpAngle(start_.pan, end_.pan, t);
    pose.tilt = LerpAngle(start_.tilt, end_.tilt, t);
    pose.roll = LerpAngle(start_.roll, end_.roll, t);
    pose.distance = Lerp(start_.distance, end_.distance, t);
    pose.fov = Lerp(start_.fov, end_.fov, t);
    return true;
  }
  pose = start_;
  return true;
}

int64_t DragAnimation::GetElapsed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return elapsed_;
}

int DragAnimation::GetState() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

}  // namespace atelier
