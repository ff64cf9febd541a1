// Image fusion's shared operations beside their OpenCV peers, and the CPU
// back ends' frame rates, at 1920 x 960 and 3840 x 1920 BGR, the same threads
// for both sides of each pair:
//   RotateImage (padded copy + remap) against cv::remap with BORDER_WRAP of
//   the unpadded image through the same maps (x - 1): goal >= 0.9;
//   WrapAroundBlur (3 x 11) against cv::blur of the unpadded map: goal >= 0.8;
//   GetRatioMap of MLP, MGP (the render handle's per-frame cost) and MVC on
//   the CPU (MVC's membrane costs about H W'^2 / 4 products: slow by
//   design), and of MLP on OpenCL (PoCL here) beside CPU MLP: no goal;
//   GetRatioMap of MLP beside OpenCV's exposure fusion (createMergeMertens)
//   of the same two panoramas, also at 5760 x 2880: the rate ratio
//   MLP / Mertens, no goal (MLP's goal is its peak memory and its speed
//   against its own earlier figures).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "rir/image_fusion2.h"
#include "rir/image_fusion_cpu.h"

namespace {

const int kWidths[] = {1920, 3840, 5760};
std::map<std::string, double> gMs;

cv::Mat panorama(int width) {
  cv::Mat small(width / 32, width / 16, CV_8UC3), big;
  cv::RNG rng(width);
  rng.fill(small, cv::RNG::UNIFORM, 40, 220);
  cv::resize(small, big, cv::Size(width, width / 2), 0, 0, cv::INTER_CUBIC);
  return big;
}

struct Maps {
  cv::Mat x, y, xWrap;
};
const Maps& maps(int width) {
  static std::map<int, Maps> all;
  auto it = all.find(width);
  if (it == all.end()) {
    Maps m;
    rir::ImageFusionBase::InitRotationMaps(0, 1.5707964f, 0, cv::Size(width, width / 2), m.x, m.y);
    m.xWrap = m.x - 1.0f;
    it = all.emplace(width, m).first;
  }
  return it->second;
}

void record(benchmark::State& s, const std::string& name) {
  s.counters["frames/s"] = benchmark::Counter(double(s.iterations()), benchmark::Counter::kIsRate);
  (void)name;
}

void BM_RotateImage(benchmark::State& s) {
  const int w = int(s.range(0));
  const cv::Mat p = panorama(w);
  const Maps& m = maps(w);
  cv::Mat out;
  for (auto _ : s) rir::ImageFusionBase::RotateImage(p, m.x, m.y, out);
  record(s, "rotate");
}
void BM_RemapWrap(benchmark::State& s) {
  const int w = int(s.range(0));
  const cv::Mat p = panorama(w);
  const Maps& m = maps(w);
  cv::Mat out;
  for (auto _ : s) cv::remap(p, out, m.xWrap, m.y, cv::INTER_LINEAR, cv::BORDER_WRAP);
  record(s, "remap");
}
void BM_WrapAroundBlur(benchmark::State& s) {
  const int w = int(s.range(0));
  cv::Mat map(w / 2, w, CV_32FC3), work;
  cv::randu(map, 0.8, 1.2);
  for (auto _ : s) {
    s.PauseTiming();
    map.copyTo(work);
    s.ResumeTiming();
    rir::ImageFusionBase::WrapAroundBlur(cv::Size(3, 11), work);
  }
  record(s, "wrapblur");
}
void BM_Blur(benchmark::State& s) {
  const int w = int(s.range(0));
  cv::Mat map(w / 2, w, CV_32FC3), out;
  cv::randu(map, 0.8, 1.2);
  for (auto _ : s) cv::blur(map, out, cv::Size(3, 11), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
  record(s, "blur");
}
template <int Algorithm, int Type = rir::kComputeCpu>
void BM_GetRatioMap(benchmark::State& s) {
  const int w = int(s.range(0));
  const cv::Mat left = panorama(w);
  cv::Mat right;
  cv::multiply(left, cv::Scalar(0.85, 1.0, 1.1), right);
  rir::ImageFusion2 fusion(Type, Algorithm);
  if (!fusion.Init(w, w / 2).ok()) {
    s.SkipWithError("no back end of this compute type here");
    return;
  }
  cv::Mat lm, rm;
  fusion.GetRatioMap(left, right, lm, rm);  // warm-up
  for (auto _ : s) fusion.GetRatioMap(left, right, lm, rm);
  record(s, "fusion");
}

// OpenCV's exposure fusion of the pair MLP evens out: the peer of its cost.
void BM_MergeMertens(benchmark::State& s) {
  const int w = int(s.range(0));
  const cv::Mat left = panorama(w);
  cv::Mat right, out;
  cv::multiply(left, cv::Scalar(0.85, 1.0, 1.1), right);
  const std::vector<cv::Mat> pair = {left, right};
  const cv::Ptr<cv::MergeMertens> merge = cv::createMergeMertens();
  merge->process(pair, out);  // warm-up
  for (auto _ : s) merge->process(pair, out);
  record(s, "mertens");
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int w : {1920, 3840}) b->Arg(w);
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
}
void fusionSizes(benchmark::internal::Benchmark* b) {
  for (int w : kWidths) b->Arg(w);
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_RotateImage)->Apply(sizes);
BENCHMARK(BM_RemapWrap)->Apply(sizes);
BENCHMARK(BM_WrapAroundBlur)->Apply(sizes);
BENCHMARK(BM_Blur)->Apply(sizes);
BENCHMARK_TEMPLATE(BM_GetRatioMap, rir::MLP)->Apply(fusionSizes);
BENCHMARK(BM_MergeMertens)->Apply(fusionSizes);
BENCHMARK_TEMPLATE(BM_GetRatioMap, rir::MGP)->Apply(sizes);
BENCHMARK_TEMPLATE(BM_GetRatioMap, rir::MLP, rir::kComputeOpenCL)->Apply(sizes);
BENCHMARK_TEMPLATE(BM_GetRatioMap, rir::MVC)
    ->Arg(1920)
    ->Arg(3840)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
      if (median || single) gMs[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedRealTime();
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("threads %d (OpenCV's pool, both sides)\n", cv::getNumThreads());
  for (int w : kWidths) {
    const std::string a = "/" + std::to_string(w);
    auto ms = [&](const std::string& n) { return gMs.count(n + a) ? gMs[n + a] : 0.0; };
    const double rot = ms("BM_RotateImage"), remap = ms("BM_RemapWrap");
    const double wb = ms("BM_WrapAroundBlur"), blur = ms("BM_Blur");
    if (rot > 0 && remap > 0) {
      std::printf("%dx%d: RotateImage %.2f ms, cv::remap BORDER_WRAP %.2f ms: %.2fx (goal >= 0.9): %s\n", w, w / 2,
                  rot, remap, remap / rot, remap / rot >= 0.9 ? "reached" : "NOT reached");
    }
    if (wb > 0 && blur > 0) {
      std::printf("%dx%d: WrapAroundBlur %.2f ms, cv::blur %.2f ms: %.2fx (goal >= 0.8): %s\n", w, w / 2, wb, blur,
                  blur / wb, blur / wb >= 0.8 ? "reached" : "NOT reached");
    }
    const double mlp = ms("BM_GetRatioMap<rir::MLP>"), mvc = ms("BM_GetRatioMap<rir::MVC>");
    const double mgp = ms("BM_GetRatioMap<rir::MGP>"), cl = ms("BM_GetRatioMap<rir::MLP, rir::kComputeOpenCL>");
    if (mlp > 0) std::printf("%dx%d: GetRatioMap MLP %.1f ms (%.2f frames/s)\n", w, w / 2, mlp, 1000 / mlp);
    const double mertens = ms("BM_MergeMertens");
    if (mlp > 0 && mertens > 0) {
      std::printf("%dx%d: GetRatioMap MLP %.1f ms, cv::MergeMertens %.1f ms: MLP/Mertens rate %.2fx\n", w, w / 2, mlp,
                  mertens, mertens / mlp);
    }
    if (mgp > 0) std::printf("%dx%d: GetRatioMap MGP %.1f ms (%.2f frames/s)\n", w, w / 2, mgp, 1000 / mgp);
    if (cl > 0 && mlp > 0) {
      std::printf("%dx%d: GetRatioMap MLP on OpenCL %.1f ms (%.2f frames/s), CPU MLP %.1f ms: OpenCL/CPU rate %.2fx\n",
                  w, w / 2, cl, 1000 / cl, mlp, mlp / cl);
    }
    if (mvc > 0) std::printf("%dx%d: GetRatioMap MVC %.1f ms (%.3f frames/s)\n", w, w / 2, mvc, 1000 / mvc);
  }
  benchmark::Shutdown();
  return 0;
}
