// A usage-event sender on a thread of its own, as the tracker runs it, for
// the tests: started with the object, quit and joined with its end.
#pragma once

#include <QThread>

#include <memory>

#include "models/analytics/event_sender.h"

namespace atelier::testing {

class RunningSender {
 public:
  RunningSender(std::shared_ptr<EventStorage> store, int tickMs, int timeoutMs)
      : sender_(new EventSender(std::move(store), tickMs, timeoutMs)) {
    sender_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::started, sender_, &EventSender::run);
    QObject::connect(&thread_, &QThread::finished, sender_, &QObject::deleteLater);
    thread_.start();
  }
  ~RunningSender() {
    sender_->quit();
    thread_.quit();
    thread_.wait();
  }
  EventSender& operator*() { return *sender_; }
  EventSender* operator->() { return sender_; }

 private:
  QThread thread_;
  EventSender* sender_;
};

}  // namespace atelier::testing
