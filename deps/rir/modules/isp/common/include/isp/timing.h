// The raw pipeline's timing switch: while it is on, the steps write their
// timing and informational lines at severity I. Off at start; the program
// never turns it on, tests and benchmarks may.
#pragma once

namespace rir::isp {

void SetTimingLogs(bool on);
bool TimingLogs();

}  // namespace rir::isp
