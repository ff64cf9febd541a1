// Frame-rate counter: call Inc() once per frame; every `interval` seconds it
// writes "FPSCounter:<name> fps:<rate>" as one INFO line.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>

namespace cor {

class FPSLogger {
 public:
  // Steady clock in nanoseconds; replaceable so tests can drive time.
  using Clock = int64_t (*)();
  static int64_t SteadyNowNs();

  FPSLogger(std::string name, double interval_seconds,
            std::source_location where = std::source_location::current());
  FPSLogger(std::string name, double interval_seconds, Clock clock,
            std::source_location where = std::source_location::current());

  void Inc();

 private:
  int32_t count_ = 0;
  double interval_;
  std::string name_;
  Clock clock_;
  int64_t last_report_ns_;
  std::source_location where_;
};

}  // namespace cor
