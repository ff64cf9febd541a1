// ThreadPool: a fixed set of worker threads, started at the first submission.
// enqueue returns a future of the callable's result (or its exception); post
// queues a task that reports nothing (it must not throw), for callers that
// keep their own count of what has finished and so need no future.
// Destruction runs every queued task before the workers are joined.
// May be held by value or through std::shared_ptr.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <queue>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

class ThreadPool {
 public:
  explicit ThreadPool(uint32_t threadCount, std::string name = std::string());
  ~ThreadPool();

  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  template <class F, class... Args>
  auto enqueue(F&& f, Args&&... args) -> std::future<std::invoke_result_t<F, Args...>> {
    using R = std::invoke_result_t<F, Args...>;
    auto task = std::make_shared<std::packaged_task<R()>>(
        [fn = std::forward<F>(f),
         tup = std::make_tuple(std::forward<Args>(args)...)]() mutable -> R {
          return std::apply(std::move(fn), std::move(tup));
        });
    std::future<R> result = task->get_future();
    post([task] { (*task)(); });
    return result;
  }

  // Throws std::runtime_error on a stopped pool (the task is not queued).
  void post(std::function<void()> task);

  // Starts the workers once; later calls do nothing.
  void EnsureStarted();

  uint32_t ThreadCount() const { return threadCount_; }
  // The number of worker threads started so far (0 before the first task).
  size_t StartedThreadCount() const;

 private:
  void WorkerLoop();

  uint32_t threadCount_;
  std::string name_;
  std::vector<std::thread> workers_;
  bool started_ = false;
  mutable std::mutex startMutex_;
  std::queue<std::function<void()>> tasks_;
  std::mutex queueMutex_;
  std::condition_variable condition_;
  bool stop_ = false;
};
