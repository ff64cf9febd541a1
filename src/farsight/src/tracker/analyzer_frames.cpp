/*
 * Supplies the analyzers with their detector, their tracker settings and the pictures they look
 * at, which are converted, turned, shrunk or stitched from decoded samples. Unusable input comes
 * back as an empty image, a null pointer or the unchanged sample, so callers have to check what
 * they get. When softwareAnalysisPlan returns a plan, planPanorama uses it to stitch one lens
 * frame per call; a null from either means that this way gave no picture.
 */
#include "analyzer_frames.h"

#include <Source/FisheyeResolve.h>
#include <Stabilization/SequenceStabilizer.h>
#include <av_toolbox/media_sample.h>
#include <av_toolbox/scaler.h>
#include <exporter/road/ExportRoad.h>
#include <exporter/road/PanoramaRoad.h>
#include <exporter/road/PlanRoad.h>
#include <bva/detect/detector_factory.h>
#include <bva/farsight/iou_tracker.h>
#include <bva/farsight/spherical_detector.h>
#include <llog/llog.h>

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "utilities/frame_conversion.h"

extern "C" {
#include <libswscale/swscale.h>
}
#include "utilities/path_resolver.h"

namespace atelier {

std::shared_ptr<bva::Detector> openDetector(int forwardType, int threads) {
  const std::string path = util::PathResolver::getDetectorModelPath();
  LLOG(INFO) << "create detector with model file: " << path;
  bva::Yolov3DetectionConfig config(1);
  config.score_threshold = 0.4f;
  config.nms_threshold = 0.45f;
  config.session.forwardType = forwardType;
  config.session.numThread = threads;
  return bva::CreateObjectDetector(path, config);
}

bva::SphericalDetectorConfig multiViewDetectorConfig() { return {false, 0.2, 10.0}; }

bva::IOUTrackerConfig frameTrackerConfig(int32_t minTrackLength) {
  // A negative length is raised to 0 before the cast, since -1 would turn into 4294967295. The
  // values are matched to the record's fields by position.
  return {10, static_cast<uint32_t>(std::max(0, minTrackLength)), 15, true, false, 0.5};
}

cv::Mat sampleToBgr(const std::shared_ptr<cor::MediaSample>& sample) {
  if (!sample || !sample->GetFrame()) return {};
  const auto image = util::FrameConversion::frameToMat(sample->GetFrame());
  return image ? *image : cv::Mat();
}

cv::Mat firstSampleImage(const std::shared_ptr<cor::VideoSampleGroup>& group, int width, int height) {
  if (!group || group->samples.empty()) return {};
  const auto& sample = group->samples.front();
  cv::Mat stored = sampleToBgr(sample), turned;
  if (stored.empty()) return {};
  // The picture as a player shows it: turned by the frame's display matrix.
  cv::Mat image =
      cor::UprightPicture(stored, cor::QuarterTurnsOf(sample->GetMeta() ? sample->GetMeta()->rotation : 0.0), turned);
  // The size is compared after the turn, because a quarter turn swaps the sides: 1920 x 960
  // becomes 960 x 1920.
  if (image.cols != width || image.rows != height) cv::resize(image, image, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
  return image;
}

cv::Mat withoutAlpha(const cv::Mat& image) {
  // An image without four channels is returned as it is and shares its pixels with the argument;
  // the converted one has its own.
  if (image.channels() != 4) return image;
  cv::Mat bgr;
  cv::cvtColor(image, bgr, cv::COLOR_BGRA2BGR);
  return bgr;
}

std::vector<std::shared_ptr<cor::MediaSample>> halfSizeSamples(
    const std::vector<std::shared_ptr<cor::MediaSample>>& samples, std::unique_ptr<cor::Scaler>& scaler) {
  // From a two-lens frame of 3840 x 1920 on.
  constexpr int kLeastHalvedWidth = 3840;
  // Only the pointers are copied, so replacing entries below leaves the caller's list with its
  // full-size samples.
  std::vector<std::shared_ptr<cor::MediaSample>> half = samples;
  for (auto& sample : half) {
    const std::shared_ptr<AVFrame> frame = sample ? sample->GetFrame() : nullptr;
    // Sides divisible by 4 keep the halved sides even, which suits formats with half-size colour
    // planes: 5760 x 2880 becomes 2880 x 1440. A null sample stays in its place.
    if (!frame || frame->width < kLeastHalvedWidth || frame->width % 4 != 0 || frame->height % 4 != 0) continue;
    // The output size and format come from the first frame scaled, so the caller should reset the
    // scaler before footage of another size.
    if (!scaler) scaler = std::make_unique<cor::Scaler>(frame->width / 2, frame->height / 2, frame->format, SWS_AREA);
    std::shared_ptr<AVFrame> scaled;
    if (!scaler->EnsureContext(frame) || scaler->ScaleFrame(frame, scaled) < 0 || !scaled) continue;
    auto halved = cor::NewMediaSampleWithFrame(scaled);
    if (!halved) continue;
    halved->SetMeta(sample->GetMeta());
    sample = std::move(halved);
  }
  return half;
}

std::unique_ptr<cor::PlanRoad> softwareAnalysisPlan(const std::string& offset, int width, int height,
                                                    bool dualFile,
                                                    const std::shared_ptr<orxrender::SequenceStabilizer>& stabilizer,
                                                    const char* picture) {
  const cor::RendererFacts facts = cor::CurrentRendererFacts();
  // The offset is resolved last, only when the renderer, file and stabilizer tests have all left
  // the plan possible.
  if (!facts.software || dualFile || (stabilizer && cor::TurnsWithinAFrame(*stabilizer)) ||
      !ZedeVazurozaRer::Func::ResolveFisheyeModel(offset))
    return nullptr;
  LLOG(INFO) << picture << " is drawn by the CPU blend plan, the renderer is " << facts.renderer;
  return std::make_unique<cor::PlanRoad>(offset, width, height, stabilizer);
}

std::shared_ptr<AVFrame> planPanorama(cor::PlanRoad& plan, const std::shared_ptr<cor::MediaSample>& lenses,
                                      const std::array<float, 9>* content, std::string& error) {
  // A bare pointer is enough, because the sample holds the frame for the length of the call.
  const AVFrame* frame = lenses ? lenses->GetFrame().get() : nullptr;
  if (!frame) {
    error = "no decoded frame";
    return nullptr;
  }
  // Set on every call, null included, so a turn given for an earlier frame does not carry over to
  // this one.
  plan.SetContentTurn(content);
  std::shared_ptr<AVFrame> panorama;
  if (!plan.Stitch(*frame, 0.0, panorama, error)) return nullptr;
  return panorama;
}

}  // namespace atelier
