// Per-frame detections turned into tracks: each open track predicts its box,
// tracks and detections of one class are paired greedily by the smallest
// generalised-IoU distance under a learnt threshold, matched tracks take
// their detection, unmatched ones age until they end, and confident unmatched
// detections start new tracks.
//
// Every track this tracker makes carries its lost_threshold, so trackers
// built with different limits in one process keep their own; the
// process-wide value of TrackSequence is still written for other tracks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "bva/detect/object_detection.h"
#include "bva/farsight/threshold_estimator.h"
#include "bva/tracking/track_sequence.h"

namespace bva {

struct IOUTrackerConfig {
  uint32_t lost_threshold = 10;
  uint32_t min_track_seq_num = 30;
  int32_t relink_max_gap = 15;
  bool spare_flag = true;
  bool relink_enabled = false;
  double min_start_score = 0.5;
};

using TrackPtr = std::shared_ptr<TrackSequence>;
using TrackFactory = std::function<TrackPtr(int64_t id, int64_t frameIndex, const ObjectDetection& detection)>;

// Which tracks were born beside which older ones (entry k: track k).
class TrackLinkTable {
 public:
  explicit TrackLinkTable(const IOUTrackerConfig& config) : config_(config) {}
  void AddTrack(const TrackPtr& track);
  void Link(const TrackPtr& newTrack, const TrackPtr& older);
  bool FindSuccessor(const TrackPtr& finishing, TrackPtr& successor);

  struct Entry {
    TrackPtr track;
    std::vector<int32_t> ids;
  };
  std::vector<Entry> entries;

 private:
  IOUTrackerConfig config_;
};

class IOUTracker {
 public:
  IOUTracker(TrackFactory factory, uint32_t width, uint32_t height, const IOUTrackerConfig& config);

  void Update(const std::vector<ObjectDetection>& detections, int64_t frameIndex);
  void FinishAll();
  // Not-a-number entries become +infinity (with a fatal-level line); false
  // when any was replaced.
  static bool CheckMatchingMatrix(cv::Mat& matrix);

  const IOUTrackerConfig& Config() const { return config; }
  int32_t UpdateCount() const { return update_count; }

  TrackFactory track_factory;
  std::function<bool(const TrackSequence&)> keep_predicate;
  uint32_t width;
  uint32_t height;
  std::vector<TrackPtr> active_tracks;
  std::vector<TrackPtr> lost_tracks;
  std::vector<TrackPtr> finished_tracks;
  std::shared_ptr<TrackingThresholdEstimatorBase> estimator;

 private:
  void GreedyAssign(const std::vector<TrackPtr>& tracks, const cv::Mat& costs, cv::Mat& assignment);
  void ApplyAssignment(int64_t frameIndex, const std::vector<TrackPtr>& tracks,
                       const std::vector<ObjectDetection>& detections, const cv::Mat& assignment,
                       std::vector<TrackPtr>& toFinish);
  void StartTracks(int64_t frameIndex, const std::vector<TrackPtr>& tracks,
                   const std::vector<ObjectDetection>& detections, const cv::Mat& costs, const cv::Mat& assignment,
                   std::vector<TrackPtr>& started);
  void PruneTracks();
  void FinishTracks(const std::vector<TrackPtr>& tracks);

  IOUTrackerConfig config;
  int32_t next_track_id = 0;
  int32_t update_count = 0;
  TrackLinkTable link_table;
};

}  // namespace bva
