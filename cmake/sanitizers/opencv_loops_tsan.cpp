// Linked into every program of a -DSANITIZE=thread build. OpenCV's parallel
// loops normally run on TBB, which is not instrumented: the sanitizer cannot
// see how TBB hands a loop body to its workers and back, so the workers'
// writes into the caller's images would look like races, and hiding those
// would hide every race inside our own loop bodies too. Here OpenCV's loops
// run on threads of this file instead (started and joined for each loop,
// neighbouring stripes on different threads), where the sanitizer sees every
// hand-over: what it reports from inside a loop body are races between the
// loop's stripes, or with other threads of the program.
#include <opencv2/core/parallel/parallel_backend.hpp>
#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

class OwnThreadsLoops : public cv::parallel::ParallelForAPI {
 public:
  // A few threads are enough to run every loop body side by side with
  // another; more only slow an instrumented run down.
  static constexpr int kMostThreads = 4;

  explicit OwnThreadsLoops(int threads) { setNumThreads(threads); }

  void parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) override {
    const int threads = std::min(tasks, threads_.load());
    if (threads <= 1) {
      body(0, tasks, data);
      return;
    }
    std::vector<std::thread> pool;
    pool.reserve(static_cast<size_t>(threads));
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([=] {
        index_ = t;
        for (int k = t; k < tasks; k += threads) body(k, k + 1, data);
      });
    }
    for (std::thread& thread : pool) thread.join();
  }
  int getThreadNum() const override { return index_; }
  int getNumThreads() const override { return threads_.load(); }
  int setNumThreads(int threads) override {
    const int before = threads_.load();
    threads_ = std::clamp(threads, 1, kMostThreads);
    return before;
  }
  const char* getName() const override { return "threads of the sanitizer build"; }

 private:
  std::atomic<int> threads_{1};
  static thread_local int index_;
};

thread_local int OwnThreadsLoops::index_ = 0;

__attribute__((constructor)) void runOpenCvLoopsOnOwnThreads() {
  // OpenCV, a library the program depends on, is initialised before this.
  const int threads = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
  cv::parallel::setParallelForBackend(std::make_shared<OwnThreadsLoops>(threads), false);
}

}  // namespace
