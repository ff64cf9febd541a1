// The fusion solvers beside their OpenCV peers on the turned, widened
// panoramas of a 3840 x 1920 frame (W = 4070, H = 1920), each pair with
// cv::setNumThreads(N) (N = 1 and the machine's count):
//   MGP2::Process (mesh mode) against cv::detail::MultiBandBlender blending
//   the same two images across the middle row: goal >= 1 (only the strip is
//   solved);
//   ScreenedPoissonSolver::Solve against cv::dct + cv::idct of the same size,
//   its floor: goal >= 0.8.
// MGP2's three channel solves run on the base's pool (16 workers, 3 tasks).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/stitching/detail/blenders.hpp>

#include "rir/mgp2.h"
#include "rir/screened_poisson_solver.h"

namespace {

constexpr int kW = 4070, kH = 1920;
std::map<std::string, double> gMs;

// Both images are built on the first call and shared by reference afterwards. The fixed seed gives
// the same pixels in every run, and image 1 is image 0 with its channels scaled by 0.92, 0.95 and
// 0.9, which leaves a colour step between them. `which` must be 0 or 1.
const cv::Mat& pair(int which) {
  static cv::Mat images[2];
  if (images[0].empty()) {
    cv::Mat small(kH / 16, kW / 16, CV_8UC3);
    cv::RNG rng(7);
    rng.fill(small, cv::RNG::UNIFORM, 40, 220);
    cv::resize(small, images[0], cv::Size(kW, kH), 0, 0, cv::INTER_CUBIC);
    cv::multiply(images[0], cv::Scalar(0.92, 0.95, 0.9), images[1]);
  }
  return images[which];
}

void BM_Mgp2Process(benchmark::State& s) {
  cv::setNumThreads(int(s.range(0)));
  // Google Benchmark may call this function several times per argument while it settles the
  // iteration count, so the solver is static: Setup runs once, is timed on its own and serves both
  // thread counts.
  static rir::MGP2* mgp = nullptr;
  if (!mgp) {
    const auto t0 = std::chrono::steady_clock::now();
    mgp = new rir::MGP2(true);
    mgp->Setup(kW, kH, 2, 6.0f, 4);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("MGP2::Setup %d x %d: %.0f ms, %d variables\n", kW, kH, ms, mgp->variableCount());
  }
  cv::Mat o1, o2;
  for (auto _ : s) mgp->Process(pair(0), pair(1), o1, o2);
}

void BM_MultiBandBlend(benchmark::State& s) {
  cv::setNumThreads(int(s.range(0)));
  cv::Mat a16, b16;
  pair(0).convertTo(a16, CV_16SC3);
  pair(1).convertTo(b16, CV_16SC3);
  cv::Mat upper = cv::Mat::zeros(kH, kW, CV_8UC1), lower;
  upper.rowRange(0, kH / 2).setTo(255);
  cv::bitwise_not(upper, lower);
  cv::Mat out, outMask;
  for (auto _ : s) {
    // A blender holds the state of a single blend, so it is made afresh in each iteration and its
    // preparation counts in the peer's time.
    cv::detail::MultiBandBlender blender(false, 5);
    blender.prepare(cv::Rect(0, 0, kW, kH));
    blender.feed(a16, upper, cv::Point(0, 0));
    blender.feed(b16, lower, cv::Point(0, 0));
    blender.blend(out, outMask);
  }
}

std::vector<cv::Mat> fields() {
  cv::Mat i0;
  cv::cvtColor(pair(0), i0, cv::COLOR_BGR2GRAY);
  // Float before the differences: on 8-bit data a negative step would saturate to 0.
  i0.convertTo(i0, CV_32F);
  cv::Mat fx = cv::Mat::zeros(kH, kW, CV_32FC1), fy = cv::Mat::zeros(kH, kW, CV_32FC1);
  // Forward differences, written through views of fx and fy. The last column of fx and the last
  // row of fy have no next neighbour and stay 0: a row 10, 14, 9 gives 4, -5, 0.
  cv::subtract(i0.colRange(1, kW), i0.colRange(0, kW - 1), fx.colRange(0, kW - 1));
  cv::subtract(i0.rowRange(1, kH), i0.rowRange(0, kH - 1), fy.rowRange(0, kH - 1));
  cv::Mat fx4, fy5;
  rir::CircularShift(fx, 0, 1, fx4);
  rir::CircularShift(fy, 1, 0, fy5);
  return {i0, fx, fy, fx4, fy5};
}

void BM_PoissonSolve(benchmark::State& s) {
  cv::setNumThreads(int(s.range(0)));
  const auto f = fields();
  rir::ScreenedPoissonSolver solver;
  cv::Mat out;
  solver.Solve(f, out);  // the eigenvalue map, once per size
  for (auto _ : s) solver.Solve(f, out);
}

void BM_DctIdct(benchmark::State& s) {
  cv::setNumThreads(int(s.range(0)));
  const auto f = fields();
  cv::Mat spectrum, out;
  for (auto _ : s) {
    cv::dct(f[0], spectrum);
    cv::idct(spectrum, out);
  }
}

int gThreads = 1;
// Apply calls this at registration, so gThreads must be set before. A count of 1, or the 0 that
// hardware_concurrency may return, registers the single-thread case alone.
void threads(benchmark::internal::Benchmark* b) {
  b->Arg(1);
  if (gThreads > 1) b->Arg(gThreads);
  b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
}

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // The key is name and argument, such as BM_DctIdct/1, which main rebuilds to look a time up;
    // times are in milliseconds because threads() sets that unit.
    for (const Run& r : runs)
      if (!r.error_occurred) gMs[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedRealTime();
  }
};

}  // namespace

int main(int argc, char** argv) {
  gThreads = int(std::thread::hardware_concurrency());
  benchmark::RegisterBenchmark("BM_Mgp2Process", BM_Mgp2Process)->Apply(threads);
  benchmark::RegisterBenchmark("BM_MultiBandBlend", BM_MultiBandBlend)->Apply(threads);
  benchmark::RegisterBenchmark("BM_PoissonSolve", BM_PoissonSolve)->Apply(threads);
  benchmark::RegisterBenchmark("BM_DctIdct", BM_DctIdct)->Apply(threads);
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const int n : {1, gThreads}) {
    const std::string a = "/" + std::to_string(n);
    // A benchmark that was filtered out or failed has no entry and reads as 0, which skips its
    // comparison below.
    auto ms = [&](const std::string& name) { return gMs.count(name + a) ? gMs[name + a] : 0.0; };
    const double mgp = ms("BM_Mgp2Process"), mbb = ms("BM_MultiBandBlend");
    const double sps = ms("BM_PoissonSolve"), dct = ms("BM_DctIdct");
    // The ratio is peer time over own time, so above 1 means faster: 300 ms against 200 ms prints
    // 1.50x.
    if (mgp > 0 && mbb > 0)
      std::printf("N = %d, %d x %d: MGP2::Process %.1f ms, MultiBandBlender %.1f ms: %.2fx (goal >= 1): %s\n", n,
                  kW, kH, mgp, mbb, mbb / mgp, mbb / mgp >= 1 ? "reached" : "NOT reached");
    if (sps > 0 && dct > 0)
      std::printf("N = %d, %d x %d: ScreenedPoissonSolver::Solve %.1f ms, cv::dct + cv::idct %.1f ms: %.2fx "
                  "(goal >= 0.8): %s\n",
                  n, kW, kH, sps, dct, dct / sps, dct / sps >= 0.8 ? "reached" : "NOT reached");
    // With one hardware thread both list entries are 1, and the break keeps the report from
    // printing twice.
    if (n == gThreads) break;
  }
  benchmark::Shutdown();
  return 0;
}
