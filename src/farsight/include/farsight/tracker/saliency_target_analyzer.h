// The saliency-target analyzer (second pass over every frame): salient
// regions near the lead direction, found in perspective views from the
// sphere's centre (the lead's own, then, a detection at a time while none is
// chosen, those beside it; the network run at the views' shape), placed on the panorama centred on the lead for the
// choice, and followed in a perspective view until lost,
// too long or too far from the lead direction; each followed region of at
// least two seconds is one sequence (ids 2001 upward).
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "farsight/tracker/abstract_analyzer.h"

namespace Oryol {
class OffscreenEnv;
}
namespace bva {
class StapleTracker;
namespace saliency {
class MNNFcnSaliencyDetector;
struct SaliencyRegion;
}
}  // namespace bva
namespace orxrender {
class SequenceStabilizer;
}

namespace atelier {

class SphericalRender;
class QuatTrackerController;

class SaliencyTargetAnalyzer : public AbstractAnalyzer {
 public:
  static constexpr int32_t kFirstSequenceId = 2001;
  static constexpr int kPanoramaWidth = 832;
  static constexpr int kPanoramaHeight = 416;
  static constexpr int kViewWidth = 640;
  static constexpr int kViewHeight = 320;
  static constexpr int64_t kMinSequenceMs = 2000;
  // Detection runs on every kDetectEvery-th frame while searching.
  static constexpr int64_t kDetectEvery = 5;
  // A detection's region: its centre in the central area of the panorama
  // (left and top bounds in it, right and bottom ones not), its score above
  // kMinRegionScore.
  static constexpr double kCentralLeft = 208.0, kCentralRight = 624.0;
  static constexpr double kCentralTop = 104.0, kCentralBottom = 312.0;
  static constexpr float kMinRegionScore = 0.5f;

  SaliencyTargetAnalyzer();
  ~SaliencyTargetAnalyzer() override;

  bool init(const AnalyzerOptions& options) override;
  void analyzeFrame(const std::shared_ptr<cor::VideoSampleGroup>& group, int64_t time) override;
  void finish() override;
  void setLeadDirection(const std::shared_ptr<DetectedObjects>& lead) override;
  std::shared_ptr<DetectedObjects> getResult() override { return result_; }

  void setStabilizer(std::shared_ptr<orxrender::SequenceStabilizer> stabilizer) { stabilizer_ = std::move(stabilizer); }
  const std::shared_ptr<orxrender::SequenceStabilizer>& stabilizer() const { return stabilizer_; }
  // How often a detection ran (the network once a view of it).
  int64_t detectionCount() const { return detection_count_; }
  // The saliency network's runs so far (a detection's, a region's second look).
  int64_t networkRuns() const { return network_runs_; }
  bool isTracking() const { return state_ == 1; }
  // The renderer draws the tracked view, and the lead's view of a
  // detection; the other frames only count.
  bool drawsNextFrame() const override { return state_ == 1 || frame_count_ % kDetectEvery == 0; }
  // Tracking, every frame; searching, a frame from the next detection on
  // (a track may start there).
  bool usesFrameAhead(int64_t ahead) const override;
  // While searching, a track started less than kMinSequenceMs before the
  // range's end could never be kept: its detection and decoding are skipped.
  bool usesFramesWithin(int64_t leftMs) const override { return state_ == 1 || leftMs >= kMinSequenceMs; }
  // The region a detection starts a track on: of the regions whose centre
  // lies in the central area, the first of the highest score, where that
  // score exceeds kMinRegionScore; nullptr otherwise.
  static const bva::saliency::SaliencyRegion* chooseRegion(const std::vector<bva::saliency::SaliencyRegion>& regions);

 private:
  // A region the network found in a detection view: its box there, its
  // direction and its angular size (radians).
  struct ViewRegion {
    cv::Rect2d box;
    glm::vec3 direction{0.0f, 0.0f, -1.0f};
    float width = 0.0f, height = 0.0f;
  };
  // The network's regions in the upright view from the sphere's centre that
  // looks along `look` (the tracker's field of view), appended to `placed`
  // (on the lead's panorama) and `found`; false when nothing was drawn.
  bool regionsInView(const std::shared_ptr<cor::VideoSampleGroup>& group, const glm::vec3& look,
                     std::vector<bva::saliency::SaliencyRegion>& placed, std::vector<ViewRegion>& found);
  bool detectTarget(const std::shared_ptr<cor::VideoSampleGroup>& group, int64_t time);
  void startTrack(const std::shared_ptr<cor::VideoSampleGroup>& group, int64_t time);
  bool updateTrack(const std::shared_ptr<cor::VideoSampleGroup>& group, int64_t time);
  void endTrack();
  cv::Mat renderView(const std::shared_ptr<cor::VideoSampleGroup>& group, const glm::mat4& orientation);
  // The world direction of a box's centre, or of a point, in the view last
  // rendered (through the view camera as it is set now).
  bool viewDirection(const cv::Rect2d& box, glm::vec3& direction) const;
  bool viewDirection(const cv::Point2d& point, glm::vec3& direction) const;

  std::shared_ptr<bva::saliency::MNNFcnSaliencyDetector> detector_;
  std::shared_ptr<bva::StapleTracker> staple_tracker_;
  int32_t state_ = 0;  // 0 searching, 1 tracking
  // The view the next search detection looks at: 0 the lead's own, 1 and 2
  // those beside it.
  int32_t search_view_ = 0;
  AnalyzerOptions options_;
  cv::Rect2d box_;
  glm::mat4 lead_matrix_{1.0f};
  glm::mat4 target_matrix_{1.0f};
  glm::vec3 start_direction_{0.0f, 0.0f, -1.0f};  // the chosen region's, in the world
  std::shared_ptr<SphericalRender> spherical_render_;
  std::shared_ptr<Oryol::OffscreenEnv> offscreen_env_;
  std::shared_ptr<DetectedObjects> result_;
  std::shared_ptr<DetectedObject> current_object_;
  std::shared_ptr<orxrender::SequenceStabilizer> stabilizer_;
  std::shared_ptr<QuatTrackerController> lead_controller_;
  int64_t detection_count_ = 0;
  int64_t network_runs_ = 0;
};

}  // namespace atelier
