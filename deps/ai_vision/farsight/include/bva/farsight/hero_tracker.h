// The hero of a 360-degree clip, the most prominent person, followed frame by
// frame: people detected on the whole panorama (among the cars and dogs the
// multi-object analysis detects, so that a person box the suppression drops
// under a dog's is none), associated into tracks, the
// hero chosen by the solid angle of the tracks' boxes (a challenger takes
// over after leading for more than switch_frames frames), and the hero's
// direction smoothed.
//
// Track returns 0 (a hero is followed), 40 (no hero), 42 (a frame index not
// above the last one) or the detector's own non-zero code (the tracks are
// then left as they were).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "bva/farsight/iou_tracker.h"
#include "bva/farsight/spherical_detector.h"
#include "bva/tracking/position_smoother.h"

namespace bva {

struct HeroTrackerConfig {
  bool draw_debug = false;
  double score_threshold = 0.1;
  double overlap_threshold = 0.45;
  int32_t switch_frames = 2;
  SphericalDetectorConfig detector_config;
  IOUTrackerConfig tracker_config{5, 30, 15, true, false, 0.5};
};

class HeroTracker {
 public:
  HeroTracker(std::shared_ptr<Detector> detector, int width, int height, const HeroTrackerConfig& config);

  int Track(const cv::Mat& frame, int64_t frameIndex);
  // Azimuth in [0, 2pi) and polar angle (0 straight up) of the smoothed
  // direction.
  std::pair<double, double> GetDirection() const;
  int GetHeroBox(Box& box) const;
  Quaternion GetOrientation() const;
  cv::Mat GetDebugImage() const { return debug_image; }
  cv::Mat GetDetectorDebugImage() const { return detector->debug_image.clone(); }

  std::vector<std::string> target_classes{"person"};
  int64_t width;
  int64_t height;
  TrackPtr hero;
  TrackPtr candidate;
  std::shared_ptr<Track3DPositionSmoothEKF> filter;
  int32_t switch_count = 0;
  HeroTrackerConfig config;
  std::shared_ptr<IOUTracker> iou_tracker;
  std::shared_ptr<MultiViewDetector> detector;
  int64_t last_frame_index = -1;
  int32_t status = 40;
  cv::Mat debug_image;

 private:
  int SelectHero(const std::vector<TrackPtr>& tracks, int64_t frameIndex);
};

}  // namespace bva
