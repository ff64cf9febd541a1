// Helpers of the back ends: a parallel loop over rows, and a failed status
// written to the log at V and handed back.
#pragma once

#include <sstream>

#include "rir/parallel_for.h"
#include "llog/llog.h"
#include "rir/status.h"

namespace rir::underwater {

template <class Body>
void ForRows(int rows, Body body) {
  ParallelRows(0, rows, body);
}

inline Status Logged(const Status& st) {
  std::ostringstream line;
  PrintStatus(line, st);
  LLOG(VERBOSE) << line.str();
  return st;
}

}  // namespace rir::underwater
