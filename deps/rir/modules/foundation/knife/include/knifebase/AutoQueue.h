// knife::AutoQueue: a bounded read-ahead queue that runs its own producer.
// An executor thread (started by the first Next) keeps calling the producer
// and stores its items until queueSize_ are ready; the one consumer takes
// them with the blocking Next. The producer sets *last when the item it
// returns is the final one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <utility>

#include "llog/llog.h"

namespace knife {

template <typename T>
class AutoQueue {
 public:
  using Producer = std::function<T(bool* last)>;

  AutoQueue(int32_t queueSize, Producer producer)
      : queueSize_(queueSize), producer_(std::move(producer)) {}

  AutoQueue(const AutoQueue&) = delete;
  AutoQueue& operator=(const AutoQueue&) = delete;

  ~AutoQueue() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      items_.clear();
      quit_ = true;
      cv_.notify_all();
    }
    if (executorStarted_) executor_.join();
    items_.clear();
  }

  // The next item, blocking until one is ready. Calling it after the last
  // item was taken ends the process.
  T Next() {
    CHECK(!lastOneConsumed_);
    CHECK(!quit_);
    if (!executorStarted_) StartExecutor();
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return !items_.empty(); });
    T item = std::move(items_.front());
    items_.pop_front();
    cv_.notify_all();
    if (items_.empty() && lastProduced_) lastOneConsumed_ = true;
    return item;
  }

  // Items produced and not yet taken (for diagnostics and tests).
  size_t ReadyCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.size();
  }

  // Starts the executor now instead of at the first Next (consumer thread).
  void StartExecutor() {
    if (executorStarted_) return;
    executorStarted_ = true;
    executor_ = std::thread([this] { ExecutorLoop(); });
  }

 private:

  void ExecutorLoop() {
    CHECK(queueSize_ > 0);
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] {
          return quit_ || items_.size() < static_cast<size_t>(queueSize_);
        });
        if (quit_) return;
      }
      bool last = false;
      T item = producer_(&last);
      std::lock_guard<std::mutex> lock(mutex_);
      lastProduced_ = last;
      items_.push_back(std::move(item));
      cv_.notify_all();
      if (last) return;
    }
  }

  int32_t queueSize_;
  Producer producer_;
  std::thread executor_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::list<T> items_;
  bool lastProduced_ = false;
  bool executorStarted_ = false;  // consumer thread only
  bool quit_ = false;
  bool lastOneConsumed_ = false;  // consumer thread only
};

}  // namespace knife
