// The six adjustments on a 5760 × 2880 BGR picture as a cv::UMat on OpenCL
// (PoCL's CPU device here) beside the same call on the host matrix, in one
// run, at the same cv::setNumThreads(N) (PoCL's own worker count limited to
// N as well, unless set already). Each runs five times after a warm-up; the
// medians give both rates and the ratio. No goal: PoCL is a CPU
// implementation, and nothing chooses a path automatically (the container
// kind picks it).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <opencv2/core/ocl.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "imageProc/imageProc.h"
#include "bench_picture.h"
#include "median_reporter.h"

namespace {

using rir::imageProc::bench::kHeight;
using rir::imageProc::bench::kWidth;
constexpr int kThreadCount = 4;

using rir::imageProc::bench::picture;

const cv::UMat& devicePicture() {
  static const cv::UMat u = [] {
    cv::UMat d;
    picture().copyTo(d);
    return d;
  }();
  return u;
}

using Adjust = int (*)(cv::InputArray, cv::OutputArray);

struct Function {
  const char* name;
  Adjust call;
};

const Function kFunctions[] = {
    {"brightnessConstrast", [](cv::InputArray s, cv::OutputArray d) { return rir::imageProc::brightnessConstrast(s, d, 30, 40); }},
    {"clarity", [](cv::InputArray s, cv::OutputArray d) { return rir::imageProc::clarity(s, d, 50); }},
    {"colortTintAndTemperature", [](cv::InputArray s, cv::OutputArray d) { return rir::imageProc::colortTintAndTemperature(s, d, 30, 40); }},
    {"highlightAndShadow", [](cv::InputArray s, cv::OutputArray d) { return rir::imageProc::highlightAndShadow(s, d, 30, 40); }},
    {"saturation", [](cv::InputArray s, cv::OutputArray d) { return rir::imageProc::saturation(s, d, 40); }},
    {"unsharpMask", [](cv::InputArray s, cv::OutputArray d) { return rir::imageProc::unsharpMask(s, d, 60); }},
};

void onHost(benchmark::State& state, Adjust f) {
  rir::isp::bench::Threads t(static_cast<int>(state.range(0)));
  cv::Mat out;
  f(picture(), out);  // warm-up
  for (auto _ : state) {
    f(picture(), out);
    benchmark::DoNotOptimize(out.data);
  }
}

void onOpenCL(benchmark::State& state, Adjust f) {
  rir::isp::bench::Threads t(static_cast<int>(state.range(0)));
  if (!cv::ocl::useOpenCL()) {
    state.SkipWithError("OpenCL is not in use");
    return;
  }
  cv::UMat out;
  if (f(devicePicture(), out) != 0) {  // warm-up (builds the programs)
    state.SkipWithError("the OpenCL path failed");
    return;
  }
  for (auto _ : state) {
    f(devicePicture(), out);  // every kernel run waits for its completion
    benchmark::DoNotOptimize(out.u);
  }
}

void threadArgs(benchmark::internal::Benchmark* b) { rir::isp::bench::applyThreads(b, {kThreadCount}); }

class RatioReporter : public rir::isp::bench::MedianReporter {
 public:
  void printRatios() const {
    const double mpx = double(kWidth) * kHeight / 1e6;
    std::printf("OpenCL device: %s; threads N = %d (cv::setNumThreads and PoCL's workers)\n",
                cv::ocl::useOpenCL() ? cv::ocl::Device::getDefault().name().c_str() : "none", kThreadCount);
    int faster = 0, total = 0;
    for (const Function& f : kFunctions) {
      const double host = ms(std::string("host/") + f.name, kThreadCount);
      const double ocl = ms(std::string("opencl/") + f.name, kThreadCount);
      if (host <= 0 || ocl <= 0) continue;
      ++total;
      if (ocl < host) ++faster;
      std::printf("%-26s %dx%d: host matrix %.1f ms (%.1f Mpx/s), cv::UMat on OpenCL %.1f ms (%.1f Mpx/s), "
                  "OpenCL at %.2fx the host's speed\n",
                  f.name, kWidth, kHeight, host, mpx * 1000 / host, ocl, mpx * 1000 / ocl, host / ocl);
    }
    std::printf("OpenCL faster than the host matrix in %d of %d functions here (no goal; the container kind "
                "picks the path).\n",
                faster, total);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // OpenCV reaches PoCL's CPU device only when asked to; PoCL's workers get
  // the same count as OpenCV's.
  const std::string n = std::to_string(kThreadCount);
  setenv("OPENCV_OPENCL_DEVICE", ":CPU:", 0);
  setenv("POCL_MAX_PTHREAD_COUNT", n.c_str(), 0);
  setenv("POCL_CPU_MAX_CU_COUNT", n.c_str(), 0);
  for (const Function& f : kFunctions) {
    benchmark::RegisterBenchmark((std::string("host/") + f.name).c_str(), onHost, f.call)->Apply(threadArgs);
    benchmark::RegisterBenchmark((std::string("opencl/") + f.name).c_str(), onOpenCL, f.call)->Apply(threadArgs);
  }
  return rir::isp::bench::runAndPrintRatios<RatioReporter>(argc, argv);
}
