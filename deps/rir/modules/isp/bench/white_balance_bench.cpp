// The raw development step and the manual white balance beside one
// cv::Mat::convertTo pass (CV_16U, alpha, beta: the same memory traffic) on
// a 6000 x 4000 RGGB raw, at the same thread counts. Goal: RawProcess with a
// 4 x (13 x 17) gain map within 1.5 times convertTo's time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include <opencv2/core/utility.hpp>

#include <tbb/global_control.h>

#include "isp/white_balance.h"

#include "median_reporter.h"

namespace {

const std::vector<int> kThreads = {1, 8};

using rir::isp::bench::Threads;

// Samples run from 64 to 16383 (the upper bound is exclusive), which are exactly the black and
// white levels set in params().
const cv::Mat& raw() {
  static const cv::Mat m = [] {
    cv::Mat r(4000, 6000, CV_16UC1);
    cv::RNG rng(5);
    rng.fill(r, cv::RNG::UNIFORM, 64, 16384);
    return r;
  }();
  return m;
}

// One fixed parameter set shared by RawProcess and RawWhiteBalancing, so that both work on the
// same levels and neutral. Fields not set here keep their defaults.
const rir::DngImageParams& params() {
  static const rir::DngImageParams p = [] {
    rir::DngImageParams q;
    q.bayerPattern = 1;
    for (float& b : q.blackLevel) b = 64;
    q.whiteLevel = 16383;
    q.cameraNeutral[0] = 0.5f;
    q.cameraNeutral[2] = 0.8f;
    // Four grids of 13 x 17 gains stacked vertically, 52 rows in all. create() leaves the memory
    // uninitialised, so the fill must follow; the fixed seed gives the same gains in each run.
    q.gainMap.create(4 * 13, 17, CV_32FC1);
    cv::RNG rng(9);
    rng.fill(q.gainMap, cv::RNG::UNIFORM, 1.0, 3.0);
    return q;
  }();
  return p;
}

void BM_RawProcess(benchmark::State& s) {
  Threads t(int(s.range(0)));
  cv::Mat out, root;
  for (auto _ : s) {
    rir::isp::RawProcess(raw(), out, params(), root);
    benchmark::DoNotOptimize(out.data);
  }
}
void BM_RawWhiteBalancing(benchmark::State& s) {
  Threads t(int(s.range(0)));
  cv::Mat out;
  for (auto _ : s) {
    rir::isp::RawWhiteBalancing(raw(), out, params());
    benchmark::DoNotOptimize(out.data);
  }
}
// The yardstick: one read and one write of each 16-bit sample with a multiply and an add. No
// sample saturates, since 64 maps to 16 and 16383 to about 20415.
void BM_ConvertTo(benchmark::State& s) {
  Threads t(int(s.range(0)));
  cv::Mat out;
  for (auto _ : s) {
    raw().convertTo(out, CV_16U, 1.25, -64);
    benchmark::DoNotOptimize(out.data);
  }
}

void threadArgs(benchmark::internal::Benchmark* b) { rir::isp::bench::applyThreads(b, kThreads); }
BENCHMARK(BM_RawProcess)->Apply(threadArgs);
BENCHMARK(BM_RawWhiteBalancing)->Apply(threadArgs);
BENCHMARK(BM_ConvertTo)->Apply(threadArgs);

class RatioReporter : public rir::isp::bench::MedianReporter {
 public:
  // Ratios are time over convertTo's time, so smaller is better: RawProcess at 12 ms against 10 ms
  // prints 1.20x and "reached". RawWhiteBalancing gets a ratio but no goal.
  void printRatios() const {
    const double mpix = 24.0;
    for (int t : kThreads) {
      auto ms = [&](const char* n) { return MedianReporter::ms(n, t); };
      const double process = ms("BM_RawProcess"), wb = ms("BM_RawWhiteBalancing"), convert = ms("BM_ConvertTo");
      // All three medians are needed, because each is a divisor in the rates below; if one did not
      // run, its 0 skips the whole thread count.
      if (process <= 0 || wb <= 0 || convert <= 0) continue;
      std::printf("threads %d, 6000x4000 raw: RawProcess %.2f ms (%.0f Mpix/s), RawWhiteBalancing %.2f ms "
                  "(%.0f Mpix/s), convertTo %.2f ms (%.0f Mpix/s)\n",
                  t, process, mpix * 1000 / process, wb, mpix * 1000 / wb, convert, mpix * 1000 / convert);
      std::printf("threads %d: RawProcess %.2fx convertTo's time (goal <= 1.5): %s; RawWhiteBalancing %.2fx\n", t,
                  process / convert, process / convert <= 1.5 ? "reached" : "NOT reached", wb / convert);
    }
  }
};

}  // namespace

int main(int argc, char** argv) { return rir::isp::bench::runAndPrintRatios<RatioReporter>(argc, argv); }
