#include "jobweaver/DispatchQueue.h"

#include <utility>

#include "llog/llog.h"

namespace knife {

DispatchQueue::DispatchQueue(int32_t maxPending, std::string name)
    : maxPending_(maxPending), name_(std::move(name)) {
  worker_ = std::thread([this] { WorkerLoop(); });
}

DispatchQueue::~DispatchQueue() { Stop(); }

void DispatchQueue::Stop() {
  std::lock_guard<std::mutex> stopLock(stopMutex_);
  if (joined_) return;
  CHECK(std::this_thread::get_id() != worker_.get_id()) << "DispatchQueue stopped from its own task";
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    work_.notify_all();
    // Also frees a producer that waits for room, even one inside the running
    // task, so the join below cannot hang on it.
    changed_.notify_all();
  }
  worker_.join();
  joined_ = true;
  std::deque<Task> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(tasks_);
  }
  // Producers waiting for room and callers of WaitUntilIdle must not stay
  // blocked on a queue that will never run again.
  changed_.notify_all();
  if (!dropped.empty()) {
    LLOG(WARNING) << "DispatchQueue stopped with " << dropped.size()
                  << " queued task(s) not run";
  }
}

bool DispatchQueue::Dispatch(const Task& task) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_ && maxPending_ > 0 && tasks_.size() >= static_cast<size_t>(maxPending_)) {
    changed_.wait(lock);
  }
  if (quit_) {
    lock.unlock();
    LLOG(WARNING) << "DispatchQueue is stopped, task not run";
    return false;
  }
  tasks_.push_back(task);
  work_.notify_all();
  return true;
}

void DispatchQueue::WaitUntilIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return tasks_.empty(); });
}

bool DispatchQueue::IsIdle() {
  std::lock_guard<std::mutex> lock(mutex_);
  return tasks_.empty();
}

bool DispatchQueue::IsStopping() {
  std::lock_guard<std::mutex> lock(mutex_);
  return quit_;
}

void DispatchQueue::WorkerLoop() {
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (quit_) return;
    while (tasks_.empty()) {
      if (quit_) return;
      work_.wait(lock);
    }
    if (quit_) return;
    Task& task = tasks_.front();
    lock.unlock();
    task();
    lock.lock();
    tasks_.pop_front();
    lock.unlock();
    changed_.notify_all();
  }
}

}  // namespace knife
