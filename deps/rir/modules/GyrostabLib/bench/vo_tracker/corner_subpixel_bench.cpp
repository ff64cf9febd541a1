// The tracker's corner refinement (11 x 11 window, no dead zone, 10
// iterations or 0.001 px) of 128 corners of a 576 x 576 grey frame, next to
// OpenCV's cornerSubPix with the same input and settings, on one thread.
// After the runs it prints both rates and our time / OpenCV's time against
// the target of 1.2.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "gyrostab/vo/klt_tracker.h"

namespace {

constexpr double kTargetRatio = 1.2;
const cv::TermCriteria kCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 10, 0.001);

struct Fixture {
  cv::Mat image;
  std::vector<cv::Point2f> corners;
};

// A blurred checkerboard of random contrast and 128 of its corners, each
// moved off by up to 1.5 px.
const Fixture& Input() {
  // Built once, so both refiners start from the same image and the same displaced corners.
  static const Fixture f = [] {
    Fixture out;
    // Fixes the values randu draws, while the offsets below come from their own seeded generator;
    // both seeds are needed for a repeatable input.
    cv::setRNGSeed(3);
    cv::Mat small(36, 36, CV_8U);
    // Values run from 0 to 99. Adding 155 to every other cell gives 155 to 254, which fits in 8
    // bits and keeps each raised cell brighter than its neighbours.
    cv::randu(small, 0, 100);
    for (int r = 0; r < small.rows; ++r)
      for (int c = 0; c < small.cols; ++c)
        if ((r + c) % 2) small.at<uchar>(r, c) += 155;
    // Each cell becomes a 16 x 16 px square (576 / 36) with hard edges; the blur after it spreads
    // the edges into gradients that refinement can use.
    cv::resize(small, out.image, cv::Size(576, 576), 0, 0, cv::INTER_NEAREST);
    cv::GaussianBlur(out.image, out.image, cv::Size(0, 0), 1.5);
    // 128 is an upper limit, so the rates further down use the size of the list and not the
    // constant.
    cv::goodFeaturesToTrack(out.image, out.corners, 128, 0.01, 10);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> off(-1.5f, 1.5f);
    for (auto& p : out.corners) p += cv::Point2f(off(rng), off(rng));
    return out;
  }();
  return f;
}

// Refinement works in place, so each pass starts from a fresh copy of the displaced corners;
// otherwise later passes would start from refined ones. The copy is timed for both refiners alike.
template <typename Refine>
void Run(benchmark::State& state, Refine refine) {
  cv::setNumThreads(1);
  const Fixture& f = Input();
  std::vector<cv::Point2f> corners;
  for (int i = 0; i < 10; ++i) {  // warm-up
    corners = f.corners;
    refine(f.image, corners);
  }
  for (auto _ : state) {
    corners = f.corners;
    refine(f.image, corners);
    benchmark::DoNotOptimize(corners.data());
  }
  state.counters["corners"] = static_cast<double>(corners.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(corners.size()));
}

void BM_CornerSubPixel(benchmark::State& state) {
  Run(state, [](const cv::Mat& img, std::vector<cv::Point2f>& c) {
    // The window size is a half size: 2 * 5 + 1 = 11 px a side. (-1, -1) means no dead zone.
    cor::KLTTracker::cornerSubPixel(img, c, cv::Size(5, 5), cv::Size(-1, -1), kCriteria);
  });
}

void BM_OpenCvCornerSubPix(benchmark::State& state) {
  Run(state, [](const cv::Mat& img, std::vector<cv::Point2f>& c) {
    cv::cornerSubPix(img, c, cv::Size(5, 5), cv::Size(-1, -1), kCriteria);
  });
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Run here is the reporter's nested type, not the function template above. Aggregates and failed
  // runs are not recorded, and a later run of the same name replaces the earlier time.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) times_[r.run_name.function_name] = r.GetAdjustedRealTime();
  }
  void PrintRatio() const {
    const auto ours = times_.find("BM_CornerSubPixel"), theirs = times_.find("BM_OpenCvCornerSubPix");
    // A command-line filter can leave out either benchmark, and then there is no ratio to print.
    if (ours == times_.end() || theirs == times_.end()) return;
    const double ratio = ours->second / theirs->second;
    // Times are in microseconds, so 1e6 / time is frames per second: 500 us gives 2000. The
    // conversion relies on the unit set at registration.
    std::printf(
        "1 thread: cornerSubPixel %.1f us (%.0f frames/s), cv::cornerSubPix %.1f us (%.0f frames/s), "
        "time ratio %.3f (target <= %.1f): %s\n",
        ours->second, 1e6 / ours->second, theirs->second, 1e6 / theirs->second, ratio, kTargetRatio,
        ratio <= kTargetRatio ? "reached" : "NOT reached");
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  // These names are the keys PrintRatio looks up, so they must change together.
  benchmark::RegisterBenchmark("BM_CornerSubPixel", BM_CornerSubPixel)
      ->UseRealTime()
      ->Unit(benchmark::kMicrosecond)
      ->MinWarmUpTime(0.2);
  benchmark::RegisterBenchmark("BM_OpenCvCornerSubPix", BM_OpenCvCornerSubPix)
      ->UseRealTime()
      ->Unit(benchmark::kMicrosecond)
      ->MinWarmUpTime(0.2);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The times exist only after the run has reported them. A missed target is printed but does not
  // change the exit code.
  reporter.PrintRatio();
  benchmark::Shutdown();
  return 0;
}
