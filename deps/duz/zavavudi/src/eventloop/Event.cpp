/*
 * Carries a type, keyed data and an optional completion to a handler through a dispatcher. Both
 * are held weakly, so a posted event keeps neither alive. Events must be owned by a shared_ptr,
 * which Create ensures, because posting and the chained setters use shared_from_this.
 */
#include "eventloop/Event.h"

#include "eventloop/EventDispatcher.h"

namespace cor {

Event::Event(int type, const std::shared_ptr<EventHandler>& handler,
             const std::shared_ptr<EventDispatcher>& dispatcher)
    : type_(type), handler_(handler), dispatcher_(dispatcher), data_(8) {
  data_.max_load_factor(1.0f);
}

std::shared_ptr<Event> Event::Create(int type, const std::shared_ptr<EventHandler>& handler,
                                     const std::shared_ptr<EventDispatcher>& dispatcher) {
  return std::shared_ptr<Event>(new Event(type, handler, dispatcher));
}

std::shared_ptr<Event> Event::SetData(const std::string& key, const cor::any& value) {
  data_[key] = value;
  return shared_from_this();
}

std::shared_ptr<Event> Event::SetCompletion(Completion completion) {
  completion_ = std::move(completion);
  return shared_from_this();
}

void Event::PostWithDelay(int delay_ms) {
  std::shared_ptr<EventDispatcher> dispatcher = dispatcher_.lock();
  delay_ = delay_ms;
  if (!dispatcher) {
    LLOG(INFO) << "weak dispatcher is invalid now";
    if (completion_) completion_(false);
    return;
  }
  // The deadline is fixed at posting time, so time spent in the queue does not lengthen the delay.
  // A delay of 250 ms adds 250000000 ns.
  deadline_ = dispatcher->NowNs() + static_cast<int64_t>(delay_ms) * 1000000;
  dispatcher->Register(shared_from_this());
}

void Event::Cancel() {
  std::shared_ptr<EventDispatcher> dispatcher = dispatcher_.lock();
  if (!dispatcher) {
    LLOG(INFO) << "weak dispatcher is invalid now";
    return;
  }
  dispatcher->UnRegister(shared_from_this());
}

// Copies the data and targets but not the completion, delay or deadline, so the clone must be
// given its own.
std::shared_ptr<Event> Event::Clone(int type) const {
  std::shared_ptr<Event> copy(new Event(type, handler_.lock(), dispatcher_.lock()));
  copy->handler_ = handler_;
  copy->dispatcher_ = dispatcher_;
  for (const auto& [key, value] : data_) copy->data_[key] = value;  // any copies clone
  return copy;
}

}  // namespace cor
