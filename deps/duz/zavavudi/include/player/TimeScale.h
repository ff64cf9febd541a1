// cor::TimeScale: one segment of a file clip's time scales, in source time.
#pragma once

namespace cor {

struct TimeScale {
  double scaleStartTimeMs = 0.0;  // inclusive
  double scaleEndTimeMs = 0.0;    // exclusive
  double factor = 1.0;            // media time per source time (1 / play rate)
  double fps = 30.0;
  bool keyFramesOnly = false;
};

}  // namespace cor
