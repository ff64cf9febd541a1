// knife::JobWeaver runs jobs on up to maxThreadCount_ worker threads that are
// started on demand and leave after an idle period (5 seconds by default).
// Finish() before destruction when jobs may still be queued or running.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "jobweaver/Job.h"

namespace knife {

class JobWeaver {
 public:
  static constexpr std::chrono::milliseconds kDefaultIdleTimeout{5000};

  // No thread is started here.
  JobWeaver(int32_t maxThreadCount, std::string name);
  // Same, with another idle period after which a worker leaves.
  JobWeaver(int32_t maxThreadCount, std::string name, std::chrono::milliseconds idleTimeout);
  ~JobWeaver();

  JobWeaver(const JobWeaver&) = delete;
  JobWeaver& operator=(const JobWeaver&) = delete;

  // Queues the job and starts a worker when pending jobs outnumber the
  // running workers. Adding after Cancel or Finish ends the process.
  void AddJob(std::shared_ptr<Job> job);
  // Requests cancellation of every pending and running job; no job may be
  // added afterwards. Pending jobs still drain (as CANCELED).
  void Cancel();
  // Runs every queued job to its end and joins all workers. Never from a
  // worker thread.
  void Finish();

  // Diagnostics: the number of worker threads currently running.
  int32_t ActiveThreadCount() const;
  // Blocks until at most `count` workers are running (for example until idle
  // workers have left).
  void WaitForActiveThreadsAtMost(int32_t count) const;

 private:
  void FinishLocked(std::unique_lock<std::mutex>& lock);
  void AddWorkingThreadLocked();
  void WorkingThread();
  void JoinExitedLocked();

  int32_t maxThreadCount_;
  std::string name_;
  std::chrono::milliseconds idleTimeout_;
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::list<std::shared_ptr<Job>> jobs_;
  std::list<std::shared_ptr<Job>> executingJobs_;
  std::list<std::thread> activeThreads_;
  std::list<std::thread> exitedThreads_;
  bool cancel_ = false;
  bool finish_ = false;
};

}  // namespace knife
