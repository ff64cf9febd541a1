// knife::Job: one unit of work for a knife::JobWeaver. It wraps a work
// function returning a knife::Any, tracks its status, can be cancelled,
// waited for and observed through a notification function.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "knifebase/Any.h"

namespace knife {

// The value passed with a notification. "status" fills intValue with the new
// status, "progress" fills doubleValue with the new progress.
struct JobValue {
  int32_t intValue = 0;
  int64_t longValue = 0;
  double doubleValue = 0.0;
  std::string stringValue;
  std::shared_ptr<void> opaque;
};

class Job {
 public:
  enum Status : int32_t {
    NOT_START = 0,
    EXECUTING = 1,
    CANCELED = 3,
    COMPLETE = 4,
  };

  using WorkFunction = std::function<Any(Job* job)>;
  using NotifyFunction =
      std::function<void(const std::string& name, const JobValue& value, const Any& extra)>;

  // A new job in NOT_START with an empty result. The work function is required.
  static std::shared_ptr<Job> Create(WorkFunction work, NotifyFunction notify = nullptr);

  // A job may be destroyed in NOT_START, COMPLETE or CANCELED only.
  virtual ~Job();

  // Called by a worker thread: runs the work function unless cancelled.
  virtual void Run();

  // Requests cancellation; returns the previous request (0 or 1). A running
  // work function is not stopped; it polls IsCanceled.
  int32_t Cancel();
  bool IsCanceled() const;
  // Called by the work function when it stops because of a cancel request:
  // the job then ends CANCELED instead of COMPLETE.
  void SetCanceled();

  Status GetStatus() const;
  Any GetResult() const;

  // Blocks until COMPLETE or CANCELED.
  void Wait() const;
  // Same, for at most `ms` milliseconds of the steady clock; false on timeout.
  bool WaitFor(int32_t ms) const;

  // Stores the progress; notifies "progress" when it moved by 0.01 or more.
  void SetProgress(float progress);
  float GetProgress() const;

  // Calls the notification function when there is one.
  void Notify(const std::string& name, const JobValue& value, const Any& extra);

  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

 protected:
  Job(WorkFunction work, NotifyFunction notify);

  // Caller holds mutex_.
  void SetStatusLocked(Status status);

 private:
  WorkFunction work_;
  NotifyFunction notify_;
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  Status status_ = NOT_START;
  Any result_;
  std::atomic<int32_t> cancel_{0};
  std::atomic<float> progress_{0.0f};
  std::atomic<bool> canceledByWork_{false};
};

// Writes "NOT_START", "EXECUTING", "CANCELED" or "COMPLETE"; a value without a
// name throws std::out_of_range("invalid map<K, T> key").
std::ostream& PrintJobStatus(std::ostream& os, Job::Status status);
// The same name as text.
std::string JobStatusName(Job::Status status);

}  // namespace knife
