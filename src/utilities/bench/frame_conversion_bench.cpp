// Frame conversion beside OpenCV's cvtColor at 3840 x 1920, both on one
// thread, on the same frames: YUV420P -> BGR, NV12 -> BGR and BGR -> YUV420P.
// Each pair runs after a warm-up; at the end both rates and their ratio are
// printed per conversion.
#include <benchmark/benchmark.h>

#include <av_toolbox/frame_util.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "utilities/frame_conversion.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace {

using atelier::util::FrameConversion;

constexpr int kWidth = 3840, kHeight = 1920;
constexpr int kWarmUp = 3;

// A smooth picture with detail (gradients and a sine pattern), BGR.
const cv::Mat& Picture() {
  static const cv::Mat picture = [] {
    cv::Mat m(kHeight, kWidth, CV_8UC3);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x * 255 / kWidth), static_cast<uchar>(y * 255 / kHeight),
                                          static_cast<uchar>(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.03)));
    return m;
  }();
  return picture;
}

const std::shared_ptr<AVFrame>& Frame(AVPixelFormat format) {
  static std::map<int, std::shared_ptr<AVFrame>> frames;
  auto& frame = frames[format];
  if (!frame) frame = FrameConversion::matToFrame(Picture(), format);
  return frame;
}

// The frame's planes packed the way cvtColor reads them (rows of Y, then
// the chroma rows).
const cv::Mat& Packed(AVPixelFormat format) {
  static std::map<int, cv::Mat> packed;
  cv::Mat& m = packed[format];
  if (m.empty()) {
    const auto& f = Frame(format);
    m.create(kHeight * 3 / 2, kWidth, CV_8UC1);
    for (int y = 0; y < kHeight; ++y) std::memcpy(m.ptr(y), f->data[0] + y * f->linesize[0], kWidth);
    uint8_t* out = m.ptr(kHeight);
    if (format == AV_PIX_FMT_NV12) {
      for (int y = 0; y < kHeight / 2; ++y, out += kWidth) std::memcpy(out, f->data[1] + y * f->linesize[1], kWidth);
    } else {
      for (int p = 1; p <= 2; ++p)
        for (int y = 0; y < kHeight / 2; ++y, out += kWidth / 2)
          std::memcpy(out, f->data[p] + y * f->linesize[p], kWidth / 2);
    }
  }
  return m;
}

void Ours(benchmark::State& state, AVPixelFormat from, bool toFrame) {
  auto run = [&] {
    if (toFrame)
      benchmark::DoNotOptimize(FrameConversion::matToFrame(Picture(), AV_PIX_FMT_YUV420P));
    else
      benchmark::DoNotOptimize(FrameConversion::frameToMat(Frame(from)));
  };
  for (int i = 0; i < kWarmUp; ++i) run();
  for (auto _ : state) run();
  state.SetItemsProcessed(state.iterations());
}

void OpenCv(benchmark::State& state, int code, bool toFrame) {
  cv::setNumThreads(1);
  const cv::Mat& in = toFrame ? Picture() : Packed(code == cv::COLOR_YUV2BGR_NV12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P);
  // A new result each time, as ours makes a new image or frame.
  auto run = [&] {
    cv::Mat out;
    cv::cvtColor(in, out, code);
    benchmark::DoNotOptimize(out.data);
  };
  for (int i = 0; i < kWarmUp; ++i) run();
  for (auto _ : state) run();
  state.SetItemsProcessed(state.iterations());
}

// Frames per second of every run, by name.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.iterations > 0 && run.real_accumulated_time > 0)
        rates[run.benchmark_name()] = run.iterations / run.real_accumulated_time;
  }
  std::map<std::string, double> rates;
};

}  // namespace

BENCHMARK_CAPTURE(Ours, yuv420p_to_bgr, AV_PIX_FMT_YUV420P, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenCv, yuv420p_to_bgr, cv::COLOR_YUV2BGR_I420, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, nv12_to_bgr, AV_PIX_FMT_NV12, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenCv, nv12_to_bgr, cv::COLOR_YUV2BGR_NV12, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, bgr_to_yuv420p, AV_PIX_FMT_YUV420P, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenCv, bgr_to_yuv420p, cv::COLOR_BGR2YUV_I420, true)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n3840 x 1920, one thread each, same frames (frames per second):\n");
  for (const char* name : {"yuv420p_to_bgr", "nv12_to_bgr", "bgr_to_yuv420p"}) {
    const double ours = reporter.rates["Ours/" + std::string(name)];
    const double opencv = reporter.rates["OpenCv/" + std::string(name)];
    std::printf("  %-15s ours %7.1f  OpenCV %7.1f  ratio %.2f\n", name, ours, opencv, opencv > 0 ? ours / opencv : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}
