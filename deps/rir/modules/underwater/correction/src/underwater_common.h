// Helpers of the back ends: a parallel loop over rows, and a failed status
// written to the log at V and handed back.
#pragma once

#include <sstream>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "llog/llog.h"
#include "rir/status.h"

namespace rir::underwater {

template <class Body>
void ForRows(int rows, Body body) {
  tbb::parallel_for(tbb::blocked_range<int>(0, rows), [&](const tbb::blocked_range<int>& r) {
    for (int y = r.begin(); y != r.end(); ++y) body(y);
  });
}

inline Status Logged(const Status& st) {
  std::ostringstream line;
  PrintStatus(line, st);
  LLOG(VERBOSE) << line.str();
  return st;
}

}  // namespace rir::underwater
