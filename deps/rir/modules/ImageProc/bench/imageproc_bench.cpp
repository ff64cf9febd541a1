// clarity (amount 50) beside its steps as an OpenCV chain (cv::GaussianBlur,
// cv::dilate, cv::erode, cv::addWeighted, cv::max / cv::min), and
// guidedFilterColor (radius 8, eps 0.01) beside cv::ximgproc::guidedFilter
// with the same eps on the 0..255 scale, on a 5760 × 2880 BGR picture, both
// at the same cv::setNumThreads(N). Each runs five times after a warm-up;
// the medians give the rates and the ratios against the goals (clarity at
// least as fast as the chain, the guided filter at least 0.8 of the contrib
// filter's speed).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc/edge_filter.hpp>

#include "imageProc/guidedFilter.h"
#include "imageProc/imageProc.h"
#include "bench_picture.h"
#include "median_reporter.h"

namespace {

using rir::imageProc::bench::kHeight;
using rir::imageProc::bench::kWidth;
const std::vector<int> kThreads = {1, 6};

using rir::imageProc::bench::picture;

const cv::Mat& grey() {
  static const cv::Mat g = [] {
    cv::Mat m;
    cv::cvtColor(picture(), m, cv::COLOR_BGR2GRAY);
    return m;
  }();
  return g;
}

class Threads {
 public:
  explicit Threads(int n) : saved_(cv::getNumThreads()) { cv::setNumThreads(n); }
  ~Threads() { cv::setNumThreads(saved_); }

 private:
  int saved_;
};

template <class Fn>
void timed(benchmark::State& state, Fn&& fn) {
  Threads t(static_cast<int>(state.range(0)));
  fn();  // warm-up
  for (auto _ : state) fn();
  state.counters["Mpx/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6 * state.iterations(),
                                               benchmark::Counter::kIsRate);
}

void BM_Clarity(benchmark::State& s) {
  cv::Mat out;
  timed(s, [&] {
    rir::imageProc::clarity(picture(), out, 50);
    benchmark::DoNotOptimize(out.data);
  });
}

void BM_OpenCvClarityChain(benchmark::State& s) {
  const cv::Mat element(5, 5, CV_8U, cv::Scalar(255));
  const float x = 50 * 1.5f / 100 + 1;
  cv::Mat blur, hi, lo, out;
  timed(s, [&] {
    cv::GaussianBlur(picture(), blur, cv::Size(7, 7), 4.0, 4.0, cv::BORDER_REFLECT_101);
    cv::dilate(picture(), hi, element);
    cv::erode(picture(), lo, element);
    cv::addWeighted(picture(), x, blur, 1.0f - x, 0.0, out);
    cv::max(out, lo, out);
    cv::min(out, hi, out);
    benchmark::DoNotOptimize(out.data);
  });
}

void BM_GuidedFilterColor(benchmark::State& s) {
  cv::Mat out;
  timed(s, [&] {
    rir::imageProc::guidedFilterColor(grey(), picture(), out, 8, 0.01f);
    benchmark::DoNotOptimize(out.data);
  });
}

void BM_XimgprocGuidedFilter(benchmark::State& s) {
  cv::Mat out;
  timed(s, [&] {
    // The same filter: eps on the guide's 0..255 scale.
    cv::ximgproc::guidedFilter(picture(), grey(), out, 8, 0.01 * 255 * 255, -1);
    benchmark::DoNotOptimize(out.data);
  });
}

void threadArgs(benchmark::internal::Benchmark* b) { rir::isp::bench::applyThreads(b, kThreads); }
BENCHMARK(BM_Clarity)->Apply(threadArgs);
BENCHMARK(BM_OpenCvClarityChain)->Apply(threadArgs);
BENCHMARK(BM_GuidedFilterColor)->Apply(threadArgs);
BENCHMARK(BM_XimgprocGuidedFilter)->Apply(threadArgs);

class RatioReporter : public rir::isp::bench::MedianReporter {
 public:
  void printRatios() const {
    const double mpx = double(kWidth) * kHeight / 1e6;
    auto line = [&](int t, const char* ours, const char* peer, const char* what, double goal) {
      const double a = ms(ours, t), b = ms(peer, t);
      if (a <= 0 || b <= 0) return;
      std::printf("threads %d, %dx%d: %s %.1f ms (%.1f Mpx/s), %s %.1f ms (%.1f Mpx/s)\n", t, kWidth, kHeight,
                  ours + 3, a, mpx * 1000 / a, what, b, mpx * 1000 / b);
      std::printf("  ours at %.2fx the peer's speed (goal >= %.1f): %s\n", b / a, goal,
                  b / a >= goal ? "reached" : "NOT reached");
    };
    for (int t : kThreads) {
      line(t, "BM_Clarity", "BM_OpenCvClarityChain", "OpenCV chain", 1.0);
      line(t, "BM_GuidedFilterColor", "BM_XimgprocGuidedFilter", "cv::ximgproc::guidedFilter", 0.8);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  return rir::isp::bench::runAndPrintRatios<RatioReporter>(argc, argv);
}
