// The lens-map operations of the render side beside their OpenCV peers, at
// 5760 x 2880, one thread each, in one run: MergeUVMap against cv::merge of
// the two CV_32FC2 maps into one CV_32FC4 image, ConvertTo2FisheyeMergedMap
// against cv::transform with the same 2 x 3 matrix. Prints both times and
// the ratio (peer time / ours; goal >= 1.0 each).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "Algo/CvUtil.h"

namespace {

constexpr int kW = 5760;
constexpr int kH = 2880;

// Median real time by function name, in milliseconds because config sets that unit. Reporter fills
// it during the run and ratio reads it afterwards.
std::map<std::string, double> gMs;

// Filled on first use and kept per seed, so both sides of a pair read the same pixels. References
// into a std::map survive later insertions, which lets a benchmark hold two maps at once.
const cv::Mat& lensMap(int seed) {
  static std::map<int, cv::Mat> maps;
  cv::Mat& m = maps[seed];
  if (m.empty()) {
    m.create(kH, kW, CV_32FC2);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0.0, 1.0);
  }
  return m;
}

void BM_MergeUVMap(benchmark::State& s) {
  const cv::Mat& left = lensMap(1);
  const cv::Mat& right = lensMap(2);
  // Allocated outside the timed loop: 5760 x 2880 x 4 = 66,355,200 floats.
  std::vector<float> out(size_t(kW) * kH * 4);
  for (auto _ : s) {
    orxrender::MergeUVMap(left, right, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_CvMerge(benchmark::State& s) {
  const cv::Mat& left = lensMap(1);
  const cv::Mat& right = lensMap(2);
  // The same destination memory, so neither side pays for allocation.
  std::vector<float> out(size_t(kW) * kH * 4);
  // cv::merge keeps a destination whose size and type already fit, so it writes into out.
  cv::Mat merged(kH, kW, CV_32FC4, out.data());
  const cv::Mat parts[] = {left, right};
  for (auto _ : s) {
    cv::merge(parts, 2, merged);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_ConvertTo2FisheyeMergedMap(benchmark::State& s) {
  const cv::Mat& map = lensMap(3);
  bool first = true;
  for (auto _ : s) {
    cv::Mat result = orxrender::ConvertTo2FisheyeMergedMap(map, first);
    benchmark::DoNotOptimize(result.data);
    first = !first;
  }
}

void BM_CvTransform(benchmark::State& s) {
  const cv::Mat& map = lensMap(3);
  // The rows give x' = 0.5x + c and y' = y, with c = 0 or 0.5: x = 0.8 becomes 0.4 for the first
  // lens and 0.9 for the second.
  const cv::Matx23f firstLens(0.5f, 0, 0, 0, 1, 0), secondLens(0.5f, 0, 0.5f, 0, 1, 0);
  bool first = true;
  for (auto _ : s) {
    // Declared inside the loop so that the peer also makes a new result each round.
    cv::Mat result;
    cv::transform(map, result, first ? firstLens : secondLens);
    benchmark::DoNotOptimize(result.data);
    first = !first;
  }
}

void config(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_MergeUVMap)->Apply(config);
BENCHMARK(BM_CvMerge)->Apply(config);
BENCHMARK(BM_ConvertTo2FisheyeMergedMap)->Apply(config);
BENCHMARK(BM_CvTransform)->Apply(config);

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      // Other aggregates such as the mean arrive here too; the median is the one least moved by a
      // single slow repetition.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        gMs[r.run_name.function_name] = r.GetAdjustedRealTime();
      }
    }
  }
};

void ratio(const char* ours, const char* peer, const char* oursName, const char* peerName) {
  // count is asked first because operator[] would insert a missing name. A benchmark left out by a
  // filter gives 0, and then no ratio is printed.
  const double a = gMs.count(ours) ? gMs[ours] : 0.0, b = gMs.count(peer) ? gMs[peer] : 0.0;
  if (a <= 0 || b <= 0) return;
  // With 20 ms for ours and 30 ms for the peer this prints 50.0 and 33.3 maps/s and 1.50x.
  std::printf("%dx%d: %s %.2f ms (%.1f maps/s), %s %.2f ms (%.1f maps/s): %.2fx (goal >= 1.0): %s\n", kW, kH,
              oursName, a, 1000 / a, peerName, b, 1000 / b, b / a, b / a >= 1.0 ? "reached" : "NOT reached");
}

}  // namespace

int main(int argc, char** argv) {
  // One thread on both sides.
  cv::setNumThreads(1);
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("threads 1 (both sides)\n");
  ratio("BM_MergeUVMap", "BM_CvMerge", "MergeUVMap", "cv::merge");
  ratio("BM_ConvertTo2FisheyeMergedMap", "BM_CvTransform", "ConvertTo2FisheyeMergedMap", "cv::transform");
  benchmark::Shutdown();
  return 0;
}
