#pragma once
// Microseconds since process start on a monotonic clock.
#include <chrono>

#include "Core/Types.h"

namespace Oryol {

class EngineClock {
 public:
  static int64 Now();
  // Whole microseconds from `from` to `to` (truncated), without intermediate
  // overflow however far apart the two are.
  static int64 MicrosecondsBetween(std::chrono::steady_clock::time_point from,
                                   std::chrono::steady_clock::time_point to);
  // The time point Now counts from.
  static std::chrono::steady_clock::time_point Start();
};

}  // namespace Oryol
