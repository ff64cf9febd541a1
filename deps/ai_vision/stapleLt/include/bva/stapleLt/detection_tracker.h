// The persons around a tracked person: one track for the target (the self
// track) and one for every other person detected near it, associated frame
// by frame from the person detections, each other track classified by its
// relation to the target (0 unrelated, 1 far, 2 close, 3 overlapping).
//
// Update codes: 0 the target was matched, 30 no person detection near the
// target, 35 the target was not found, 36 another person covers it (or a
// close one vanished), 37 another person is close without covering it.
#pragma once

#include <memory>
#include <vector>

#include <Eigen/Dense>
#include <opencv2/core.hpp>

#include "bva/detect/object_detection.h"

namespace bva {

// The lowest detection score the person tracks and the recovery take: the
// shipped NanoDet network scores people 0.45-0.74 on real photographs (its
// own threshold is 0.35), so they take its threshold.
inline constexpr float kRecoveryMinScore = 0.35f;

struct PersonTrackSeq {
  int id = 0;
  std::vector<cv::Rect2d> boxes;
  bool updated = false;
  int relation = 0;

  PersonTrackSeq(int id_, const cv::Rect2d& box) : id(id_), boxes{box} {}
};

// IoU of two boxes; a union of no area gives 0 (with a warning).
double TrackIoU(const cv::Rect2d& a, const cv::Rect2d& b);

// The minimum-cost pairing of rows and columns by the Munkres method.
class Munkres {
 public:
  // For each row, its column, or -1 when the row is unpaired.
  std::vector<int> Solve(const Eigen::MatrixXd& cost);

 private:
  bool FindUncoveredZero(int& row, int& col) const;
  int StarInRow(int row) const;
  int StarInCol(int col) const;
  int PrimeInRow(int row) const;

  int n_ = 0;
  Eigen::MatrixXd work_;
  Eigen::MatrixXi marks_;  // 1 starred, 2 primed
  std::vector<char> rowCovered_, colCovered_;
};

class DetectionTracker {
 public:
  int Init(const cv::Mat& frame, const std::vector<ObjectDetection>& detections, int index);
  int Update(const cv::Mat& frame, const cv::Rect2d& box, const std::vector<ObjectDetection>& detections,
             cv::Rect2d& result);

  const std::shared_ptr<PersonTrackSeq>& SelfTrack() const { return selfTrack; }
  const std::vector<std::shared_ptr<PersonTrackSeq>>& OtherTracks() const { return otherTracks; }
  // The search region around a box (the region Update looks in).
  cv::Rect2d SearchRegion(const cv::Rect2d& box) const;

 private:
  int Associate(const cv::Rect2d& region, const cv::Rect2d& box, const std::vector<ObjectDetection>& detections);
  int AssignSelf(const cv::Rect2d& box, std::vector<ObjectDetection>& candidates);
  void AssignOthers(std::vector<ObjectDetection>& candidates, std::vector<std::shared_ptr<PersonTrackSeq>>& matched,
                    std::vector<std::shared_ptr<PersonTrackSeq>>& created);

  int frameWidth = 0;
  int frameHeight = 0;
  double minScore = kRecoveryMinScore;
  double searchScale = 3.0;
  double overlapIoU = 0.2;
  double nearGap = 5.0;
  int nextId = 0;
  std::shared_ptr<PersonTrackSeq> selfTrack;
  std::vector<std::shared_ptr<PersonTrackSeq>> otherTracks;
};

}  // namespace bva
