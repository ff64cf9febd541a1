// One object's track through a video: its id, class and label, the frame
// indexes in which it has a box and those boxes, an optional motion
// predictor, and the panorama geometry its boxes are compared with and turned
// into directions by. Tracks are held through shared pointers.
//
// States: 1 tracked, 2 lost (missed, still predicted), 3 ending, 4 finished.
// The number of misses a track survives in state 2 is its own lost_limit when
// the tracker that made it set one, else one process-wide value
// (TrackSequence::lost_threshold), which every IOU tracker writes when built.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <opencv2/core.hpp>

#include "bva/detect/object_detection.h"
#include "bva/geometry/box_geometry.h"
#include "bva/tracking/box_kalman.h"

namespace bva {

struct TrackPatch {
  Box box;
  cv::Mat image;
};

struct TrackSequence {
  // A track of one detection at a frame.
  TrackSequence(int64_t id, int64_t frameIndex, const ObjectDetection& detection, cv::Size frameSize, bool spherical,
                int predictorType);
  // One finished track from two (the one with the larger boxes over their
  // common frames dominates).
  TrackSequence(const std::shared_ptr<TrackSequence>& a, const std::shared_ptr<TrackSequence>& b);
  // A finished track of given frames and boxes.
  TrackSequence(int64_t id, int64_t classId, std::vector<int64_t> frameIndexes, std::vector<Box> boxes);
  virtual ~TrackSequence() = default;

  // The matching cost of a detection: +infinity for another class, else the
  // generalised-IoU distance from the last box.
  virtual double Distance(const ObjectDetection& detection) const;

  Box Predict(int64_t frameIndex);
  Box Update(const ObjectDetection& detection, int64_t frameIndex);
  void MarkMissed(int64_t frameIndex);
  void MarkEnding() { state = 3; }
  void Finish();
  void Absorb(const TrackSequence& other);

  // Boxes without the trailing predicted ones.
  size_t Length() const;
  double MeanBoxArea() const;
  // (mean normalised angle, largest normalised angle, mean IoU distance) over
  // the common frames; all +infinity when there is none.
  std::tuple<double, double, double> CompareOverlap(const TrackSequence& other) const;
  // The direction at a frame, interpolated between the frames seen; false
  // outside the track's frames.
  bool DirectionAt(int64_t frameIndex, Direction& direction) const;
  // Azimuth in [0, 2pi) and polar angle (0 at +z).
  bool AnglesAt(int64_t frameIndex, double& azimuth, double& polar) const;
  bool OrientationAt(int64_t frameIndex, Quaternion& orientation) const;
  void AddPatch(const ObjectDetection& detection, const cv::Mat& image);
  void SetRuler(const std::shared_ptr<BoxRuler>& r) { ruler = r; }
  void AdoptSourceLabel();

  bool HasLargerOverlapArea(const TrackSequence& other) const;
  struct Merged {
    std::vector<std::shared_ptr<TrackSequence>> sources;
    std::vector<int64_t> frame_indexes;
    std::vector<Box> boxes;
  };
  // This track dominant: its box where it has one, else the other's.
  Merged MergeInto(const TrackSequence& other, const std::shared_ptr<TrackSequence>& self,
                   const std::shared_ptr<TrackSequence>& otherPtr) const;

  static void SetLostThreshold(uint32_t value) { lost_threshold.store(value); }
  static uint32_t LostThreshold() { return lost_threshold.load(); }
  static std::atomic<uint32_t> lost_threshold;

  int32_t state = 1;
  int64_t id = -1;
  int64_t class_id = -1;
  std::string label;
  std::vector<int64_t> frame_indexes;
  std::vector<Box> boxes;
  std::vector<std::shared_ptr<TrackSequence>> sources;
  std::vector<TrackPatch> patches;
  std::shared_ptr<TrackPredictorBase> predictor;
  std::shared_ptr<BoxRuler> ruler;
  int64_t lost_count = 0;
  // The misses this track survives; -1: the process-wide value.
  int64_t lost_limit = -1;
};

}  // namespace bva
