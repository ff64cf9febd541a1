#pragma once
// The Core's message handler: runs closure messages and re-posts repeating
// ones on a fixed rhythm.
#include <chrono>

#include "Core/Looper/Message.h"

namespace Oryol {
namespace _priv {

class CoreHandler : public Handler {
 public:
  using TimePoint = std::chrono::time_point<std::chrono::steady_clock, std::chrono::nanoseconds>;

  explicit CoreHandler(std::weak_ptr<Looper> looper) : Handler(std::move(looper)) {}
  void HandleMessage(const std::shared_ptr<Message>& msg) override;

  // Schedule of a repeating message after a run that started at now0 and
  // ended at now1 (nanoseconds): writes the next target time and returns the
  // delay in milliseconds. The target is the previous one plus the step;
  // after an overrun the rhythm restarts at now0 + step, or at now1 when
  // that has passed too.
  static int32 ScheduleNext(bool hasExecuteTime, int64 executeTimeNs, int64 now0Ns, int64 now1Ns,
                            int64 stepNs, int64* nextNs);
};

}  // namespace _priv
}  // namespace Oryol
