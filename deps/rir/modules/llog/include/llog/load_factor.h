// How much slower than a quiet one the machine is now: the one-minute load
// average, or the threads that are runnable at this moment where there are
// more (the average lags a load that has just come), over the number of
// processors, at least 1 (1 where the load cannot be read). A limit that only
// guards against a hang (a read that never returns) counts each second of
// waiting as 1/factor of a second, so a busy machine makes the work slower,
// never failed.
#pragma once

#include <algorithm>
#include <fstream>
#include <thread>

namespace llog {

inline double MachineLoadFactor() {
  std::ifstream loadavg("/proc/loadavg");
  double load = 0.0, five = 0.0, fifteen = 0.0;
  if (!(loadavg >> load)) return 1.0;
  // "0.50 0.40 0.30 R/T ...": R runnable now (this thread among them).
  unsigned long runnable = 0;
  char slash = 0;
  if (loadavg >> five >> fifteen >> runnable >> slash && slash == '/' && runnable > 1)
    load = std::max(load, static_cast<double>(runnable - 1));
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  return std::max(1.0, load / processors);
}

}  // namespace llog
