// cor::TimeScale: one speed segment of a file clip, in source time.
#pragma once

namespace cor {

struct TimeScale {
  double scaleStartTimeMs = 0.0;  // inclusive
  double scaleEndTimeMs = 0.0;    // exclusive
  double factor = 1.0;            // media ms per source ms (1 / play rate); > 0
  double repeatFps = 30.0;        // rate at which a slowed sample is shown again; <= 0: none
  bool keyFramesOnly = false;     // carried along; the seek policy reads it
};

}  // namespace cor
