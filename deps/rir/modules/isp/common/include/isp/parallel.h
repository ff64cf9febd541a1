// The parallel loop of the host steps: TBB over [0, n) with automatic
// partitioning. TBB is not built with ThreadSanitizer, which therefore cannot
// see the hand-over of the loop body to TBB's workers and back; sanitizer
// builds tell it (every chunk starts after the call and the call returns
// after every chunk), so that what it still reports are races between chunks.
#pragma once

#include <cstdint>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define COR_ISP_TSAN_ACQUIRE(p) __tsan_acquire(p)
#define COR_ISP_TSAN_RELEASE(p) __tsan_release(p)
#else
#define COR_ISP_TSAN_ACQUIRE(p) ((void)(p))
#define COR_ISP_TSAN_RELEASE(p) ((void)(p))
#endif

namespace rir::isp {

// fn(begin, end) over chunks of [0, n).
template <class Fn>
void ParallelFor(int64_t n, const Fn& fn) {
  char start = 0, done = 0;
  COR_ISP_TSAN_RELEASE(&start);
  tbb::parallel_for(tbb::blocked_range<int64_t>(0, n), [&](const tbb::blocked_range<int64_t>& r) {
    COR_ISP_TSAN_ACQUIRE(&start);
    fn(r.begin(), r.end());
    COR_ISP_TSAN_RELEASE(&done);
  });
  COR_ISP_TSAN_ACQUIRE(&done);
}

}  // namespace rir::isp
