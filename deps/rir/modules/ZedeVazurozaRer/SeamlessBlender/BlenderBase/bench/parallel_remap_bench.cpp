// A 2880 × 2880 grey fisheye remapped into a 1920 × 960 image through a smooth
// map: cor::parallelRemap in 8 bands beside cv::remap (INTER_LINEAR,
// BORDER_REPLICATE) at 8 threads, on the same input in one run. Prints both
// rates and the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "SeamlessBlender/parallel_remap.h"

namespace {

struct Fixture {
  cv::Mat src, map, dst;
  Fixture() {
    cv::Mat noise(360, 360, CV_8UC1);
    cv::randu(noise, 0, 255);
    cv::resize(noise, src, cv::Size(2880, 2880), 0, 0, cv::INTER_CUBIC);
    // An equirectangular view of one fisheye lens: longitude and latitude to
    // an equidistant circle of radius 1440 around the centre.
    map.create(960, 1920, CV_32FC2);
    for (int i = 0; i < map.rows; ++i)
      for (int j = 0; j < map.cols; ++j) {
        const double lon = (j / 1920.0 - 0.5) * CV_PI * 2, lat = (0.5 - i / 960.0) * CV_PI;
        const double x = std::cos(lat) * std::sin(lon), y = std::sin(lat), z = std::cos(lat) * std::cos(lon);
        const double theta = std::acos(std::clamp(z, -1.0, 1.0)), phi = std::atan2(y, x);
        const double r = theta / (CV_PI * 100 / 180) * 1440;
        map.at<cv::Vec2f>(i, j) = {static_cast<float>(1440 + r * std::cos(phi)),
                                   static_cast<float>(1440 - r * std::sin(phi))};
      }
    dst.create(960, 1920, CV_8UC1);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

double g_ours = 0, g_opencv = 0;

void BM_ParallelRemap(benchmark::State& state) {
  Fixture& f = fixture();
  cor::parallelRemap(f.src, f.dst, f.map, 0, 0, 8);  // warm-up: pool started
  for (auto _ : state) {
    cor::parallelRemap(f.src, f.dst, f.map, 0, 0, 8);
    benchmark::DoNotOptimize(f.dst.data);
  }
  state.SetItemsProcessed(state.iterations() * f.dst.total());
  g_ours = static_cast<double>(state.iterations()) * f.dst.total();
}

void BM_OpenCvRemap(benchmark::State& state) {
  Fixture& f = fixture();
  cv::setNumThreads(8);
  cv::remap(f.src, f.dst, f.map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  for (auto _ : state) {
    cv::remap(f.src, f.dst, f.map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(f.dst.data);
  }
  state.SetItemsProcessed(state.iterations() * f.dst.total());
  g_opencv = static_cast<double>(state.iterations()) * f.dst.total();
}

}  // namespace

BENCHMARK(BM_ParallelRemap)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OpenCvRemap)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Rates come from the reporter; the ratio is printed from a timed pass of
  // each after the benchmarks (same input, same threads, both warm).
  benchmark::RunSpecifiedBenchmarks();
  Fixture& f = fixture();
  auto rate = [&](auto&& fn) {
    for (int i = 0; i < 3; ++i) fn();
    const auto t0 = std::chrono::steady_clock::now();
    int n = 0;
    while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(2)) {
      fn();
      ++n;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return n * static_cast<double>(f.dst.total()) / s;
  };
  cv::setNumThreads(8);
  const double ours = rate([&] { cor::parallelRemap(f.src, f.dst, f.map, 0, 0, 8); });
  const double ocv = rate([&] {
    cv::remap(f.src, f.dst, f.map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  });
  std::printf("parallelRemap (8 bands): %.1f Mpixel/s\n", ours / 1e6);
  std::printf("cv::remap (8 threads):   %.1f Mpixel/s\n", ocv / 1e6);
  std::printf("ratio ours / OpenCV: %.2f (goal >= 0.5)\n", ours / ocv);
  benchmark::Shutdown();
  return 0;
}
