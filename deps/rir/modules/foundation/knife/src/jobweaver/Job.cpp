#include "jobweaver/Job.h"

#include <chrono>
#include <cmath>
#include <map>
#include <stdexcept>

#include "llog/llog.h"

namespace knife {

namespace {

const std::map<Job::Status, const char*>& StatusNames() {
  static const std::map<Job::Status, const char*> names = {
      {Job::NOT_START, "NOT_START"},
      {Job::EXECUTING, "EXECUTING"},
      {Job::CANCELED, "CANCELED"},
      {Job::COMPLETE, "COMPLETE"},
  };
  return names;
}

constexpr float kProgressStep = 0.01f;
constexpr float kProgressSlack = 1e-6f;

}  // namespace

std::string JobStatusName(Job::Status status) {
  const auto& names = StatusNames();
  auto it = names.find(status);
  if (it == names.end()) throw std::out_of_range("invalid map<K, T> key");
  return it->second;
}

std::ostream& PrintJobStatus(std::ostream& os, Job::Status status) {
  return os << JobStatusName(status);
}

std::shared_ptr<Job> Job::Create(WorkFunction work, NotifyFunction notify) {
  CHECK(work) << "a job needs a work function";
  return std::shared_ptr<Job>(new Job(std::move(work), std::move(notify)));
}

Job::Job(WorkFunction work, NotifyFunction notify)
    : work_(std::move(work)), notify_(std::move(notify)) {}

Job::~Job() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    CHECK(status_ == NOT_START || status_ == COMPLETE || status_ == CANCELED)
        << "current status: " << JobStatusName(status_);
    result_ = Any();
  }
  work_ = nullptr;
  notify_ = nullptr;
}

void Job::SetStatusLocked(Status status) {
  status_ = status;
  cv_.notify_all();
  JobValue value;
  value.intValue = static_cast<int32_t>(status);
  Notify("status", value, Any());
}

void Job::Run() {
  if (IsCanceled()) {
    std::lock_guard<std::mutex> lock(mutex_);
    SetStatusLocked(CANCELED);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    SetStatusLocked(EXECUTING);
  }
  Any result = work_(this);
  std::lock_guard<std::mutex> lock(mutex_);
  result_ = result;
  SetStatusLocked(canceledByWork_.load() ? CANCELED : COMPLETE);
}

int32_t Job::Cancel() { return cancel_.exchange(1); }

bool Job::IsCanceled() const { return cancel_.load() != 0; }

void Job::SetCanceled() { canceledByWork_.store(true); }

Job::Status Job::GetStatus() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

Any Job::GetResult() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return result_;
}

void Job::Wait() const {
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [this] { return status_ == COMPLETE || status_ == CANCELED; });
}

bool Job::WaitFor(int32_t ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return cv_.wait_for(lock, std::chrono::milliseconds(ms),
                      [this] { return status_ == COMPLETE || status_ == CANCELED; });
}

void Job::SetProgress(float progress) {
  float old = progress_.exchange(progress);
  float now = progress_.load();
  // A step of one hundredth counts even when float rounding leaves it a hair
  // short (0.5f to 0.51f differ by 0.00999999).
  if (std::fabs(old - now) + kProgressSlack >= kProgressStep) {
    JobValue value;
    value.doubleValue = static_cast<double>(progress);
    Notify("progress", value, Any());
  }
}

float Job::GetProgress() const { return progress_.load(); }

void Job::Notify(const std::string& name, const JobValue& value, const Any& extra) {
  if (notify_) notify_(name, value, extra);
}

}  // namespace knife
