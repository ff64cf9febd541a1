// Feeding 416 x 416 BGR frames: SetInputImage (our pre-processor: RGB order,
// mean and normal in one pass into the session's input) beside
// cv::dnn::blobFromImage(img, 1/255., {}, {}, true), at the same
// cv::setNumThreads(N) in one run. Rates (frames per second) and the ratio
// (ours / peer) are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>

#include <opencv2/dnn.hpp>

#include "bva/util/engine_scripted.h"
#include "bva/util/mnn_pipeline.h"
#include "median_reporter.h"

namespace {

using rir::isp::bench::applyThreads;
using rir::isp::bench::Threads;

// Both benchmarks are registered with these counts and printRatios looks results up by them, so a
// count added here also gets its own printed line.
const std::vector<int> kThreads = {1, 4};

// Built once, on the first call, and then shared. The fixed seed gives both benchmarks the same
// pixels, and the upper bound 256 is exclusive, so bytes span 0 to 255.
const cv::Mat& Frame() {
  static cv::Mat frame = [] {
    cv::Mat m(416, 416, CV_8UC3);
    cv::RNG rng(5);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
  }();
  return frame;
}

void BM_SetInputImage(benchmark::State& state) {
  Threads threads(static_cast<int>(state.range(0)));
  const std::string path = "scripted://bench";
  auto model = std::make_shared<bva::engine::ScriptedModel>();
  // The extents must equal those of Frame(), since the conversion refuses an image of another
  // size. No outputs are described because the loop never calls Run.
  model->inputs = {{"img", {1, 3, 416, 416}, bva::engine::NCHW, {}}};
  bva::engine::InstallScriptedModel(path, model);
  auto desc = std::make_shared<bva::util::ModelDescription>();
  desc->GetSpec().inputNames = {"img"};
  bva::util::MNNPipeline pipeline(path, desc, bva::util::SessionSetting{});
  // Zero mean, this factor and BGR to RGB match the peer's 1/255 scale and swapped channels, so
  // both sides do the same arithmetic.
  const float n = 1.f / 255.f;
  if (pipeline.CreateImageProcess({0, 0, 0}, {n, n, n}, "BGR", "RGB", "BILINEAR") != 0) {
    state.SkipWithError("no pre-processor");
    return;
  }
  for (auto _ : state) {
    if (pipeline.SetInputImage(Frame(), "img") != 0) state.SkipWithError("conversion failed");
  }
  state.SetItemsProcessed(state.iterations());
  bva::engine::RemoveScriptedModel(path);
}
BENCHMARK(BM_SetInputImage)->Apply([](benchmark::internal::Benchmark* b) { applyThreads(b, kThreads); });

void BM_BlobFromImage(benchmark::State& state) {
  Threads threads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    cv::Mat blob = cv::dnn::blobFromImage(Frame(), 1 / 255., {}, {}, true);
    // Keeps the otherwise unused blob from being optimised away.
    benchmark::DoNotOptimize(blob.data);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BlobFromImage)->Apply([](benchmark::internal::Benchmark* b) { applyThreads(b, kThreads); });

class Reporter : public rir::isp::bench::MedianReporter {
 public:
  void printRatios() const {
    std::printf("\n416 x 416 BGR frames into a 1 x 3 x 416 x 416 float input:\n");
    for (int t : kThreads) {
      const double ours = ms("BM_SetInputImage", t), peer = ms("BM_BlobFromImage", t);
      // A time that is not positive counts as no result, which also keeps the divisions below
      // defined.
      if (ours <= 0 || peer <= 0) continue;
      // One iteration is one frame, so 1000 / ms is frames per second. With ours at 0.5 ms and the
      // peer at 1.0 ms this prints 2000, 1000 and ratio 2.00; above 1 means SetInputImage is
      // faster.
      std::printf("  cv::setNumThreads(%d): SetInputImage %.0f frames/s, blobFromImage %.0f frames/s, ratio %.2f\n", t,
                  1000.0 / ours, 1000.0 / peer, peer / ours);
    }
  }
};

}  // namespace

int main(int argc, char** argv) { return rir::isp::bench::runAndPrintRatios<Reporter>(argc, argv); }
