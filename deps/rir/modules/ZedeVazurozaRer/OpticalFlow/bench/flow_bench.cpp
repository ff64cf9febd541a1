// Our dense inverse search next to cv::DISOpticalFlow (medium preset) on a
// 640 × 480 textured pair with a known sub-pixel shift, and the sweep flow next
// to cv::calcOpticalFlowFarneback on a 60 × 1080 band pair with a known shift,
// at the same OpenCV thread count. Each runs five times after a warm-up; at the
// end the medians give the time ratios, printed with the endpoint errors
// against the targets: our DIS at least half as fast as OpenCV's and within
// 0.05 px of its error; the sweep flow's error no worse than Farneback's. The
// band pair is also measured with its shift across the seam alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/video/tracking.hpp>

#include "../tests/flow_pairs.h"
#include "OpticalFlow/dis_flow.h"
#include "OpticalFlow/sweep_optical_flow.h"

namespace {

using cor::flow_test::endpointError;
using cor::flow_test::interior;
using cor::flow_test::Pair;

// Each shift both generates its pair and serves as the truth its errors are measured against, as
// (dx, dy).
const cv::Vec2f kDisShift(2.3f, -1.4f);
const cv::Vec2f kBandShift(2.5f, 0.75f);

// Built on the first call and then kept, so both DIS benchmarks see the same images. The pair is
// an argument of runFlow, so building it is never timed.
const Pair& disPair() {
  static const Pair p = cor::flow_test::shiftedPair({640, 480}, kDisShift[0], kDisShift[1], 61);
  return p;
}
const Pair& bandPair() {
  static const Pair p =
      cor::flow_test::shiftedPair({60, 1080}, kBandShift[0], kBandShift[1], 62, 2.5);
  return p;
}

// Filled by runFlow and read by printRatios under keys such as "BM_Sweep/4". They must match the
// keys of RatioReporter::medians_, or a pair's ratio line is silently dropped.
std::map<std::string, double>& errors() {
  static std::map<std::string, double> e;
  return e;
}

using FlowFn = std::function<void(const Pair&, cv::Mat&)>;

// The library may call this several times per benchmark, to settle the iteration count and for
// each repetition. Every call warms up again and overwrites its error entry, so the last call's
// error is the one printed.
void runFlow(benchmark::State& state, const std::string& name, const Pair& pair, cv::Vec2f truth,
             int margin, const FlowFn& fn) {
  const int threads = static_cast<int>(state.range(0));
  // The OpenCV thread count is global to the process. Restoring it at the end lets the final band
  // measurement in main run at the original count.
  const int saved = cv::getNumThreads();
  cv::setNumThreads(threads);
  cv::Mat flow;
  fn(pair, flow);  // warm-up
  for (auto _ : state) {
    // Both DIS versions take a flow of matching size and type as their initial flow. Without the
    // release, each iteration would start from the previous answer and time an easier problem.
    flow.release();
    fn(pair, flow);
    benchmark::DoNotOptimize(flow.data);
  }
  // Taken after the timed loop, from the last iteration's flow, so the error measurement costs no
  // benchmark time.
  const double epe = endpointError(flow, truth, interior(flow.size(), margin));
  errors()[name + "/" + std::to_string(threads)] = epe;
  state.counters["epe"] = epe;
  state.counters["threads"] = threads;
  cv::setNumThreads(saved);
}

void BM_OurDis(benchmark::State& s) {
  // Created ahead of runFlow, so the warm-up and the timed iterations share one object and its
  // creation is not timed.
  const auto dis = cv::corOptflow::DISOpticalFlow::create(cv::corOptflow::DISOpticalFlow::PRESET_MEDIUM);
  runFlow(s, "BM_OurDis", disPair(), kDisShift, 24,
          [&](const Pair& p, cv::Mat& f) { dis->calc(p.I0, p.I1, f); });
}
void BM_OpenCvDis(benchmark::State& s) {
  const auto dis = cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_MEDIUM);
  runFlow(s, "BM_OpenCvDis", disPair(), kDisShift, 24,
          [&](const Pair& p, cv::Mat& f) { dis->calc(p.I0, p.I1, f); });
}
void BM_Sweep(benchmark::State& s) {
  runFlow(s, "BM_Sweep", bandPair(), kBandShift, 8, [](const Pair& p, cv::Mat& f) {
    // The empty mask means no previous flow is read, so the released field is a valid argument.
    cor::SweepOpticalFlow().calc(p.I0, p.I1, f, cv::Mat());
  });
}
void BM_Farneback(benchmark::State& s) {
  runFlow(s, "BM_Farneback", bandPair(), kBandShift, 8, [](const Pair& p, cv::Mat& f) {
    cv::calcOpticalFlowFarneback(p.I0, p.I1, f, 0.5, 3, 15, 3, 5, 1.2, 0);
  });
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}

  // Prints as usual, then keeps the median of the repetitions. The key joins only function name
  // and argument, as in "BM_OurDis/4", because the full run name carries further suffixes that
  // errors() lacks. Times are in the registered unit, milliseconds.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians_[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedRealTime();
  }

  void printRatios(const std::vector<int>& threads) const {
    for (int t : threads) {
      const std::string sfx = "/" + std::to_string(t);
      // A benchmark filter on the command line can leave out one side of a pair. Checking both
      // maps first skips that line, where at() would throw.
      auto found = [&](const char* n) { return medians_.count(n + sfx) && errors().count(n + sfx); };
      if (found("BM_OurDis") && found("BM_OpenCvDis")) {
        const double ours = medians_.at("BM_OurDis" + sfx), cv = medians_.at("BM_OpenCvDis" + sfx);
        const double eo = errors().at("BM_OurDis" + sfx), ec = errors().at("BM_OpenCvDis" + sfx);
        // OpenCV's time over ours, so higher is better: 10 ms against our 16 ms gives 0.625, which
        // reaches 0.5. The local `cv` hides the namespace within this block.
        const double speed = cv / ours;
        std::printf(
            "threads %2d: DIS 640x480 medium: ours %.2f ms (%.1f pairs/s), OpenCV %.2f ms "
            "(%.1f pairs/s), ours at %.2fx OpenCV's speed (target >= 0.50): %s; endpoint error "
            "ours %.4f px, OpenCV %.4f px, difference %.4f (target <= 0.05): %s\n",
            t, ours, 1000.0 / ours, cv, 1000.0 / cv, speed, speed >= 0.5 ? "reached" : "NOT reached",
            eo, ec, eo - ec, eo - ec <= 0.05 ? "reached" : "NOT reached");
      }
      // The ratio is the other way round here: above 1 means the sweep is slower. It is only
      // reported; the target concerns the error alone.
      if (found("BM_Sweep") && found("BM_Farneback")) {
        const double ours = medians_.at("BM_Sweep" + sfx), fb = medians_.at("BM_Farneback" + sfx);
        const double eo = errors().at("BM_Sweep" + sfx), ef = errors().at("BM_Farneback" + sfx);
        std::printf(
            "threads %2d: band 60x1080: sweep %.2f ms (%.1f pairs/s), Farneback %.2f ms "
            "(%.1f pairs/s), time ratio sweep/Farneback %.2f; endpoint error sweep %.4f px, "
            "Farneback %.4f px (target: sweep <= Farneback): %s\n",
            t, ours, 1000.0 / ours, fb, 1000.0 / fb, ours / fb, eo, ef,
            eo <= ef ? "reached" : "NOT reached");
      }
    }
  }

 private:
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> threads = {1, 4};
  const int all = cv::getNumThreads();
  // Adds the default count only above 4, so no count is registered twice: a default of 8 gives 1,
  // 4 and 8.
  if (all > 4) threads.push_back(all);
  const std::pair<const char*, void (*)(benchmark::State&)> fns[] = {
      {"BM_OurDis", &BM_OurDis},
      {"BM_OpenCvDis", &BM_OpenCvDis},
      {"BM_Sweep", &BM_Sweep},
      {"BM_Farneback", &BM_Farneback}};
  // The registered name keys the medians and the name inside each function keys the errors, so a
  // renamed benchmark must change in both places and in printRatios.
  for (const auto& [name, fn] : fns) {
    auto* b = benchmark::RegisterBenchmark(name, fn);
    for (int t : threads) b->Arg(t);
    // Wall-clock time is needed because CPU time of the main thread would miss the work done on
    // OpenCV's worker threads.
    b->UseRealTime()->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
    // The repetitions produce the "median" aggregate that RatioReporter looks for.
    b->Repetitions(5)->DisplayAggregatesOnly(true);
  }
  // Removes the library's own flags from argv, so whatever remains is unrecognised and ends the
  // program with 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(isatty(STDOUT_FILENO) ? RatioReporter::OO_ColorTabular
                                               : RatioReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("medians of 5 runs each, same pairs and OpenCV thread count:\n");
  reporter.printRatios(threads);
  // The band's parallax runs across the seam (along the columns): the same
  // band with a shift of columns only.
  const Pair across = cor::flow_test::shiftedPair({60, 1080}, kBandShift[0], 0.0f, 62, 2.5);
  cv::Mat sweep, farneback;
  // A single untimed run of each method; only the errors are compared.
  cor::SweepOpticalFlow().calc(across.I0, across.I1, sweep, cv::Mat());
  cv::calcOpticalFlowFarneback(across.I0, across.I1, farneback, 0.5, 3, 15, 3, 5, 1.2, 0);
  const cv::Rect inner = interior(sweep.size(), 8);
  const double es = endpointError(sweep, {kBandShift[0], 0.0f}, inner);
  const double ef = endpointError(farneback, {kBandShift[0], 0.0f}, inner);
  std::printf(
      "band 60x1080, shift (%.2f, 0) across the seam only: endpoint error sweep %.4f px, "
      "Farneback %.4f px (target: sweep <= Farneback): %s\n",
      kBandShift[0], es, ef, es <= ef ? "reached" : "NOT reached");
  benchmark::Shutdown();
  // A missed target shows only in the printed text; the exit code stays 0.
  return 0;
}
