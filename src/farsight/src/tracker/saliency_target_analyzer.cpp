#include "farsight/tracker/saliency_target_analyzer.h"

#include <Engine/Offscreen/OffscreenEnv.h>
#include <RenderModel/Interaction/SphereRotateController.h>
#include <RenderModel/RenderModel.h>
#include <RenderModel/SphereRenderModel.h>
#include <Stabilization/SequenceStabilizer.h>
#include <Util/BaseCameraController.h>
#include <Util/ScreenSphere.h>
#include <bva/saliency/saliency_detector.h>
#include <av_toolbox/media_sample.h>
#include <bva/staple/staple_tracker.h>
#include <llog/llog.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

#include "analyzer_frames.h"
#include "farsight/model/quat_tracker_controller.h"
#include "farsight/rendering/render_base.h"
#include "utilities/frame_conversion.h"
#include "utilities/path_resolver.h"

namespace atelier {
namespace {

constexpr float kViewFov = 1.2653637f;  // 72.5 degrees
constexpr float kViewDistance = 0.8125f;
// The views the network looks at: plain perspective views from the sphere's
// centre at the tracker's field of view (72.5 degrees tall, 111 wide at
// 2:1), the lead's own first, then, where nothing there is chosen, the two
// turned kDetectionTurn to either side of it about the vertical, which with
// it span the central area's 180 degrees of longitude.
constexpr float kDetectionTurn = static_cast<float>(70.0 * M_PI / 180.0);
// A region looked at again is taken at most this much larger along a side
// its first view saw whole.
constexpr float kLargerOnALookAgain = 1.5f;

// The direction turned about the vertical by `angle` radians.
glm::vec3 turnedAboutTheVertical(const glm::vec3& direction, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return {c * direction.x + s * direction.z, direction.y, -s * direction.x + c * direction.z};
}

// The angle between two directions, in radians.
float angleBetween(const glm::vec3& a, const glm::vec3& b) {
  const float lengths = glm::length(a) * glm::length(b);
  return lengths > 0.0f ? std::acos(std::clamp(glm::dot(a, b) / lengths, -1.0f, 1.0f)) : 0.0f;
}

}  // namespace

SaliencyTargetAnalyzer::SaliencyTargetAnalyzer() = default;
SaliencyTargetAnalyzer::~SaliencyTargetAnalyzer() = default;

bool SaliencyTargetAnalyzer::init(const AnalyzerOptions& options) {
  options_ = options;
  const std::string path = util::PathResolver::getSaliencyModelPath();
  if (path.empty()) return false;
  bva::saliency::SaliencyConfig config;
  config.minScore = options_.saliency_threshold;
  config.description = bva::saliency::DescribeSaliencyModel(path);
  // A fully convolutional network is run at the view's shape (half its
  // size), so that it sees the view unsquashed.
  if (config.description->GetSpec().name == bva::saliency::U2netpSaliencyModelDescription().GetSpec().name)
    config.description->GetSpec().inputShapes = {{1, 3, kViewHeight / 2, kViewWidth / 2}};
  detector_ = std::make_shared<bva::saliency::MNNFcnSaliencyDetector>(path, config);
  if (detector_->GetStatus() != 0) return false;
  if (!options_.lead_direction) return false;
  lead_controller_ = std::make_shared<QuatTrackerController>(options_.lead_direction->sequences);
  result_ = std::make_shared<DetectedObjects>();
  result_->frame_width = kPanoramaWidth;
  result_->frame_height = kPanoramaHeight;
  // The clip's length, as the other analyzers give it in their side files.
  result_->video_duration = options_.duration;
  offscreen_env_ = options_.offscreen_env.lock();
  if (!offscreen_env_) offscreen_env_ = std::make_shared<Oryol::OffscreenEnv>();
  RenderBase::Config render;
  render.offset = options_.offset;
  render.dual_file = options_.dual_file;
  render.stabilizer = stabilizer_;
  if (!spherical_render_) {
    render.width = kViewWidth;
    render.height = kViewHeight;
    spherical_render_ = std::make_shared<SphericalRender>();
    if (!spherical_render_->init(render, offscreen_env_)) return false;
    spherical_render_->setCamera(kViewFov, kViewDistance);
  }
  return true;
}

void SaliencyTargetAnalyzer::analyzeFrame(const std::shared_ptr<cor::VideoSampleGroup>& group, int64_t time) {
  if (!group) {
    LLOG(WARNING) << "Analyze empty frame!!!";
    return;
  }
  if (!result_) return;
  if (state_ == 0) {
    const int64_t n = frame_count_++;
    if (n % kDetectEvery == 0 && detectTarget(group, time)) {
      frame_count_ = 0;
      startTrack(group, time);
    }
    return;
  }
  if (!updateTrack(group, time)) {
    endTrack();
    return;
  }
  if (current_object_->ss.back()->t - current_object_->ss.front()->t > options_.max_track_duration) {
    endTrack();
    return;
  }
  const glm::vec4 f = target_matrix_ * glm::vec4(0.0f, 0.0f, -1.0f, 1.0f);
  const glm::vec4 g = lead_controller_->rotationMatrixAt(time) * glm::vec4(0.0f, 0.0f, -1.0f, 1.0f);
  const float lengths = std::hypot(f.x, f.z) * std::hypot(g.x, g.z);
  const float cosine = lengths > 0.0f ? std::clamp((f.x * g.x + f.z * g.z) / lengths, -1.0f, 1.0f) : 1.0f;
  const float degrees = std::acos(cosine) * 180.0f / static_cast<float>(M_PI);
  if (degrees > static_cast<float>(options_.max_lead_deviation)) endTrack();
}

bool SaliencyTargetAnalyzer::usesFrameAhead(int64_t ahead) const {
  if (state_ == 1 || !result_) return true;
  // The frames counted since the last detection give the next one's place.
  const int64_t next = (kDetectEvery - frame_count_ % kDetectEvery) % kDetectEvery + 1;
  return ahead >= next;
}

bool SaliencyTargetAnalyzer::regionsInView(const std::shared_ptr<cor::VideoSampleGroup>& group, const glm::vec3& look,
                                           std::vector<bva::saliency::SaliencyRegion>& placed,
                                           std::vector<ViewRegion>& found) {
  spherical_render_->setCamera(kViewFov, 0.0f);
  const cv::Mat image = renderView(group, glm::inverse(orientationFromDirection(look)));
  std::vector<bva::saliency::SaliencyRegion> regions;
  if (!image.empty()) ++network_runs_;
  if (image.empty() || detector_->Detect(image, regions) != 0) regions.clear();
  for (const auto& region : regions) {
    const cv::Rect2d& b = region.box;
    const double cx = b.x + b.width / 2.0, cy = b.y + b.height / 2.0;
    glm::vec3 direction, left, right, top, bottom;
    if (!viewDirection(cv::Point2d(cx, cy), direction) || !viewDirection(cv::Point2d(b.x, cy), left) ||
        !viewDirection(cv::Point2d(b.br().x, cy), right) || !viewDirection(cv::Point2d(cx, b.y), top) ||
        !viewDirection(cv::Point2d(cx, b.br().y), bottom))
      continue;
    const glm::vec3 p = glm::normalize(glm::vec3(lead_matrix_ * glm::vec4(direction, 0.0f)));
    double longitude = std::atan2(-p.x, p.z);
    if (longitude < 0) longitude += 2.0 * M_PI;
    const double colatitude = std::acos(std::clamp(static_cast<double>(p.y), -1.0, 1.0));
    const ViewRegion f{b, direction, angleBetween(left, right), angleBetween(top, bottom)};
    bva::saliency::SaliencyRegion onPanorama = region;
    onPanorama.box.width = f.width / (2.0 * M_PI) * kPanoramaWidth;
    onPanorama.box.height = f.height / M_PI * kPanoramaHeight;
    onPanorama.box.x = longitude / (2.0 * M_PI) * kPanoramaWidth - onPanorama.box.width / 2.0;
    onPanorama.box.y = colatitude / M_PI * kPanoramaHeight - onPanorama.box.height / 2.0;
    placed.push_back(onPanorama);
    found.push_back(f);
  }
  spherical_render_->setCamera(kViewFov, kViewDistance);
  return !image.empty();
}

bool SaliencyTargetAnalyzer::detectTarget(const std::shared_ptr<cor::VideoSampleGroup>& group, int64_t time) {
  lead_matrix_ = lead_controller_->rotationMatrixAt(time);
  // The network is given upright perspective views around the lead, drawn
  // from the sphere's centre: a whole panorama brought to its small input
  // leaves a person a few pixels wide, and the tracker's wide view from
  // behind the centre bends a room into one bright ball on black, which the
  // map marks whole.
  const glm::vec3 lead = glm::vec3(glm::inverse(lead_matrix_) * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f));
  // The regions' centres placed on the panorama centred on the lead, where
  // the choice keeps those near it; each with its view's box, its direction
  // and its angular size.
  std::vector<bva::saliency::SaliencyRegion> placed;
  std::vector<ViewRegion> found;
  // A subject ahead is the one a user expects: the views beside the lead are
  // looked at only after nothing in its own view was chosen, one view a
  // detection (the lead's, one side's, the other's, the lead's again), so a
  // search where nothing stands out costs one run of the network a
  // detection, as a search of the lead's view alone.
  constexpr float kSearchTurns[] = {0.0f, -kDetectionTurn, kDetectionTurn};
  const float turn = kSearchTurns[search_view_];
  if (regionsInView(group, turnedAboutTheVertical(lead, turn), placed, found)) ++detection_count_;
  const bva::saliency::SaliencyRegion* chosen = chooseRegion(placed);
  if (!chosen) {
    search_view_ = (search_view_ + 1) % 3;
    return false;
  }
  search_view_ = 0;
  ViewRegion f = found[static_cast<size_t>(chosen - placed.data())];
  // A region that its view's edge cut is looked at again in the view
  // centred on it, where the subject is seen whole: of the regions there
  // under the view's centre, the best scored takes its place, unless along
  // a side the first view saw whole it is much larger (a neighbour the
  // network joins to the subject there).
  const double margin = 2.0;
  const bool cutAcross = f.box.x < margin || f.box.br().x > kViewWidth - margin;
  const bool cutDown = f.box.y < margin || f.box.br().y > kViewHeight - margin;
  std::vector<bva::saliency::SaliencyRegion> again;
  std::vector<ViewRegion> againFound;
  if ((cutAcross || cutDown) && regionsInView(group, f.direction, again, againFound)) {
    const ViewRegion first = f;
    float best = kMinRegionScore;
    for (size_t k = 0; k < again.size(); ++k) {
      const ViewRegion& r = againFound[k];
      if (again[k].score <= best || !r.box.contains(cv::Point2d(kViewWidth / 2.0, kViewHeight / 2.0)) ||
          (!cutAcross && r.width > kLargerOnALookAgain * first.width) ||
          (!cutDown && r.height > kLargerOnALookAgain * first.height))
        continue;
      best = again[k].score;
      f = r;
    }
  }
  start_direction_ = f.direction;
  // The region's size in the tracker's view, at its centre, where a radian
  // spans (half the view's height) / tan(half its field of view) pixels,
  // divided by one plus the camera's distance behind the sphere's centre.
  const double perRadian = kViewHeight / 2.0 / std::tan(kViewFov / 2.0) / (1.0 + kViewDistance);
  box_ = cv::Rect2d(0.0, 0.0, f.width * perRadian, f.height * perRadian);
  return true;
}

bool SaliencyTargetAnalyzer::viewDirection(const cv::Rect2d& box, glm::vec3& direction) const {
  return viewDirection(cv::Point2d(box.x + box.width / 2.0, box.y + box.height / 2.0), direction);
}

bool SaliencyTargetAnalyzer::viewDirection(const cv::Point2d& point, glm::vec3& direction) const {
  const glm::vec2 screen(static_cast<float>(point.x / kViewWidth), static_cast<float>(point.y / kViewHeight));
  auto* sphere = dynamic_cast<orxrender::SphereRenderModel*>(spherical_render_->renderModel().get());
  if (!sphere || !sphere->GetCameraController()) return false;
  const auto& camera = sphere->GetCameraController();
  bool hit = false;
  camera->RunLocked([&] {
    const float aspect = camera->GetAspect() > 0.0f ? camera->GetAspect()
                                                     : static_cast<float>(kViewWidth) / kViewHeight;
    hit = orxrender::ScreenPointToViewDirection(screen, direction, camera->GetViewTransform(), camera->GetFov(),
                                                aspect);
  });
  return hit;
}

const bva::saliency::SaliencyRegion* SaliencyTargetAnalyzer::chooseRegion(
    const std::vector<bva::saliency::SaliencyRegion>& regions) {
  float best = 0.0f;
  const bva::saliency::SaliencyRegion* chosen = nullptr;
  for (const auto& region : regions) {
    const double cx = region.box.x + region.box.width / 2.0;
    const double cy = region.box.y + region.box.height / 2.0;
    if (cx < kCentralLeft || cx >= kCentralRight || cy < kCentralTop || cy >= kCentralBottom) continue;
    if (region.score > best) {
      best = region.score;
      chosen = &region;
    }
  }
  return chosen && best > kMinRegionScore ? chosen : nullptr;
}

cv::Mat SaliencyTargetAnalyzer::renderView(const std::shared_ptr<cor::VideoSampleGroup>& group,
                                           const glm::mat4& orientation) {
  spherical_render_->updateFrame(group);
  spherical_render_->setViewOrientation(orientation);
  return withoutAlpha(spherical_render_->renderToImage());
}

void SaliencyTargetAnalyzer::startTrack(const std::shared_ptr<cor::VideoSampleGroup>& group, int64_t time) {
  // The view looks at the region's direction, upright as every tracked view
  // after it is, and the tracker starts on the region as the network saw it,
  // at the view's centre.
  const glm::mat4 t = glm::inverse(orientationFromDirection(start_direction_));
  const cv::Mat image = renderView(group, t);
  if (image.empty()) return;
  // A region filling much of the view is followed by its middle: the
  // correlation tracker holds a patch of at most half the view's height.
  const double side = kViewHeight / 2.0;
  const double w = std::min(box_.width, side), h = std::min(box_.height, side);
  const cv::Rect2d initial((kViewWidth - w) / 2.0, (kViewHeight - h) / 2.0, w, h);
  auto tracker = std::make_shared<bva::StapleTracker>();
  if (tracker->Init(image, initial) != 0) return;
  staple_tracker_ = std::move(tracker);
  state_ = 1;
  box_ = initial;
  current_object_ = std::make_shared<DetectedObject>();
  current_object_->ti = kFirstSequenceId + static_cast<int32_t>(result_->sequences.size());
  current_object_->st = time;
  auto state = std::make_shared<ObjectState>();
  state->t = time;
  state->o = quaternionOf(t);
  current_object_->ss.push_back(std::move(state));
  target_matrix_ = t;
}

bool SaliencyTargetAnalyzer::updateTrack(const std::shared_ptr<cor::VideoSampleGroup>& group, int64_t time) {
  const cv::Mat image = renderView(group, target_matrix_);
  if (image.empty() || !staple_tracker_) return false;
  if (staple_tracker_->Update(image, box_) != 0) return false;
  glm::vec3 direction;
  if (!viewDirection(box_, direction)) return false;
  const glm::mat4 r = glm::inverse(orientationFromDirection(direction));
  auto state = std::make_shared<ObjectState>();
  state->t = time;
  state->o = quaternionOf(r);
  current_object_->ss.push_back(std::move(state));
  target_matrix_ = r;
  return true;
}

void SaliencyTargetAnalyzer::endTrack() {
  state_ = 0;
  if (!current_object_ || current_object_->ss.empty()) return;
  current_object_->et = current_object_->ss.back()->t;
  current_object_->tsc = static_cast<int32_t>(current_object_->ss.size());
  if (current_object_->et - current_object_->st >= kMinSequenceMs) result_->sequences.push_back(current_object_);
}

void SaliencyTargetAnalyzer::setLeadDirection(const std::shared_ptr<DetectedObjects>& lead) {
  if (lead && result_) lead_controller_ = std::make_shared<QuatTrackerController>(lead->sequences);
}

void SaliencyTargetAnalyzer::finish() {
  if (state_ == 1) endTrack();
  spherical_render_.reset();
  offscreen_env_.reset();
}

}  // namespace atelier
