/*
 * Runs the closures that Core packs into messages, on receipt of each message. A repeating one is
 * sent again after its closure returns, with a delay worked out by ScheduleNext.
 */
#include "Core/private/CoreHandler.h"

#include "Core/Assertion.h"
#include "Core/Core.h"

namespace Oryol {
namespace _priv {

// Counts from the planned time, not the actual one, so small delays do not add up. In ms, with
// step 16, plan 100 and now1 105, next is 116 and the delay 11.
int32 CoreHandler::ScheduleNext(bool hasExecuteTime, int64 executeTimeNs, int64 now0Ns,
                                int64 now1Ns, int64 stepNs, int64* nextNs) {
  int64 next = (hasExecuteTime ? executeTimeNs : now0Ns) + stepNs;
  int32 delayMs = static_cast<int32>((next - now1Ns) / 1000000);
  if (delayMs < 0) {
    // A whole millisecond or more late: missed runs are dropped instead of being caught up in a
    // burst.
    next = now0Ns + stepNs;
    if (next < now1Ns) next = now1Ns;
    delayMs = static_cast<int32>((next - now1Ns) / 1000000);
  }
  *nextNs = next;
  return delayMs;
}

void CoreHandler::HandleMessage(const std::shared_ptr<Message>& msg) {
  Closure closure;
  o_assert(msg->Find<Closure >("closure", &closure));
  if (msg->What() == Core::ClosureMessage) {
    closure();
  } else if (msg->What() == Core::RepeatingClosureMessage) {
    double intervalMs = 0.0;
    o_assert(msg->Find<double>("interval", &intervalMs));
    const TimePoint now0 = std::chrono::steady_clock::now();
    TimePoint executeTime;
    const bool hasExecuteTime = msg->Find<TimePoint>("executeTime", &executeTime);
    closure();
    const int64 step = static_cast<int64>(intervalMs * 1000000.0);
    const TimePoint now1 = std::chrono::steady_clock::now();
    int64 next = 0;
    const int32 delayMs =
        ScheduleNext(hasExecuteTime, executeTime.time_since_epoch().count(),
                     now0.time_since_epoch().count(), now1.time_since_epoch().count(), step, &next);
    msg->Put("executeTime", TimePoint(std::chrono::nanoseconds(next)));
    msg->Send(delayMs);
  }
}

}  // namespace _priv
}  // namespace Oryol
