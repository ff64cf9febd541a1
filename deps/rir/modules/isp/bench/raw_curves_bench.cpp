// The general MakeHistogram of a 6000 x 4000 CV_16UC1 image (step 1, bins of
// width 1) beside cv::calcHist with 65536 bins over the same image, at the
// same thread counts; the colour form of UseCurve on a 6000 x 4000 CV_16UC3
// image timed beside them (no peer). Goal: the histogram at least as fast as
// calcHist.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "isp/histogram.h"
#include "isp/tone_curve.h"

#include "median_reporter.h"

namespace {

// Serves as both the benchmark arguments and the thread counts printRatios looks up, so each row
// printed has matching runs.
const std::vector<int> kThreads = {1, 8};

using rir::isp::CurveLut;
using rir::isp::bench::Threads;

// Both images are filled on the first call, whichever type is asked for, and then shared by the
// benchmarks. A type other than CV_16UC1 gets the colour image.
const cv::Mat& image(int type) {
  static const cv::Mat grey = [] {
    cv::Mat m(4000, 6000, CV_16UC1);
    // The upper bound of a uniform fill is exclusive, so 65536 lets the full 16-bit range occur;
    // the fixed seed repeats the same pixels in each run.
    cv::RNG(5).fill(m, cv::RNG::UNIFORM, 0, 65536);
    return m;
  }();
  static const cv::Mat colour = [] {
    cv::Mat m(4000, 6000, CV_16UC3);
    cv::RNG(6).fill(m, cv::RNG::UNIFORM, 0, 65536);
    return m;
  }();
  return type == CV_16UC1 ? grey : colour;
}

void BM_MakeHistogram(benchmark::State& s) {
  Threads t(int(s.range(0)));
  CurveLut<uint32_t> hist;
  for (auto _ : s) {
    rir::isp::MakeHistogram<uint16_t>(image(CV_16UC1), hist, 65535, 1, 1);
    benchmark::DoNotOptimize(hist.table.get());
  }
}
void BM_CalcHist(benchmark::State& s) {
  Threads t(int(s.range(0)));
  cv::Mat hist;
  // One bin per 16-bit value: the upper end of a calcHist range is exclusive, so 65536 bins over 0
  // to 65536 are each 1 wide and 65535 still lands in the last.
  const int channels[] = {0}, sizes[] = {65536};
  const float range[] = {0, 65536};
  const float* ranges[] = {range};
  for (auto _ : s) {
    cv::calcHist(&image(CV_16UC1), 1, channels, cv::Mat(), hist, 1, sizes, ranges);
    benchmark::DoNotOptimize(hist.data);
  }
}
void BM_UseCurveColour(benchmark::State& s) {
  Threads t(int(s.range(0)));
  CurveLut<float> gain, tone;
  CurveLut<uint8_t> table;
  // The curves and the gamma table are made once before the loop, so the timing covers UseCurve
  // alone.
  rir::isp::MakeCurve(CurveLut<uint32_t>(), 65535, gain, tone, 0.5f, 0.3f, 0);
  rir::isp::MakeGammaCurve(65535, table);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  cv::Mat out;
  for (auto _ : s) {
    rir::isp::UseCurve(image(CV_16UC3), out, identity, gain, tone, table);
    benchmark::DoNotOptimize(out.data);
  }
}

void threadArgs(benchmark::internal::Benchmark* b) { rir::isp::bench::applyThreads(b, kThreads); }
BENCHMARK(BM_MakeHistogram)->Apply(threadArgs);
BENCHMARK(BM_CalcHist)->Apply(threadArgs);
BENCHMARK(BM_UseCurveColour)->Apply(threadArgs);

class RatioReporter : public rir::isp::bench::MedianReporter {
 public:
  // The ratio is peer time over our time, so larger is better: 10 ms against calcHist's 15 ms
  // prints 1.50x and "reached", at 24 * 1000 / 10 = 2400 Mpix/s.
  void printRatios() const {
    const double mpix = 24.0;
    for (int t : kThreads) {
      auto ms = [&](const char* n) { return MedianReporter::ms(n, t); };
      const double ours = ms("BM_MakeHistogram"), peer = ms("BM_CalcHist"), use = ms("BM_UseCurveColour");
      // A median is 0 when its benchmark did not run, for example under a name filter; skipping
      // the thread count avoids dividing by it, and also drops the UseCurve line below.
      if (ours <= 0 || peer <= 0) continue;
      std::printf("threads %d, 6000x4000 16-bit: MakeHistogram %.2f ms (%.0f Mpix/s), calcHist %.2f ms (%.0f Mpix/s): "
                  "%.2fx calcHist's speed (goal >= 1): %s\n",
                  t, ours, mpix * 1000 / ours, peer, mpix * 1000 / peer, peer / ours,
                  peer / ours >= 1 ? "reached" : "NOT reached");
      if (use > 0) std::printf("threads %d: UseCurve colour %.2f ms (%.0f Mpix/s)\n", t, use, mpix * 1000 / use);
    }
  }
};

}  // namespace

int main(int argc, char** argv) { return rir::isp::bench::runAndPrintRatios<RatioReporter>(argc, argv); }
