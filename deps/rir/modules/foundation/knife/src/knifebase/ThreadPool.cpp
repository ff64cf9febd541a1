/*
 * Runs posted tasks on a fixed number of worker threads, which the first post() creates.
 * queueMutex_ guards the queue and stop_, and startMutex_ guards the start and the list of
 * workers. The destructor sets stop_, wakes the workers and joins them once they have emptied the
 * queue.
 */
#include "knifebase/ThreadPool.h"

#include "llog/llog.h"

ThreadPool::ThreadPool(uint32_t threadCount, std::string name)
    : threadCount_(threadCount), name_(std::move(name)) {
  if (threadCount_ == 0) {
    // Tasks of a pool without workers would never run; one worker serves.
    LLOG(WARNING) << "ThreadPool created with 0 threads, using 1";
    threadCount_ = 1;
  }
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    // Set under the queue's mutex, so a worker cannot miss it between testing its condition and
    // going to sleep.
    stop_ = true;
  }
  condition_.notify_all();
  std::lock_guard<std::mutex> lock(startMutex_);
  for (auto& worker : workers_) worker.join();
}

void ThreadPool::post(std::function<void()> task) {
  EnsureStarted();
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (stop_) throw std::runtime_error("enqueue on stopped ThreadPool");
    tasks_.push(std::move(task));
  }
  condition_.notify_one();
}

void ThreadPool::EnsureStarted() {
  std::lock_guard<std::mutex> lock(startMutex_);
  if (started_) return;
  started_ = true;
  workers_.reserve(threadCount_);
  for (uint32_t i = 0; i < threadCount_; ++i) {
    workers_.emplace_back([this] { WorkerLoop(); });
  }
}

size_t ThreadPool::StartedThreadCount() const {
  std::lock_guard<std::mutex> lock(startMutex_);
  return workers_.size();
}

void ThreadPool::WorkerLoop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(queueMutex_);
      condition_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
      // Stopping alone does not end a worker: tasks already queued still run.
      if (stop_ && tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop();
    }
    // Runs with the mutex released, so other workers can take tasks meanwhile.
    task();
  }
}
