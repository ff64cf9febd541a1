#include "jobweaver/JobWeaver.h"

#include <algorithm>
#include <system_error>

#include "llog/llog.h"

namespace knife {

JobWeaver::JobWeaver(int32_t maxThreadCount, std::string name)
    : JobWeaver(maxThreadCount, std::move(name), kDefaultIdleTimeout) {}

JobWeaver::JobWeaver(int32_t maxThreadCount, std::string name,
                     std::chrono::milliseconds idleTimeout)
    : maxThreadCount_(maxThreadCount), name_(std::move(name)), idleTimeout_(idleTimeout) {}

JobWeaver::~JobWeaver() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!finish_) {
    if (jobs_.empty() && executingJobs_.empty()) {
      FinishLocked(lock);
    } else {
      CHECK(finish_) << "JobWeaver still has job running, must Finish() before destruct. ("
                     << name_ << ")";
    }
  }
  CHECK(jobs_.empty());
  CHECK(executingJobs_.empty());
}

void JobWeaver::AddJob(std::shared_ptr<Job> job) {
  CHECK_OP(maxThreadCount_, 0, >);
  std::unique_lock<std::mutex> lock(mutex_);
  CHECK(!cancel_ && !finish_);
  jobs_.push_back(std::move(job));
  cv_.notify_all();
  const size_t n = activeThreads_.size();
  if (n < jobs_.size() && n < static_cast<size_t>(maxThreadCount_)) {
    try {
      AddWorkingThreadLocked();
    } catch (const std::system_error& e) {
      if (activeThreads_.empty()) {
        // Nobody would ever run it: hand the failure to the caller instead
        // of leaving the job queued forever.
        jobs_.pop_back();
        LLOG(ERROR) << "JobWeaver could not start a working thread (" << e.what()
                    << "), job not added";
        throw;
      }
      LLOG(WARNING) << "JobWeaver could not start another working thread (" << e.what()
                    << "), job waits for a running one";
    }
  }
  JoinExitedLocked();
}

void JobWeaver::Cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& job : jobs_) job->Cancel();
  for (auto& job : executingJobs_) job->Cancel();
  cancel_ = true;
  cv_.notify_all();
}

void JobWeaver::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  FinishLocked(lock);
}

void JobWeaver::FinishLocked(std::unique_lock<std::mutex>& lock) {
  const auto self = std::this_thread::get_id();
  auto itr = std::find_if(activeThreads_.begin(), activeThreads_.end(),
                          [&](const std::thread& t) { return t.get_id() == self; });
  CHECK(itr == activeThreads_.end()) << "Can't call Finish in job working thread";
  finish_ = true;
  cv_.notify_all();
  cv_.wait(lock, [this] {
    return jobs_.empty() && executingJobs_.empty() && activeThreads_.empty();
  });
  JoinExitedLocked();
}

int32_t JobWeaver::ActiveThreadCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int32_t>(activeThreads_.size());
}

void JobWeaver::WaitForActiveThreadsAtMost(int32_t count) const {
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [&] { return static_cast<int32_t>(activeThreads_.size()) <= count; });
}

void JobWeaver::JoinExitedLocked() {
  // An exited worker only writes its end line after unlocking; joining it
  // here (with the lock held) is safe because it never takes the lock again.
  for (auto& t : exitedThreads_) t.join();
  exitedThreads_.clear();
}

void JobWeaver::AddWorkingThreadLocked() {
  activeThreads_.emplace_back([this] { WorkingThread(); });
}

void JobWeaver::WorkingThread() {
  const auto start = std::chrono::steady_clock::now();
  const uint32_t tid = llog::CurrentThreadId();
  LLOG(INFO) << "JobWeaver working thread start: " << tid;
  auto deadline = std::chrono::steady_clock::now() + idleTimeout_;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    bool timedOut = false;
    while (jobs_.empty() && !finish_) {
      if (cv_.wait_until(lock, deadline) == std::cv_status::timeout) {
        timedOut = true;
        break;
      }
    }
    if (timedOut && jobs_.empty() && !finish_) break;
    if (finish_ && jobs_.empty()) break;
    CHECK(!jobs_.empty());
    std::shared_ptr<Job> job = jobs_.front();
    jobs_.pop_front();
    executingJobs_.push_back(job);
    lock.unlock();
    job->Run();
    lock.lock();
    auto itr = std::find(executingJobs_.begin(), executingJobs_.end(), job);
    CHECK(itr != executingJobs_.end());
    executingJobs_.erase(itr);
    cv_.notify_all();
    lock.unlock();
    job.reset();
    deadline = std::chrono::steady_clock::now() + idleTimeout_;
    lock.lock();
  }
  const auto self = std::this_thread::get_id();
  auto thrdItr = std::find_if(activeThreads_.begin(), activeThreads_.end(),
                              [&](const std::thread& t) { return t.get_id() == self; });
  CHECK(thrdItr != activeThreads_.end());
  exitedThreads_.push_back(std::move(*thrdItr));
  activeThreads_.erase(thrdItr);
  cv_.notify_all();
  lock.unlock();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  LLOG(INFO) << "JobWeaver working thread end: " << tid << ", working duration: " << ns / 1000000
             << "ms";
}

}  // namespace knife
