// RCD and Simple on a 6000 × 4000 RGGB mosaic of 12-bit samples, next to
// cv::demosaicing with COLOR_BayerBG2BGR_EA (the same 16-bit mosaic) and
// COLOR_BayerBG2BGR_VNG (which takes 8-bit mosaics only: the same mosaic
// shifted down by 4 bits, made before timing), at the same thread count for
// OpenCV's and our loops. Each runs five times after a warm-up; the medians
// give the rates and the ratios against the goals: Simple at least as fast
// as the edge-aware demosaicing, RCD at most 4 times VNG's time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <tbb/global_control.h>

#include "isp/demosaic.h"

#include "median_reporter.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
const std::vector<int> kThreads = {1, 6};

// A smooth scene with fine texture, sampled RGGB, 0..4095.
const cv::Mat& mosaic16() {
  static const cv::Mat m = [] {
    cv::Mat bgr(kHeight / 8, kWidth / 8, CV_16UC3), big, noise(kHeight, kWidth, CV_16UC3);
    cv::randu(bgr, 300, 3800);
    cv::resize(bgr, big, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_CUBIC);
    cv::randn(noise, 0, 60);
    big += noise;
    cv::Mat raw(kHeight, kWidth, CV_16UC1);
    for (int y = 0; y < kHeight; ++y) {
      const cv::Vec3w* in = big.ptr<cv::Vec3w>(y);
      uint16_t* out = raw.ptr<uint16_t>(y);
      for (int x = 0; x < kWidth; ++x) {
        const int ch = (y & 1) == 0 ? ((x & 1) == 0 ? 2 : 1) : ((x & 1) == 0 ? 1 : 0);
        out[x] = static_cast<uint16_t>(std::min<int>(in[x][ch], 4095));
      }
    }
    return raw;
  }();
  return m;
}
const cv::Mat& mosaic8() {
  static const cv::Mat m = [] {
    cv::Mat b;
    mosaic16().convertTo(b, CV_8U, 1.0 / 16);
    return b;
  }();
  return m;
}

template <class Fn>
void run(benchmark::State& state, Fn&& fn) {
  const int threads = static_cast<int>(state.range(0));
  const int saved = cv::getNumThreads();
  cv::setNumThreads(threads);
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  cv::Mat out;
  fn(out);  // warm-up
  for (auto _ : state) {
    fn(out);
    benchmark::DoNotOptimize(out.data);
  }
  state.counters["Mpx/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6 * state.iterations(),
                                               benchmark::Counter::kIsRate);
  cv::setNumThreads(saved);
}

void BM_Rcd(benchmark::State& s) {
  auto d = rir::isp::Demosaic::Create(1, 4095.0f, 0, 0);
  run(s, [&](cv::Mat& out) { d->exec(mosaic16(), out); });
}
void BM_Simple(benchmark::State& s) {
  auto d = rir::isp::Demosaic::Create(1, 4095.0f, 2, 0);
  run(s, [&](cv::Mat& out) { d->exec(mosaic16(), out); });
}
void BM_OpenCvEA(benchmark::State& s) {
  run(s, [](cv::Mat& out) { cv::demosaicing(mosaic16(), out, cv::COLOR_BayerBG2BGR_EA); });
}
void BM_OpenCvVNG(benchmark::State& s) {
  run(s, [](cv::Mat& out) { cv::demosaicing(mosaic8(), out, cv::COLOR_BayerBG2BGR_VNG); });
}

void threadArgs(benchmark::internal::Benchmark* b) { rir::isp::bench::applyThreads(b, kThreads); }
BENCHMARK(BM_Rcd)->Apply(threadArgs);
BENCHMARK(BM_Simple)->Apply(threadArgs);
BENCHMARK(BM_OpenCvEA)->Apply(threadArgs);
BENCHMARK(BM_OpenCvVNG)->Apply(threadArgs);

class RatioReporter : public rir::isp::bench::MedianReporter {
 public:
  void printRatios() const {
    const double mpx = double(kWidth) * kHeight / 1e6;
    for (int t : kThreads) {
      auto ms = [&](const char* n) { return MedianReporter::ms(n, t); };
      const double rcd = ms("BM_Rcd"), simple = ms("BM_Simple"), ea = ms("BM_OpenCvEA"),
                   vng = ms("BM_OpenCvVNG");
      if (rcd <= 0 || simple <= 0 || ea <= 0 || vng <= 0) continue;
      std::printf(
          "threads %d, 6000x4000: RCD %.1f ms (%.1f Mpx/s), Simple %.1f ms (%.1f Mpx/s), "
          "OpenCV EA %.1f ms (%.1f Mpx/s), OpenCV VNG %.1f ms (%.1f Mpx/s)\n",
          t, rcd, mpx * 1000 / rcd, simple, mpx * 1000 / simple, ea, mpx * 1000 / ea, vng,
          mpx * 1000 / vng);
      std::printf("  Simple at %.2fx EA's speed (goal >= 1): %s\n", ea / simple,
                  simple <= ea ? "reached" : "NOT reached");
      std::printf("  RCD takes %.2fx VNG's time (goal <= 4): %s\n", rcd / vng,
                  rcd <= 4 * vng ? "reached" : "NOT reached");
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  return rir::isp::bench::runAndPrintRatios<RatioReporter>(argc, argv);
}
