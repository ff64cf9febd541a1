// One frame of a 5760 × 2880 output from two 2880 × 2880 lens images: both
// lenses' CPU maps (128 × 256, horizontal sweep of 30 ms) and steadix::remap of
// each lens image into its own 5760 × 2880 picture. Beside it, OpenCV applies
// the same maps: scaled to pixels, cv::resize to the output size, then
// cv::remap (bilinear). Ours runs on the 4 workers of the Steadix pool, OpenCV
// with cv::setNumThreads(4). After warm-up each iteration times both on the
// same input; the benchmark prints both frame rates, the time ratio (ours /
// OpenCV) and the share of map generation in ours.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include <Eigen/Geometry>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "steadix/steadixPro.h"
#include "steadix/warp.h"

namespace {

constexpr int kThreads = 4;
constexpr int kOutW = 5760;
constexpr int kOutH = 2880;
const char kOffset[] =
    "2_1440.000_1440.000_1440.000_0.000_0.000_0.000_1440.000_4320.000_1440.000_0.000_0.000_180.000_5760_2880_528";
const float kStitcherRotation[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
const float kIdentityQ[4] = {0, 0, 0, 1};

double Seconds(const std::function<void()>& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Frame {
  std::shared_ptr<steadix::SteadixRenderProImpl> service;
  std::vector<cv::Mat> lenses;
  std::vector<cv::Mat> maps{cv::Mat(), cv::Mat()};
  std::vector<cv::Mat> out{cv::Mat(kOutH, kOutW, CV_8UC3), cv::Mat(kOutH, kOutW, CV_8UC3)};
  std::vector<cv::Mat> ref{cv::Mat(kOutH, kOutW, CV_8UC3), cv::Mat(kOutH, kOutW, CV_8UC3)};
  cv::Mat pixels, big;
  double time = 0.1;

  Frame() {
    std::vector<std::shared_ptr<steadix::FisheyeModel>> models;
    steadix::ParseFisheyeModels(kOffset, models);
    models[1]->halfTurn = 1;
    service = steadix::CreateRenderPro(2, steadix::kPlatformCpu);
    service->InitLenses(models, kStitcherRotation, 256, 0.95f);
    auto gyro = std::make_shared<steadix::GyroStabilizer>(-1, 6, 1);
    const Eigen::Vector3d axis = Eigen::Vector3d(0.2, 1.0, 0.3).normalized();
    for (int k = 0; k <= 40; ++k) {
      cor::Stabilizer::OrientedGyroSample s;
      s.sample.timestamp = k * 0.005;
      s.orientation = Eigen::Quaterniond(Eigen::AngleAxisd(2.0 * s.sample.timestamp, axis));
      gyro->SetOrientationAt(s);
    }
    service->SetSharedResource(gyro);
    for (int i = 0; i < 2; ++i) {
      cv::Mat small(90, 90, CV_8UC3), lens;
      cv::randu(small, 0, 256);
      cv::resize(small, lens, cv::Size(2880, 2880), 0, 0, cv::INTER_CUBIC);
      lenses.push_back(lens);
    }
    ComputeMaps();
  }

  void ComputeMaps() { service->ComputeAllMaps(maps, kIdentityQ, kIdentityQ, time, 0.03, true); }
  void Remaps() {
    for (int i = 0; i < 2; ++i) steadix::remap(lenses[i], out[i], maps[i]);
  }
  void OpenCv() {
    for (int i = 0; i < 2; ++i) {
      const cv::Mat& src = lenses[i];
      cv::multiply(maps[i], cv::Scalar(src.cols, src.rows), pixels);
      cv::resize(pixels, big, cv::Size(kOutW, kOutH), 0, 0, cv::INTER_LINEAR);
      cv::remap(src, ref[i], big, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    }
  }
};

void BM_SteadixFrame(benchmark::State& state) {
  static Frame f;
  cv::setNumThreads(kThreads);
  for (int i = 0; i < 2; ++i) {
    f.ComputeMaps();
    f.Remaps();
    f.OpenCv();
  }
  double tMaps = 0, tRemaps = 0, tCv = 0;
  for (auto _ : state) {
    const double a = Seconds([&] { f.ComputeMaps(); });
    const double b = Seconds([&] { f.Remaps(); });
    const double c = Seconds([&] { f.OpenCv(); });
    tMaps += a;
    tRemaps += b;
    tCv += c;
    state.SetIterationTime(a + b);
  }
  const double n = static_cast<double>(state.iterations());
  const double ours = (tMaps + tRemaps) / n, cv = tCv / n;
  state.counters["ours_fps"] = 1 / ours;
  state.counters["cv_fps"] = 1 / cv;
  state.counters["time_ratio"] = ours / cv;
  state.counters["map_share"] = tMaps / (tMaps + tRemaps);
  std::printf(
      "Steadix frame 5760x2880, two lenses, %d threads: ours %.2f frames/s (maps %.2f ms, remaps %.2f ms), "
      "OpenCV resize+remap %.2f frames/s, time ratio ours/OpenCV %.3f, map share %.1f%%\n",
      kThreads, 1 / ours, 1e3 * tMaps / n, 1e3 * tRemaps / n, 1 / cv, ours / cv, 100 * tMaps / (tMaps + tRemaps));
}
BENCHMARK(BM_SteadixFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
