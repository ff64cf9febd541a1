// ConvertCameraRGB2SRGB on a 6000 × 4000 CV_16UC3 image next to cv::transform
// with the same matrix followed by cv::min with the white level (the same
// result within one step), at the same thread count for OpenCV's and our
// loops. Ours works in place, so each run starts from a fresh copy of the
// input, made outside the timing; OpenCV writes into a kept output. Defect
// detection, the strength correction and the mask correction on a 6000 × 4000
// mosaic are timed beside it. Each runs five times after a warm-up; the
// medians give the rates and the ratio against the goal (ours at least as
// fast as OpenCV).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <tbb/global_control.h>

#include "isp/color.h"
#include "isp/defect_pixel_correction.h"

#include "median_reporter.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000, kWhite = 60000;
const std::vector<int> kThreads = {1, 6};
const cv::Matx33f kMatrix(1.62f, -0.48f, -0.14f, -0.21f, 1.37f, -0.16f, -0.05f, -0.41f, 1.46f);

const cv::Mat& image() {
  static const cv::Mat m = [] {
    cv::Mat small(kHeight / 8, kWidth / 8, CV_16UC3), big;
    cv::randu(small, 500, 64000);
    cv::resize(small, big, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_LINEAR);
    return big;
  }();
  return m;
}

// A smooth mosaic with one hot or cold photosite in about every thousand.
const cv::Mat& mosaic() {
  static const cv::Mat m = [] {
    cv::Mat raw;
    cv::extractChannel(image(), raw, 1);
    cv::RNG rng(3);
    for (int i = 0; i < kWidth * kHeight / 1000; ++i) {
      raw.at<uint16_t>(rng.uniform(0, kHeight), rng.uniform(0, kWidth)) =
          (i & 1) ? 65000 : 10;
    }
    return raw;
  }();
  return m;
}

using rir::isp::bench::Threads;

void rate(benchmark::State& state) {
  state.counters["Mpx/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6 * state.iterations(),
                                               benchmark::Counter::kIsRate);
}

// fn(work) on a fresh copy of `input` each time; the copy is not timed.
template <class Fn>
void inPlace(benchmark::State& state, const cv::Mat& input, Fn&& fn) {
  Threads t(static_cast<int>(state.range(0)));
  cv::Mat work = input.clone();
  fn(work);  // warm-up
  for (auto _ : state) {
    state.PauseTiming();
    input.copyTo(work);
    state.ResumeTiming();
    fn(work);
    benchmark::DoNotOptimize(work.data);
  }
  rate(state);
}

void BM_ConvertCameraRGB2SRGB(benchmark::State& s) {
  inPlace(s, image(), [](cv::Mat& w) { rir::isp::color::ConvertCameraRGB2SRGB(w, kWhite, kMatrix); });
}
void BM_OpenCvTransformMin(benchmark::State& s) {
  Threads t(static_cast<int>(s.range(0)));
  cv::Mat out;
  auto fn = [&] {
    cv::transform(image(), out, kMatrix);
    cv::min(out, cv::Scalar::all(kWhite), out);
  };
  fn();
  for (auto _ : s) {
    fn();
    benchmark::DoNotOptimize(out.data);
  }
  rate(s);
}
void BM_DefectDetection(benchmark::State& s) {
  Threads t(static_cast<int>(s.range(0)));
  cv::Mat mask;
  rir::isp::DefectPixelDetection(mosaic(), mask, 3);
  for (auto _ : s) {
    rir::isp::DefectPixelDetection(mosaic(), mask, 3);
    benchmark::DoNotOptimize(mask.data);
  }
  rate(s);
}
void BM_DefectCorrectionStrength(benchmark::State& s) {
  inPlace(s, mosaic(), [](cv::Mat& w) { rir::isp::DefectPixelCorrection(w, 3); });
}
void BM_DefectCorrectionMask(benchmark::State& s) {
  static const cv::Mat mask = [] {
    cv::Mat m;
    rir::isp::DefectPixelDetection(mosaic(), m, 3);
    return m;
  }();
  inPlace(s, mosaic(), [](cv::Mat& w) { rir::isp::DefectPixelCorrection(w, mask); });
}

void threadArgs(benchmark::internal::Benchmark* b) { rir::isp::bench::applyThreads(b, kThreads); }
BENCHMARK(BM_ConvertCameraRGB2SRGB)->Apply(threadArgs);
BENCHMARK(BM_OpenCvTransformMin)->Apply(threadArgs);
BENCHMARK(BM_DefectDetection)->Apply(threadArgs);
BENCHMARK(BM_DefectCorrectionStrength)->Apply(threadArgs);
BENCHMARK(BM_DefectCorrectionMask)->Apply(threadArgs);

class RatioReporter : public rir::isp::bench::MedianReporter {
 public:
  void printRatios() const {
    const double mpx = double(kWidth) * kHeight / 1e6;
    for (int t : kThreads) {
      auto ms = [&](const char* n) { return MedianReporter::ms(n, t); };
      const double ours = ms("BM_ConvertCameraRGB2SRGB"), peer = ms("BM_OpenCvTransformMin");
      if (ours <= 0 || peer <= 0) continue;
      std::printf(
          "threads %d, 6000x4000: ConvertCameraRGB2SRGB %.1f ms (%.1f Mpx/s), cv::transform + "
          "cv::min %.1f ms (%.1f Mpx/s)\n",
          t, ours, mpx * 1000 / ours, peer, mpx * 1000 / peer);
      std::printf("  ours at %.2fx OpenCV's speed (goal >= 1): %s\n", peer / ours,
                  ours <= peer ? "reached" : "NOT reached");
      std::printf("  defect detection %.1f ms, strength correction %.1f ms, mask correction %.1f ms\n",
                  ms("BM_DefectDetection"), ms("BM_DefectCorrectionStrength"),
                  ms("BM_DefectCorrectionMask"));
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  return rir::isp::bench::runAndPrintRatios<RatioReporter>(argc, argv);
}
