/*
 * Keeps one flag under a mutex, with a condition variable for sleeping waiters: Signal and Set
 * raise it, Reset or a successful Wait lowers it. Signals do not add up, so two in a row release a
 * single wait. IsSignalThread compares the caller with the thread id that Signal stored.
 */
#include "Util/GPUSyncEvent.h"

#include <chrono>

#include "llog/llog.h"

namespace orxrender {

GPUSyncEvent::GPUSyncEvent(bool signalled) : signalled_(signalled) {}

bool GPUSyncEvent::Wait(int32_t timeoutMs) {
  // Taken before the lock, so time spent getting the mutex counts towards the limit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  std::unique_lock<std::mutex> lock(mutex_);
  if (timeoutMs < 0) {
    cond_.wait(lock, [this] { return signalled_; });
  } else if (timeoutMs > 0) {
    cond_.wait_until(lock, deadline, [this] { return signalled_; });
  }
  if (signalled_) {
    signalled_ = false;
    return true;
  }
  LLOG(VERBOSE) << "wait finish false";
  return false;
}

void GPUSyncEvent::Signal() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A default id means that no thread has called Signal yet; Reset does not clear a stored one.
    if (signalThread_ == std::thread::id()) signalThread_ = std::this_thread::get_id();
    signalled_ = true;
  }
  cond_.notify_all();
}

void GPUSyncEvent::Set() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = true;
  }
  cond_.notify_all();
}

void GPUSyncEvent::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  signalled_ = false;
}

bool GPUSyncEvent::ConsumeWait(int32_t boundMs) { return Wait(boundMs < 0 ? 0 : boundMs); }

bool GPUSyncEvent::IsSignalThread() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return signalThread_ != std::thread::id() && signalThread_ == std::this_thread::get_id();
}

}  // namespace orxrender
