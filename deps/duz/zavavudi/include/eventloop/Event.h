// cor::Event and cor::EventHandler: the messages that actors post to their own
// cor::EventDispatcher, and the receiver interface that handles them on the
// dispatcher's loop thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "av_toolbox/any.h"
#include "llog/llog.h"

namespace cor {

class Event;
class EventDispatcher;

class EventHandler {
 public:
  virtual ~EventHandler() = default;
  // Runs on the dispatcher's loop thread, one event at a time.
  virtual void HandleEvent(const std::shared_ptr<Event>& event) = 0;
};

class Event : public std::enable_shared_from_this<Event> {
 public:
  // Called once for every post of the event: true after the handler returned,
  // false when the event was dropped (cancelled, posted to a dispatcher that is
  // not running or gone, receiver gone, discarded at stop or release). Lets a
  // caller that waits for its event never wait forever. Runs on the loop
  // thread or on the thread whose call dropped the event, never under a lock
  // of the dispatcher.
  using Completion = std::function<void(bool delivered)>;

  static std::shared_ptr<Event> Create(int type, const std::shared_ptr<EventHandler>& handler,
                                       const std::shared_ptr<EventDispatcher>& dispatcher);

  std::shared_ptr<Event> SetData(const std::string& key, const cor::any& value);

  template <typename T>
  bool GetDataCopy(const std::string& key, T& out) const {
    auto itr = data_.find(key);
    if (itr == data_.end()) {
      LLOG(INFO) << "unable to find key: " + key;
      return false;
    }
    out = cor::any_cast<T>(itr->second);
    return true;
  }

  void PostWithDelay(int delay_ms);
  void Post() { PostWithDelay(0); }
  void Cancel();

  std::shared_ptr<Event> Clone() const { return Clone(type_); }
  std::shared_ptr<Event> Clone(int type) const;

  std::shared_ptr<Event> SetCompletion(Completion completion);

  int type() const { return type_; }
  int delay() const { return delay_; }
  int64_t deadline() const { return deadline_; }
  size_t data_size() const { return data_.size(); }

 private:
  friend class EventDispatcher;
  Event(int type, const std::shared_ptr<EventHandler>& handler,
        const std::shared_ptr<EventDispatcher>& dispatcher);

  void* timer_link_ = nullptr;  // the dispatcher's timer context; under its mutex
  int32_t type_ = 0;
  int32_t delay_ = 0;
  int64_t deadline_ = 0;  // monotonic nanoseconds
  std::weak_ptr<EventHandler> handler_;
  std::weak_ptr<EventDispatcher> dispatcher_;
  std::unordered_map<std::string, cor::any> data_;
  Completion completion_;
};

}  // namespace cor
