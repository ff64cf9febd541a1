// The parallel loops of the host steps: TBB over [0, n) with automatic
// partitioning, a loop over rows, and two calls run together.
//
// TBB is not built with ThreadSanitizer: the sanitizer cannot see how TBB
// hands a loop body to its workers and back, and the tree's suppressions for
// TBB hide every report with a TBB frame, which is every report from inside
// such a loop (and building each hidden report made the loops thousands of
// times slower). So in sanitizer builds the loop runs on threads of its own
// instead (as many as TBB may use), with neighbouring indices on different
// threads, where the sanitizer sees every access and every join: what it
// reports are races between the loop's indices.
#pragma once

#include <cstdint>

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/task_group.h>

#if defined(__SANITIZE_THREAD__)
#include <algorithm>
#include <functional>
#include <thread>
#include <vector>
#endif

namespace rir {

// fn(begin, end) over chunks of [0, n), none smaller than grain (but the last).
template <class Fn>
void ParallelFor(int64_t n, const Fn& fn, int64_t grain = 1) {
#if defined(__SANITIZE_THREAD__)
  (void)grain;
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
  tbb::parallel_for(tbb::blocked_range<int64_t>(0, n, static_cast<size_t>(grain > 0 ? grain : 1)),
                    [&](const tbb::blocked_range<int64_t>& r) { fn(r.begin(), r.end()); });
#endif
}

// fn(y) for every row y of [begin, end).
template <class Fn>
void ParallelRows(int begin, int end, const Fn& fn) {
  if (end <= begin) return;
  ParallelFor(end - begin, [&](int64_t first, int64_t last) {
    for (int64_t y = first; y < last; ++y) fn(static_cast<int>(begin + y));
  });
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

// Tasks started with run() and awaited together with wait() (also on
// destruction, so a group never outlives what its tasks use).
class TaskGroup {
 public:
  TaskGroup() = default;
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;
  ~TaskGroup() { wait(); }

  template <class Fn>
  void run(Fn&& fn) {
#if defined(__SANITIZE_THREAD__)
    threads_.emplace_back(std::forward<Fn>(fn));
#else
    group_.run(std::forward<Fn>(fn));
#endif
  }

  void wait() {
#if defined(__SANITIZE_THREAD__)
    for (std::thread& th : threads_) th.join();
    threads_.clear();
#else
    group_.wait();
#endif
  }

 private:
#if defined(__SANITIZE_THREAD__)
  std::vector<std::thread> threads_;
#else
  tbb::task_group group_;
#endif
};

}  // namespace rir
