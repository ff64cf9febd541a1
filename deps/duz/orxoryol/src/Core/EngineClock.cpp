#include "Core/Time/EngineClock.h"

namespace Oryol {

namespace {
// Taken by a static initialiser, so Now counts from program start.
const std::chrono::steady_clock::time_point kStart = std::chrono::steady_clock::now();
}  // namespace

std::chrono::steady_clock::time_point EngineClock::Start() { return kStart; }

int64 EngineClock::MicrosecondsBetween(std::chrono::steady_clock::time_point from,
                                       std::chrono::steady_clock::time_point to) {
  // The clock's own duration arithmetic: a division of the nanosecond count,
  // no multiplication that could overflow.
  return std::chrono::duration_cast<std::chrono::microseconds>(to - from).count();
}

int64 EngineClock::Now() { return MicrosecondsBetween(kStart, std::chrono::steady_clock::now()); }

}  // namespace Oryol
