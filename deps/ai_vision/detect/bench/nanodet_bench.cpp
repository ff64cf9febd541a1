// The trained detector network the set-up installs (build/src/data/
// farsight_model), in one run:
// - our NanoDet detector's Detect on darknet's data/person.jpg (resize,
//   normalisation, the network, decoding, suppression) beside a plain
//   cv::dnn forward of the same ONNX file on the same picture
//   (blobFromImage and forward of the six outputs, no decoding), at
//   cv::setNumThreads 1 and 4; the ratio is peer / ours (1: as fast);
// - the hero analysis' step on 5760 x 2880 panoramas (the photograph pasted
//   into the panorama through the vision library's view projection): the
//   frame resized to the analysis size 640 x 320, the multi-view detector's
//   four views through the network and the hero tracker, in frames/second;
// - after the runs, the smallest pasted person the analysis still finds:
//   the man of the photograph scaled down in the panorama, his height in
//   degrees against whether the multi-view detector reports a person there;
// - the saliency network installed beside it (U²-Net-p) on the auto-framing
//   analysis' 832 x 416 picture of the pasted photograph, run at the file's
//   320 x 320 and at the 160 x 160 the analysis uses: processor time of the
//   whole process a pass (every thread the network keeps busy) and its
//   ratio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include <opencv2/dnn.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bva/detect/detector_factory.h"
#include "bva/saliency/saliency_detector.h"
#include "bva/farsight/hero_tracker.h"
#include "bva/farsight/spherical_detector.h"
#include "bva/geometry/pano_view_projection.h"
#include "median_reporter.h"
#include "real_detector.h"

namespace {

using rir::isp::bench::applyThreads;
using rir::isp::bench::Threads;

const std::vector<int> kThreads = {1, 4};

const cv::Mat& Photo() {
  static const cv::Mat photo = cv::imread(bva::testing::kPersonPhotoPerson.path, cv::IMREAD_COLOR);
  return photo;
}

bva::Yolov3DetectionConfig AnalysisConfig() {
  bva::Yolov3DetectionConfig config(1);
  config.score_threshold = 0.4f;
  config.nms_threshold = 0.45f;
  return config;
}

void BM_OurDetect(benchmark::State& state) {
  Threads threads(static_cast<int>(state.range(0)));
  auto detector = bva::CreateObjectDetector(bva::testing::RealDetectorModel(), AnalysisConfig());
  if (detector->GetStatus() != 0 || Photo().empty()) {
    state.SkipWithError(bva::testing::RealDetectorMissing());
    return;
  }
  for (auto _ : state) {
    std::vector<bva::ObjectDetection> found;
    if (detector->Detect(Photo(), found, true) != 0) state.SkipWithError("detect failed");
    benchmark::DoNotOptimize(found.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OurDetect)->Apply([](benchmark::internal::Benchmark* b) { applyThreads(b, kThreads); });

void BM_PlainDnnForward(benchmark::State& state) {
  Threads threads(static_cast<int>(state.range(0)));
  if (!std::filesystem::exists(bva::testing::RealDetectorModel()) || Photo().empty()) {
    state.SkipWithError(bva::testing::RealDetectorMissing());
    return;
  }
  cv::dnn::Net net = cv::dnn::readNetFromONNX(bva::testing::RealDetectorModel());
  const std::vector<std::string> outputs = {"scores_8", "scores_16", "scores_32", "boxes_8", "boxes_16", "boxes_32"};
  for (auto _ : state) {
    // The network's normalisation with one deviation for the three channels
    // (theirs differ by under 2 %): the same work.
    net.setInput(cv::dnn::blobFromImage(Photo(), 1 / 57.63, cv::Size(416, 416), cv::Scalar(103.53, 116.28, 123.675)),
                 "input_1");
    std::vector<cv::Mat> outs;
    net.forward(outs, outputs);
    benchmark::DoNotOptimize(outs.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainDnnForward)->Apply([](benchmark::internal::Benchmark* b) { applyThreads(b, kThreads); });

// A panorama of `size` with the photograph pasted into view 1 of a ring of
// four views of `viewSize` pixels, scaled by `scale`; the man's height in
// degrees comes back in `degrees`.
cv::Mat PastedPanorama(cv::Size size, int viewSize, double scale, double* degrees) {
  cv::Mat pano(size, CV_8UC3, cv::Scalar(90, 110, 120));
  const bva::PanoViewProjection projection(size, viewSize, 4, 0);
  cv::Mat photo;
  cv::resize(Photo(), photo, cv::Size(), scale, scale, cv::INTER_AREA);
  cv::Mat view(viewSize, viewSize, CV_8UC3, cv::Scalar::all(0)), mask(viewSize, viewSize, CV_8UC1, cv::Scalar(0));
  const cv::Point at((viewSize - photo.cols) / 2, (viewSize - photo.rows) / 2);
  photo.copyTo(view(cv::Rect(at, photo.size())));
  mask(cv::Rect(at, photo.size())).setTo(255);
  cv::Mat pastedView, pastedMask;
  projection.WarpViewToPanorama(view, 1, pastedView);
  projection.WarpViewToPanorama(mask, 1, pastedMask);
  pastedView.copyTo(pano, pastedMask > 127);
  if (degrees) {
    const cv::Rect2d eye = bva::testing::kPersonPhotoPerson.box;
    const float cx = static_cast<float>(at.x + scale * (eye.x + eye.width / 2));
    const cv::Point2f top = projection.MapViewPoint({cx, static_cast<float>(at.y + scale * eye.y)}, 1);
    const cv::Point2f bottom = projection.MapViewPoint({cx, static_cast<float>(at.y + scale * (eye.y + eye.height))}, 1);
    *degrees = (bottom.y - top.y) * 180.0 / size.height;
  }
  return pano;
}

void BM_HeroAnalysisOf5760Frames(benchmark::State& state) {
  Threads threads(static_cast<int>(state.range(0)));
  auto detector = bva::CreateObjectDetector(bva::testing::RealDetectorModel(), AnalysisConfig());
  if (detector->GetStatus() != 0 || Photo().empty()) {
    state.SkipWithError(bva::testing::RealDetectorMissing());
    return;
  }
  static const cv::Mat pano = PastedPanorama({5760, 2880}, 2880, 4.0, nullptr);
  bva::HeroTrackerConfig config;
  config.detector_config = {false, 0.2, 10.0};
  bva::HeroTracker hero(detector, 640, 320, config);
  int64_t frame = 0;
  for (auto _ : state) {
    cv::Mat analysis;
    cv::resize(pano, analysis, cv::Size(640, 320), 0, 0, cv::INTER_LINEAR);
    if (hero.Track(analysis, frame++) != 0) state.SkipWithError("tracking failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeroAnalysisOf5760Frames)->Apply([](benchmark::internal::Benchmark* b) { applyThreads(b, kThreads); });

// The saliency network of the model folder at a square input side.
void BM_SaliencyPass(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  Threads threads(static_cast<int>(state.range(1)));
  const std::string model =
      (std::filesystem::path(bva::testing::RealDetectorModel()).parent_path() / "u2netp.onnx").string();
  bva::saliency::SaliencyConfig config;
  config.minScore = 0.5f;
  config.description = bva::saliency::DescribeSaliencyModel(model);
  config.description->GetSpec().inputShapes = {{1, 3, side, side}};
  bva::saliency::MNNFcnSaliencyDetector detector(model, config);
  if (detector.GetStatus() != 0 || Photo().empty()) {
    state.SkipWithError("the set-up did not install the saliency network (scripts/fetch-detector.sh BUILD_DIR)");
    return;
  }
  cv::Mat picture;
  cv::resize(PastedPanorama({5760, 2880}, 2880, 1.0, nullptr), picture, cv::Size(832, 416), 0, 0, cv::INTER_AREA);
  std::vector<bva::saliency::SaliencyRegion> regions;
  detector.Detect(picture, regions);  // the first run sets the network up
  double processor = 0;
  for (auto _ : state) {
    const std::clock_t start = std::clock();
    const int code = detector.Detect(picture, regions);
    processor += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    if (code != 0 && code != 60) state.SkipWithError("the saliency pass failed");
  }
  state.counters["processor_ms"] = 1000.0 * processor / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_SaliencyPass)->ArgsProduct({{320, 160}, {1, 15}})->Unit(benchmark::kMillisecond)->UseRealTime();

class Reporter : public rir::isp::bench::MedianReporter {
 public:
  void printRatios() const {
    std::printf("\nThe detector network on a 640 x 424 photograph (one 416 x 416 inference):\n");
    for (int t : kThreads) {
      const double ours = ms("BM_OurDetect", t), peer = ms("BM_PlainDnnForward", t);
      if (ours <= 0 || peer <= 0) continue;
      std::printf("  cv::setNumThreads(%d): ours %.1f detections/s (%.1f ms), plain cv::dnn forward %.1f/s "
                  "(%.1f ms), ratio %.2f\n",
                  t, 1000.0 / ours, ours, 1000.0 / peer, peer, peer / ours);
    }
    std::printf("The hero analysis on 5760 x 2880 frames (resized to 640 x 320, four views):\n");
    for (int t : kThreads) {
      const double hero = ms("BM_HeroAnalysisOf5760Frames", t);
      if (hero > 0) std::printf("  cv::setNumThreads(%d): %.2f frames/s (%.0f ms a frame)\n", t, 1000.0 / hero, hero);
    }
    printSmallestPerson();
  }

  static void printSmallestPerson() {
    auto inner = bva::CreateObjectDetector(bva::testing::RealDetectorModel(), AnalysisConfig());
    if (inner->GetStatus() != 0 || Photo().empty()) return;
    bva::MultiViewDetector detector(inner, 640, 320, {false, 0.2, 10.0});
    std::printf("The pasted man at the analysis size (5760 x 2880 resized to 640 x 320), person found:\n");
    for (double scale : {4.0, 2.0, 1.0, 0.5, 0.35, 0.25, 0.18, 0.12}) {
      double degrees = 0;
      const cv::Mat pano = PastedPanorama({5760, 2880}, 2880, scale, &degrees);
      cv::Mat analysis;
      cv::resize(pano, analysis, cv::Size(640, 320), 0, 0, cv::INTER_AREA);
      std::vector<bva::ObjectDetection> found;
      detector.Detect(analysis, found, true);
      float best = 0;
      for (const auto& d : found)
        if (d.label == "person") best = std::max(best, d.score);
      std::printf("  %5.1f degrees tall (%5.0f px of 2880, %4.0f px of 320): %s", degrees, degrees * 16,
                  degrees * 320 / 180, best > 0 ? "yes" : "no");
      if (best > 0) std::printf(", score %.2f", best);
      std::printf("\n");
    }
  }
};

}  // namespace

int main(int argc, char** argv) { return rir::isp::bench::runAndPrintRatios<Reporter>(argc, argv); }
