// Limits of the tests' waits that hold on a loaded machine. A test waits for
// what it checks; its limit only guards against a hang. A limit written for a
// quiet machine is stretched here by how far the machine is loaded beyond its
// processors when the wait starts (the one-minute load average over the
// number of processors, at least 1), so a busy machine makes a test slower,
// not red. COR_TEST_WAIT_SCALE (a number of 1 or more) sets the factor
// instead, for a machine whose load average does not tell (a container that
// shares its processors with others).
#pragma once

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>

#include "llog/load_factor.h"

namespace llog_testing {

// The factor by which the machine is slower than a quiet one, now.
inline double WaitScale() {
  if (const char* given = std::getenv("COR_TEST_WAIT_SCALE")) {
    const double scale = std::atof(given);
    if (scale >= 1.0) return scale;
  }
  return llog::MachineLoadFactor();
}

// How much slower this build's programs are than the plain build's: under
// AddressSanitizer every access is checked, and a program that ends checks
// its whole heap for leaks (a window's shutdown took 29 times its quiet time
// at a load of 12 times the processors).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr double kBuildSlowdown = 3.0;
#else
inline constexpr double kBuildSlowdown = 1.0;
#endif

// Waits until `done` holds, for at most `quietMs` of a quiet machine, each
// slice of the wait weighed by how loaded the machine is at that moment
// (read again at every slice, as the test launcher weighs a test's seconds),
// so a load that comes or grows while the wait runs stretches it too.
// `sleep(ms)` waits one slice (a Qt test passes a wait that handles events).
// True when `done` held.
template <typename Done, typename Sleep>
bool WaitFollowingLoad(Done&& done, int quietMs, Sleep&& sleep) {
  using Clock = std::chrono::steady_clock;
  const double quiet = quietMs * kBuildSlowdown;
  double used = 0.0;
  Clock::time_point last = Clock::now();
  while (!done()) {
    if (used >= quiet) return false;
    const double scale = WaitScale();
    sleep(static_cast<int>(std::clamp((quiet - used) * scale, 1.0, 50.0)));
    const Clock::time_point now = Clock::now();
    used += std::chrono::duration<double, std::milli>(now - last).count() / scale;
    last = now;
  }
  return true;
}

// A limit of `quietMs` on a quiet machine, for a wait that starts now.
inline int WaitLimitMs(int quietMs) {
  const double scaled = quietMs * WaitScale() * kBuildSlowdown;
  return scaled >= INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(scaled);
}

}  // namespace llog_testing
