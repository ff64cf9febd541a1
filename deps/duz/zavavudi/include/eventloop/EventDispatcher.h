// cor::EventDispatcher: one loop thread running a libevent loop; events posted
// from any thread are delivered to their handlers on it, one at a time,
// immediate ones in posting order, delayed ones by a timer.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "eventloop/Event.h"

struct event;
struct event_base;

namespace cor {

class EventDispatcher {
 public:
  using Clock = std::function<int64_t()>;  // monotonic nanoseconds

  EventDispatcher();
  virtual ~EventDispatcher();
  EventDispatcher(const EventDispatcher&) = delete;
  EventDispatcher& operator=(const EventDispatcher&) = delete;

  // Set by the owner before Run; log lines show it in brackets.
  void SetName(const std::string& name) { name_ = name; }
  const std::string& GetName() const { return name_; }

  void Run();
  void Register(std::shared_ptr<Event> event);
  void UnRegister(std::shared_ptr<Event> event);
  // Any thread, the loop thread included.
  void Stop();
  // Joins the loop thread and frees the loop; never on the loop thread.
  void Release();

  bool IsRunning() const { return running_.load(); }
  bool IsLoopThread() const { return std::this_thread::get_id() == loop_thread_id_.load(); }

  // Time source for deadlines and timer waits (the steady clock by default).
  void SetClockForTesting(Clock clock);
  int64_t NowNs() const;
  // Microseconds the last delayed event's timer was armed with.
  int64_t LastArmedWaitUsForTesting() const;
  size_t PendingTimerCountForTesting();

 private:
  struct TimerContext {
    EventDispatcher* dispatcher;
    std::shared_ptr<Event> event;
  };
  struct QuitContext {
    EventDispatcher* dispatcher;
    struct event* quit_event;
  };

  static void OnNotify(int fd, short what, void* arg);
  static void OnTimerEvent(int fd, short what, void* arg);
  static void OnQuitEvent(int fd, short what, void* arg);
  void DrainQueue();
  void DispatchEvent(const std::shared_ptr<Event>& event);
  void LoopMain();
  // Under mutex_: moves every queued and timer-held event into dropped.
  void DiscardAllLocked(std::vector<std::shared_ptr<Event>>& dropped);
  static void Finish(const std::shared_ptr<Event>& event, bool delivered);

  std::mutex mutex_;
  std::list<std::shared_ptr<Event>> pending_;
  std::unordered_map<TimerContext*, struct event*> timer_events_;
  event_base* event_base_ = nullptr;
  struct event* notify_event_ = nullptr;
  std::thread loop_thread_;
  std::atomic<bool> running_{false};
  std::string name_;

  std::atomic<std::thread::id> loop_thread_id_{};
  QuitContext* quit_context_ = nullptr;  // under mutex_
  Clock clock_;
  std::atomic<int64_t> last_armed_wait_us_{-1};
};

}  // namespace cor
