/*
 * Keeps the running time of an output made of successive stretches, each with its own time base
 * and frame or sample rate. Starting a stretch folds the length of the one before into a start
 * time in milliseconds, and each step then moves on by a video frame or an audio frame's samples.
 * PtsManager is a plain counter beside it.
 */
#include "exporter/util/TimeManager.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include "llog/llog.h"

namespace cor {

namespace {

constexpr AVRational kMs{1, 1000};

int64_t ToMs(int64_t pts, const AVRational& tb) { return av_rescale_q(pts, tb, kMs); }

}  // namespace

void StretchClock::Step(int64_t units) {
  // Multiplied from the count, not summed, so truncation does not pile up: three steps of 33.37
  // units give 100, not 99.
  pts_ = static_cast<int64_t>(static_cast<double>(count_) * step_);
  elapsedMs_ = ToMs(pts_, timeBase_);
  count_ += units > 0 ? units : frameUnits_;
  ++frames_;
}

int64_t StretchClock::NextMs() const {
  return startMs_ + ToMs(static_cast<int64_t>(static_cast<double>(count_) * step_), timeBase_);
}

int64_t StretchClock::NowPts() const { return av_rescale_q(startMs_, kMs, timeBase_) + pts_; }

int64_t StretchClock::FrameDurationMs() const {
  return ToMs(static_cast<int64_t>(StepUnits()), timeBase_);
}

void StretchClock::Reset() {
  startMs_ = 0;
  elapsedMs_ = 0;
  pts_ = 0;
  count_ = 0;
  frames_ = 0;
}

// The old step and time base must be used before they are replaced. After three steps of 25 fps
// video pts_ stands at 80 ms, but the stretch ends at 120.
void StretchClock::BeginStretch(const AVRational& tb, double step, int64_t frameUnits) {
  // The end of the stretch: the frame after the last stepped one.
  pts_ = static_cast<int64_t>(static_cast<double>(count_) * step_);
  elapsedMs_ = ToMs(pts_, timeBase_);
  timeBase_ = tb;
  step_ = step;
  frameUnits_ = frameUnits;
  startMs_ += elapsedMs_;
  count_ = 0;
  frames_ = 0;
  pts_ = 0;
  elapsedMs_ = 0;
}

bool VideoTimeManager::InitNextVideo(const AVRational& r, const AVRational& tb) {
  // These values are divisors; a refusal leaves the current stretch running.
  if (r.num == 0 || r.den == 0 || tb.num == 0) {
    LLOG(ERROR) << "init next video refused: frame rate " << r.num << "/" << r.den
                << ", time base " << tb.num << "/" << tb.den;
    return false;
  }
  frameRate_ = r;
  BeginStretch(tb, static_cast<double>(tb.den) / tb.num * r.den / r.num, 1);
  LLOG(INFO) << "init next video frame rate:" << r.num / r.den << " start time:" << startMs_;
  return true;
}

bool AudioTimeManager::InitNextAudio(int32_t n, int32_t s, const AVRational& tb) {
  if (s == 0 || tb.num == 0) {
    LLOG(ERROR) << "init next audio refused: sample rate " << s << ", time base " << tb.num << "/"
                << tb.den;
    return false;
  }
  samplesPerFrame_ = n == 0 ? 1024u : static_cast<uint32_t>(n);
  sampleRate_ = s;
  BeginStretch(tb, 1.0 / s * tb.den / tb.num, samplesPerFrame_);
  LLOG(INFO) << "init next audio rate:" << s << " start time:" << startMs_;
  return true;
}

PtsManager::PtsManager(int32_t step, const AVRational& timeBase) : step_(step), timeBase_(timeBase) {}

int64_t PtsManager::Next() {
  pts_ = count_ * step_;
  ++count_;
  timeMs_ = ToMs(pts_, timeBase_);
  return pts_;
}

int64_t PtsManager::FrameDurationMs() const { return ToMs(step_, timeBase_); }

}  // namespace cor
