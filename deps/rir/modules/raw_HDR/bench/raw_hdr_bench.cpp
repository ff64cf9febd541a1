// The raw bracket sum on three 4000 x 3000 RGGB frames (exposures 1, 1/4,
// 1/16, white balance skipped, defect correction included) against
// cv::createMergeDebevec()->process of three 8-bit 4000 x 3000 frames with
// exposure times 1, 1/4 and 1/16 (OpenCV's bracket merge of the same size),
// 8 threads for both (the sum's own pool has 8 workers). Goal: at least the
// peer's rate.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "median_reporter.h"
#include "rir/raw_hdr.h"

namespace {

using rir::isp::bench::MedianReporter;
using rir::isp::bench::Threads;

constexpr int kThreads = 8;
const cv::Size kSize(4000, 3000);
constexpr int kW = 16368;
const float kExposures[3] = {1.0f, 0.25f, 0.0625f};

// A smooth linear scene up to 3 W, in frame 0's units.
const cv::Mat& scene() {
  // Built on the first call and kept, so both brackets are cut from the same scene and later calls
  // cost nothing.
  static const cv::Mat s = [] {
    cv::Mat small(kSize.height / 40, kSize.width / 40, CV_32FC1), big;
    // The fixed seed repeats the scene in every run. The small image is 75 rows of 100, enlarged
    // 40 times.
    cv::RNG(3).fill(small, cv::RNG::UNIFORM, 50.0, 3.0 * kW);
    cv::resize(small, big, kSize, 0, 0, cv::INTER_CUBIC);
    return big;
  }();
  return s;
}

std::vector<cv::Mat> rawBracket() {
  std::vector<cv::Mat> frames;
  for (float k : kExposures) {
    // Clipping imitates a saturated sensor: a scene value of 3 W is cut to W in frame 0 but gives
    // 12276 at 1/4 and 3069 at 1/16. It also removes what cubic resizing overshoots below 0.
    cv::Mat f = cv::min(cv::max(scene() * k, 0.0), double(kW)), out;
    f.convertTo(out, CV_16UC1);
    frames.push_back(out);
  }
  return frames;
}

std::vector<cv::Mat> byteBracket() {
  std::vector<cv::Mat> frames;
  for (float k : kExposures) {
    // The same exposures on a scale where W becomes 255, so the peer sees the same highlights
    // clipped.
    cv::Mat f = cv::min(cv::max(scene() * (k * 255.0 / kW), 0.0), 255.0), grey, bgr;
    f.convertTo(grey, CV_8UC1);
    cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
    frames.push_back(bgr);
  }
  return frames;
}

void BM_MergeRaw(benchmark::State& s) {
  Threads t(kThreads);
  const std::vector<cv::Mat> source = rawBracket();
  rir::DngImageParams p;
  p.whiteLevel = kW;
  rir::rawStacking::Raw_hdr hdr;
  hdr.SetImageParams({p, p, p});
  std::vector<cv::Mat> frames(3);
  cv::Mat out;
  for (auto _ : s) {
    s.PauseTiming();
    // MergeRaw changes its frames in place, so each iteration needs fresh copies; they are made
    // while the clock is paused.
    for (int i = 0; i < 3; ++i) source[size_t(i)].copyTo(frames[size_t(i)]);
    s.ResumeTiming();
    const rir::Status st = hdr.MergeRaw(frames, out, true, false);
    if (!st.ok()) return s.SkipWithError(st.ToString().c_str());
    benchmark::DoNotOptimize(out.data);
  }
}

void BM_MergeDebevec(benchmark::State& s) {
  Threads t(kThreads);
  const std::vector<cv::Mat> frames = byteBracket();
  const std::vector<float> times = {1.0f, 0.25f, 0.0625f};
  cv::Ptr<cv::MergeDebevec> merge = cv::createMergeDebevec();
  cv::Mat out;
  for (auto _ : s) {
    merge->process(frames, out, times);
    benchmark::DoNotOptimize(out.data);
  }
}

void args(benchmark::internal::Benchmark* b) {
  // Wall time is measured because the work runs on pool threads, which the calling thread's CPU
  // time would miss.
  b->Arg(kThreads)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_MergeRaw)->Apply(args);
BENCHMARK(BM_MergeDebevec)->Apply(args);

class RatioReporter : public MedianReporter {
 public:
  void printRatios() const {
    const double ours = ms("BM_MergeRaw", kThreads), peer = ms("BM_MergeDebevec", kThreads);
    // Both times must be positive before dividing. The rate is the inverse of the time: 200 ms
    // against 300 ms prints 1.50x.
    if (ours > 0 && peer > 0)
      std::printf("threads %d, three 4000x3000 frames: MergeRaw %.0f ms, cv::MergeDebevec %.0f ms: %.2fx its rate "
                  "(goal >= 1): %s\n",
                  kThreads, ours, peer, peer / ours, peer / ours >= 1.0 ? "reached" : "NOT reached");
  }
};

}  // namespace

int main(int argc, char** argv) { return rir::isp::bench::runAndPrintRatios<RatioReporter>(argc, argv); }
