// The single-image HDR on the CPU at 1920 x 1080 and 5760 x 2880 (BGR), both
// versions, the analysis (everything up to E) and the colour step apart.
// Beside ours, at the same thread counts in one run:
//   - the fusion of the three 480 x 240 levels against
//     cv::createMergeMertens(0, 0, 1)->process of the same levels;
//   - the first version's colour step against the same rule written as an
//     OpenCV chain (resize, divide, multiply, addWeighted, convertTo).
//   - where the Vulkan back ends are built, their colour step (uploads,
//     the recorded pass, the read-back) on the default device (lavapipe
//     here, on LP_NUM_THREADS threads, set to 4 when unset) beside the
//     CPU's colour step at 4 threads;
//   - where the OpenCL back end is built, its colour step (the same
//     uploads, kernel and read-back) on the process device (PoCL here, on
//     POCL_MAX_PTHREAD_COUNT threads, set to 4 when unset) beside the CPU's
//     at 4 threads.
// The ratios (peer time / our time) are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <tbb/global_control.h>

#include "hdr_test_access.h"
#include "median_reporter.h"
#if COR_HDR_VULKAN || COR_HDR_OPENCL
#include <cstdlib>
#endif
#if COR_HDR_VULKAN
#include "hdr_vulkan_test_access.h"
#endif
#if COR_HDR_OPENCL
#include "hdr_cl_test_access.h"
#endif

namespace {

using rir::HdrCpuProbe;
using rir::isp::bench::applyThreads;

const std::vector<int> kThreads = {1, 4};

const cv::Size kSizes[] = {{1920, 1080}, {5760, 2880}};

// A picture with gradients, shapes and noise, made once per size.
const cv::Mat& picture(int sizeIndex) {
  static cv::Mat made[2];
  cv::Mat& m = made[sizeIndex];
  if (m.empty()) {
    const cv::Size s = kSizes[sizeIndex];
    m.create(s, CV_8UC3);
    for (int y = 0; y < s.height; y++) {
      cv::Vec3b* row = m.ptr<cv::Vec3b>(y);
      for (int x = 0; x < s.width; x++) {
        row[x] = cv::Vec3b(static_cast<uint8_t>(x * 160 / s.width), static_cast<uint8_t>(y * 120 / s.height),
                           static_cast<uint8_t>(40 + (x + y) * 100 / (s.width + s.height)));
      }
    }
    cv::circle(m, {s.width / 3, s.height / 2}, s.height / 4, cv::Scalar(30, 60, 220), -1);
    cv::Mat noise(s, CV_8UC3);
    cv::theRNG().state = 99;
    cv::randu(noise, 0, 30);
    cv::add(m, noise, m);
  }
  return m;
}

// Both thread pools held to the benchmark's thread count.
struct Threads {
  explicit Threads(int n) : control(tbb::global_control::max_allowed_parallelism, n) { cv::setNumThreads(n); }
  tbb::global_control control;
};

std::unique_ptr<HdrCpuProbe> readyBackEnd(int version, int sizeIndex) {
  auto hdr = std::make_unique<HdrCpuProbe>(version);
  const cv::Size s = kSizes[sizeIndex];
  hdr->init(s.width, s.height);
  cv::Mat out;
  hdr->hdrImage(picture(sizeIndex), out);  // fills every work image once
  return hdr;
}

// range(0): size index; range(1): version; range(2): threads (last, as the
// median reporter keys its medians).
void BM_Analysis(benchmark::State& state) {
  Threads threads(static_cast<int>(state.range(2)));
  const int sizeIndex = static_cast<int>(state.range(0)), version = static_cast<int>(state.range(1));
  auto hdr = readyBackEnd(version, sizeIndex);
  const cv::Mat& src = picture(sizeIndex);
  for (auto _ : state) {
    if (version == 1) {
      hdr->calcEnhancedGray(src, hdr->bgraFull_);
    } else {
      hdr->calcEnhancedGrayV2(src);
    }
    benchmark::DoNotOptimize(hdr->enhancedLum_.data);
  }
  state.SetItemsProcessed(state.iterations() * src.total());
}

void BM_ColourStep(benchmark::State& state) {
  Threads threads(static_cast<int>(state.range(2)));
  const int sizeIndex = static_cast<int>(state.range(0)), version = static_cast<int>(state.range(1));
  auto hdr = readyBackEnd(version, sizeIndex);
  cv::Mat out;
  for (auto _ : state) {
    cv::Mat& target = hdr->colourTarget(out);
    if (version == 1) {
      hdr->applyEnhanceFused(hdr->bgraFull_, target);
    } else {
      hdr->applyEnhanceV2(hdr->bgraFull_, target);
    }
    benchmark::DoNotOptimize(out.data);
  }
  state.SetItemsProcessed(state.iterations() * hdr->bgraFull_.total());
}

// The first version's colour rule as a chain of OpenCV calls on the same
// inputs: BGR x, grey G0 and E at the work size, effect weight 1.
void BM_ColourStepOpenCV(benchmark::State& state) {
  Threads threads(static_cast<int>(state.range(2)));
  const int sizeIndex = static_cast<int>(state.range(0));
  auto hdr = readyBackEnd(1, sizeIndex);
  const cv::Mat& bgr = picture(sizeIndex);
  const cv::Size full = bgr.size();
  const float w = hdr->effectWeight_;
  cv::Mat y8, yf, eu, xf, y3, e3, ratio, v, v8, out;
  for (auto _ : state) {
    cv::resize(hdr->grayLevels_[0], y8, full, 0, 0, cv::INTER_LINEAR);
    cv::resize(hdr->enhancedLum_, eu, full, 0, 0, cv::INTER_LINEAR);
    y8.convertTo(yf, CV_32F, 1.0, 1.0);
    eu.convertTo(eu, CV_32F, 1.0, 1.0);
    bgr.convertTo(xf, CV_32F);
    cv::merge(std::vector<cv::Mat>{yf, yf, yf}, y3);
    cv::merge(std::vector<cv::Mat>{eu, eu, eu}, e3);
    cv::divide(xf, y3, ratio);
    cv::multiply(ratio, e3, v);
    v.convertTo(v8, CV_8U);
    cv::addWeighted(bgr, 1.0 - w, v8, w, 0.0, out);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetItemsProcessed(state.iterations() * bgr.total());
}

#if COR_HDR_VULKAN
// The colour step of a Vulkan back end: the frame's BGRA, grey and E go up,
// the recorded pass runs, the result comes back (the analysis is done once
// before, as in BM_ColourStep).
void BM_ColourStepVulkan(benchmark::State& state) {
  Threads threads(static_cast<int>(state.range(2)));
  const int sizeIndex = static_cast<int>(state.range(0)), version = static_cast<int>(state.range(1));
  const cv::Size s = kSizes[sizeIndex];
  cv::Mat bgra, out;
  cv::cvtColor(picture(sizeIndex), bgra, cv::COLOR_BGR2BGRA);
  if (version == 1) {
    rir::HdrVulkanProbe hdr;
    hdr.setPixelFormat(rir::kPixelBGRA32);
    if (!hdr.init(s.width, s.height).ok() || !hdr.hdrImage(bgra, out).ok()) {
      state.SkipWithError("no Vulkan back end");
      return;
    }
    for (auto _ : state) {
      if (!hdr.enhanceSync(bgra, out).ok()) state.SkipWithError("colour step failed");
      benchmark::DoNotOptimize(out.data);
    }
  } else {
    rir::HdrVulkanV2Probe hdr;
    hdr.setPixelFormat(rir::kPixelBGRA32);
    if (!hdr.init(s.width, s.height).ok() || !hdr.hdrImage(bgra, out).ok()) {
      state.SkipWithError("no Vulkan back end");
      return;
    }
    const auto& p = hdr.taskPackages_[0];
    for (auto _ : state) {
      bool ok = p->srcTexture->Upload(bgra, false, false).ok() &&
                p->grayTexture->Upload(hdr.grayLevels_[0], false, false).ok() &&
                p->enhanceTexture->Upload(hdr.enhancedLum_, false, false).ok() &&
                p->enhanceCommands->Submit(true).ok() && p->hdrTexture->Download(out).ok();
      if (!ok) state.SkipWithError("colour step failed");
      benchmark::DoNotOptimize(out.data);
    }
  }
  state.SetItemsProcessed(state.iterations() * s.area());
}
#endif

#if COR_HDR_OPENCL
// The first version's colour step of the OpenCL back end: the frame's BGRA,
// grey and E go up, the kernel runs, the result comes back (the analysis is
// done once before, as in BM_ColourStep).
void BM_ColourStepOpenCL(benchmark::State& state) {
  Threads threads(static_cast<int>(state.range(2)));
  const int sizeIndex = static_cast<int>(state.range(0));
  const cv::Size s = kSizes[sizeIndex];
  cv::Mat bgra, out;
  cv::cvtColor(picture(sizeIndex), bgra, cv::COLOR_BGR2BGRA);
  rir::HdrClProbe hdr;
  hdr.setPixelFormat(rir::kPixelBGRA32);
  if (!hdrcltest::PoclDevice() || !hdr.init(s.width, s.height).ok() || !hdr.hdrImage(bgra, out).ok()) {
    state.SkipWithError("no OpenCL back end");
    return;
  }
  for (auto _ : state) {
    if (hdr.calcReflectAndEnhanceWithCl(hdr.bgraFull_, hdr.grayLevels_[0], hdr.enhancedLum_, false, out) != 0) {
      state.SkipWithError("colour step failed");
    }
    benchmark::DoNotOptimize(out.data);
  }
  state.SetItemsProcessed(state.iterations() * s.area());
}
#endif

// The three 480 x 240 levels of the 5760 x 2880 picture and their weights.
HdrCpuProbe& fusionInputs() {
  static std::unique_ptr<HdrCpuProbe> hdr = readyBackEnd(1, 1);
  return *hdr;
}

void BM_Fusion(benchmark::State& state) {
  Threads threads(static_cast<int>(state.range(0)));
  HdrCpuProbe& hdr = fusionInputs();
  for (auto _ : state) {
    hdr.enhancedLum_.setTo(0);
    hdr.fuseLevels(hdr.grayLevels_, hdr.fuseWeights_, hdr.enhancedLum_);
    benchmark::DoNotOptimize(hdr.enhancedLum_.data);
  }
}

void BM_FusionMertens(benchmark::State& state) {
  Threads threads(static_cast<int>(state.range(0)));
  HdrCpuProbe& hdr = fusionInputs();
  cv::Ptr<cv::MergeMertens> mertens = cv::createMergeMertens(0.0f, 0.0f, 1.0f);
  const std::vector<cv::Mat> levels = hdr.grayLevels_;
  cv::Mat out;
  for (auto _ : state) {
    mertens->process(levels, out);
    benchmark::DoNotOptimize(out.data);
  }
}

void sizesAndVersions(benchmark::internal::Benchmark* b) {
  for (int t : kThreads)
    for (int s = 0; s < 2; s++)
      for (int v = 1; v <= 2; v++) b->Args({s, v, t});
  b->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void sizesOnly(benchmark::internal::Benchmark* b) {
  for (int t : kThreads)
    for (int s = 0; s < 2; s++) b->Args({s, 1, t});
  b->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Analysis)->Apply(sizesAndVersions);
BENCHMARK(BM_ColourStep)->Apply(sizesAndVersions);
BENCHMARK(BM_ColourStepOpenCV)->Apply(sizesOnly);
#if COR_HDR_VULKAN
BENCHMARK(BM_ColourStepVulkan)->Apply([](benchmark::internal::Benchmark* b) {
  for (int s = 0; s < 2; s++)
    for (int v = 1; v <= 2; v++) b->Args({s, v, 4});
  b->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();
});
#endif
#if COR_HDR_OPENCL
BENCHMARK(BM_ColourStepOpenCL)->Apply([](benchmark::internal::Benchmark* b) {
  for (int s = 0; s < 2; s++) b->Args({s, 1, 4});
  b->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();
});
#endif
BENCHMARK(BM_Fusion)->Apply([](benchmark::internal::Benchmark* b) { applyThreads(b, kThreads); });
BENCHMARK(BM_FusionMertens)->Apply([](benchmark::internal::Benchmark* b) { applyThreads(b, kThreads); });

#if COR_HDR_VULKAN
const char* vulkanDevice() {
  static std::string name;
  if (name.empty()) {
    auto d = rir::VulkanDevice::DefaultDevice();
    VkPhysicalDeviceProperties p{};
    if (d) vkGetPhysicalDeviceProperties(d->physical_device, &p);
    name = d ? std::string(p.deviceName) + ", LP_NUM_THREADS " + (std::getenv("LP_NUM_THREADS") ? std::getenv("LP_NUM_THREADS") : "unset")
             : std::string("no device");
  }
  return name.c_str();
}
#endif

class Reporter : public rir::isp::bench::MedianReporter {
 public:
  void printRatios() const {
    std::printf("\nRatios (peer time / our time; goal: fusion >= 1, colour step >= 1.5)\n");
    for (int t : kThreads) {
      const double ours = ms("BM_Fusion", t), peer = ms("BM_FusionMertens", t);
      if (ours > 0 && peer > 0) {
        std::printf("  fusion of three 480 x 240 levels, %d thread(s): ours %.3f ms, MergeMertens %.3f ms, ratio %.2f\n",
                    t, ours, peer, peer / ours);
      }
#if COR_HDR_VULKAN
      for (int s = 0; s < 2 && t == 4; s++) {
        for (int v = 1; v <= 2; v++) {
          const std::string args = "/" + std::to_string(s) + "/" + std::to_string(v);
          const double cpu = ms("BM_ColourStep" + args, t), vk = ms("BM_ColourStepVulkan" + args, t);
          if (cpu > 0 && vk > 0) {
            const double mpx = kSizes[s].area() / 1e6;
            std::printf("  V%d colour step %d x %d: CPU (%d threads) %.2f ms = %.0f Mpx/s, Vulkan (%s) %.2f ms = "
                        "%.0f Mpx/s, CPU time / Vulkan time %.2f: %s is faster here\n",
                        v, kSizes[s].width, kSizes[s].height, t, cpu, mpx / cpu * 1e3, vulkanDevice(), vk,
                        mpx / vk * 1e3, cpu / vk, cpu < vk ? "the CPU" : "Vulkan");
          }
        }
      }
#endif
#if COR_HDR_OPENCL
      for (int s = 0; s < 2 && t == 4; s++) {
        const std::string args = "/" + std::to_string(s) + "/1";
        const double cpu = ms("BM_ColourStep" + args, t), cl = ms("BM_ColourStepOpenCL" + args, t);
        if (cpu > 0 && cl > 0) {
          const double mpx = kSizes[s].area() / 1e6;
          const char* threadsText = std::getenv("POCL_MAX_PTHREAD_COUNT");
          std::printf("  V1 colour step %d x %d: CPU (%d threads) %.2f ms = %.0f Mpx/s, OpenCL (PoCL, "
                      "POCL_MAX_PTHREAD_COUNT %s) %.2f ms = %.0f Mpx/s, CPU time / OpenCL time %.2f: %s is "
                      "faster here\n",
                      kSizes[s].width, kSizes[s].height, t, cpu, mpx / cpu * 1e3, threadsText ? threadsText : "unset",
                      cl, mpx / cl * 1e3, cpu / cl, cpu < cl ? "the CPU" : "OpenCL");
        }
      }
#endif
      for (int s = 0; s < 2; s++) {
        const std::string args = "/" + std::to_string(s) + "/1";
        const double o = ms("BM_ColourStep" + args, t), p = ms("BM_ColourStepOpenCV" + args, t);
        if (o > 0 && p > 0) {
          std::printf("  V1 colour step %d x %d, %d thread(s): ours %.2f ms, OpenCV chain %.2f ms, ratio %.2f\n",
                      kSizes[s].width, kSizes[s].height, t, o, p, p / o);
        }
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
#if COR_HDR_VULKAN
  // lavapipe reads its thread count when the device is made.
  setenv("LP_NUM_THREADS", "4", 0);
#endif
#if COR_HDR_OPENCL
  // PoCL reads its thread count when the device is made.
  setenv("POCL_MAX_PTHREAD_COUNT", "4", 0);
#endif
  return rir::isp::bench::runAndPrintRatios<Reporter>(argc, argv);
}
