/*
 * Delivers events to their handlers on one libevent loop thread. Register queues an event from any
 * thread and wakes the loop, whose DrainQueue dispatches it at once or arms a timer if it has a
 * delay. The mutex guards the queue, the timers and the quit context, while handlers and
 * completions run outside it. The expected order is Run, Stop, then Release, and events that are
 * not delivered have their completion called with false.
 */
#include "eventloop/EventDispatcher.h"

#include <chrono>
#include <system_error>

#include <event2/event.h>
#include <event2/thread.h>

#include "llog/llog.h"

namespace cor {

namespace {

std::once_flag g_evthread_once;

int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

EventDispatcher::EventDispatcher() {
  timer_events_.max_load_factor(1.0f);
  timer_events_.rehash(8);
  // Thread support is process-wide and must be enabled before an event base is created, hence once
  // in the constructor.
  std::call_once(g_evthread_once, [] {
    int result = evthread_use_pthreads();
    LLOG(VERBOSE) << "libevent use phreads:" << result;
  });
}

EventDispatcher::~EventDispatcher() {
  CHECK(!loop_thread_.joinable()) << "[" << name_ << "] dispatcher destroyed before Release";
}

void EventDispatcher::SetClockForTesting(Clock clock) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_ = std::move(clock);
}

// Takes no lock, because DrainQueue calls it while holding mutex_, which is not recursive.
int64_t EventDispatcher::NowNs() const {
  return clock_ ? clock_() : SteadyNowNs();
}

int64_t EventDispatcher::LastArmedWaitUsForTesting() const { return last_armed_wait_us_.load(); }

size_t EventDispatcher::PendingTimerCountForTesting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return timer_events_.size();
}

void EventDispatcher::Run() {
  event_config* config = event_config_new();
  event_config_set_flag(config, EVENT_BASE_FLAG_PRECISE_TIMER);
  event_base_ = event_base_new_with_config(config);
  event_config_free(config);
  CHECK(event_base_ != nullptr) << "event base new failure";
  // With no file descriptor this event fires only through event_active. Adding it as persistent
  // also keeps the loop alive, since event_base_dispatch returns once no events are pending.
  notify_event_ = event_new(event_base_, -1, EV_READ | EV_PERSIST, &EventDispatcher::OnNotify, this);
  event_add(notify_event_, nullptr);
  // Set before the thread starts, because DrainQueue returns at once while it is false.
  running_ = true;
  loop_thread_ = std::thread([this] { LoopMain(); });
}

void EventDispatcher::LoopMain() {
  loop_thread_id_ = std::this_thread::get_id();
  event_base_dispatch(event_base_);
  // Whatever is still queued or waiting in a timer will never be delivered:
  // tell its waiters now rather than at Release.
  std::vector<std::shared_ptr<Event>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    DiscardAllLocked(dropped);
  }
  for (const auto& event : dropped) Finish(event, false);
  LLOG(VERBOSE) << "[" + name_ + "]" + " thread exit ...";
}

void EventDispatcher::Finish(const std::shared_ptr<Event>& event, bool delivered) {
  // The copy keeps the callable alive while it runs, even if it replaces the event's completion.
  Event::Completion completion = event->completion_;
  if (completion) completion(delivered);
}

void EventDispatcher::Register(std::shared_ptr<Event> event) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // running_ is cleared under the mutex, so an event appended here is
    // either drained or discarded by the loop thread when it ends.
    if (running_) {
      pending_.push_back(event);
      event_active(notify_event_, EV_READ, 0);
      return;
    }
  }
  LLOG(ERROR) << "try to regsiter when not runnig:" << name_ << " what:" << event->type_;
  Finish(event, false);
}

void EventDispatcher::OnNotify(int, short, void* arg) {
  static_cast<EventDispatcher*>(arg)->DrainQueue();
}

void EventDispatcher::DrainQueue() {
  for (;;) {
    // Checked again for each event, so a handler that calls Stop leaves the rest of the queue to
    // be discarded instead of delivered.
    if (!running_) return;
    std::shared_ptr<Event> event;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (pending_.empty()) return;
      event = pending_.front();
      pending_.pop_front();
      if (event->delay_ > 0) {
        // Only the remaining time is waited. An event posted with 2600 ms that spent 100 ms in the
        // queue gives 2500000 us, split into 2 s and 500000 us. An overdue one gets 0 and fires on
        // a following loop pass.
        int64_t wait_us = (event->deadline_ - NowNs()) / 1000;
        if (wait_us < 1) wait_us = 0;
        auto* context = new TimerContext{this, event};
        struct event* timer = event_new(event_base_, -1, 0, &EventDispatcher::OnTimerEvent, context);
        timeval tv;
        tv.tv_sec = static_cast<time_t>(wait_us / 1000000);
        tv.tv_usec = static_cast<suseconds_t>(wait_us % 1000000);
        event_add(timer, &tv);
        event->timer_link_ = context;
        // The context is a raw allocation and the key of its map entry. Whichever path erases the
        // entry must also free the timer, delete the context and clear timer_link_.
        timer_events_[context] = timer;
        last_armed_wait_us_ = wait_us;
        continue;
      }
    }
    DispatchEvent(event);
  }
}

void EventDispatcher::OnTimerEvent(int, short, void* arg) {
  auto* context = static_cast<TimerContext*>(arg);
  EventDispatcher* dispatcher = context->dispatcher;
  // This copy keeps the event alive after its context is deleted below.
  std::shared_ptr<Event> event = context->event;
  {
    std::lock_guard<std::mutex> lock(dispatcher->mutex_);
    event->timer_link_ = nullptr;
    auto itr = dispatcher->timer_events_.find(context);
    CHECK(itr != dispatcher->timer_events_.end());
    event_free(itr->second);
    delete context;
    dispatcher->timer_events_.erase(itr);
  }
  dispatcher->DispatchEvent(event);
}

void EventDispatcher::DispatchEvent(const std::shared_ptr<Event>& event) {
  // The locked pointer keeps the handler alive during the call. If the handler is already gone,
  // the event counts as not delivered.
  std::shared_ptr<EventHandler> handler = event->handler_.lock();
  if (!handler) {
    LLOG(VERBOSE) << "invalid handler session ";
    Finish(event, false);
    return;
  }
  handler->HandleEvent(event);
  Finish(event, true);
}

void EventDispatcher::UnRegister(std::shared_ptr<Event> event) {
  bool cancelled = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto itr = pending_.begin();
    // A delayed event may still be waiting in the queue with no timer yet, so the queue is
    // searched first. Only the first matching entry is removed.
    for (; itr != pending_.end(); ++itr) {
      if (*itr == event) break;
    }
    if (itr != pending_.end()) {
      pending_.erase(itr);
      LLOG(VERBOSE) << "cancel event success.";
      cancelled = true;
    } else if (event->delay_ > 0) {
      auto* context = static_cast<TimerContext*>(event->timer_link_);
      if (context == nullptr) {
        LLOG(VERBOSE) << "cancel timer event failed. extra data not set";
      } else {
        auto found = timer_events_.find(context);
        if (found == timer_events_.end()) {
          LLOG(VERBOSE) << "cancel timer event failed. extra data set but timer not found. please "
                           "check logic";
        } else {
          event->timer_link_ = nullptr;
          event_free(found->second);
          delete context;
          timer_events_.erase(found);
          LLOG(VERBOSE) << "cancel timer event success.";
          cancelled = true;
        }
      }
    } else {
      LLOG(VERBOSE) << "cancel no delay event failed. type:" << event->type_ << "not found in queue";
    }
  }
  if (cancelled) Finish(event, false);
}

void EventDispatcher::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return;
    running_ = false;
    if (!IsLoopThread()) {
      // From another thread, the break is scheduled as a zero-delay event. A direct loopbreak
      // issued before event_base_dispatch starts would be cleared on entry, while a pending event
      // waits for the loop. Stop does not wait for the thread; Release does.
      quit_context_ = new QuitContext{this, nullptr};
      quit_context_->quit_event =
          event_new(event_base_, -1, 0, &EventDispatcher::OnQuitEvent, quit_context_);
      timeval zero{0, 0};
      event_add(quit_context_->quit_event, &zero);
      return;
    }
  }
  int result = event_base_loopbreak(event_base_);
  LLOG(VERBOSE) << "[" + name_ + "]" + " event break event:" << result;
}

void EventDispatcher::OnQuitEvent(int, short, void* arg) {
  auto* context = static_cast<QuitContext*>(arg);
  EventDispatcher* dispatcher = context->dispatcher;
  int result;
  {
    std::lock_guard<std::mutex> lock(dispatcher->mutex_);
    event_free(context->quit_event);
    result = event_base_loopbreak(dispatcher->event_base_);
    // Cleared so that Release does not free the quit event a second time.
    dispatcher->quit_context_ = nullptr;
    delete context;
  }
  LLOG(VERBOSE) << "[" + dispatcher->name_ + "]" + "event_base_loopbreak: " << result;
}

// The caller must hold mutex_. Events are handed back through dropped so that their completions
// can run after it is released, as a completion may call Register or UnRegister, which lock it
// again.
void EventDispatcher::DiscardAllLocked(std::vector<std::shared_ptr<Event>>& dropped) {
  for (auto& event : pending_) dropped.push_back(event);
  pending_.clear();
  for (auto& [context, timer] : timer_events_) {
    context->event->timer_link_ = nullptr;
    event_free(timer);
    dropped.push_back(context->event);
    delete context;
  }
  timer_events_.clear();
  timer_events_.rehash(8);
}

void EventDispatcher::Release() {
  // Joining comes first so that nothing uses the base while it is freed. Stop must have been
  // called, or the join keeps waiting, and a thread cannot join itself, so this must not run on
  // the loop thread.
  if (loop_thread_.joinable()) loop_thread_.join();
  std::vector<std::shared_ptr<Event>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    DiscardAllLocked(dropped);
    if (quit_context_ != nullptr) {  // the loop ended before the quit event ran
      event_free(quit_context_->quit_event);
      delete quit_context_;
      quit_context_ = nullptr;
    }
    if (event_base_ != nullptr) {
      // The event is freed before its base, because event_base_free does not free the events
      // themselves.
      event_free(notify_event_);
      notify_event_ = nullptr;
      event_base_free(event_base_);
      event_base_ = nullptr;
    }
  }
  for (const auto& event : dropped) Finish(event, false);
  LLOG(VERBOSE) << "[" + name_ + "]" + " dispatcher release";
}

}  // namespace cor
