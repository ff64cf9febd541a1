/*
 * Counts the set bits in the process's affinity mask, falling back to the hardware thread count
 * when the mask is zero or can't be read.
 */
#include "knifebase/Processors.h"

#include <windows.h>

#include <algorithm>
#include <bitset>
#include <thread>

namespace knife {

// The process's affinity within its processor group.
int ProcessorsInUse() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
    return std::max(static_cast<int>(std::bitset<sizeof(DWORD_PTR) * 8>(process).count()), 1);
  // hardware_concurrency may return 0 for unknown, hence the floor.
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

}  // namespace knife
