// atelier::DragAnimation: the eased camera move of the preview after the user
// drags the view. It holds the start pose for 1000 ms, moves linearly to the
// end pose over the next 2000 ms and has ended at 3000 ms; arming it skips
// the hold. Time advances only by ticks while it plays.
//
// States: 0 idle, 1 running, 2 armed (waiting for its first tick). Every
// operation takes the one mutex, so poses may be set, ticked and read from
// different threads of the preview.
#pragma once

#include <cstdint>
#include <mutex>

#include "models/timeline/camera_transform.h"

namespace atelier {

class DragAnimation {
 public:
  // Three angles with their units, then the distance and the field of view,
  // which are interpolated as they stand.
  struct Pose {
    Angle pan;
    Angle tilt;
    Angle roll;
    double distance = 0.0;
    double fov = 0.0;
  };

  static constexpr int kIdle = 0;
  static constexpr int kRunning = 1;
  static constexpr int kArmed = 2;
  static constexpr int64_t kHoldMs = 1000;
  static constexpr int64_t kEndMs = 3000;

  DragAnimation(int64_t timeMs, bool armed, bool playing);
  virtual ~DragAnimation() = default;
  DragAnimation(const DragAnimation&) = delete;
  DragAnimation& operator=(const DragAnimation&) = delete;

  // Restarts the animation time at 0.
  void SetStartPose(const Pose& pose);
  void SetEndPose(const Pose& pose);
  // Advances by the time since the last tick (an earlier time adds nothing
  // but becomes the last tick); an armed animation starts running. Nothing
  // happens while idle or paused.
  void Tick(int64_t nowMs);
  // On: an idle animation is armed and skips its hold (true); a running one
  // answers true, an armed one false. Off: an armed animation goes idle;
  // false.
  bool Arm(bool on);
  // Playing an armed animation skips its hold (true); otherwise false. Pauses
  // when not playing.
  bool SetPlaying(bool playing);
  // The pose now: false once the animation has ended (pose untouched); within
  // the hold, or while idle, the start pose with its own units; else the
  // interpolated pose with its angles in radians.
  virtual bool GetPose(Pose& pose);

  int64_t GetElapsed() const;
  int GetState() const;

 protected:
  void SkipHoldLocked() {
    if (elapsed_ < kHoldMs) elapsed_ = kHoldMs;
  }

  mutable std::mutex mutex_;
  int paused_;
  int state_;
  int64_t lastTick_;
  int64_t elapsed_ = 0;
  Pose start_;
  Pose end_;
};

}  // namespace atelier
