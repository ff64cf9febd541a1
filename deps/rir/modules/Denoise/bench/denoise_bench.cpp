// The denoisers at 1920 x 1080, each beside its peer in the same run and on
// the same threads, in steady state after a warm-up:
// - the averaging of one reference over a window of 7 against the same
//   arithmetic in OpenCV calls (cv::absdiff, cv::LUT to float weights,
//   cv::accumulate / cv::accumulateProduct, cv::divide) over the same row
//   bands; goal 2x;
// - the whole video mode, flows included, in BGR24 and YUV420 (no peer), and
//   in BGR24 on every GPU back end that runs here (OpenCL, Vulkan, CUDA)
//   beside the CPU, so the cost of the automatic choice stays visible;
// - denoiseGrayscale at sigma 10 against cv::xphoto::dctDenoising (block 8),
//   both on one thread; goal at least 4x.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/xphoto.hpp>

#include "denoise_average.h"
#include "median_reporter.h"
#include "rir/dctDenoise.h"
#include "rir/sequenceDenoise.h"

namespace {

using rir::isp::bench::MedianReporter;
using rir::isp::bench::Threads;

// The BENCHMARK lines below read this list while static objects are being set up, so it must stay
// defined above them. printRatios walks the same list, which keeps the registered thread counts
// and the printed ones in step.
const std::vector<int> kThreads = {1, 8};
const cv::Size kSize(1920, 1080);
// Sizes the test data only: it is never handed to sequenceDenoise, and the printed lines spell out
// "window 7" and "1920x1080" as text, so a change here has to be carried there by hand.
constexpr int kWindow = 7;

// A smooth scene shifted by k pixels, with noise.
cv::Mat scene(int k, uint64_t seed) {
  // Built once from a fixed seed, so each run sees the same picture. It measures 1984 x 1144 (248
  // x 143 cells of 8 pixels), and the crop starts at x = 8 + k, so k may reach 56 before the
  // rectangle leaves the picture; the callers use 0 to 7.
  static const cv::Mat base = [] {
    cv::Mat small(kSize.height / 8 + 8, kSize.width / 8 + 8, CV_8UC3), big;
    cv::RNG rng(5);
    rng.fill(small, cv::RNG::UNIFORM, 40, 220);
    cv::resize(small, big, cv::Size(small.cols * 8, small.rows * 8), 0, 0, cv::INTER_CUBIC);
    return big;
  }();
  // The clone matters: a crop shares the base's pixels, and adding noise to it would alter the
  // scene for later calls.
  cv::Mat frame = base(cv::Rect(8 + k, 8 + k / 2, kSize.width, kSize.height)).clone(), noise(kSize, CV_8UC3);
  cv::RNG rng(seed);
  rng.fill(noise, cv::RNG::NORMAL, 0, 4);
  frame += noise;
  return frame;
}

std::vector<float> weightTable(float s) {
  std::vector<float> w;
  rir::sequenceDenoiseBase::fillWeightTable(s, w);
  return w;
}

// One middle frame and the six around it, as grey planes.
struct Lumas {
  cv::Mat ref;
  std::vector<cv::Mat> neighbours;
};
// All seven planes have shift 0 and differ only in their noise seed, 10 to 16, so no motion needs
// compensating. Being static, they are the same pixels for both averaging benchmarks and outlive
// the bare pointers taken from them.
const Lumas& lumas() {
  static const Lumas l = [] {
    Lumas out;
    for (int k = 0; k < kWindow; ++k) {
      cv::Mat grey;
      cv::cvtColor(scene(0, 10 + k), grey, cv::COLOR_BGR2GRAY);
      if (k == kWindow / 2)
        out.ref = grey;
      else
        out.neighbours.push_back(grey);
    }
    return out;
  }();
  return l;
}

void BM_AverageWindow7(benchmark::State& s) {
  Threads t(int(s.range(0)));
  const Lumas& l = lumas();
  const std::vector<float> w = weightTable(6.0f);
  // Only bare pointers and a pixel count are passed on, so each plane must be continuous in
  // memory, as the freshly allocated results of cvtColor are.
  std::vector<const uint8_t*> nb;
  for (const cv::Mat& m : l.neighbours) nb.push_back(m.data);
  cv::Mat out(kSize, CV_8UC1);
  for (auto _ : s) {
    rir::averageLuma(l.ref.data, nb.data(), int(nb.size()), w.data(), out.data, size_t(kSize.area()),
                     size_t(kSize.width));
    benchmark::DoNotOptimize(out.data);
  }
}

// The same arithmetic in OpenCV calls, band by band on OpenCV's threads,
// into buffers made once.
void BM_OpenCvAverageChain(benchmark::State& s) {
  Threads t(int(s.range(0)));
  const Lumas& l = lumas();
  const std::vector<float> table = weightTable(6.0f);
  cv::Mat lut(1, 256, CV_32FC1);
  // cv::absdiff gives 0 to 255 without a sign, so the half of the table from index 256 upwards is
  // enough: a difference of 3 or of -3 reads table[259].
  for (int v = 0; v < 256; ++v) lut.at<float>(v) = table[256 + v];  // symmetric in the difference
  cv::Mat diff(kSize, CV_8UC1), w(kSize, CV_32FC1), h(kSize, CV_32FC1), sum(kSize, CV_32FC1),
      wsum(kSize, CV_32FC1), avg(kSize, CV_32FC1), out(kSize, CV_8UC1);
  // More bands than threads. Each band owns its own rows in the shared buffers, so the workers
  // need no lock.
  const int bands = 64;
  for (auto _ : s) {
    cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range& r) {
      // Multiplying before dividing spreads the uneven 1080 / 64: band 0 is rows 0 to 15, band 1
      // rows 16 to 32. A band's end is computed just like the next one's start, so no row is
      // skipped or done twice.
      const cv::Range rows(r.start * kSize.height / bands, r.end * kSize.height / bands);
      // These are views into the full buffers. The calls below write through them only because
      // size and type already match; with another type OpenCV would allocate new memory and the
      // result would not reach the shared buffer.
      cv::Mat sumB = sum.rowRange(rows), wsumB = wsum.rowRange(rows), dB = diff.rowRange(rows),
              wB = w.rowRange(rows), hB = h.rowRange(rows), aB = avg.rowRange(rows);
      const cv::Mat refB = l.ref.rowRange(rows);
      // The reference enters with weight 1. With a reference of 100 and a single neighbour of 104
      // at weight 0.5, the sums are 152 and 1.5, giving 101.33, stored as 101.
      refB.convertTo(sumB, CV_32F);
      wsumB.setTo(1.0f);
      for (const cv::Mat& n : l.neighbours) {
        const cv::Mat nB = n.rowRange(rows);
        cv::absdiff(refB, nB, dB);
        cv::LUT(dB, lut, wB);
        cv::accumulate(wB, wsumB);
        // cv::accumulateProduct wants both factors in one type, so the neighbour becomes float
        // like its weights.
        nB.convertTo(hB, CV_32F);
        cv::accumulateProduct(hB, wB, sumB);
      }
      cv::divide(sumB, wsumB, aB);
      cv::Mat oB = out.rowRange(rows);
      aB.convertTo(oB, CV_8U);
    });
    benchmark::DoNotOptimize(out.data);
  }
}

void videoMode(benchmark::State& s, int format, int32_t type = rir::kComputeCpu) {
  Threads t(int(s.range(0)));
  std::vector<cv::Mat> frames;
  // Successive frames move one pixel right and, every second frame, one pixel down, which gives
  // the flows real motion. After the eighth frame the sequence wraps, a jump back of 7 pixels
  // across and 3 down.
  for (int k = 0; k < kWindow + 1; ++k) {
    cv::Mat f = scene(k, 20 + k);
    // I420 packs the three planes into one single-channel picture of 1620 rows, and needs even
    // width and height.
    if (format == rir::kPixelYUV420) cv::cvtColor(f, f, cv::COLOR_BGR2YUV_I420);
    frames.push_back(f);
  }
  rir::sequenceDenoise dn;
  if (dn.open(type).code != 0) {
    s.SkipWithError("no back end for this compute type");
    return;
  }
  dn.setPixelFormat(format);
  std::vector<cv::Mat> out;
  size_t next = 0;
  // Warm-up: the first full window and one frame more.
  for (int k = 0; k <= kWindow; ++k) {
    // While the window fills, kEagain is an expected answer; in the timed loop below any non-zero
    // code counts as an error. These eight calls leave next at 8, so timing starts again at frame
    // 0.
    const int32_t code = dn.denoiseVideoFrame(frames[next++ % frames.size()], out).code;
    if (code != 0 && code != rir::kEagain) {
      s.SkipWithError("the device does not answer here");
      return;
    }
  }
  for (auto _ : s) {
    if (dn.denoiseVideoFrame(frames[next++ % frames.size()], out).code != 0) s.SkipWithError("no frame");
    benchmark::DoNotOptimize(out.data());
  }
  // One item is one frame, so the reported items per second are frames per second.
  s.SetItemsProcessed(s.iterations());
}
void BM_VideoModeBGR24(benchmark::State& s) { videoMode(s, rir::kPixelBGR24); }
void BM_VideoModeYUV420(benchmark::State& s) { videoMode(s, rir::kPixelYUV420); }
// printRatios builds these three names by joining "BM_VideoModeBGR24" with "OpenCL", "Vulkan" or
// "Cuda"; renaming a function here breaks that lookup.
void BM_VideoModeBGR24OpenCL(benchmark::State& s) { videoMode(s, rir::kPixelBGR24, rir::kComputeOpenCL); }
void BM_VideoModeBGR24Vulkan(benchmark::State& s) { videoMode(s, rir::kPixelBGR24, rir::kComputeVulkan); }
void BM_VideoModeBGR24Cuda(benchmark::State& s) { videoMode(s, rir::kPixelBGR24, rir::kComputeCuda); }

// Both DCT benchmarks denoise this one picture, made on the first call and kept.
const cv::Mat& noisyGrey() {
  static const cv::Mat m = [] {
    cv::Mat g;
    cv::cvtColor(scene(0, 99), g, cv::COLOR_BGR2GRAY);
    cv::Mat n(kSize, CV_8UC1);
    cv::RNG(98).fill(n, cv::RNG::NORMAL, 0, 10);
    // g + n is a lazy matrix expression; naming cv::Mat makes the lambda return computed pixels.
    return cv::Mat(g + n);
  }();
  return m;
}

void BM_DctDenoiseGrayscale(benchmark::State& s) {
  Threads t(1);
  rir::dctDenoise dn;
  cv::Mat out;
  for (auto _ : s) {
    dn.denoiseGrayscale(noisyGrey(), out, 10.0f);
    benchmark::DoNotOptimize(out.data);
  }
}
void BM_XphotoDctDenoising(benchmark::State& s) {
  Threads t(1);
  cv::Mat out;
  for (auto _ : s) {
    cv::xphoto::dctDenoising(noisyGrey(), out, 10.0, 8);
    benchmark::DoNotOptimize(out.data);
  }
}

void threadArgs(benchmark::internal::Benchmark* b) { rir::isp::bench::applyThreads(b, kThreads); }
BENCHMARK(BM_AverageWindow7)->Apply(threadArgs);
BENCHMARK(BM_OpenCvAverageChain)->Apply(threadArgs);
BENCHMARK(BM_VideoModeBGR24)->Apply(threadArgs);
BENCHMARK(BM_VideoModeYUV420)->Apply(threadArgs);
BENCHMARK(BM_VideoModeBGR24OpenCL)->Apply(threadArgs);
BENCHMARK(BM_VideoModeBGR24Vulkan)->Apply(threadArgs);
BENCHMARK(BM_VideoModeBGR24Cuda)->Apply(threadArgs);
// The benchmark never reads this argument, as its thread count is fixed at 1; it puts the "1" into
// the name under which printRatios looks the result up.
BENCHMARK(BM_DctDenoiseGrayscale)->Arg(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XphotoDctDenoising)->Arg(1)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();

class RatioReporter : public MedianReporter {
 public:
  void printRatios() const {
    // 2.0736 megapixels a frame; divided by milliseconds and multiplied by 1000 it gives Mpx/s, so
    // 4 ms is about 518 Mpx/s.
    const double mpx = kSize.area() / 1e6;
    for (int t : kThreads) {
      const double ours = ms("BM_AverageWindow7", t), chain = ms("BM_OpenCvAverageChain", t);
      // A figure of zero or less is taken as absent, for instance when a filter left the benchmark
      // out; this also keeps the divisions below from dividing by zero.
      if (ours > 0 && chain > 0)
        std::printf("threads %d, window 7, 1920x1080: averaging %.2f ms (%.0f Mpx/s), OpenCV chain %.2f ms "
                    "(%.0f Mpx/s): %.2fx (goal >= 2): %s\n",
                    t, ours, mpx / ours * 1e3, chain, mpx / chain * 1e3, chain / ours,
                    chain / ours >= 2.0 ? "reached" : "NOT reached");
      // The 12 added to the name when printing skips "BM_VideoMode" and leaves "BGR24" or
      // "YUV420".
      for (const char* mode : {"BM_VideoModeBGR24", "BM_VideoModeYUV420"}) {
        const double v = ms(mode, t);
        if (v > 0)
          std::printf("threads %d, window 7, 1920x1080: %s %.1f ms a frame (%.1f frames/s), flows included\n", t,
                      mode + 12, v, 1e3 / v);
      }
      // The GPU back ends beside the CPU in BGR24 (the automatic order
      // prefers Vulkan, then CUDA, then OpenCL whatever these figures say).
      const double cpu = ms("BM_VideoModeBGR24", t);
      const char* fastest = "cpu";
      double best = cpu;
      for (const char* name : {"OpenCL", "Vulkan", "Cuda"}) {
        const std::string id = std::string("BM_VideoModeBGR24") + name;
        const double v = ms(id.c_str(), t);
        // Without a CPU figure there is no ratio to print, so the GPU lines then say "not run
        // here" too, and best is never compared with an absent value.
        if (v <= 0 || cpu <= 0) {
          std::printf("threads %d, window 7, 1920x1080: BGR24 on %s: not run here\n", t, name);
          continue;
        }
        std::printf("threads %d, window 7, 1920x1080: BGR24 on %s %.1f ms a frame (%.1f frames/s) beside the CPU "
                    "%.1f ms: %.2fx the CPU's rate\n",
                    t, name, v, 1e3 / v, cpu, cpu / v);
        if (v < best) best = v, fastest = name;
      }
      if (cpu > 0) std::printf("threads %d: fastest video mode here: %s\n", t, fastest);
    }
    // Outside the thread loop, because this pair runs on one thread only.
    const double dct = ms("BM_DctDenoiseGrayscale", 1), xphoto = ms("BM_XphotoDctDenoising", 1);
    if (dct > 0 && xphoto > 0)
      std::printf("one thread, 1920x1080, sigma 10: denoiseGrayscale %.1f ms (%.1f Mpx/s), cv::xphoto::dctDenoising "
                  "%.1f ms (%.1f Mpx/s): %.2fx (goal >= 4): %s\n",
                  dct, mpx / dct * 1e3, xphoto, mpx / xphoto * 1e3, xphoto / dct,
                  xphoto / dct >= 4.0 ? "reached" : "NOT reached");
  }
};

}  // namespace

int main(int argc, char** argv) { return rir::isp::bench::runAndPrintRatios<RatioReporter>(argc, argv); }
