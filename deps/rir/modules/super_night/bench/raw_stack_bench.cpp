// The raw night stack on a 4000 x 3000 RGGB burst, in steady state, on the
// same threads:
// - the accumulation step of AddImage (difference weight, weighted 32-bit
//   sums, 16-bit weight sums) against cv::accumulateProduct of the frame
//   with a ready weight map into CV_32FC3 sums, row bands on OpenCV's
//   threads; goal at least 0.7x its rate;
// - the whole AddImage of a later frame (defect correction, LDI demosaic,
//   brightened greys, DIS flow and remap, guide, accumulation), split into
//   demosaic, flow and the rest.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "median_reporter.h"
#include "isp/demosaic.h"
#include "rir/stacking_online.h"

namespace {

using rir::isp::bench::MedianReporter;
using rir::isp::bench::Threads;

const std::vector<int> kThreads = {1, 8};
constexpr int kAddThreads = 8;
const cv::Size kSize(4000, 3000);
constexpr float kBlack = 256.0f, kWhite = 4095.0f;

rir::DngImageParams params() {
  rir::DngImageParams p;
  p.bayerPattern = 1;
  for (float& b : p.blackLevel) b = kBlack;
  p.whiteLevel = kWhite;
  p.cameraNeutral[0] = 0.8f;
  p.cameraNeutral[2] = 0.9f;
  p.orientation = 1;
  return p;
}

// A smooth scene with fine detail as an RGGB mosaic with noise, shot k
// shifted by k whole cells.
cv::Mat shot(int k) {
  static const cv::Mat scene = [] {
    cv::Mat small(kSize.height / 16 + 2, kSize.width / 16 + 2, CV_16UC3), big;
    cv::RNG rng(5);
    rng.fill(small, cv::RNG::UNIFORM, kBlack + 100, kWhite - 400);
    cv::resize(small, big, cv::Size(kSize.width + 32, kSize.height + 32), 0, 0, cv::INTER_CUBIC);
    return big;
  }();
  const cv::Mat view = scene(cv::Rect(2 * k, 2 * k, kSize.width, kSize.height));
  cv::Mat raw(kSize, CV_16UC1);
  cv::parallel_for_(cv::Range(0, kSize.height), [&](const cv::Range& r) {
    for (int y = r.start; y < r.end; ++y) {
      for (int x = 0; x < kSize.width; ++x) {
        const int colour = (y & 1) == 0 ? ((x & 1) == 0 ? 0 : 1) : ((x & 1) == 0 ? 1 : 2);
        raw.at<uint16_t>(y, x) = view.at<cv::Vec3w>(y, x)[2 - colour];
      }
    }
  });
  cv::Mat noise(kSize, CV_16SC1);
  cv::RNG(40 + k).fill(noise, cv::RNG::NORMAL, 0, 25);
  cv::add(raw, noise, raw, cv::noArray(), CV_16UC1);
  return raw;
}

// A stack holding its reference, and a demosaiced later frame with its
// guide, as AddImage hands them to the accumulation.
struct AccumulateInput {
  std::unique_ptr<rir::StackingOnline> stack;
  cv::Mat frame, guide, weights;
};
AccumulateInput& accumulateInput() {
  static AccumulateInput in = [] {
    AccumulateInput a;
    a.stack = std::make_unique<rir::StackingOnline>(params());
    cv::Mat first = shot(0);
    a.stack->AddImage(first);
    cv::Mat second = shot(0);
    rir::isp::DemosaicOnce(second, a.frame, 1, kWhite, 3, 0);
    cv::blur(a.frame, a.guide, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
    a.weights.create(kSize, CV_16UC3);
    cv::RNG(7).fill(a.weights, cv::RNG::UNIFORM, 0, 16);
    return a;
  }();
  return in;
}

void BM_StackAccumulate(benchmark::State& s) {
  Threads t(int(s.range(0)));
  AccumulateInput& in = accumulateInput();
  for (auto _ : s) {
    const rir::Status st = in.stack->Accumulate(in.frame, in.guide);
    if (!st.ok()) return s.SkipWithError(st.ToString().c_str());
  }
  s.SetItemsProcessed(s.iterations() * kSize.area());
}

// The peer: weighted sums with a weight map that is already there, row
// bands in parallel as the stack's loop runs.
void BM_AccumulateProduct(benchmark::State& s) {
  Threads t(int(s.range(0)));
  AccumulateInput& in = accumulateInput();
  cv::Mat sums(kSize, CV_32FC3, cv::Scalar::all(0));
  for (auto _ : s) {
    cv::parallel_for_(cv::Range(0, kSize.height), [&](const cv::Range& r) {
      const cv::Rect band(0, r.start, kSize.width, r.end - r.start);
      cv::Mat dst = sums(band);
      cv::accumulateProduct(in.frame(band), in.weights(band), dst);
    });
    benchmark::DoNotOptimize(sums.data);
  }
  s.SetItemsProcessed(s.iterations() * kSize.area());
}

void BM_StackAddImage(benchmark::State& s) {
  Threads t(int(s.range(0)));
  rir::StackingOnline stack(params());
  std::vector<cv::Mat> shots = {shot(0), shot(1), shot(2)};
  cv::Mat frame = shots[0].clone();
  stack.AddImage(frame);
  frame = shots[1].clone();
  stack.AddImage(frame);  // the second frame: the reference exchange is behind us
  double demosaic = 0, flow = 0, total = 0;
  int n = 0;
  for (auto _ : s) {
    s.PauseTiming();
    shots[size_t(1 + n % 2)].copyTo(frame);
    s.ResumeTiming();
    const rir::Status st = stack.AddImage(frame);
    if (!st.ok()) return s.SkipWithError(st.ToString().c_str());
    demosaic += stack.lastTimes().demosaic;
    flow += stack.lastTimes().flow;
    total += stack.lastTimes().total;
    ++n;
  }
  s.counters["demosaic_ms"] = demosaic / n;
  s.counters["flow_ms"] = flow / n;
  s.counters["rest_ms"] = (total - demosaic - flow) / n;
  s.SetItemsProcessed(s.iterations());
}

void threadArgs(benchmark::internal::Benchmark* b) { rir::isp::bench::applyThreads(b, kThreads); }
BENCHMARK(BM_StackAccumulate)->Apply(threadArgs);
BENCHMARK(BM_AccumulateProduct)->Apply(threadArgs);
BENCHMARK(BM_StackAddImage)
    ->Arg(kAddThreads)
    ->Iterations(4)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

class RatioReporter : public MedianReporter {
 public:
  void printRatios() const {
    const double mpx = kSize.area() / 1e6;
    for (int t : kThreads) {
      const double ours = ms("BM_StackAccumulate", t), peer = ms("BM_AccumulateProduct", t);
      if (ours > 0 && peer > 0)
        std::printf("threads %d, 4000x3000 RGGB: accumulation %.2f ms (%.0f Mpx/s), cv::accumulateProduct "
                    "%.2f ms (%.0f Mpx/s): %.2fx its rate (goal >= 0.7): %s\n",
                    t, ours, mpx / ours * 1e3, peer, mpx / peer * 1e3, peer / ours,
                    peer / ours >= 0.7 ? "reached" : "NOT reached");
    }
    const double add = ms("BM_StackAddImage", kAddThreads);
    if (add > 0)
      std::printf("threads %d, 4000x3000 RGGB: AddImage %.0f ms a frame (%.2f frames/s); the split is in the "
                  "counters above\n",
                  kAddThreads, add, 1e3 / add);
  }
};

}  // namespace

int main(int argc, char** argv) { return rir::isp::bench::runAndPrintRatios<RatioReporter>(argc, argv); }
