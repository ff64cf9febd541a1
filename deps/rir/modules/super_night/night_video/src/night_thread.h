// One worker thread of a night-video call, joined whenever the call leaves
// (an exception included).
#pragma once

#include <thread>
#include <utility>

namespace rir::night {

class JoinedThread {
 public:
  JoinedThread() = default;
  template <class Fn>
  explicit JoinedThread(Fn&& fn) : thread_(std::forward<Fn>(fn)) {}
  ~JoinedThread() { join(); }
  JoinedThread(const JoinedThread&) = delete;
  JoinedThread& operator=(const JoinedThread&) = delete;
  template <class Fn>
  void start(Fn&& fn) {
    join();
    thread_ = std::thread(std::forward<Fn>(fn));
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  bool started() const { return thread_.joinable(); }

 private:
  std::thread thread_;
};

}  // namespace rir::night
