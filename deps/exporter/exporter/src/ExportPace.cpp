/*
 * Derives export speed and time left from two progress readings and formats both as text.
 */
#include "exporter/ExportPace.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace cor {

ExportPace ExportPaceBetween(double fromProgress, double toProgress, int64_t totalFrames, double seconds) {
  ExportPace pace;
  fromProgress = std::clamp(fromProgress, 0.0, 1.0);
  toProgress = std::clamp(toProgress, 0.0, 1.0);
  const double moved = toProgress - fromProgress;
  // Written as negations so that NaN is refused as well; the default pace goes back.
  if (!(moved > 0) || !(seconds > 0) || !std::isfinite(seconds)) return pace;
  pace.fps = totalFrames > 0 ? moved * static_cast<double>(totalFrames) / seconds : 0.0;
  // Assumes the rest runs at the same rate: 0.2 to 0.3 in 5 s leaves 5 * 0.7 / 0.1 = 35 s.
  pace.secondsLeft = seconds * (1.0 - toProgress) / moved;
  return pace;
}

std::string ExportPaceText(double fps, double secondsLeft) {
  std::ostringstream s;
  s << std::fixed << std::setprecision(1) << (std::isfinite(fps) && fps > 0 ? fps : 0.0) << " fps  "
    << ExportTimeLeftText(secondsLeft);
  return s.str();
}

std::string ExportTimeLeftText(double secondsLeft) {
  std::ostringstream s;
  // Rounded up, so 61.2 s reads 1:02.
  const int64_t left = secondsLeft > 0 && std::isfinite(secondsLeft) ? static_cast<int64_t>(std::ceil(secondsLeft)) : 0;
  s << left / 60 << ':' << std::setw(2) << std::setfill('0') << left % 60 << " left";
  return s.str();
}

}  // namespace cor
