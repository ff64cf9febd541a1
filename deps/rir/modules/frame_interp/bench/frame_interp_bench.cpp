// The forward warp (frameInterpolation, one frame, scale 1) on a 1920 × 960
// BGR pair, and its planar form (frameInterpolationPlanar) on the same pair
// as I420 planes, next to cv::DISOpticalFlow with preset medium alone on the
// same pair's grey images (made before timing), all at the same OpenCV thread
// count. The warp includes that flow, so the ratio is what everything around
// it costs: grey conversion, flow inversion (splat and hole fill) and the
// remap. Each runs five times after a warm-up; the medians give the times and
// the ratio against the goal (the whole interpolation at most 1.5 × the flow).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "frame_interp/frame_interp.h"
#include "median_reporter.h"

namespace {

constexpr int kWidth = 1920, kHeight = 960;
const std::vector<int> kThreads = {15};

// A smooth textured scene and the same scene moved by a smooth, uneven flow
// (up to about 12 pixels), so that the splat meets collisions and holes.
struct Pair {
  cv::Mat bgr0, bgr1, grey0, grey1;
  std::vector<cv::Mat> planes0, planes1;  // Y, U, V
};

std::vector<cv::Mat> I420Planes(const cv::Mat& bgr) {
  cv::Mat yuv;
  cv::cvtColor(bgr, yuv, cv::COLOR_BGR2YUV_I420);
  const int h = bgr.rows;
  return {yuv.rowRange(0, h).clone(), yuv.rowRange(h, h + h / 4).reshape(1, h / 2).clone(),
          yuv.rowRange(h + h / 4, h + h / 2).reshape(1, h / 2).clone()};
}
const Pair& pair() {
  static const Pair p = [] {
    Pair q;
    cv::Mat noise(kHeight, kWidth, CV_8UC3);
    cv::RNG rng(3);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(noise, q.bgr0, cv::Size(0, 0), 2.0);
    cv::normalize(q.bgr0, q.bgr0, 0, 255, cv::NORM_MINMAX);
    cv::Mat mapX(kHeight, kWidth, CV_32FC1), mapY(kHeight, kWidth, CV_32FC1);
    for (int r = 0; r < kHeight; ++r) {
      for (int c = 0; c < kWidth; ++c) {
        mapX.at<float>(r, c) = c - 8.0f - 4.0f * std::sin(r * 0.01f);
        mapY.at<float>(r, c) = r - 3.0f * std::cos(c * 0.007f);
      }
    }
    cv::remap(q.bgr0, q.bgr1, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REFLECT);
    cv::cvtColor(q.bgr0, q.grey0, cv::COLOR_RGB2GRAY);
    cv::cvtColor(q.bgr1, q.grey1, cv::COLOR_RGB2GRAY);
    q.planes0 = I420Planes(q.bgr0);
    q.planes1 = I420Planes(q.bgr1);
    return q;
  }();
  return p;
}

template <class Fn>
void run(benchmark::State& state, Fn&& fn) {
  const int threads = static_cast<int>(state.range(0));
  const int saved = cv::getNumThreads();
  cv::setNumThreads(threads);
  fn();  // warm-up
  for (auto _ : state) fn();
  state.counters["frames/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
  cv::setNumThreads(saved);
}

void BM_FrameInterpolation(benchmark::State& s) {
  rir::FrameInterp fi;
  std::vector<cv::Mat> out;
  run(s, [&] {
    fi.frameInterpolation(pair().bgr0, pair().bgr1, 1.0f, 1, out, 0);
    benchmark::DoNotOptimize(out[0].data);
  });
}
void BM_FrameInterpolationPlanar(benchmark::State& s) {
  rir::FrameInterp fi;
  std::vector<cv::Mat> out;
  run(s, [&] {
    fi.frameInterpolationPlanar(pair().planes0, pair().planes1, 1.0f, 1, out, 2);
    benchmark::DoNotOptimize(out[0].data);
  });
}
void BM_DisMedium(benchmark::State& s) {
  cv::Ptr<cv::DISOpticalFlow> dis = cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_MEDIUM);
  cv::Mat flow;
  run(s, [&] {
    dis->calc(pair().grey0, pair().grey1, flow);
    benchmark::DoNotOptimize(flow.data);
  });
}

void threadArgs(benchmark::internal::Benchmark* b) { rir::isp::bench::applyThreads(b, kThreads); }
BENCHMARK(BM_FrameInterpolation)->Apply(threadArgs);
BENCHMARK(BM_FrameInterpolationPlanar)->Apply(threadArgs);
BENCHMARK(BM_DisMedium)->Apply(threadArgs);

// Times and ratio once both have run.
struct Ratios : rir::isp::bench::MedianReporter {
  void printRatios() const {
    const int t = kThreads.front();
    const double ours = ms("BM_FrameInterpolation", t), flow = ms("BM_DisMedium", t);
    if (ours <= 0 || flow <= 0) return;
    std::printf(
        "threads %d, %dx%d BGR: frameInterpolation %.1f ms (%.1f frames/s), "
        "DIS medium alone %.1f ms (%.1f frames/s)\n",
        t, kWidth, kHeight, ours, 1000 / ours, flow, 1000 / flow);
    std::printf("  interpolation takes %.2fx the flow's time (goal <= 1.5): %s\n", ours / flow,
                ours <= 1.5 * flow ? "reached" : "NOT reached");
    const double planar = ms("BM_FrameInterpolationPlanar", t);
    if (planar <= 0) return;
    std::printf("  frameInterpolationPlanar (I420 planes) %.1f ms (%.1f frames/s): %.2fx the flow's time, "
                "the packed form %.2fx (goal: planar at most the packed form's): %s\n",
                planar, 1000 / planar, planar / flow, ours / flow, planar <= ours ? "reached" : "NOT reached");
  }
};

}  // namespace

int main(int argc, char** argv) { return rir::isp::bench::runAndPrintRatios<Ratios>(argc, argv); }
