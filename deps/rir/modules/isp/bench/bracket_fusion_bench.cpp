// The box guided filter beside OpenCV's guided filter (ximgproc) on a
// 1500 x 750 float luminance, radius 21 and eps 0.01 in the 1/255 domain,
// the same image and thread counts; the detail tone map that stands on it
// is timed beside them. Goal: the self-guided filter at least as fast as
// OpenCV's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>

#include <tbb/global_control.h>

#include "isp/box_guided_filter.h"
#include "isp/fusion_tone_map.h"

#include "median_reporter.h"

namespace {

const std::vector<int> kThreads = {1, 8};

using rir::isp::bench::Threads;

// A fused luminance: smooth areas and texture, running a little past 0 .. 255.
const cv::Mat& luminance() {
  static const cv::Mat m = [] {
    cv::Mat small(750 / 10, 1500 / 10, CV_32FC1), big;
    cv::RNG rng(21);
    rng.fill(small, cv::RNG::UNIFORM, -20.0, 290.0);
    cv::resize(small, big, cv::Size(1500, 750), 0, 0, cv::INTER_CUBIC);
    return big;
  }();
  return m;
}

void BM_SelfGuidedFilter(benchmark::State& s) {
  Threads t(int(s.range(0)));
  cv::Mat q;
  for (auto _ : s) {
    rir::SelfGuidedFilter(luminance(), 21, 0.01, q);
    benchmark::DoNotOptimize(q.data);
  }
}
void BM_OpenCvGuidedFilter(benchmark::State& s) {
  Threads t(int(s.range(0)));
  cv::Mat q, scaled;
  for (auto _ : s) {
    // The same work as ours: scaled to 1/255, filtered under itself.
    luminance().convertTo(scaled, CV_32F, 1.0 / 255.0);
    cv::ximgproc::guidedFilter(scaled, scaled, q, 21, 0.01, CV_32F);
    benchmark::DoNotOptimize(q.data);
  }
}
void BM_DetailToneMap(benchmark::State& s) {
  Threads t(int(s.range(0)));
  cv::Mat work;
  for (auto _ : s) {
    s.PauseTiming();
    luminance().copyTo(work);
    s.ResumeTiming();
    rir::DetailToneMap(work);
    benchmark::DoNotOptimize(work.data);
  }
}

void threadArgs(benchmark::internal::Benchmark* b) { rir::isp::bench::applyThreads(b, kThreads); }
BENCHMARK(BM_SelfGuidedFilter)->Apply(threadArgs);
BENCHMARK(BM_OpenCvGuidedFilter)->Apply(threadArgs);
BENCHMARK(BM_DetailToneMap)->Apply(threadArgs);

class RatioReporter : public rir::isp::bench::MedianReporter {
 public:
  void printRatios() const {
    const double mpx = 1500.0 * 750.0 / 1e6;
    for (int t : kThreads) {
      auto ms = [&](const char* n) { return MedianReporter::ms(n, t); };
      const double ours = ms("BM_SelfGuidedFilter"), peer = ms("BM_OpenCvGuidedFilter");
      if (ours <= 0 || peer <= 0) continue;
      std::printf("threads %d, 1500x750 float, r 21, eps 0.01: SelfGuidedFilter %.2f ms (%.1f Mpx/s), "
                  "cv::ximgproc::guidedFilter %.2f ms (%.1f Mpx/s), DetailToneMap %.2f ms\n",
                  t, ours, mpx * 1000 / ours, peer, mpx * 1000 / peer, ms("BM_DetailToneMap"));
      std::printf("  ours at %.2fx OpenCV's speed (goal >= 1): %s\n", peer / ours,
                  ours <= peer ? "reached" : "NOT reached");
    }
  }
};

}  // namespace

int main(int argc, char** argv) { return rir::isp::bench::runAndPrintRatios<RatioReporter>(argc, argv); }
