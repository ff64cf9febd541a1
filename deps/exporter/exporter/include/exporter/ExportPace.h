// The pace of a running export: frames per second and the time left, from
// how far it is and how long it has taken, and the text every export
// display shows them in ("1.9 fps  2:09 left").
#pragma once

#include <cstdint>
#include <string>

namespace cor {

struct ExportPace {
  double fps = 0;          // frames written per second
  double secondsLeft = 0;  // at that pace
};

// The pace between two reports of one export: progress (0..1 of
// totalFrames) went from fromProgress to toProgress in the seconds between
// them. Both zero while the progress has not moved or no time went by.
ExportPace ExportPaceBetween(double fromProgress, double toProgress, int64_t totalFrames, double seconds);

// "24.0 fps  0:04 left": the rate with one decimal and the time left.
std::string ExportPaceText(double fps, double secondsLeft);
// "0:04 left": whole seconds rounded up, as minutes:seconds (the minutes
// uncut).
std::string ExportTimeLeftText(double secondsLeft);

}  // namespace cor
