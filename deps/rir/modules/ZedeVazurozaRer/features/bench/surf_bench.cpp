// detectAndCompute of our SURF (the calibration's settings) next to OpenCV's
// SIFT on one 1920 x 960 textured image, at the same OpenCV thread count.
// Each runs five times after a warm-up; at the end the medians give SIFT time /
// SURF time per thread count, printed against the target of 1.5.
#include "../tests/textured_image.hpp"
#include "features2d/surf.hpp"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/features2d.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Registers both detectors under names that the reporter later looks up, runs them through one
// shared timing routine, and pairs their medians by thread count. The thread count travels as the
// benchmark argument, and so becomes part of the key that joins the two results. The ratios can be
// printed only after the run has filled the reporter's map.
constexpr double kTargetRatio = 1.5;

const cv::Mat& benchImage() {
  static const cv::Mat img = surf_fixture::texturedImage({1920, 960}, 11);
  return img;
}

// The OpenCV thread count is process-wide, so it is set before the warm-up and put back at the
// end. Fetching the image here keeps its one-time construction out of the timed loop.
void runDetector(benchmark::State& state, const cv::Ptr<cv::Feature2D>& detector) {
  const int threads = static_cast<int>(state.range(0));
  const int saved = cv::getNumThreads();
  cv::setNumThreads(threads);
  const cv::Mat& img = benchImage();
  std::vector<cv::KeyPoint> kps;
  cv::Mat desc;
  detector->detectAndCompute(img, cv::noArray(), kps, desc);  // warm-up
  for (auto _ : state) {
    detector->detectAndCompute(img, cv::noArray(), kps, desc);
    benchmark::DoNotOptimize(desc.data);
  }
  state.counters["keypoints"] = static_cast<double>(kps.size());
  state.counters["threads"] = threads;
  cv::setNumThreads(saved);
}

void BM_Surf(benchmark::State& state) {
  runDetector(state, cv::cor::features2d::SURF::create(100.0, 4, 3, false, false));
}

void BM_Sift(benchmark::State& state) { runDetector(state, cv::SIFT::create()); }

// Keeps each benchmark's median time so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}

  // The key is built from function name and argument, such as BM_Surf/4, because the full run name
  // also carries suffixes for options like repetitions. The base call keeps the normal console
  // table.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians_[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedRealTime();
  }

  void printRatios(const std::vector<int>& threads) const {
    for (int t : threads) {
      const std::string suffix = "/" + std::to_string(t);
      const auto surf = medians_.find("BM_Surf" + suffix), sift = medians_.find("BM_Sift" + suffix);
      // A filtered-out or failed benchmark leaves no median, so its thread count is skipped.
      if (surf == medians_.end() || sift == medians_.end()) continue;
      // Times are in milliseconds, the unit set at registration: SIFT 90 and SURF 60 give 1.50,
      // which just reaches the target.
      const double ratio = sift->second / surf->second;
      std::printf(
          "threads %2d: SURF %.1f ms (%.2f images/s), SIFT %.1f ms (%.2f images/s), "
          "SURF is %.2fx as fast as SIFT (target >= %.1fx): %s\n",
          t, surf->second, 1000.0 / surf->second, sift->second, 1000.0 / sift->second, ratio,
          kTargetRatio, ratio >= kTargetRatio ? "reached" : "NOT reached");
    }
  }

 private:
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> threads = {1, 4};
  const int all = cv::getNumThreads();
  // With 16 threads the list is 1, 4, 16; with 4 or fewer it stays 1, 4.
  if (all > 4) threads.push_back(all);
  for (auto* fn : {&BM_Surf, &BM_Sift}) {
    auto* b = benchmark::RegisterBenchmark(fn == &BM_Surf ? "BM_Surf" : "BM_Sift", fn);
    for (int t : threads) b->Arg(t);
    // Wall time is needed because the main thread's CPU time would miss work done by OpenCV's
    // worker threads.
    b->UseRealTime()->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
    b->Repetitions(5)->DisplayAggregatesOnly(true);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(isatty(STDOUT_FILENO) ? RatioReporter::OO_ColorTabular
                                               : RatioReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("medians of 5 runs each, same image and OpenCV thread count:\n");
  reporter.printRatios(threads);
  benchmark::Shutdown();
  return 0;
}
