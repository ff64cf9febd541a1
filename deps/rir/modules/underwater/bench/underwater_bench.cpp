// The underwater correction's CPU and SSE4.1 streams beside OpenCV's
// grey-world balance (cv::xphoto::createGrayworldWB) followed by a
// per-channel min-max normalisation (cv::normalize, NORM_MINMAX) on the same
// BGRA frames at 1920 x 1080 and 3840 x 2160, all with the same
// cv::setNumThreads(N) and TBB limited to N. Goal: the SIMD stream at least
// as fast as the peer; the CPU stream is printed beside it. Where the Vulkan
// back end is built, its stream runs beside the SIMD one on the same frames
// and threads (lavapipe's LP_NUM_THREADS printed); goal: Vulkan at least as
// fast as SIMD, since auto picks Vulkan wherever a device answers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/xphoto/white_balance.hpp>
#include <tbb/global_control.h>

#include "rir/underwater_correction.h"

namespace {

const cv::Size kSizes[] = {{1920, 1080}, {3840, 2160}};
// (threads, size) -> median ms of (cpu, simd, peer, vulkan)
std::map<std::pair<int, int>, std::tuple<double, double, double, double>> gMs;

int threadCount() { return static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency()))); }

// A smooth blue-green scene with a weak red, three frames per size.
const std::vector<cv::Mat>& frames(int size) {
  static std::map<int, std::vector<cv::Mat>> all;
  auto& v = all[size];
  if (v.empty()) {
    cv::RNG rng(11);
    for (int k = 0; k < 3; ++k) {
      cv::Mat small(27, 48, CV_8UC3), big, bgra;
      rng.fill(small, cv::RNG::UNIFORM, cv::Scalar(90, 80, 5), cv::Scalar(230, 210, 70));
      cv::resize(small, big, kSizes[size], 0, 0, cv::INTER_CUBIC);
      cv::cvtColor(big, bgra, cv::COLOR_BGR2BGRA);
      v.push_back(bgra);
    }
  }
  return v;
}

struct Threads {
  explicit Threads(int n) : saved(cv::getNumThreads()), limit(tbb::global_control::max_allowed_parallelism, n) {
    cv::setNumThreads(n);
  }
  ~Threads() { cv::setNumThreads(saved); }
  int saved;
  tbb::global_control limit;
};

void stream(benchmark::State& s, rir::ComputeType type) {
  Threads t(int(s.range(0)));
  const int size = int(s.range(1));
  const auto& in = frames(size);
  rir::UnderwaterCorrection2 correction;
  correction.Open(kSizes[size].width, kSizes[size].height, type);
  cv::Mat out(kSizes[size], CV_8UC4);
  size_t i = 0;
  // One frame late on Vulkan: the first answer is −20.
  const rir::Status first = correction.ProcessVideoFrame(in[i++ % in.size()], out);
  if (!first.ok() && first.code != rir::kEagain) {
    s.SkipWithError("the correction refused the frame");
    return;
  }
  for (auto _ : s) correction.ProcessVideoFrame(in[i++ % in.size()], out);
  s.counters["frames/s"] = benchmark::Counter(double(s.iterations()), benchmark::Counter::kIsRate);
}
void BM_UnderwaterCpu(benchmark::State& s) { stream(s, rir::kComputeCpu); }
void BM_UnderwaterSimd(benchmark::State& s) { stream(s, rir::kComputeSimd); }
#if COR_UNDERWATER_VULKAN
void BM_UnderwaterVulkan(benchmark::State& s) { stream(s, rir::kComputeVulkan); }
#endif

void BM_GrayworldNormalize(benchmark::State& s) {
  Threads t(int(s.range(0)));
  const auto& in = frames(int(s.range(1)));
  cv::Ptr<cv::xphoto::GrayworldWB> wb = cv::xphoto::createGrayworldWB();
  cv::Mat bgr, balanced, out;
  std::vector<cv::Mat> planes(3);
  size_t i = 0;
  auto once = [&] {
    cv::cvtColor(in[i++ % in.size()], bgr, cv::COLOR_BGRA2BGR);  // the balance takes three channels
    wb->balanceWhite(bgr, balanced);
    cv::split(balanced, planes);
    for (cv::Mat& p : planes) cv::normalize(p, p, 0, 255, cv::NORM_MINMAX);
    cv::merge(planes, out);
  };
  once();
  for (auto _ : s) once();
  s.counters["frames/s"] = benchmark::Counter(double(s.iterations()), benchmark::Counter::kIsRate);
}

void args(benchmark::internal::Benchmark* b) {
  for (int size = 0; size < 2; ++size) b->Args({threadCount(), size});
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_UnderwaterCpu)->Apply(args);
BENCHMARK(BM_UnderwaterSimd)->Apply(args);
BENCHMARK(BM_GrayworldNormalize)->Apply(args);
#if COR_UNDERWATER_VULKAN
BENCHMARK(BM_UnderwaterVulkan)->Apply(args);
#endif

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Aggregate || r.aggregate_name != "median") continue;
      const std::string& a = r.run_name.args;
      const int t = std::stoi(a), size = std::stoi(a.substr(a.find('/') + 1));
      auto& ms = gMs[{t, size}];
      const std::string& f = r.run_name.function_name;
      (f == "BM_UnderwaterCpu"      ? std::get<0>(ms)
       : f == "BM_UnderwaterSimd"   ? std::get<1>(ms)
       : f == "BM_UnderwaterVulkan" ? std::get<3>(ms)
                                    : std::get<2>(ms)) = r.GetAdjustedRealTime();
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const auto& [key, ms] : gMs) {
    const auto [cpu, simd, peer, vk] = ms;
    const cv::Size sz = kSizes[key.second];
    if (cpu > 0 && simd > 0 && peer > 0) std::printf("threads %d, %dx%d BGRA: SIMD %.1f ms, CPU %.1f ms, grey-world + normalize %.1f ms: "
                "SIMD %.2fx (goal >= 1): %s; CPU %.2fx\n",
                key.first, sz.width, sz.height, simd, cpu, peer, peer / simd, peer >= simd ? "reached" : "NOT reached",
                peer / cpu);
    if (vk > 0 && simd > 0) {
      const char* lp = std::getenv("LP_NUM_THREADS");
      std::printf("threads %d (LP_NUM_THREADS %s), %dx%d BGRA stream: Vulkan (lavapipe) %.1f ms = %.1f frames/s, "
                  "SIMD %.1f ms = %.1f frames/s: Vulkan/SIMD %.2fx (goal >= 1): %s\n",
                  key.first, lp ? lp : "unset", sz.width, sz.height, vk, 1000.0 / vk, simd, 1000.0 / simd, simd / vk,
                  simd >= vk ? "reached" : "NOT reached");
    }
  }
  benchmark::Shutdown();
  return 0;
}
