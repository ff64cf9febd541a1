// The visitor that receives the segments of a speed-ramp track in order
// (play_rate::MediaTimePlayRateTrack::accept): each a source range in
// milliseconds, given in either order, and the rate played over it (1.0
// normal speed, 2.0 twice as fast). The player's and the exporter's creators
// turn the visit into their own time scales.
#pragma once

#include <cstdint>
#include <utility>

namespace atelier {

class TimeScaleCreator {
 public:
  virtual ~TimeScaleCreator() = default;
  virtual void addSegment(const std::pair<int64_t, int64_t>& range, double rate) = 0;
};

}  // namespace atelier
