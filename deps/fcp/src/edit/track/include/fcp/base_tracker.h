// The subject tracker: follows one chosen subject through the frames of a
// flat view. It owns the object detector, the long-term tracker with its
// field-of-view controller and the re-identification model, picks the
// subject in the first frame (the detection that holds the expected centre,
// the largest of them; otherwise a default box labelled "unknown") and then
// updates its box frame by frame. Every box and point is in pixels (or
// fractions) of the view.
//
// Abstract: a derived class renders each frame into a view and calls Trace;
// OnInit ends Init, OnTraced follows every successful Trace.
#pragma once

#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "bva/detect/object_detection.h"
#include "bva/reid/roi_reid.h"
#include "bva/stapleLt/tracker.h"
#include "bva/tracking/position_smoother.h"

namespace fcp {

class BaseTracker {
 public:
  // The view range the subject tracker keeps, radians: 35 to 150 degrees,
  // 60 to start (the window starts from its view's own field of view).
  static constexpr float kMinFov = 0.61086524f;
  static constexpr float kMaxFov = 2.6179938f;
  static constexpr float kInitFov = 1.0471976f;
  // How long the box may wait with its subject not under it (walked out of
  // the view, hidden), whoever else passes near, before the tracking gives
  // up, milliseconds: longer than a walker takes to pass behind a pole,
  // short enough that a subject who walked away is let go within two
  // seconds of the last frame the box was on him.
  static constexpr double kGoneLimitMs = 1500.0;

  struct TrackerParam {
    std::string reidModelPath;
    std::string labelPath;  // not read
    std::string detectModelPath;
    std::string extraPath;  // not read
    float minFov = kMinFov;  // radians
    float maxFov = kMaxFov;
    float initFov = kInitFov;
    float headRatio = 0.3f;  // aim point: this fraction of the box height below its top
    int viewWidth = 400;
    int viewHeight = 400;
    int reservedWidth = 800;  // not read
    int reservedHeight = 800;
    double centerX = 0.48;  // expected subject centre, fractions of the view
    double centerY = 0.46;
    double widthRatio = 0.1;  // default box size, fractions of the view
    double heightRatio = 0.25;
    int computeType = 0;  // inference back end of both networks (0 CPU)
  };

  BaseTracker();
  virtual ~BaseTracker();
  BaseTracker(const BaseTracker&) = delete;
  BaseTracker& operator=(const BaseTracker&) = delete;

  virtual int OnInit() = 0;
  virtual void OnTraced(double time) = 0;

  int Init(const TrackerParam& param);
  // The frame's time is in milliseconds. The image is drawn on when the
  // debug dump is on. False when the tracker could not start or gave up
  // (GetFailure says why); true while it holds the subject (OnTraced is
  // called) or waits for it to be found again, when the box stays where the
  // subject was last seen and OnTraced is not called. A subject not held
  // for more than kGoneLimitMs after the last frame it was held on is let
  // go.
  bool Trace(double time, cv::Mat image);
  bool DetectObject(const cv::Mat& image);
  bool CheckContainPoint(const cv::Point2f& point, const cv::Rect2d& rect);
  void SmoothPoint(cv::Point3f& point);
  void GetTargetPoint(cv::Point2f& point) const;
  void SetDefaultRect();
  void Reset();
  void CreateModels();
  void SetDebugDump(bool dump, const std::string& folder);
  bool IsDebugDump() const { return debugDump_; }

  const TrackerParam& GetParam() const { return param_; }
  const std::string& GetLabel() const { return label_; }
  const cv::Rect2d& GetRect() const { return rect_; }
  const std::shared_ptr<bva::Tracker>& GetTracker() const { return tracker_; }
  // Whether the last Trace held the subject (and called OnTraced).
  bool Held() const { return held_; }
  // The result code of the tracker's last Init or Update (0 before any).
  int GetLastResult() const { return lastResult_; }
  // Why the tracker gave up (Trace returned false after an update); empty
  // while it follows or waits for the subject.
  const std::string& GetFailure() const { return failure_; }
  const std::shared_ptr<bva::Detector>& GetDetector() const { return detector_; }
  const std::shared_ptr<bva::RoiReID>& GetReid() const { return reid_; }
  const std::shared_ptr<bva::FOVController>& GetFovController() const { return fovController_; }

  // The debug image's file name for a frame time: folder "/" time ".jpg".
  std::string DebugImagePath(double time) const;

 protected:
  // The detector the facade runs; the default builds the detector the model
  // file's description gives (YOLOv3 or NanoDet) from the parameters.
  virtual std::shared_ptr<bva::Detector> MakeDetector();

 private:
  bool RectEmpty() const { return rect_.width <= 0 || rect_.height <= 0; }
  // Whether a detection (of a score the recovery takes) holds the box's
  // centre; true where the detector has no model.
  bool SomeoneUnderTheBox(const cv::Mat& image);
  // Whether someone of the subject's class who looks like the subject (as
  // the recovery judges a candidate) overlaps the box grown by half its
  // size on every side: the subject lost sight of among others; false
  // without a detector or a look to compare.
  bool LookAlikeNearTheBox(const cv::Mat& image);
  // Logs the give-up line for the frame at `time` (milliseconds, written in
  // seconds) with failure_; false.
  bool GiveUp(double time);
  // Milliseconds as seconds to a tenth ("15.4"), locale-free.
  static std::string SecondsText(double ms);
  // A box the detector did not confirm, where it found others in the first
  // picture, is let go once nobody has been detected under it for more than
  // this many frames in a row.
  static constexpr int kNobodyLimit = 3;

  bool debugDump_ = false;
  std::string debugFolder_;
  TrackerParam param_;
  std::shared_ptr<bva::Detector> detector_;
  std::shared_ptr<bva::RoiReID> reid_;
  std::shared_ptr<bva::Tracker> tracker_;
  std::shared_ptr<bva::FOVController> fovController_;
  std::string label_;
  cv::Rect2d rect_{0, 0, 0, 0};
  std::shared_ptr<bva::Track3DPositionSmoothEKF> filter_;
  int lastResult_ = 0;
  int nobodyCount_ = 0;
  // The time of the last frame the box was on the subject (held, or
  // followed with someone close).
  double seenTime_ = 0.0;
  bool held_ = false;
  bool othersInView_ = false;  // the subject's pick found detections, none under the box
  std::string failure_;
};

}  // namespace fcp
