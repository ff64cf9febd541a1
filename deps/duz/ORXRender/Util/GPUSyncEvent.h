#pragma once
// An auto-reset event on a mutex and a condition variable: one thread tells
// another that GPU work on a shared resource was issued or finished. A
// successful wait consumes the signal, so of several woken waiters only the
// first returns true. Any thread may signal or wait.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace orxrender {

class GPUSyncEvent {
 public:
  explicit GPUSyncEvent(bool signalled);
  ~GPUSyncEvent() = default;
  GPUSyncEvent(const GPUSyncEvent&) = delete;
  GPUSyncEvent& operator=(const GPUSyncEvent&) = delete;

  // Waits until signalled, for at most timeoutMs (negative: no limit; 0:
  // returns at once). True when a signal was consumed; a time-out logs
  // "wait finish false" and returns false.
  bool Wait(int32_t timeoutMs);
  // Signalled, waking every waiter; the first signalling thread is recorded.
  void Signal();
  // Signalled, waking every waiter; no thread is recorded.
  void Set();
  void Reset();
  // The consumer's hand-shake: waits for the signal within boundMs (as Wait)
  // so that a frame is not refilled before it was drawn.
  bool ConsumeWait(int32_t boundMs);
  // Whether the calling thread is the one that first called Signal.
  bool IsSignalThread() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cond_;
  bool signalled_;
  std::thread::id signalThread_;
};

}  // namespace orxrender
