#include "utilities/opencv_threads.h"

#include <opencv2/core.hpp>
#include <opencv2/core/parallel/parallel_backend.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace atelier::util {
namespace {

using Body = cv::parallel::ParallelForAPI::FN_parallel_for_body_cb_t;

// The bound of the calling thread (0: none) and, in a pool worker or a
// bounded loop's caller, its index in the loop it runs.
thread_local int tBound = 0;
thread_local int tIndex = -1;

// Worker threads that take part in one loop at a time and wait on a
// condition variable in between (no spinning).
class SleepingPool {
 public:
  ~SleepingPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
  }

  // Runs tasks [0, tasks) on the caller and up to `threads - 1` workers;
  // false when another loop holds the pool (the caller runs it alone then).
  bool run(int tasks, int threads, Body body, void* data) {
    std::unique_lock<std::mutex> busy(busy_, std::try_to_lock);
    if (!busy.owns_lock()) return false;
    const int helpers = std::min(threads, tasks) - 1;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      while (static_cast<int>(workers_.size()) < helpers) {
        const int index = static_cast<int>(workers_.size()) + 1;
        workers_.emplace_back([this, index] { work(index); });
      }
      body_ = body;
      data_ = data;
      tasks_ = tasks;
      // About four runs a thread, so that a slow one is helped out.
      grain_ = std::max(1, tasks / (4 * (helpers + 1)));
      next_.store(0);
      helpers_ = helpers;
      bound_ = threads;
      leftToFinish_ = helpers;
      error_ = nullptr;
      ++generation_;
    }
    if (helpers > 0) wake_.notify_all();
    const int saved = tIndex;
    tIndex = 0;
    take();
    tIndex = saved;
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [this] { return leftToFinish_ == 0; });
    if (error_) std::rethrow_exception(error_);
    return true;
  }

 private:
  // Takes runs of tasks until none is left.
  void take() {
    for (int task = next_.fetch_add(grain_); task < tasks_; task = next_.fetch_add(grain_)) {
      try {
        body_(task, std::min(task + grain_, tasks_), data_);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!error_) error_ = std::current_exception();
      }
    }
  }

  void work(int index) {
    tIndex = index;
    unsigned seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      if (index > helpers_) continue;
      // The loop's bodies see the caller's thread count (they may cut
      // their work by it).
      tBound = bound_;
      lock.unlock();
      take();
      lock.lock();
      tBound = 0;
      if (--leftToFinish_ == 0) finished_.notify_one();
    }
  }

  std::mutex busy_;
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::vector<std::thread> workers_;
  Body body_ = nullptr;
  void* data_ = nullptr;
  int tasks_ = 0;
  int grain_ = 1;
  std::atomic<int> next_{0};
  int helpers_ = 0;
  int bound_ = 1;
  int leftToFinish_ = 0;
  unsigned generation_ = 0;
  bool stop_ = false;
  std::exception_ptr error_;
};

// OpenCV's own TBB road (its arena, as the library's built-in back end
// makes it) for unbounded threads; the sleeping pool for bounded ones.
class Backend : public cv::parallel::ParallelForAPI {
 public:
  Backend() : arena_(tbb::task_arena::automatic) {}

  void parallel_for(int tasks, Body body, void* data) override {
    if (tBound > 0) {
      // A loop inside a bounded loop, or one that finds the pool taken,
      // runs in its thread.
      if (tBound == 1 || tIndex >= 0 || !pool_.run(tasks, tBound, body, data)) body(0, tasks, data);
      return;
    }
    arena_.execute([&] {
      tbb::parallel_for(tbb::blocked_range<int>(0, tasks),
                        [&](const tbb::blocked_range<int>& r) { body(r.begin(), r.end(), data); });
    });
  }

  int getThreadNum() const override {
    if (tBound > 0 || tIndex >= 0) return std::max(tIndex, 0);
    return tbb::this_task_arena::current_thread_index();
  }

  int getNumThreads() const override { return tBound > 0 ? tBound : arena_.max_concurrency(); }

  int setNumThreads(int threads) override {
    const int old = threads_;
    threads_ = threads;
    if (arena_.is_active()) arena_.terminate();
    if (threads > 0) arena_.initialize(threads);
    return old;
  }

  const char* getName() const override { return "tbb with bounded threads"; }

  static bool installed;

 private:
  mutable tbb::task_arena arena_;
  int threads_ = 0;
  SleepingPool pool_;
};

bool Backend::installed = false;

}  // namespace

void installOpenCvThreads() {
  if (Backend::installed) return;
  Backend::installed = true;
  cv::parallel::setParallelForBackend(std::make_shared<Backend>(), false);
}

OpenCvThreadBound::OpenCvThreadBound(int threads) : previous_(tBound) {
  if (Backend::installed) tBound = std::max(1, threads);
}

OpenCvThreadBound::~OpenCvThreadBound() { tBound = previous_; }

}  // namespace atelier::util
