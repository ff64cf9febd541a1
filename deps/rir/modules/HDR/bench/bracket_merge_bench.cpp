// The bracket merge front end on three 6000 x 3000 brackets (x 1/4, x 1, x 4
// of a linear scene), without an offset text: mode 0 (exposure fusion,
// analysis at a quarter of the width) against
// cv::createMergeMertens()->process on the same full-size brackets at the
// same thread counts in one run; modes 1 (gradient-domain) and 2 (equalised,
// half width) beside them. Every iteration merges fresh copies of the
// brackets (ghost suppression rewrites them in place); the copy is not timed.
// Rates (megapixels of output per second) and the ratio (our rate / the
// peer's; goal: mode 0 at least 2) are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/photo.hpp>

#include "bracket_scene.h"
#include "median_reporter.h"
#include "mbb_hdr/BracketHdrMerger.h"

namespace {

using rir::isp::bench::Threads;

const std::vector<int> kThreads = {1, 4};
constexpr int kWidth = 6000, kHeight = 3000;
constexpr double kMegapixels = kWidth * kHeight / 1e6;

const std::vector<cv::Mat>& brackets() {
  static const std::vector<cv::Mat> made = [] {
    const bracket_scene::Scene scene = bracket_scene::MakeScene(kWidth, kHeight);
    return bracket_scene::Brackets(scene.truth, {0.25, 1.0, 4.0});
  }();
  return made;
}

void copyInto(std::vector<cv::Mat>& list) {
  list.resize(brackets().size());
  for (size_t i = 0; i < list.size(); ++i) brackets()[i].copyTo(list[i]);
}

// range(0): mode; range(1): threads.
void BM_Merge(benchmark::State& state) {
  Threads threads(static_cast<int>(state.range(1)));
  std::vector<cv::Mat> list;
  cv::Mat out;
  for (auto _ : state) {
    state.PauseTiming();
    copyInto(list);
    state.ResumeTiming();
    rir::BracketHdrMerger request;
    request.mode = static_cast<int>(state.range(0));
    if (request.merge(list, out, "") != 0) state.SkipWithError("merge failed");
    benchmark::DoNotOptimize(out.data);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_MergeMertens(benchmark::State& state) {
  Threads threads(static_cast<int>(state.range(0)));
  cv::Ptr<cv::MergeMertens> mertens = cv::createMergeMertens();
  const std::vector<cv::Mat>& list = brackets();
  cv::Mat out;
  for (auto _ : state) {
    mertens->process(list, out);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void modesAndThreads(benchmark::internal::Benchmark* b) {
  for (int t : kThreads)
    for (int mode = 0; mode < 3; ++mode) b->Args({mode, t});
  b->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}

BENCHMARK(BM_Merge)->Apply(modesAndThreads);
BENCHMARK(BM_MergeMertens)->Apply([](benchmark::internal::Benchmark* b) {
  for (int t : kThreads) b->Arg(t);
  b->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
});

class Reporter : public rir::isp::bench::MedianReporter {
 public:
  void printRatios() const {
    std::printf("\nThree %d x %d brackets, megapixels of output per second (goal: mode 0 >= 2 x MergeMertens)\n",
                kWidth, kHeight);
    for (int t : kThreads) {
      const double peer = ms("BM_MergeMertens", t);
      if (peer <= 0) continue;
      const double peerRate = kMegapixels / (peer / 1000.0);
      std::printf("  %d thread(s): MergeMertens %.1f ms (%.2f MP/s)\n", t, peer, peerRate);
      for (int mode = 0; mode < 3; ++mode) {
        const double ours = ms("BM_Merge/" + std::to_string(mode), t);
        if (ours <= 0) continue;
        const double rate = kMegapixels / (ours / 1000.0);
        std::printf("    merge mode %d: %.1f ms (%.2f MP/s), ratio %.2f\n", mode, ours, rate, rate / peerRate);
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) { return rir::isp::bench::runAndPrintRatios<Reporter>(argc, argv); }
