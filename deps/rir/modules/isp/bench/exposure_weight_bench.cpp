// The bracket fusion helpers beside their OpenCV peers, at the same thread
// counts: the ghost-region labelling of a 1440 x 720 mask of random blobs
// against cv::connectedComponents (4-connectivity, CV_32S), and the
// well-exposedness map of a 5760 x 2880 BGR image against the same formula as
// an OpenCV chain (cv::split, cv::max / cv::min, cv::transform for the mean,
// cv::LUT). Goals: the labelling at least half OpenCV's speed, the map at
// least as fast as the chain.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <tbb/global_control.h>

#include "isp/exposure_weight.h"
#include "isp/ghost_regions.h"

#include "median_reporter.h"

namespace {

const std::vector<int> kThreads = {1, 8};

using rir::isp::bench::Threads;

const cv::Mat& blobs() {
  static const cv::Mat m = [] {
    cv::Mat noise(720, 1440, CV_8UC1), mask;
    cv::RNG rng(17);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(noise, noise, cv::Size(0, 0), 4.0);
    cv::threshold(noise, mask, 130, 255, cv::THRESH_BINARY);
    return mask;
  }();
  return m;
}

const cv::Mat& photo() {
  static const cv::Mat m = [] {
    cv::Mat small(2880 / 16, 5760 / 16, CV_8UC3), big;
    cv::RNG rng(3);
    rng.fill(small, cv::RNG::UNIFORM, 0, 256);
    cv::resize(small, big, cv::Size(5760, 2880), 0, 0, cv::INTER_LINEAR);
    return big;
  }();
  return m;
}

void BM_LabelRegions(benchmark::State& s) {
  Threads t(int(s.range(0)));
  cv::Mat labels;
  for (auto _ : s) benchmark::DoNotOptimize(rir::labelRegions(blobs(), labels));
}
void BM_ConnectedComponents(benchmark::State& s) {
  Threads t(int(s.range(0)));
  cv::Mat labels;
  for (auto _ : s) benchmark::DoNotOptimize(cv::connectedComponents(blobs(), labels, 4, CV_32S));
}

void BM_WellExposednessWeight(benchmark::State& s) {
  Threads t(int(s.range(0)));
  cv::Mat w;
  for (auto _ : s) {
    rir::WellExposednessWeight(photo(), w, 127.5f);
    benchmark::DoNotOptimize(w.data);
  }
}
// The same map from OpenCV's building blocks: spread = max - min of the
// planes, mean = (B + G + R) / 3 truncated, weight = spread + T[mean].
void BM_OpenCvWeightChain(benchmark::State& s) {
  Threads t(int(s.range(0)));
  cv::Mat lut(1, 256, CV_32FC1);
  for (int v = 0; v < 256; ++v) {
    const float d = float(v) - 127.5f;
    lut.at<float>(v) = std::pow(2.71828f, d * d / -5202.0f) * 255.0f;
  }
  std::vector<cv::Mat> planes;
  cv::Mat hi, lo, spread, sum, mean, table, w;
  const cv::Matx13f ones(1, 1, 1);
  for (auto _ : s) {
    cv::split(photo(), planes);
    cv::max(planes[0], planes[1], hi);
    cv::max(hi, planes[2], hi);
    cv::min(planes[0], planes[1], lo);
    cv::min(lo, planes[2], lo);
    cv::subtract(hi, lo, spread, cv::noArray(), CV_32F);
    cv::transform(photo(), sum, ones);      // B + G + R as float
    sum.convertTo(mean, CV_8U, 1.0 / 3.0);  // rounds: the chain's nearest form of the mean
    cv::LUT(mean, lut, table);
    cv::add(spread, table, w);
    benchmark::DoNotOptimize(w.data);
  }
}

void threadArgs(benchmark::internal::Benchmark* b) { rir::isp::bench::applyThreads(b, kThreads); }
BENCHMARK(BM_LabelRegions)->Apply(threadArgs);
BENCHMARK(BM_ConnectedComponents)->Apply(threadArgs);
BENCHMARK(BM_WellExposednessWeight)->Apply(threadArgs);
BENCHMARK(BM_OpenCvWeightChain)->Apply(threadArgs);

class RatioReporter : public rir::isp::bench::MedianReporter {
 public:
  void printRatios() const {
    for (int t : kThreads) {
      auto ms = [&](const char* n) { return MedianReporter::ms(n, t); };
      const double label = ms("BM_LabelRegions"), cc = ms("BM_ConnectedComponents");
      const double weight = ms("BM_WellExposednessWeight"), chain = ms("BM_OpenCvWeightChain");
      if (label > 0 && cc > 0) {
        std::printf("threads %d, 1440x720 mask: labelRegions %.2f ms, cv::connectedComponents %.2f ms: %.2fx "
                    "(goal >= 0.5): %s\n",
                    t, label, cc, cc / label, cc / label >= 0.5 ? "reached" : "NOT reached");
      }
      if (weight > 0 && chain > 0) {
        std::printf("threads %d, 5760x2880 BGR: WellExposednessWeight %.2f ms, OpenCV chain %.2f ms: %.2fx "
                    "(goal >= 1): %s\n",
                    t, weight, chain, chain / weight, chain / weight >= 1.0 ? "reached" : "NOT reached");
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) { return rir::isp::bench::runAndPrintRatios<RatioReporter>(argc, argv); }
