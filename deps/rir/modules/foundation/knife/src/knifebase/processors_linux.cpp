/*
 * Counts the processors the calling thread may run on, or the hardware's where that fails, at
 * least 1.
 */
#include "knifebase/Processors.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace knife {

int ProcessorsInUse() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

}  // namespace knife
