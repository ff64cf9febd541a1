/*
 * Converts between timeline pixels and milliseconds at the current zoom and snaps the cursor to
 * nearby times. A second is tick_interval_ times tick_time_factor_ pixels wide. The cursor turns a
 * mouse pixel into a time through the ruler, gathers candidate times from the project and the
 * ruler's ticks, and takes the first one close enough on screen.
 */
#include "widgets/timeline/ruler.h"

#include <QTime>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "models/project_settings.h"
#include "models/stitching_prefs.h"
#include "models/timeline/key_frame_track.h"
#include "models/timeline/play_rate_track.h"

namespace atelier {

// Multiplied before the division: the quotient of the two exact doubles is
// then correctly rounded, so a pixel that starts on a whole millisecond maps
// to it (201 px at 50 px/s is 4020 ms; dividing first gives 4019.999...).
qlonglong Ruler::pixel2Millisecond(int pixel) const {
  return static_cast<qlonglong>(pixel * 1000.0 / (tick_interval_ * tick_time_factor_));
}

// Rounding up undoes the truncation in pixel2Millisecond: at 30 px/s pixel 10 becomes 333 ms,
// which is 9.99 px and comes back as 10, where the floor variant gives 9.
int Ruler::millisecond2PixelCeil(qlonglong time_ms) const {
  return static_cast<int>(
      std::ceil(tick_interval_ * tick_time_factor_ * static_cast<double>(time_ms) / 1000.0));
}

int Ruler::millisecond2PixelFloor(qlonglong time_ms) const {
  return static_cast<int>(
      std::floor(tick_interval_ * tick_time_factor_ * static_cast<double>(time_ms) / 1000.0));
}

int Ruler::tickCount(int width) const {
  return static_cast<int>(std::ceil(static_cast<double>(width) / tick_interval_));
}

QString Ruler::getTickTimeCode(int index) const {
  // The factor is ticks per second, so at 0.5 tick 4 stands at 8 seconds; a fraction of a second
  // is dropped.
  const int seconds = static_cast<int>(index / tick_time_factor_);
  return QTime(0, 0, 0).addSecs(seconds).toString(Qt::TextDate);
}

void Ruler::setTickTimeFactor(double factor) {
  tick_time_factor_ = factor;
  emit tickCntPerSecChanged();
}

void Ruler::applyZoomLevel(int level) {
  // Levels count from 1; one outside the table leaves the zoom as it is.
  if (level < 1 || level > kRulerZoomLevelCount) return;
  const RulerZoomLevel& zoom = kRulerZoomLevels[level - 1];
  setTickInterval(zoom.tickInterval);
  setTickTimeFactor(zoom.tickTimeFactor);
}

std::vector<int64_t> Ruler::ticksInRange(int firstPixel, int lastPixel) const {
  const int lo = std::min(firstPixel, lastPixel);
  const int hi = std::max(firstPixel, lastPixel);
  // For pixels from 0 up, the range widens to whole ticks: 12 to 38 at an interval of 10 gives
  // ticks 1 to 4.
  const int a = lo / tick_interval_;
  const int b = (hi + tick_interval_ - 1) / tick_interval_;
  std::vector<int64_t> times;
  for (int k = std::min(a, b); k <= std::max(a, b); ++k)
    times.push_back(
        static_cast<int64_t>(static_cast<double>(k) * tick_interval_ / pixelsPerSecond() * 1000.0));
  return times;
}

}  // namespace atelier

void CursorPointer::setActive(bool active) {
  active_ = active;
  emit activeChanged();
}

void CursorPointer::setProject(std::shared_ptr<atelier::ProjectSettings> project) {
  if (project == project_) return;
  project_ = std::move(project);
  // The signal is sent only when there is an old position or snap to clear.
  if (cursor_time_position_ == 0 && status_ == 0) return;
  cursor_time_position_ = 0;
  status_ = 0;
  emit currentPositionChanged();
}

std::vector<int64_t> CursorPointer::snapCandidates(int pixel) const {
  std::vector<int64_t> candidates;
  if (!active_) return candidates;
  if (project_) {
    // Order is priority, since the caller stops at the first match: trim ends, key frames, speed
    // range ends, the clip's end and start, then plain ticks.
    candidates.push_back(project_->playedTrimStart());
    candidates.push_back(project_->playedTrimEnd());
    if (key_frame_snapping_) {
      const atelier::KeyFrameTrack track = project_->keyFrameTrack();
      for (const auto& keyFrame : track.keyFrames()) candidates.push_back(keyFrame->time);
    }
    const auto prefs = project_->stitchingPrefs();
    if (prefs && prefs->playRateTrack()) {
      for (const auto& item : prefs->playRateTrack()->items()) {
        candidates.push_back(project_->toPlayedTime(play_rate::rangeMin(item->range)));
        candidates.push_back(project_->toPlayedTime(play_rate::rangeMax(item->range)));
      }
    }
    candidates.push_back(project_->playedDuration());
    candidates.push_back(0);
  }
  // Ticks are offered up to one second's width on either side of the mouse.
  const int reach = static_cast<int>(ruler_->pixelsPerSecond());
  for (int64_t tick : ruler_->ticksInRange(pixel - reach, pixel + reach))
    candidates.push_back(tick);
  return candidates;
}

void CursorPointer::onMousePositionChanged(int pixel) {
  status_ = 0;
  cursor_time_position_ = ruler_->pixel2Millisecond(pixel);
  for (int64_t t : snapCandidates(pixel)) {
    // Distance is measured in pixels, so the pull feels the same at any zoom. The first candidate
    // under 15 px wins even if a later one is nearer: at pixel 100 a trim end at 110 beats a key
    // frame at 101.
    if (std::abs(ruler_->millisecond2PixelCeil(t) - pixel) < 15) {
      cursor_time_position_ = t;
      status_ = 1;
      break;
    }
  }
  emit currentPositionChanged();
}
