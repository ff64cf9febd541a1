// An enhancement component for the exporter's tests: it holds the last
// `holdBack` units back and delivers each one through the output callback
// when a later unit comes (marking its frames), delivers the held ones at
// SendEOF and forgets them at WaitIdle. Init can be told to fail.
#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "exporter/component/ImageEnhancement.h"

namespace cor::testing_support {

class TestEnhancement : public ImageEnhancement {
 public:
  explicit TestEnhancement(size_t holdBack = 2) : holdBack_(holdBack) {}

  std::shared_ptr<Error> Init() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++initCalls;
    return initError;
  }
  std::shared_ptr<Error> SendUnit(const std::shared_ptr<MediaUnit>& unit) override {
    std::unique_lock<std::mutex> lock(mutex_);
    held_.push_back(unit);
    if (held_.size() <= holdBack_) return nullptr;
    auto out = held_.front();
    held_.pop_front();
    lock.unlock();
    return Deliver(out);
  }
  std::shared_ptr<Error> SendEOF() override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++eofCalls;
    std::deque<std::shared_ptr<MediaUnit>> rest;
    rest.swap(held_);
    lock.unlock();
    for (const auto& u : rest) {
      if (auto err = Deliver(u)) return err;
    }
    return nullptr;
  }
  void WaitIdle() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++idleCalls;
    held_.clear();
  }

  const std::shared_ptr<FrameMapper>& Mapper() const { return frameMapper; }
  size_t Held() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_.size();
  }

  // The value every delivered frame's metadata carries under "enhanced".
  static constexpr const char* kMark = "enhanced";
  std::shared_ptr<Error> initError;
  int initCalls = 0, eofCalls = 0, idleCalls = 0;

 private:
  std::shared_ptr<Error> Deliver(const std::shared_ptr<MediaUnit>& unit) {
    for (const auto& s : unit->samples) {
      if (s && s->GetMeta()) s->GetMeta()->SetBool(kMark, true);
    }
    return outputCallback ? outputCallback(unit) : nullptr;
  }

  mutable std::mutex mutex_;
  size_t holdBack_;
  std::deque<std::shared_ptr<MediaUnit>> held_;
};

}  // namespace cor::testing_support
