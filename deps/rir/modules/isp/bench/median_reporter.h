// Shared pieces of the module's benchmarks: the thread limit; every benchmark runs at each
// thread count five times after a warm-up, and the console reporter keeps
// the median real time of each, so that a benchmark's main can print rates
// and ratios once all have run.
#pragma once

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>
#include <tbb/global_control.h>

#include <map>
#include <string>
#include <vector>

#include <opencv2/core/utility.hpp>

#include <tbb/global_control.h>

namespace rir::isp::bench {

// OpenCV's and TBB's threads limited to n while it lives.
class Threads {
 public:
  explicit Threads(int n) : saved_(cv::getNumThreads()), limit_(tbb::global_control::max_allowed_parallelism, n) {
    cv::setNumThreads(n);
  }
  ~Threads() { cv::setNumThreads(saved_); }

 private:
  int saved_;
  tbb::global_control limit_;
};

inline void applyThreads(benchmark::internal::Benchmark* b, const std::vector<int>& threads) {
  for (int t : threads) b->Arg(t);
  b->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();
}

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (!r.error_occurred && r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        medians_[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedRealTime();
      }
    }
  }
  // Median milliseconds of benchmark `name` at `threads`, 0 when it did not run.
  double ms(const std::string& name, int threads) const {
    auto it = medians_.find(name + "/" + std::to_string(threads));
    return it == medians_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> medians_;
};

// A benchmark program's main: runs every benchmark with a Reporter (a
// MedianReporter with a printRatios() const) and prints its ratios after.
template <class Reporter>
int runAndPrintRatios(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}

}  // namespace rir::isp::bench
