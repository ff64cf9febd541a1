// Every person, car and dog of a panorama video followed over the whole
// sphere: per frame a multi-view detection handed to an IOU tracker; at the
// end the finished tracks are post-processed (too short or too small ones
// dropped, tracks of one object at the same time merged).
//
// Track returns 0; 42 for a frame index not above the last one, 41 for a
// frame that is not 2:1, or the detector's own non-zero code (the tracks are
// then left as they were: the frame is no miss).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "bva/farsight/iou_tracker.h"
#include "bva/farsight/spherical_detector.h"

namespace bva {

struct SphericalTrackerConfig {
  bool draw_debug = false;
  double score_threshold = 0.1;
  double overlap_threshold = 0.45;
  SphericalDetectorConfig detector_config;
  IOUTrackerConfig tracker_config;
};

struct TrackPostProcessParams {
  double min_mean_iou = 0.05;
  double max_mean_angle = 1.0 / 6.0;
  double max_angle = 0.4;
  double min_mean_area = 60.0;
  double min_length = 30.0;
  bool verbose = false;
};

class FarSightTrackerBase {
 public:
  virtual ~FarSightTrackerBase() = default;
  virtual void SetTargetClasses(const std::vector<std::string>& classes) = 0;
  virtual int Track(const cv::Mat& frame, int64_t frameIndex) = 0;
  virtual void Finish() = 0;
  virtual std::vector<TrackPtr> GetActiveTracks() = 0;
  virtual std::vector<TrackPtr> GetFinishedTracks() = 0;
  virtual cv::Mat GetDebugImage() = 0;
  virtual cv::Mat GetDetectorDebugImage() = 0;
};

class FarsightSpericalTracker : public FarSightTrackerBase {
 public:
  FarsightSpericalTracker(std::shared_ptr<Detector> detector, int width, int height,
                          const SphericalTrackerConfig& config);
  void SetTargetClasses(const std::vector<std::string>& classes) override;
  int Track(const cv::Mat& frame, int64_t frameIndex) override;
  void Finish() override { iou_tracker.FinishAll(); }
  std::vector<TrackPtr> GetActiveTracks() override { return iou_tracker.active_tracks; }
  std::vector<TrackPtr> GetFinishedTracks() override { return iou_tracker.finished_tracks; }
  cv::Mat GetDebugImage() override { return debug_image; }
  cv::Mat GetDetectorDebugImage() override;

  int64_t width;
  int64_t height;
  SphericalTrackerConfig config;
  std::vector<std::string> target_classes;
  std::shared_ptr<Detector> detector;
  IOUTracker iou_tracker;
  cv::Mat debug_image;
  int64_t last_frame_index = -1;
};

using TrackDistance = std::function<double(const TrackSequence&, const TrackSequence&)>;
using TrackMerge = std::function<TrackPtr(const TrackPtr&, const TrackPtr&)>;

// One merge pass in place: the closest pair at or under the threshold merges
// until none is left.
void MergeTrackSequences(std::vector<TrackPtr>& tracks, double threshold, const TrackDistance& distance,
                         const TrackMerge& merge);
void PostProcessTracks(const std::vector<TrackPtr>& tracks, const TrackPostProcessParams& params,
                       std::vector<TrackPtr>& out);
void PostProcessTracksPerClass(const std::vector<TrackPtr>& tracks, const TrackPostProcessParams& params,
                               std::vector<TrackPtr>& out);

}  // namespace bva
