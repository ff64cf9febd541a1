// The cartoon style's CPU pipeline beside OpenCV's stylization (the photo
// module's edge-preserving, cartoon-like filter) on the same 1920 x 1080 BGR
// stream, with the same cv::setNumThreads(N) and TBB limited to N. Goal: ours
// at least as fast. Where the Vulkan back end is built, its CartoonFrame runs
// on the same stream and threads beside the CPU back end's (lavapipe's
// LP_NUM_THREADS printed; set to the largest N when not given). Goal: Vulkan
// at least as fast, since auto picks it wherever a device answers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <tbb/global_control.h>

#include "rir/cartoon_style.h"

namespace {

std::map<int, std::pair<double, double>> gMs;  // threads -> (ours, peer)
std::map<int, double> gVulkanMs;               // threads -> Vulkan back end
const int kThreads[] = {1, 8};

std::vector<cv::Mat> frames() {
  static std::vector<cv::Mat> all = [] {
    std::vector<cv::Mat> v;
    cv::RNG rng(7);
    for (int k = 0; k < 4; ++k) {
      cv::Mat small(1080 / 20, 1920 / 20, CV_8UC3), big;
      rng.fill(small, cv::RNG::UNIFORM, 20, 235);
      cv::resize(small, big, cv::Size(1920, 1080), 0, 0, cv::INTER_CUBIC);
      v.push_back(big);
    }
    return v;
  }();
  return all;
}

struct Threads {
  explicit Threads(int n) : saved(cv::getNumThreads()), limit(tbb::global_control::max_allowed_parallelism, n) {
    cv::setNumThreads(n);
  }
  ~Threads() { cv::setNumThreads(saved); }
  int saved;
  tbb::global_control limit;
};

void cartoonFrames(benchmark::State& s, int compute) {
  Threads t(int(s.range(0)));
  rir::CartoonStyle style;
  if (!style.open(compute).ok()) {
    s.SkipWithError("the back end does not open");
    return;
  }
  const auto in = frames();
  cv::Mat out;
  size_t i = 0;
  for (int k = 0; k < 4; ++k) style.CartoonFrame(in[i++ % in.size()], &out);  // pipeline full
  for (auto _ : s) {
    if (style.CartoonFrame(in[i++ % in.size()], &out).code != 0) {
      s.SkipWithError("a frame failed");
      break;
    }
  }
  s.counters["frames/s"] = benchmark::Counter(double(s.iterations()), benchmark::Counter::kIsRate);
}
void BM_CartoonFrame(benchmark::State& s) { cartoonFrames(s, rir::kComputeCpu); }
#if COR_CARTOON_VULKAN
void BM_CartoonFrameVulkan(benchmark::State& s) { cartoonFrames(s, rir::kComputeVulkan); }
#endif
void BM_Stylization(benchmark::State& s) {
  Threads t(int(s.range(0)));
  const auto in = frames();
  cv::Mat out;
  size_t i = 0;
  cv::stylization(in[i++ % in.size()], out);
  for (auto _ : s) cv::stylization(in[i++ % in.size()], out);
  s.counters["frames/s"] = benchmark::Counter(double(s.iterations()), benchmark::Counter::kIsRate);
}
void threads(benchmark::internal::Benchmark* b) {
  for (int t : kThreads) b->Arg(t);
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_CartoonFrame)->Apply(threads);
#if COR_CARTOON_VULKAN
BENCHMARK(BM_CartoonFrameVulkan)->Apply(threads);
#endif
BENCHMARK(BM_Stylization)->Apply(threads);

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Aggregate || r.aggregate_name != "median") continue;
      const int t = std::stoi(r.run_name.args);
      const std::string& name = r.run_name.function_name;
      if (name == "BM_CartoonFrameVulkan") {
        gVulkanMs[t] = r.GetAdjustedRealTime();
      } else {
        (name == "BM_CartoonFrame" ? gMs[t].first : gMs[t].second) = r.GetAdjustedRealTime();
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  // lavapipe reads its thread count once, when the device is made.
  setenv("LP_NUM_THREADS", std::to_string(kThreads[std::size(kThreads) - 1]).c_str(), 0);
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const auto& [t, ms] : gMs) {
    if (ms.first <= 0 || ms.second <= 0) continue;
    std::printf("threads %d, 1920x1080 BGR: CartoonFrame %.1f ms (%.1f frames/s), cv::stylization %.1f ms (%.1f frames/s): "
                "%.2fx (goal >= 1): %s\n",
                t, ms.first, 1000 / ms.first, ms.second, 1000 / ms.second, ms.second / ms.first,
                ms.second >= ms.first ? "reached" : "NOT reached");
  }
  for (const auto& [t, vk] : gVulkanMs) {
    const double cpu = gMs[t].first;
    if (vk <= 0 || cpu <= 0) continue;
    // lavapipe's threads are fixed for the run: only the row with as many
    // CPU threads compares like with like.
    const char* lp = std::getenv("LP_NUM_THREADS");
    const bool same = lp != nullptr && std::to_string(t) == lp;
    std::printf("threads %d (LP_NUM_THREADS %s), 1920x1080 BGR: CartoonFrame Vulkan (lavapipe) %.1f ms (%.1f frames/s), "
                "CPU %.1f ms (%.1f frames/s): %.2fx (goal >= 1): %s\n",
                t, lp ? lp : "unset", vk, 1000 / vk, cpu, 1000 / cpu, cpu / vk,
                !same ? "not the same thread count" : (cpu >= vk ? "reached" : "NOT reached"));
  }
  benchmark::Shutdown();
  return 0;
}
