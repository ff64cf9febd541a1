// The parallel loop of the single-image HDR steps.
#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace rir::hdr {

// Runs body(begin, end) over [0, n) in parallel: grain 1, automatic
// partitioning, every part finished before the call returns.
template <class Body>
void parallelRange(int n, const Body& body) {
  tbb::parallel_for(tbb::blocked_range<int>(0, n, 1),
                    [&](const tbb::blocked_range<int>& r) { body(r.begin(), r.end()); },
                    tbb::auto_partitioner());
}

}  // namespace rir::hdr
