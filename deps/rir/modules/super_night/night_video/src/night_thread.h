// One worker thread of a night-video call, joined whenever the call leaves
// (an exception included). What the body throws is kept and raised again on
// the calling thread by joinAndRethrow, never left to end the process.
#pragma once

#include <exception>
#include <thread>
#include <utility>

namespace rir::night {

class JoinedThread {
 public:
  JoinedThread() = default;
  ~JoinedThread() { join(); }
  JoinedThread(const JoinedThread&) = delete;
  JoinedThread& operator=(const JoinedThread&) = delete;

  template <class Fn>
  void start(Fn&& fn) {
    join();
    error_ = nullptr;
    thread_ = std::thread([this, body = std::forward<Fn>(fn)]() mutable {
      try {
        body();
      } catch (...) {
        error_ = std::current_exception();
      }
    });
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  // Joins, then raises what the body threw, if anything.
  void joinAndRethrow() {
    join();
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  }
  bool started() const { return thread_.joinable(); }

 private:
  std::thread thread_;
  std::exception_ptr error_;
};

}  // namespace rir::night
