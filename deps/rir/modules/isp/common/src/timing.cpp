/*
 * Keeps the process-wide timing switch in a relaxed atomic, which orders no other memory accesses.
 */
#include "isp/timing.h"

#include <atomic>

namespace rir::isp {

namespace {
std::atomic<bool> timingLogs{false};
}  // namespace

void SetTimingLogs(bool on) { timingLogs.store(on, std::memory_order_relaxed); }
bool TimingLogs() { return timingLogs.load(std::memory_order_relaxed); }

}  // namespace rir::isp
