#include "bva/farsight/hero_tracker.h"

#include <cmath>

#include <opencv2/core/utils/logger.hpp>

#include "bva/draw/debug_draw.h"

namespace bva {

HeroTracker::HeroTracker(std::shared_ptr<Detector> inner, int w, int h, const HeroTrackerConfig& cfg)
    : width(w), height(h), config(cfg) {
  iou_tracker = std::make_shared<IOUTracker>(TrackFactory(), uint32_t(w), uint32_t(h), cfg.tracker_config);
  iou_tracker->estimator = std::make_shared<ConstantThresholdEstimator>(1.5);
  detector = std::make_shared<MultiViewDetector>(std::move(inner), w, h, cfg.detector_config);
  // Every kind the multi-object analysis detects: a person box on a dog or a
  // car goes in the suppression as it does there, under the stronger box of
  // the animal or the car, and only the person boxes left are followed.
  detector->target_classes = AnalysisClasses();
  filter = std::make_shared<Track3DPositionSmoothEKF>();
}

int HeroTracker::Track(const cv::Mat& frame, int64_t frameIndex) {
  if (frameIndex <= last_frame_index) {
    CV_LOG_ERROR(NULL, "HeroTracker: frame indexes must be positive and ascending.");
    status = 42;
    return 42;
  }
  last_frame_index = frameIndex;
  std::vector<ObjectDetection> detections;
  // A failed detection is reported; the tracks stay as they were.
  const int code = detector->Detect(frame, detections, true);
  if (code != 0) {
    status = code;
    return code;
  }
  detections = FilterDetectionsByClass(detections, target_classes);
  iou_tracker->Update(detections, frameIndex);
  const std::vector<TrackPtr> active = iou_tracker->active_tracks;
  const std::vector<TrackPtr> lost = iou_tracker->lost_tracks;
  if (config.draw_debug) util::DrawTracksOnPanorama(debug_image, active, lost, frame, frameIndex);
  return SelectHero(active, frameIndex);
}

int HeroTracker::SelectHero(const std::vector<TrackPtr>& tracks, int64_t frameIndex) {
  if (hero && hero->state != 1) hero.reset();
  TrackPtr best;
  double bestScore = -1;
  for (const TrackPtr& t : tracks) {
    const double s = SphericalBoxArea(t->boxes.back(), int(width), int(height));
    if (s > bestScore) {
      bestScore = s;
      best = t;
    }
  }
  if (!hero && best) {
    hero = best;
    candidate.reset();
    switch_count = 0;
  } else if (tracks.empty()) {
    switch_count = 0;
  } else if (hero) {
    if (best == candidate) {
      switch_count += 1;
    } else if (best == hero) {
      if (switch_count > 0) switch_count -= 1;
    } else {
      candidate = best;
      switch_count = 0;
    }
    if (switch_count > config.switch_frames) {
      hero = candidate;
      switch_count = 0;
    }
  }
  if (hero) {
    status = 0;
    Direction d;
    if (hero->DirectionAt(frameIndex, d)) filter->Filter(Eigen::Vector3d(d[0], d[1], d[2]));
    return 0;
  }
  status = 40;
  return 40;
}

std::pair<double, double> HeroTracker::GetDirection() const {
  const Eigen::Vector3d v = filter->GetPosition();
  double azimuth = std::atan2(v.y(), v.x());
  if (azimuth < 0) azimuth += 2 * CV_PI;
  return {azimuth, CV_PI / 2 - std::asin(v.z())};
}

int HeroTracker::GetHeroBox(Box& box) const {
  if (!hero) return 40;
  box = hero->boxes.back();
  return status;
}

Quaternion HeroTracker::GetOrientation() const {
  const Eigen::Vector3d v = filter->GetPosition();
  return LookAtQuaternion(Direction(v.x(), v.y(), v.z()), Direction(0, 0, 1));
}

}  // namespace bva
