// knife::DispatchQueue runs tasks one after another, in dispatch order, on a
// worker thread of its own. With a maximum above 0, Dispatch waits while that
// many tasks (queued plus the running one) are held.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace knife {

class DispatchQueue {
 public:
  using Task = std::function<void()>;

  // Starts the worker thread. maxPending <= 0 means no limit.
  DispatchQueue(int32_t maxPending, std::string name);
  // Stop(): a running task finishes first, queued tasks are discarded.
  ~DispatchQueue();

  DispatchQueue(const DispatchQueue&) = delete;
  DispatchQueue& operator=(const DispatchQueue&) = delete;

  // Appends a copy of the task, waiting for room when the queue is full.
  // Returns false (and logs) only when the queue was stopped, so the task
  // will never run.
  bool Dispatch(const Task& task);
  // Waits until no task is queued or running.
  void WaitUntilIdle();
  bool IsIdle();

  // Ends the worker: the running task finishes, queued tasks are discarded
  // (with a warning line giving their count). Later calls do nothing. Never
  // call it (or destroy the queue) from one of its own tasks.
  void Stop();
  // Whether Stop (or the destructor) has begun.
  bool IsStopping();

 private:
  void WorkerLoop();

  int32_t maxPending_;
  std::string name_;
  bool quit_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::condition_variable work_;
  std::deque<Task> tasks_;
  std::thread worker_;
  std::mutex stopMutex_;
  bool joined_ = false;
};

}  // namespace knife
