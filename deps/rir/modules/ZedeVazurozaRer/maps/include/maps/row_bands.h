// Row bands: the rows of an output cut into K contiguous bands, each band run
// as one task, the caller blocked until every band has finished.
//
// Two splits:
//   floor:   q = n / K; band k < K − 1 is [y0 + k·q, y0 + (k + 1)·q), the last
//            band [y0 + (K − 1)·q, y0 + n) takes the remainder;
//   ceiling: h = (n + K − 1) / K; band k is [k·h, (k + 1)·h) cut to n at both
//            ends (bands starting at or after n are empty).
// Three ways to start bands:
//   Async:   std::async (async | deferred) per band, waited in band order;
//   Pool:    the bands taken in order by the calling thread and by up to
//            one pool task per worker (never more tasks than bands less one),
//            each taking the next band as it becomes free; the caller waits
//            for the last band to end. A task that starts once every band is
//            taken ends at once and touches nothing of the call's.
//   Threads: one std::thread per band, joined in band order.
// Every body is called once per band, empty bands included. A band count below
// 1 runs as one band.
//
// Failures: the call waits for every band it started; then the exception of
// the lowest failing band (or of the failed start, when a task or thread could
// not be started) reaches the caller. This holds for all three ways (on the
// pool a failed start leaves its bands to the calling thread).
//
// The shared pool serves the map utilities and the blenders' pooled remaps; a
// band running on a pool never waits on that same pool: a nested call from one
// of its bands (on a worker or on the thread that called) runs its bands on
// that thread instead.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "knifebase/ThreadPool.h"

namespace cor {

struct RowBand {
  int first;
  int end;
  bool operator==(const RowBand&) const = default;
};

enum class RowSplit { Floor, Ceiling };
enum class RowBandWay { Async, Pool, Threads };

// Band k of K over n rows; firstRow shifts every band of either split (the
// last one ends at firstRow + n). K below 1 counts as 1.
RowBand rowBand(RowSplit split, int bandCount, int rows, int k, int firstRow = 0);
std::vector<RowBand> rowBands(RowSplit split, int bandCount, int rows, int firstRow = 0);

// Sets `bytes` bytes from `data` to zero in `bandCount` contiguous pieces on
// the pool. A new buffer's pages are then first touched (and the kernel's
// page clearing done) by the workers side by side rather than by one thread.
void zeroBytesOnPool(ThreadPool& pool, void* data, size_t bytes, int bandCount);

// The two process-wide pools of 10 workers (created on first use, started by
// the first enqueue, stopped and joined at exit).
ThreadPool& sharedMapPool();
ThreadPool& directionMapPool();

namespace rowbands_detail {
// The pool whose band task the current thread is running, if any.
ThreadPool*& currentBandPool();

// What one call's bands on a pool share with the tasks that take them. The
// tasks hold it, so one that starts after the call returned still finds it.
struct PoolBands {
  explicit PoolBands(size_t count) : bands(count), failures(count), unfinished(count) {}
  size_t bands;
  std::vector<std::exception_ptr> failures;  // by band
  std::atomic<size_t> next{0};
  std::atomic<size_t> unfinished;
  std::mutex mutex;
  std::condition_variable ended;
  bool allEnded = false;  // under mutex
};

class ErrorSlot {
 public:
  void offer(std::exception_ptr e) {
    if (!first_) first_ = std::move(e);
  }
  void rethrow() {
    if (first_) std::rethrow_exception(first_);
  }

 private:
  std::exception_ptr first_;
};
}  // namespace rowbands_detail

// Runs body(first, end) for every band of a list the caller made (a split of
// its own); returns when all are done.
template <class Body>
void runRowBands(RowBandWay way, const std::vector<RowBand>& bands, Body&& body, ThreadPool* pool = nullptr) {
  using rowbands_detail::ErrorSlot;
  ErrorSlot errors;
  if (way == RowBandWay::Pool && pool == nullptr) pool = &sharedMapPool();
  if (way == RowBandWay::Pool && rowbands_detail::currentBandPool() == pool) {
    // Waiting here would hold one of the pool's workers; run inline.
    for (const RowBand& b : bands) {
      try {
        body(b.first, b.end);
      } catch (...) {
        errors.offer(std::current_exception());
      }
    }
    errors.rethrow();
    return;
  }
  if (way == RowBandWay::Threads) {
    std::vector<std::thread> threads;
    std::vector<std::exception_ptr> failures(bands.size());
    threads.reserve(bands.size());
    std::exception_ptr startError;
    for (size_t k = 0; k < bands.size(); ++k) {
      try {
        threads.emplace_back([&body, &failures, k, b = bands[k]] {
          try {
            body(b.first, b.end);
          } catch (...) {
            failures[k] = std::current_exception();
          }
        });
      } catch (...) {
        startError = std::current_exception();
        break;
      }
    }
    for (std::thread& t : threads) {
      if (t.joinable()) t.join();
    }
    for (std::exception_ptr& e : failures) errors.offer(e);
    errors.offer(startError);
    errors.rethrow();
    return;
  }
  if (way == RowBandWay::Pool) {
    if (bands.empty()) return;
    using rowbands_detail::PoolBands;
    const std::shared_ptr<PoolBands> shared = std::make_shared<PoolBands>(bands.size());
    // Takes bands until none is left; `body` and `bands` are read only for
    // a band taken, so only while the call still waits.
    auto takeBands = [&body, &bands, pool](PoolBands& s) {
      ThreadPool*& current = rowbands_detail::currentBandPool();
      ThreadPool* const outer = current;
      current = pool;
      for (size_t k = s.next.fetch_add(1); k < s.bands; k = s.next.fetch_add(1)) {
        try {
          body(bands[k].first, bands[k].end);
        } catch (...) {
          s.failures[k] = std::current_exception();
        }
        if (s.unfinished.fetch_sub(1) == 1) {
          std::lock_guard<std::mutex> lock(s.mutex);
          s.allEnded = true;
          s.ended.notify_all();
        }
      }
      current = outer;
    };
    std::exception_ptr startError;
    const size_t tasks = std::min<size_t>(bands.size() - 1, pool->ThreadCount());
    for (size_t t = 0; t < tasks; ++t) {
      try {
        pool->post([shared, takeBands] { takeBands(*shared); });
      } catch (...) {
        startError = std::current_exception();
        break;
      }
    }
    takeBands(*shared);
    {
      std::unique_lock<std::mutex> lock(shared->mutex);
      shared->ended.wait(lock, [&] { return shared->allEnded; });
    }
    // Taken out, so that no failure is let go on a task's thread.
    for (std::exception_ptr& e : shared->failures) errors.offer(std::exchange(e, nullptr));
    errors.offer(startError);
    errors.rethrow();
    return;
  }
  std::vector<std::future<void>> futures;
  futures.reserve(bands.size());
  std::exception_ptr startError;
  for (const RowBand& b : bands) {
    try {
      futures.push_back(std::async(std::launch::async | std::launch::deferred,
                                   [&body, b] { body(b.first, b.end); }));
    } catch (...) {
      startError = std::current_exception();
      break;
    }
  }
  for (std::future<void>& f : futures) {
    try {
      f.get();
    } catch (...) {
      errors.offer(std::current_exception());
    }
  }
  errors.offer(startError);
  errors.rethrow();
}

// Runs body(first, end) for every band of the split; returns when all are done.
template <class Body>
void runRowBands(RowBandWay way, RowSplit split, int bandCount, int rows, Body&& body,
                 int firstRow = 0, ThreadPool* pool = nullptr) {
  runRowBands(way, rowBands(split, bandCount, rows, firstRow), body, pool);
}

template <class Body>
void runRowBandsAsync(RowSplit split, int bandCount, int rows, Body&& body, int firstRow = 0) {
  runRowBands(RowBandWay::Async, split, bandCount, rows, body, firstRow);
}

template <class Body>
void runRowBandsOnPool(ThreadPool& pool, RowSplit split, int bandCount, int rows, Body&& body,
                       int firstRow = 0) {
  runRowBands(RowBandWay::Pool, split, bandCount, rows, body, firstRow, &pool);
}

template <class Body>
void runRowBandsOnThreads(RowSplit split, int bandCount, int rows, Body&& body, int firstRow = 0) {
  runRowBands(RowBandWay::Threads, split, bandCount, rows, body, firstRow);
}

// Rows [0, rows) in strips of `stripRows` (the last one shorter), taken in
// order by up to `workers` pool tasks as each becomes free: for work that
// differs from row to row, or a pool that shares its cores. body(first, end)
// runs once per strip and returns false to stop the task that runs it (a stop
// request). Failures as for runRowBands.
template <class Body>
void runRowStripsOnPool(ThreadPool& pool, int workers, int rows, int stripRows, Body&& body) {
  stripRows = std::max(stripRows, 1);
  const int strips = rows > 0 ? (rows + stripRows - 1) / stripRows : 0;
  if (strips == 0) return;
  workers = std::max(1, std::min(workers, strips));
  std::atomic<int> next{0};
  runRowBandsOnPool(pool, RowSplit::Floor, workers, workers, [&](int, int) {
    for (int s = next.fetch_add(1, std::memory_order_relaxed); s < strips;
         s = next.fetch_add(1, std::memory_order_relaxed)) {
      const int first = s * stripRows;
      if (!body(first, std::min(first + stripRows, rows))) return;
    }
  });
}

}  // namespace cor
