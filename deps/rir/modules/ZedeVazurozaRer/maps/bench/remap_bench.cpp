// Remaps of the map utilities beside cv::remap (INTER_LINEAR, BORDER_REPLICATE)
// on a 5760×2880 image through a smooth rotation of the panorama sphere. Our
// remaps run 8 bands; OpenCV runs with cv::setNumThreads(8). Each iteration
// times ours and OpenCV's on the same input after warm-up runs, and the
// benchmark prints both rates and their ratio (ours / OpenCV).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "ColorAdjustment/BilinearRemap.h"
#include "maps/map_apply.h"
#include "maps/rotation.h"

namespace {

// Size of the source image, the map and the output alike; the 2:1 shape gives 360 by 180 degrees
// at the same angular step both ways.
constexpr int kW = 5760;
constexpr int kH = 2880;
constexpr int kThreads = 8;

// Panorama pixel → direction → rotated → panorama pixel of the source.
cv::Mat rotationMap() {
  // Each call multiplies its factor on the right, so R = Rz(12)·Ry(7)·Rx(−5) and the X turn acts
  // on a direction first.
  float R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  cor::rotateZ(12.0f, R);
  cor::rotateY(7.0f, R);
  cor::rotateX(-5.0f, R);
  cv::Mat map(kH, kW, CV_32FC2);
  const double pi = 3.14159265358979323846;
  for (int r = 0; r < kH; ++r) {
    // The half-pixel offset samples pixel centres and is taken off again for x and y below.
    // Without a rotation, column 100 gives phi = 100.5·2π / 5760 and comes back as x = 100.
    const double theta = (r + 0.5) * pi / kH;
    for (int c = 0; c < kW; ++c) {
      const double phi = (c + 0.5) * 2 * pi / kW;
      const double v[3] = {std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta),
                           std::cos(theta)};
      double w[3];
      for (int k = 0; k < 3; ++k)
        w[k] = R[3 * k] * v[0] + R[3 * k + 1] * v[1] + R[3 * k + 2] * v[2];
      double p = std::atan2(w[1], w[0]);
      // atan2 returns −π to π while columns count from 0 to 2π, so the negative half moves up by
      // one turn.
      if (p < 0) p += 2 * pi;
      // R is single precision, so w[2] can end slightly outside −1..1, where acos would return
      // NaN.
      const double t = std::acos(std::max(-1.0, std::min(1.0, w[2])));
      float x = static_cast<float>(p * kW / (2 * pi) - 0.5);
      float y = static_cast<float>(t * kH / pi - 0.5);
      // Angles near the seam or a pole give values from −0.5 up to 5759.5 (2879.5 for y). The
      // clamp keeps each position within 0.001..5759 and 0.001..2879, so no entry is zero or
      // outside the image.
      x = std::min(std::max(x, 0.001f), kW - 1.0f);
      y = std::min(std::max(y, 0.001f), kH - 1.0f);
      map.at<cv::Vec2f>(r, c) = {x, y};
    }
  }
  return map;
}

// Inputs shared by the three benchmarks: the map, an 8-bit image, the same image as floats scaled
// by 1/255, and a mask that lets every pixel through. The image starts as 360×180 random pixels
// and is enlarged 16 times.
struct Fixture {
  cv::Mat map = rotationMap();
  cv::Mat bgr;
  cv::Mat bgrF;
  cv::Mat mask = cv::Mat(kH, kW, CV_8UC1, cv::Scalar(255));
  Fixture() {
    bgr.create(kH, kW, CV_8UC3);
    cv::Mat small(kH / 16, kW / 16, CV_8UC3);
    cv::randu(small, 0, 256);
    cv::resize(small, bgr, bgr.size(), 0, 0, cv::INTER_CUBIC);  // smooth content
    bgr.convertTo(bgrF, CV_32FC3, 1.0 / 255);
  }
};

Fixture& fixture() {
  // Built on the first call, which each benchmark makes before its timed loop, so the costly map
  // set-up is never measured.
  static Fixture f;
  return f;
}

double seconds(const std::function<void()>& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times ours and OpenCV's alternately; reports Mpixel/s of both and the ratio.
void compare(benchmark::State& state, const char* name, const std::function<void()>& ours,
             const std::function<void()>& theirs) {
  cv::setNumThreads(kThreads);
  // Untimed runs; the first one also lets cv::remap allocate its empty output, which later runs
  // reuse.
  for (int i = 0; i < 2; ++i) {
    ours();
    theirs();
  }
  double tOurs = 0, tCv = 0;
  for (auto _ : state) {
    const double a = seconds(ours);
    const double b = seconds(theirs);
    tOurs += a;
    tCv += b;
    // Only our time becomes the benchmark's reported time; OpenCV's shows up in the counters and
    // the printed line.
    state.SetIterationTime(a);
  }
  const double n = static_cast<double>(state.iterations());
  const double mpix = static_cast<double>(kW) * kH / 1e6;
  // One image is 16.5888 Mpixel, so 20 iterations in 0.4 s give 829.44 Mpixel/s. The ratio reduces
  // to tCv / tOurs: above 1 means ours is faster.
  const double oursRate = mpix * n / tOurs;
  const double cvRate = mpix * n / tCv;
  state.counters["ours_Mpix_s"] = oursRate;
  state.counters["cv_Mpix_s"] = cvRate;
  state.counters["ratio"] = oursRate / cvRate;
  std::printf("%s, %d threads: ours %.1f Mpixel/s, cv::remap %.1f Mpixel/s, ratio %.3f\n", name,
              kThreads, oursRate, cvRate, oursRate / cvRate);
}

void BM_RemapBilinearBgr(benchmark::State& state) {
  Fixture& f = fixture();
  // Our remap writes through a raw pointer, so `out` needs its full size beforehand.
  cv::Mat out(kH, kW, CV_8UC3), ref;
  compare(
      state, "remapBilinear BGR",
      [&] { cor::remapBilinear(f.bgr.data, out.data, f.map.ptr<float>(), kW, kH, kW, kH, 3, 0); },
      [&] { cv::remap(f.bgr, ref, f.map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_REPLICATE); });
}

void BM_ThreadedRemapMaskedBgr(benchmark::State& state) {
  Fixture& f = fixture();
  cv::Mat out(kH, kW, CV_8UC3, cv::Scalar::all(0)), ref;
  compare(
      state, "threadedRemapMasked cv::Vec3b, full mask",
      [&] { cor::threadedRemapMasked<cv::Vec3b>(f.bgr, out, f.map, f.mask, 0, 0, kThreads); },
      [&] { cv::remap(f.bgr, ref, f.map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_REPLICATE); });
}

void BM_PooledRemapBgrFloat(benchmark::State& state) {
  Fixture& f = fixture();
  cv::Mat out(kH, kW, CV_32FC3, cv::Scalar::all(0)), ref;
  compare(
      state, "pooledRemap cv::Vec3f",
      [&] { cor::pooledRemap<cv::Vec3f>(f.bgrF, out, f.map, 0, 0, kThreads); },
      [&] {
        cv::remap(f.bgrF, ref, f.map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
      });
}

// Manual time is required because the loop body runs both remaps. The fixed iteration count spares
// the library its trial runs for choosing one.
BENCHMARK(BM_RemapBilinearBgr)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ThreadedRemapMaskedBgr)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_PooledRemapBgrFloat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
