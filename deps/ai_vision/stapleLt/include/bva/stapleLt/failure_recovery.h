// The failure handling of the long-term tracker: a failure is sorted into a
// kind (1 lost, 2 occluded, 3 covered by another person, 4 an occlusion the
// tracker attempts did not resolve, 5 given up), and one recovery attempt a
// frame runs by that kind's path: re-detection, candidate verification with
// the short-term tracker, or re-identification against a reference image of
// the target. For persons it keeps the person tracks around the target.
//
// Recover returns 0 (the box holds the recovered target), 35 (not found
// yet) or 34 (the attempt limit was reached).
//
// No re-identification network ships, so without one (a model that did not
// load) every recovery compares what it has: the detection's class, its
// position against where the target was last seen and was heading, and its
// look (bva::staplelt::Appearance) against the target's. A candidate that
// does not look like the target is never taken, so after an occlusion the
// same person is found again or the target stays lost.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "bva/detect/object_detection.h"
#include "bva/reid/roi_reid.h"
#include "bva/staple/staple_tracker.h"
#include "bva/stapleLt/appearance.h"
#include "bva/stapleLt/detection_tracker.h"

namespace bva::staplelt {

class FailureRecovery {
 public:
  FailureRecovery(std::shared_ptr<Detector> detector, std::shared_ptr<RoiReID> reid, const std::string& label);

  int Init(const cv::Mat& frame, const std::vector<ObjectDetection>& detections, int index);
  int DetectFailure(const cv::Mat& frame, const cv::Rect2d& box, int status);
  int CheckOcclusion(const cv::Mat& frame, cv::Rect2d& box, bool& nearPerson);
  int Recover(const std::shared_ptr<StapleTracker>& tracker, const cv::Mat& frame,
              std::vector<ObjectDetection>& detections, cv::Rect2d& box, int& index);

  // For persons on a tracked frame: kTrackLost when the box's centre lies
  // on a detected person who is not the target on a few frames in a row (of
  // the detections holding the centre, the one that looks most like the
  // target, nearness to where it was heading breaking near ties, looks
  // unlike it, or someone close by looks clearly more like it; a person
  // squarely under the box or where the target was heading may look less
  // alike), kTrackPersonClose on the frames before (the box waits), or
  // kTrackLost when the box leapt farther than a person walks; else 0. A
  // frame on the target refreshes where it is and heads and, slowly, its
  // look.
  int CheckTrackedBox(const cv::Mat& frame, const cv::Rect2d& box, const std::vector<ObjectDetection>& people);
  // The appearance distance of a box to the target's look (1 without one).
  double LookDistance(const cv::Mat& frame, const cv::Rect2d& box) const;
  // Whether a box looks like the target: alike enough for the recovery to
  // take it for the target again (false without a look).
  bool LooksLikeTarget(const cv::Mat& frame, const cv::Rect2d& box) const;
  // Recovery by the target's look, position and motion (the road without a
  // re-identification network): 0 with the box and the detections, 5 for
  // no candidate that looks like the target.
  int RecoverByAppearance(const cv::Mat& frame, cv::Rect2d& box, std::vector<ObjectDetection>& out, int& index);

  int Kind() const { return kind; }
  int Attempts() const { return attempts; }
  int MaxAttempts() const { return maxAttempts; }
  bool NearPerson() const { return nearPerson; }
  const cv::Mat& ReferenceFrame() const { return referenceFrame; }
  const cv::Rect& ReferenceBox() const { return referenceBox; }
  const std::shared_ptr<DetectionTracker>& PersonTracks() const { return detectionTracker; }

 private:
  void UpdateReference(const cv::Mat& frame, const cv::Rect2d& box, bool store);
  bool UsesAppearance() const { return !reid || reid->GetStatus() != 0; }
  bool Resembles(const cv::Mat& frame, const cv::Rect2d& box) const;
  void SeenAt(const cv::Rect2d& box);
  std::vector<ObjectDetection> DetectLabel(const cv::Mat& frame);
  void SelectReidCandidates(const cv::Mat& frame, const cv::Rect2d& box, std::vector<ObjectDetection>& out);
  int RecoverFromDetector(const cv::Mat& frame, cv::Rect2d& box, std::vector<ObjectDetection>& detections, int& index);
  int RecoverFromTracker(const std::shared_ptr<StapleTracker>& tracker, const cv::Mat& frame, cv::Rect2d& box);
  int RecoverFromReid(const cv::Mat& frame, cv::Rect2d& box);

  std::shared_ptr<Detector> detector;
  std::shared_ptr<DetectionTracker> detectionTracker;
  std::shared_ptr<RoiReID> reid;
  int reidMaxAttempts = 90;
  int trackerMaxAttempts = 2;
  int detectorMaxAttempts = 150;
  cv::Mat referenceFrame;
  cv::Rect referenceBox{0, 0, 0, 0};
  bool nearPerson = false;
  bool afterTracker = false;
  int attempts = 0;
  int maxAttempts = 0;
  std::string label;
  int kind = 0;
  Appearance look;
  cv::Point2d lastCentre{0, 0};
  cv::Point2d velocity{0, 0};  // pixels a frame, smoothed
  bool seen = false;
  int framesUnseen = 0;
  int doubts = 0;  // tracked frames in a row on which the box seemed on someone else
};

// The measures of the recovery: the area ratio of the target box b over a
// detection's box d (it passes strictly between 0.3 and 3), the centre
// distance in single precision, and the box diagonal.
double AreaRatio(const cv::Rect2d& b, const cv::Rect2d& d);
bool AreaRatioPasses(const cv::Rect2d& b, const cv::Rect2d& d);
float CentreDistance(const cv::Rect2d& b, const cv::Rect2d& d);
double Diagonal(const cv::Rect2d& b);

}  // namespace bva::staplelt
