// The night video at 1920 x 1080 BGR, in steady state after a warm-up, on the
// same threads:
// - applyGain against the same formula in OpenCV calls (cv::multiply by the
//   enlarged gain per channel, cv::add of the offset plane, convertTo with
//   rounding); goal at least 2x;
// - the whole night video a frame at a time, gain map and denoiser included,
//   in BGR24 and YUV420, on the CPU (simd), OpenCL (PoCL here) and Vulkan
//   (lavapipe here) side by side.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "median_reporter.h"
#include "rir/gpu_availability.h"
#include "rir/superNightVideo.h"
#include "superNightVideoCpu.h"

namespace {

using rir::isp::bench::MedianReporter;
using rir::isp::bench::Threads;

// printRatios walks the same list that threadArgs registers, so a count added here is both
// measured and reported.
const std::vector<int> kThreads = {1, 8};
constexpr int kVideoThreads = 8;
const cv::Size kSize(1920, 1080);
// The video runs cycle through four shots with different noise, so successive frames differ
// although none is generated while the clock runs.
constexpr int kShots = 4;

// A dark smooth scene with noise, shot k.
cv::Mat shot(int k) {
  // Built once and shared by all shots. The fixed seeds, 5 here and 40 + k for the noise, make
  // shot(k) the same picture wherever it is asked for.
  static const cv::Mat base = [] {
    cv::Mat small(kSize.height / 8, kSize.width / 8, CV_8UC3), big;
    cv::RNG rng(5);
    rng.fill(small, cv::RNG::UNIFORM, 5, 70);
    cv::resize(small, big, kSize, 0, 0, cv::INTER_CUBIC);
    return big;
  }();
  // The noise is signed because it goes below zero; the addition saturates to 8 bits, so 5 with a
  // noise of -9 becomes 0 and doesn't wrap.
  cv::Mat noise(kSize, CV_16SC3), frame;
  cv::RNG(40 + k).fill(noise, cv::RNG::NORMAL, 0, 4);
  cv::add(base, noise, frame, cv::noArray(), CV_8UC3);
  return frame;
}

// The input both gain benchmarks share, so that their times compare the same pixels and the same
// gain map.
struct GainInput {
  cv::Mat frame, gain;
  float k = 0;
};
const GainInput& gainInput() {
  // Made on the first call, which both benchmarks place before their timed loop, so computing the
  // gain map is in neither result.
  static const GainInput in = [] {
    GainInput g;
    g.frame = shot(0);
    rir::superNightVideoCpu cpu(true);
    cpu.init(kSize.width, kSize.height);
    cpu.computeGainMap(g.frame, g.gain);
    // The offset factor of the formula for a gain strength a: a = 0.5 gives k = 255, a = 1 gives k
    // = 0 and leaves a plain multiplication.
    g.k = (1.0f - cpu.gainStrength()) * 255.0f / cpu.gainStrength();
    return g;
  }();
  return in;
}

void BM_ApplyGain(benchmark::State& s) {
  Threads t(int(s.range(0)));
  const GainInput& in = gainInput();
  rir::superNightVideoCpu cpu(true);
  cpu.init(kSize.width, kSize.height);
  cv::Mat frame;
  for (auto _ : s) {
    s.PauseTiming();
    // Each iteration starts from the untouched frame, copied with the clock stopped; otherwise the
    // gain would pile up on pixels already brightened. After the first pass the copy reuses the
    // same buffer.
    in.frame.copyTo(frame);
    s.ResumeTiming();
    cpu.applyGain(frame, in.gain);
    benchmark::DoNotOptimize(frame.data);
  }
}

// The same formula as OpenCV calls: c g + (g - 1) k per channel, rounded.
void BM_OpenCvGainChain(benchmark::State& s) {
  Threads t(int(s.range(0)));
  const GainInput& in = gainInput();
  cv::Mat frame, gain3, offset, offset3, product, out;
  for (auto _ : s) {
    s.PauseTiming();
    in.frame.copyTo(frame);
    s.ResumeTiming();
    // The single-channel gain and offset are tripled because cv::multiply and cv::add work on
    // matching channel counts. These merges are timed as part of the chain.
    cv::merge(std::vector<cv::Mat>{in.gain, in.gain, in.gain}, gain3);
    cv::subtract(in.gain, 1.0, offset);
    offset *= in.k;
    cv::merge(std::vector<cv::Mat>{offset, offset, offset}, offset3);
    // The product stays in float so that only the final convertTo rounds and saturates. With c =
    // 40, g = 1.2 and k = 255 the sum is 48 + 51 = 99; with c = 100 and g = 1.5 it is 277.5 and
    // ends at 255.
    cv::multiply(frame, gain3, product, 1.0, CV_32F);
    cv::add(product, offset3, product);
    product.convertTo(frame, CV_8U);
    benchmark::DoNotOptimize(frame.data);
  }
}

// One night-video frame in steady state: the facade warmed past the
// denoiser's window, then a frame a call.
void videoFrame(benchmark::State& s, int32_t type, int32_t format) {
  // The thread count comes from the constant, not from the benchmark's argument; videoArgs passes
  // the same constant, which keeps the reported name true.
  Threads t(kVideoThreads);
  if (type == rir::kComputeOpenCL && !rir::isOpencl2Avaliable()) return s.SkipWithError("no OpenCL 2 here");
  if (type == rir::kComputeVulkan && !rir::IsVulkanAvailable()) return s.SkipWithError("no Vulkan here");
  std::vector<cv::Mat> frames;
  for (int k = 0; k < kShots; ++k) {
    cv::Mat f = shot(k);
    // Converted ahead of the timed loop. I420 is one channel of 3/2 the height, here 1620 rows of
    // 1920 bytes.
    if (format == rir::kPixelYUV420) cv::cvtColor(f, f, cv::COLOR_BGR2YUV_I420);
    frames.push_back(f);
  }
  auto night = std::make_shared<rir::superNightVideo>();
  if (!night->open(type).ok() || !night->setPixelFormat(format).ok()) return s.SkipWithError("open failed");
  std::vector<cv::Mat> out;
  int n = 0;
  // Status -20 is accepted only during these 12 warm-up frames; in the timed loop it ends the run
  // as an error. Since 12 % 4 = 0, timing goes on with shot 0 right after shot 3, without a break
  // in the cycle.
  for (; n < 12; ++n) {
    const rir::Status st = night->run(frames[size_t(n % kShots)], out);
    if (st.code != 0 && st.code != -20) return s.SkipWithError(st.ToString().c_str());
  }
  for (auto _ : s) {
    const rir::Status st = night->run(frames[size_t(n++ % kShots)], out);
    if (st.code != 0) return s.SkipWithError(st.ToString().c_str());
    benchmark::DoNotOptimize(out.data());
  }
  s.SetItemsProcessed(s.iterations());
}
void BM_NightVideoCpuBGR24(benchmark::State& s) { videoFrame(s, rir::kComputeSimd, rir::kPixelBGR24); }
void BM_NightVideoCpuYUV420(benchmark::State& s) { videoFrame(s, rir::kComputeSimd, rir::kPixelYUV420); }
void BM_NightVideoOpenCLBGR24(benchmark::State& s) { videoFrame(s, rir::kComputeOpenCL, rir::kPixelBGR24); }
void BM_NightVideoOpenCLYUV420(benchmark::State& s) { videoFrame(s, rir::kComputeOpenCL, rir::kPixelYUV420); }
void BM_NightVideoVulkanBGR24(benchmark::State& s) { videoFrame(s, rir::kComputeVulkan, rir::kPixelBGR24); }
void BM_NightVideoVulkanYUV420(benchmark::State& s) { videoFrame(s, rir::kComputeVulkan, rir::kPixelYUV420); }

void threadArgs(benchmark::internal::Benchmark* b) { rir::isp::bench::applyThreads(b, kThreads); }
void videoArgs(benchmark::internal::Benchmark* b) {
  // Wall time is used because work on other threads or on a GPU doesn't show in the calling
  // thread's CPU time. Every repetition enters videoFrame again and so repeats the warm-up before
  // its 8 timed frames.
  b->Arg(kVideoThreads)->Iterations(8)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_ApplyGain)->Apply(threadArgs);
BENCHMARK(BM_OpenCvGainChain)->Apply(threadArgs);
BENCHMARK(BM_NightVideoCpuBGR24)->Apply(videoArgs);
BENCHMARK(BM_NightVideoOpenCLBGR24)->Apply(videoArgs);
BENCHMARK(BM_NightVideoVulkanBGR24)->Apply(videoArgs);
BENCHMARK(BM_NightVideoCpuYUV420)->Apply(videoArgs);
BENCHMARK(BM_NightVideoOpenCLYUV420)->Apply(videoArgs);
BENCHMARK(BM_NightVideoVulkanYUV420)->Apply(videoArgs);

class RatioReporter : public MedianReporter {
 public:
  void printRatios() const {
    // Megapixels a frame, 2.0736 here; a time of 2 ms then gives 2.0736 / 2 x 1000, about 1037
    // Mpx/s.
    const double mpx = kSize.area() / 1e6;
    for (int t : kThreads) {
      const double ours = ms("BM_ApplyGain", t), chain = ms("BM_OpenCvGainChain", t);
      // Both times are needed for a ratio, so the line is dropped when either benchmark has none.
      // Chain time over ours means above 1 is faster: 6 ms against 2 ms prints 3.00x.
      if (ours > 0 && chain > 0)
        std::printf("threads %d, 1920x1080 BGR: applyGain %.2f ms (%.0f Mpx/s), OpenCV chain %.2f ms "
                    "(%.0f Mpx/s): %.2fx (goal >= 2): %s\n",
                    t, ours, mpx / ours * 1e3, chain, mpx / chain * 1e3, chain / ours,
                    chain / ours >= 2.0 ? "reached" : "NOT reached");
    }
    for (const char* format : {"BGR24", "YUV420"}) {
      const std::string f = format;
      // The names are put together from a prefix and the format, so they must match the registered
      // function names exactly.
      const double cpu = ms("BM_NightVideoCpu" + f, kVideoThreads);
      const double cl = ms("BM_NightVideoOpenCL" + f, kVideoThreads);
      const double vk = ms("BM_NightVideoVulkan" + f, kVideoThreads);
      std::printf("threads %d, 1920x1080 %s, a frame with the denoiser: cpu %.1f ms (%.1f frames/s)", kVideoThreads,
                  format, cpu, cpu > 0 ? 1e3 / cpu : 0.0);
      if (cl > 0) std::printf(", opencl %.1f ms (%.1f frames/s, %.2fx the cpu's rate)", cl, 1e3 / cl, cpu / cl);
      if (vk > 0) std::printf(", vulkan %.1f ms (%.1f frames/s, %.2fx the cpu's rate)", vk, 1e3 / vk, cpu / vk);
      std::printf("\n");
      if (cpu > 0 && (cl > 0 || vk > 0)) {
        const char* fastest = "cpu";
        double best = cpu;
        // Strictly smaller times win, so a tie keeps the earlier candidate. With cpu 20, opencl 12
        // and vulkan 15 ms, opencl takes the lead and vulkan doesn't displace it.
        if (cl > 0 && cl < best) best = cl, fastest = "opencl";
        if (vk > 0 && vk < best) best = vk, fastest = "vulkan";
        std::printf("  fastest here: %s (the automatic order stays vulkan, opencl, simd, cpu)\n", fastest);
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) { return rir::isp::bench::runAndPrintRatios<RatioReporter>(argc, argv); }
