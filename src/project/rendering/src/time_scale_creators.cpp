/*
 * Turns time ranges with a play rate into the forms used by the player, the exporter and the play
 * rate track. For the first two, the range's ends are put in order and the rate becomes its
 * inverse, a factor on duration: rate 2 gives 0.5, rate 0.25 gives 4. The rate must therefore not
 * be 0.
 */
#include "project/rendering/time_scale_creators.h"

#include <algorithm>

namespace atelier {

void PlayerTimeScaleCreator::addSegment(const std::pair<int64_t, int64_t>& range, double rate) {
  cor::TimeScale segment;
  segment.scaleStartTimeMs = static_cast<double>(std::min(range.first, range.second));
  segment.scaleEndTimeMs = static_cast<double>(std::max(range.first, range.second));
  segment.factor = 1.0 / rate;
  segment.repeatFps = 30.0;
  segment.keyFramesOnly = false;
  segments_.push_back(segment);
}

// The casts cut fractions of a millisecond: 33.9 becomes 33.
std::vector<cor::ClipSpeedSegment> toExporterSegments(const std::vector<cor::TimeScale>& scales) {
  std::vector<cor::ClipSpeedSegment> out;
  out.reserve(scales.size());
  for (const cor::TimeScale& s : scales) {
    cor::ClipSpeedSegment segment;
    segment.timeScale = s.factor;
    segment.start = static_cast<int64_t>(s.scaleStartTimeMs);
    segment.end = static_cast<int64_t>(s.scaleEndTimeMs);
    out.push_back(segment);
  }
  return out;
}

std::vector<cor::ClipSpeedSegment> PlayerTimeScaleCreator::exportSegments() const {
  return toExporterSegments(segments_);
}

void ExporterTimeScaleCreator::addSegment(const std::pair<int64_t, int64_t>& range, double rate) {
  cor::ClipSpeedSegment segment;
  segment.timeScale = 1.0 / rate;
  segment.start = std::min(range.first, range.second);
  segment.end = std::max(range.first, range.second);
  segments_.push_back(segment);
}

// Here the range is passed on as given, without ordering its ends, and the rate is not inverted.
void PlayRateTrackCreator::addSegment(const std::pair<int64_t, int64_t>& range, double rate) {
  track_->addItem(range, play_rate::RateEntry::fromRate(rate));
}

}  // namespace atelier
