// The parallel loop of the host steps: TBB over [0, n) with automatic
// partitioning; and two calls run together.
//
// TBB is not built with ThreadSanitizer: the sanitizer cannot see how TBB
// hands a loop body to its workers and back, and the tree's suppressions for
// TBB hide every report with a TBB frame, which is every report from inside
// such a loop. So in sanitizer builds the loop runs on threads of its own
// instead (as many as TBB may use), with neighbouring indices on different
// threads, where the sanitizer sees every access and every join: what it
// reports are races between the loop's indices.
#pragma once

#include <cstdint>

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

#if defined(__SANITIZE_THREAD__)
#include <algorithm>
#include <thread>
#include <vector>
#endif

namespace rir::isp {

// fn(begin, end) over chunks of [0, n).
template <class Fn>
void ParallelFor(int64_t n, const Fn& fn) {
#if defined(__SANITIZE_THREAD__)
  const auto allowed = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
  const int64_t threads = std::clamp<int64_t>(static_cast<int64_t>(allowed), 1, std::max<int64_t>(n, 1));
  std::vector<std::thread> pool;
  for (int64_t t = 0; t < threads; ++t) {
    pool.emplace_back([&fn, n, threads, t] {
      for (int64_t k = t; k < n; k += threads) fn(k, k + 1);
    });
  }
  for (std::thread& th : pool) th.join();
#else
  tbb::parallel_for(tbb::blocked_range<int64_t>(0, n),
                    [&](const tbb::blocked_range<int64_t>& r) { fn(r.begin(), r.end()); });
#endif
}

// first() and second() together; both have finished when the call returns.
template <class First, class Second>
void ParallelInvoke(const First& first, const Second& second) {
#if defined(__SANITIZE_THREAD__)
  std::thread other(second);
  first();
  other.join();
#else
  tbb::parallel_invoke(first, second);
#endif
}

}  // namespace rir::isp
