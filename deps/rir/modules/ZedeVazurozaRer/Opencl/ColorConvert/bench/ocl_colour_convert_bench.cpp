// convertBGRToYUV420P on OpenCV's OpenCL device (PoCL's CPU device here)
// beside cv::cvtColor(COLOR_BGR2YUV_I420) on the host, on one 5760 × 2880 BGR
// frame, both with the same number of threads (OpenCV's pool and PoCL's
// device threads). Memory mode 0 writes host planes (upload-free input, one
// download per plane); memory mode 3 writes OpenCL buffers. Each iteration
// times ours and OpenCV after warm-up runs; the benchmark prints both rates
// and the ratio ours / OpenCV.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>

#include "OpenclColorConvert/OpenclColorConvert.h"

namespace {

constexpr int kW = 5760, kH = 2880, kThreads = 8;

// Before OpenCV or PoCL read them: the CPU device, and its thread count.
const bool kEnvironment = [] {
  setenv("OPENCV_OPENCL_DEVICE", ":CPU:", 0);
  setenv("POCL_MAX_PTHREAD_COUNT", "8", 0);
  return true;
}();

double seconds(const std::function<void()>& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ConvertBGRToYUV420P(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  if (!cv::ocl::useOpenCL()) {
    state.SkipWithError("no OpenCL device");
    return;
  }
  cv::setNumThreads(kThreads);
  cv::Mat frame(kH, kW, CV_8UC3);
  cv::randu(frame, 0, 256);
  cv::UMat image;
  frame.copyTo(image);
  cv::Mat y(kH, kW, CV_8UC1), u(kH / 2, kW / 2, CV_8UC1), v(kH / 2, kW / 2, CV_8UC1), i420;
  cv::UMat dy(kH, kW, CV_8UC1), du(kH / 2, kW / 2, CV_8UC1), dv(kH / 2, kW / 2, CV_8UC1);
  auto* hy = static_cast<uint8_t*>(dy.handle(cv::ACCESS_RW));
  auto* hu = static_cast<uint8_t*>(du.handle(cv::ACCESS_RW));
  auto* hv = static_cast<uint8_t*>(dv.handle(cv::ACCESS_RW));
  int status = 0;
  auto ours = [&] {
    status = mode == 0 ? cor::convertBGRToYUV420P(image, y.data, u.data, v.data, kW, kW, kW / 2,
                                                  kW / 2, kH, 0)
                       : cor::convertBGRToYUV420P(image, hy, hu, hv, kW, kW, kW / 2, kW / 2, kH, 3);
  };
  auto opencv = [&] { cv::cvtColor(frame, i420, cv::COLOR_BGR2YUV_I420); };
  for (int i = 0; i < 2; ++i) {
    ours();
    opencv();
  }
  if (status != 0) {
    state.SkipWithError("conversion failed");
    return;
  }
  double tOurs = 0, tCv = 0;
  for (auto _ : state) {
    const double a = seconds(ours);
    tCv += seconds(opencv);
    tOurs += a;
    state.SetIterationTime(a);
  }
  const double n = static_cast<double>(state.iterations());
  const double oursFps = n / tOurs, cvFps = n / tCv;
  state.counters["ours_fps"] = oursFps;
  state.counters["opencv_fps"] = cvFps;
  std::printf(
      "5760x2880 BGR -> I420, %d threads, memory mode %d: ours %.1f frames/s, OpenCV cvtColor "
      "%.1f frames/s; ours/OpenCV %.2f\n",
      kThreads, mode, oursFps, cvFps, oursFps / cvFps);
}

BENCHMARK(BM_ConvertBGRToYUV420P)
    ->Arg(0)
    ->Arg(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
