// The local tone mapping's parts beside their peers, on the same images and
// thread counts:
// - the multi-scale box filter (method 1) fusing three 3000 x 1500 8-bit
//   greys with float weights, beside the cv::blur calls that fusion needs
//   (goal: the whole fusion within 1.5 times the blurs alone);
// - the fast guided filter (8-bit plane, r 120, eps 0.05, subsampling 5)
//   beside cv::ximgproc::guidedFilter at full resolution with the same r and
//   eps (goal: at least 3 times as fast);
// - the local tone mapping of a 6000 x 4000 CV_16UC3 image, timed beside them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>

#include "isp/guided_filter.h"
#include "isp/histogram.h"
#include "isp/local_tone_mapping.h"
#include "isp/multi_scale_box_filter.h"

#include "median_reporter.h"

namespace {

const std::vector<int> kThreads = {1, 8};

using rir::isp::bench::Threads;

// Smooth random image: noise at a sixteenth of the size, enlarged bilinearly. The small size is
// cut to whole pixels (1500 / 16 gives 93), but the resize still returns exactly `size`. `top` is
// exclusive for integer types.
cv::Mat texture(cv::Size size, int type, double top, int seed) {
  cv::Mat small(size.height / 16, size.width / 16, type), big;
  cv::RNG(seed).fill(small, cv::RNG::UNIFORM, 0, top);
  cv::resize(small, big, size, 0, 0, cv::INTER_LINEAR);
  return big;
}

// Input of the fusion benchmarks: three greys and their weight maps, scaled so that the weights of
// each pixel sum to 1 across the three, up to rounding.
struct Fusion {
  std::vector<cv::Mat> greys, weights;
  Fusion() {
    cv::Mat total = cv::Mat::zeros(1500, 3000, CV_32F);
    for (int i = 0; i < 3; ++i) {
      greys.push_back(texture({3000, 1500}, CV_8UC1, 256, 1 + i));
      // The offset keeps each weight above zero, so the total is at least about 0.03 and the
      // division below is always defined.
      weights.push_back(texture({3000, 1500}, CV_32FC1, 1.0, 10 + i) + 0.01f);
      total += weights.back();
    }
    // Needs a second pass because the total is complete only after all three maps exist: weights
    // 0.4, 0.4 and 0.8 total 1.6 and become 0.25, 0.25 and 0.5.
    for (cv::Mat& w : weights) w /= total;
  }
};
const Fusion& fusion() {
  static const Fusion f;
  return f;
}

void BM_MultiScaleBoxFilter(benchmark::State& s) {
  Threads t(int(s.range(0)));
  rir::MultiScaleBoxFilter filter;
  cv::Mat out;
  for (auto _ : s) {
    filter.Run(fusion().greys, fusion().weights, out);
    benchmark::DoNotOptimize(out.data);
  }
}
// Runs only the box blurs, overwriting a and b each time, as the floor the whole fusion is
// measured against. Each grey and each weight map is blurred `bands` times, which makes 6 * bands
// blurs per iteration.
void BM_FusionBlurs(benchmark::State& s) {
  Threads t(int(s.range(0)));
  // 1500 is the shorter side of the fusion images.
  const int bands = rir::MultiScaleBoxFilter::BandCount(1500);
  cv::Mat a, b;
  for (auto _ : s) {
    for (int i = 0; i < 3; ++i) {
      for (int k = 0; k < bands; ++k) {
        // Window sides are 4^(k+1) + 1, always odd so that the window has a centre: 5, 17, 65 for
        // k = 0, 1, 2.
        const int next = (1 << (2 * (k + 1))) + 1;
        cv::blur(fusion().greys[i], a, cv::Size(next, next), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
        // Weight windows lag one band behind the grey ones, 4^k + 1. Band 0 has no weight blur
        // here; the formula would give an even side of 2.
        if (k > 0) {
          const int w = (1 << (2 * k)) + 1;
          cv::blur(fusion().weights[i], b, cv::Size(w, w), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
        }
      }
      // The weights' last and widest blur has the same side as the last grey one: with 3 bands,
      // 65.
      const int w = (1 << (2 * bands)) + 1;
      cv::blur(fusion().weights[i], b, cv::Size(w, w), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
    }
    benchmark::DoNotOptimize(a.data);
    benchmark::DoNotOptimize(b.data);
  }
}

const cv::Mat& plane() {
  static const cv::Mat m = texture({6000, 4000}, CV_8UC1, 256, 30);
  return m;
}
void BM_FastGuidedFilter(benchmark::State& s) {
  Threads t(int(s.range(0)));
  cv::Mat out;
  for (auto _ : s) {
    rir::isp::GuidedFilter(plane(), plane(), out, 120, 0.05, 5, 255);
    benchmark::DoNotOptimize(out.data);
  }
}
void BM_OpenCvGuidedFilter(benchmark::State& s) {
  Threads t(int(s.range(0)));
  cv::Mat scaled, out;
  for (auto _ : s) {
    // The guided filter weighs eps against the local variance, so the plane is brought to 0..1
    // first; on 0..255 data the variance would be 255 * 255 = 65025 times larger and the same eps
    // would hardly smooth. The conversion is part of the timed work.
    plane().convertTo(scaled, CV_32F, 1.0 / 255.0);
    cv::ximgproc::guidedFilter(scaled, scaled, out, 120, 0.05, CV_32F);
    benchmark::DoNotOptimize(out.data);
  }
}

void BM_LocalToneMapping(benchmark::State& s) {
  Threads t(int(s.range(0)));
  // The exclusive top of 4096 keeps samples within 0..4095, matching the white level set below.
  // The image must be declared before the histogram, whose initialiser reads it.
  static const cv::Mat image = texture({6000, 4000}, CV_16UC3, 4096, 40);
  // Built once and outside the loop, so the histogram's cost is not counted in the tone mapping's
  // time.
  static const rir::isp::CurveLut<uint32_t> hist = [] {
    rir::isp::CurveLut<uint32_t> h;
    rir::isp::MakeHistogram<uint16_t>(image, h, 4095, 2.0f, 4, cv::noArray(), cv::Point(0, 0), 1);
    return h;
  }();
  rir::DngImageParams params;
  params.whiteLevel = 4095;
  cv::Mat out;
  for (auto _ : s) {
    rir::isp::LocalToneMapping(image, out, hist, params);
    benchmark::DoNotOptimize(out.data);
  }
}

void threadArgs(benchmark::internal::Benchmark* b) { rir::isp::bench::applyThreads(b, kThreads); }
BENCHMARK(BM_MultiScaleBoxFilter)->Apply(threadArgs);
BENCHMARK(BM_FusionBlurs)->Apply(threadArgs);
BENCHMARK(BM_FastGuidedFilter)->Apply(threadArgs);
BENCHMARK(BM_OpenCvGuidedFilter)->Apply(threadArgs);
BENCHMARK(BM_LocalToneMapping)->Apply(threadArgs);

class RatioReporter : public rir::isp::bench::MedianReporter {
 public:
  // The two comparisons are guarded separately, so a run filtered to one pair still prints its
  // ratio.
  void printRatios() const {
    for (int t : kThreads) {
      auto ms = [&](const char* n) { return MedianReporter::ms(n, t); };
      const double fuse = ms("BM_MultiScaleBoxFilter"), blurs = ms("BM_FusionBlurs");
      const double ours = ms("BM_FastGuidedFilter"), peer = ms("BM_OpenCvGuidedFilter");
      // Here the ratio is our time over the blurs' time, so smaller is better: 30 ms against 24 ms
      // is 1.25x and meets the goal.
      if (fuse > 0 && blurs > 0) {
        // Counts the pixels of all three inputs, 3 * 4.5 = 13.5 Mpx, for both rates.
        const double mpx = 3 * 3000.0 * 1500.0 / 1e6;
        std::printf("threads %d, 3 x 3000x1500 8-bit: MultiScaleBoxFilter %.1f ms (%.1f Mpx/s), its blurs alone "
                    "%.1f ms (%.1f Mpx/s): %.2fx the blurs' time (goal <= 1.5): %s\n",
                    t, fuse, mpx * 1000 / fuse, blurs, mpx * 1000 / blurs, fuse / blurs,
                    fuse <= 1.5 * blurs ? "reached" : "NOT reached");
      }
      // The other way round from the fusion, peer time over ours: 20 ms against 70 ms prints 3.50x
      // and meets the goal of 3.
      if (ours > 0 && peer > 0) {
        const double mpx = 6000.0 * 4000.0 / 1e6;
        std::printf("threads %d, 6000x4000 8-bit, r 120, eps 0.05: GuidedFilter (s 5) %.1f ms (%.1f Mpx/s), "
                    "cv::ximgproc::guidedFilter %.1f ms (%.1f Mpx/s): %.2fx its speed (goal >= 3): %s\n",
                    t, ours, mpx * 1000 / ours, peer, mpx * 1000 / peer, peer / ours,
                    peer >= 3 * ours ? "reached" : "NOT reached");
      }
      // Printed without a guard since nothing is divided; it shows 0.0 ms when the benchmark did
      // not run.
      std::printf("threads %d, 6000x4000 CV_16UC3: LocalToneMapping %.1f ms\n", t, ms("BM_LocalToneMapping"));
    }
  }
};

}  // namespace

int main(int argc, char** argv) { return rir::isp::bench::runAndPrintRatios<RatioReporter>(argc, argv); }
