// The long-term single-target tracker: the short-term Staple tracker with
// periodic re-detection by the object detector, failure detection and
// recovery, and a field of view sized from the box and smoothed.
//
// The label given to Init picks the mode: "unknown" tracks with the
// short-term tracker alone (the detector never runs) and gives up after
// lostLimit lost frames in a row, or after driftLimit frames in a row on
// which the box's picture no longer matches what was drawn (the box waits
// on those); any class name of the detector tracks with
// re-detection every redetectInterval successful frames and recovery.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bva/detect/object_detection.h"
#include "bva/reid/roi_reid.h"
#include "bva/staple/staple_tracker.h"
#include "bva/stapleLt/appearance.h"
#include "bva/stapleLt/failure_recovery.h"
#include "bva/stapleLt/tracker.h"

namespace bva {

class StapleTrackerLt : public Tracker {
 public:
  StapleTrackerLt(std::shared_ptr<Detector> detector, std::shared_ptr<FOVController> fovController,
                  std::shared_ptr<RoiReID> reid);
  ~StapleTrackerLt() override;

  int Init(const cv::Mat& frame, const cv::Rect2d& box, const std::string& label) override;
  int Update(const cv::Mat& frame, cv::Rect2d& box) override;
  float GetFov() override { return fov; }
  void SetRedetectInterval(int& interval) override { redetectInterval = interval; }
  // The short-term tracker's last peak; 0 before the first update.
  float score() override { return tracker ? tracker->LastPeak() : 0.f; }

  std::string FailureReason() const override { return failure; }

  const std::shared_ptr<staplelt::FailureRecovery>& Recovery() const { return recovery; }
  bool Recovering() const { return recovering; }
  int MissCount() const { return missCount; }

 private:
  bool FindBestDetection(const cv::Mat& frame, const cv::Rect2d& box, std::vector<ObjectDetection>& list, int& index);
  std::vector<ObjectDetection> DetectLabel(const cv::Mat& frame);
  int InitFromDetection(const cv::Mat& frame, const std::vector<ObjectDetection>& list, int index);
  int UpdatePlain(const cv::Mat& frame, cv::Rect2d& box);
  int UpdateWithRecovery(const cv::Mat& frame, cv::Rect2d& box);
  int Redetect(const cv::Mat& frame, cv::Rect2d& box);
  void FovStep(const cv::Rect2d& box);
  // Keeps the reason, logs it and returns kTrackFailed.
  int GiveUp(std::string reason);

  std::shared_ptr<Detector> detector;
  std::shared_ptr<StapleTracker> tracker;
  std::shared_ptr<FOVController> fovController;
  std::shared_ptr<RoiReID> reid;
  std::shared_ptr<staplelt::FailureRecovery> recovery;
  bool recovering = false;
  int lostLimit = 10;
  int driftLimit = 5;
  int driftCount = 0;
  staplelt::DrawnPicture drawn;
  std::string label;
  FovSmoother fovSmoother;
  int framesSinceRedetect = 0;
  int redetectInterval = 6;
  bool redetectDue = false;
  bool nearPerson = false;
  int missCount = 0;
  int missLimit = 0;
  int status = 0;
  float fov = 0.f;
  std::string failure;
};

}  // namespace bva
