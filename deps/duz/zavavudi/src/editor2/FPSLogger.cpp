/*
 * Counts calls and logs their rate per second once an interval has passed, using a clock function
 * that can be swapped. There is no timer, so a report comes out only from within a call to Inc.
 */
#include "editor2/FPSLogger.h"

#include <chrono>

#include "llog/llog.h"

namespace cor {

int64_t FPSLogger::SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

FPSLogger::FPSLogger(std::string name, double interval_seconds, std::source_location where)
    : FPSLogger(std::move(name), interval_seconds, &FPSLogger::SteadyNowNs, where) {}

FPSLogger::FPSLogger(std::string name, double interval_seconds, Clock clock,
                     std::source_location where)
    : interval_(interval_seconds),
      name_(std::move(name)),
      clock_(clock),
      last_report_ns_(clock()),
      where_(where) {}

void FPSLogger::Inc() {
  ++count_;
  const int64_t now = clock_();
  // Whole milliseconds, rounded down, so a window never closes early. 50 calls in 1250 ms give 50
  // * 1000 / 1250 = 40.
  const double elapsed_ms = static_cast<double>((now - last_report_ns_) / 1000000);
  if (elapsed_ms < interval_ * 1000.0) return;
  const double rate = count_ * 1000.0 / elapsed_ms;
  last_report_ns_ = now;
  count_ = 0;
  LogMessage(llog::StripDirs(where_.file_name()), static_cast<int>(where_.line()), LLOG_INFO)
          .stream()
      << "FPSCounter:" << name_ << " fps:" << rate;
}

}  // namespace cor
