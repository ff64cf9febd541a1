// Work handed to Qt's global thread pool. The pool's own queue orders what
// the caller did before starting the work before the work, and a QFuture
// orders the work before what the caller does after waiting; but both do it
// inside Qt, which race detectors do not see. Here locks of ours order the
// same: RunOnPool's hand-over lock, taken by the caller once the work is set
// up and by the pool thread before it runs it, and PoolTask's own lock, under
// which the work leaves its result and the caller takes it.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace atelier::util {

// Starts the work on the global pool; nobody waits for its end here (the
// work orders what it leaves for others itself).
void RunOnPool(std::function<void()> work);

// Work on the global pool whose end or result the caller waits for. The task
// runs to its end even when the PoolTask goes before it.
template <typename Result>
class PoolTask {
 public:
  explicit PoolTask(std::function<Result()> work) : state_(std::make_shared<State>()) {
    RunOnPool([state = state_, work = std::move(work)] {
      std::optional<Stored> stored;
      std::exception_ptr error;
      try {
        if constexpr (std::is_void_v<Result>) {
          work();
          stored.emplace();
        } else {
          stored.emplace(work());
        }
      } catch (...) {
        error = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->result = std::move(stored);
        state->error = error;
        state->done = true;
      }
      state->doneChanged.notify_all();
    });
  }

  // Waits for the work's end.
  void wait() {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->doneChanged.wait(lock, [this] { return state_->done; });
  }

  // Waits for the work's end; its result, or what it threw. Once only.
  Result result() {
    wait();
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->error) std::rethrow_exception(state_->error);
    if constexpr (std::is_void_v<Result>) {
      return;
    } else {
      return std::move(*state_->result);
    }
  }

 private:
  struct Nothing {};
  using Stored = std::conditional_t<std::is_void_v<Result>, Nothing, Result>;
  struct State {
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::optional<Stored> result;
    std::exception_ptr error;
  };

  std::shared_ptr<State> state_;
};

}  // namespace atelier::util
