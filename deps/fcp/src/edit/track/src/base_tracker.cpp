// The subject tracker.
#include "fcp/base_tracker.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bva/detect/detector_factory.h"
#include "bva/detect/yolov3_config.h"
#include "bva/stapleLt/detection_tracker.h"
#include "bva/stapleLt/staple_tracker_lt.h"
#include "llog/llog.h"

namespace fcp {

BaseTracker::BaseTracker() = default;

BaseTracker::~BaseTracker() {
  filter_.reset();
  fovController_.reset();
  tracker_.reset();
  reid_.reset();
  detector_.reset();
}

int BaseTracker::Init(const TrackerParam& param) {
  param_ = param;
  Reset();
  CreateModels();
  return OnInit();
}

std::shared_ptr<bva::Detector> BaseTracker::MakeDetector() {
  bva::Yolov3DetectionConfig config(1);
  config.score_threshold = 0.1f;
  config.nms_threshold = 0.45f;
  config.session.forwardType = param_.computeType;
  return bva::CreateObjectDetector(param_.detectModelPath, config);
}

void BaseTracker::CreateModels() {
  detector_ = MakeDetector();
  // Without its model the detector finds nothing: the subject starts on the
  // default box and the tracker follows it alone.
  if (detector_ && detector_->GetStatus() != 0) {
    LLOG(WARNING) << "subject tracking: the detection model " << param_.detectModelPath << " did not load (status "
                  << detector_->GetStatus() << "); tracking the drawn area alone";
  }
  fovController_ = std::make_shared<bva::FOVController>();
  fovController_->maxFovDeg = param_.maxFov * 57.29578f;
  fovController_->minFovDeg = param_.minFov * 57.29578f;
  fovController_->fovDeg = param_.initFov * 57.29578f;
  fovController_->frameWidth = param_.viewWidth;
  fovController_->frameHeight = param_.viewHeight;
  fovController_->targetRatio = 0.5f;
  fovController_->mode = 2;
  fovController_->noiseScale = 1000.0f;
  bva::RoiReIDConfig reidConfig("");
  reidConfig.setting.forwardType = param_.computeType;
  reid_ = std::make_shared<bva::MNNRoiReID>(param_.reidModelPath, reidConfig);
  if (reid_->GetStatus() != 0) {
    LLOG(WARNING) << "subject tracking: the re-identification model " << param_.reidModelPath
                  << " did not load (status " << reid_->GetStatus() << "); recovery goes without it";
  }
  tracker_ = std::make_shared<bva::StapleTrackerLt>(detector_, fovController_, reid_);
}

void BaseTracker::Reset() {
  label_.clear();
  failure_.clear();
  rect_ = cv::Rect2d(0, 0, 0, 0);
  filter_.reset();
  lastResult_ = 0;
  nobodyCount_ = 0;
  seenTime_ = 0.0;
  held_ = false;
  othersInView_ = false;
}

void BaseTracker::SetDefaultRect() {
  const double w = param_.viewWidth * param_.widthRatio;
  const double h = param_.viewHeight * param_.heightRatio;
  rect_ = cv::Rect2d(param_.viewWidth * param_.centerX - 0.5 * w, param_.viewHeight * param_.centerY - 0.5 * h, w, h);
  label_ = bva::kLabelUnknown;
}

bool BaseTracker::Trace(double time, cv::Mat image) {
  held_ = false;
  if (!tracker_) return false;
  if (RectEmpty()) {
    if (!DetectObject(image)) SetDefaultRect();
    lastResult_ = tracker_->Init(image, rect_, label_);
    if (lastResult_ != 0) {
      LLOG(ERROR) << "tracker init error";
      return false;
    }
  } else {
    lastResult_ = tracker_->Update(image, rect_);
    // While the subject is covered or being found again (results 31, 32,
    // 35 to 37) the box waits where it was last seen; a tracker that gave up
    // ends the tracking.
    if (lastResult_ == bva::kTrackFailed) {
      failure_ = tracker_->FailureReason();
      if (failure_.empty()) failure_ = "the tracker failed";
      return GiveUp(time);
    }
    // A drawn area the detector did not confirm among the things it found
    // in the first picture is held only while someone stands under it: the
    // short-term tracker alone holds on to a still thing under a still
    // camera (a pole) as long as the clip lasts. Where the detector found
    // nothing at all in that picture, its silence under the box tells
    // nothing, and the drawn area is followed alone.
    bool someone = true;
    if (label_ == bva::kLabelUnknown && othersInView_) {
      someone = SomeoneUnderTheBox(image);
      nobodyCount_ = someone ? 0 : nobodyCount_ + 1;
      if (nobodyCount_ > kNobodyLimit) {
        lastResult_ = bva::kTrackFailed;
        failure_ = "nobody was detected under the drawn area for " + std::to_string(nobodyCount_) + " frames in a row";
        return GiveUp(time);
      }
    }
    if (lastResult_ != 0 || !someone) {
      // Not held on this frame: the box waits. A subject followed with
      // someone close (37) is still under the box; one the tracker lost
      // sight of is let go once it has not been under the box for longer
      // than a brief cover lasts. Others who pass near the waiting box are
      // not the subject: they do not hold it, or the box waits on an empty
      // spot while the street goes by and the recovery takes the next one
      // who comes near for the subject.
      if ((lastResult_ == bva::kTrackPersonClose && someone) || LookAlikeNearTheBox(image)) seenTime_ = time;
      const double gone = time - seenTime_;
      if (gone > kGoneLimitMs) {
        lastResult_ = bva::kTrackFailed;
        failure_ = "the subject was not seen near the box for " + SecondsText(gone) + " s";
        return GiveUp(time);
      }
      return true;
    }
  }
  seenTime_ = time;
  held_ = true;
  if (debugDump_) {
    const cv::Rect drawn(int(std::lround(rect_.x)), int(std::lround(rect_.y)), int(std::lround(rect_.width)),
                         int(std::lround(rect_.height)));
    cv::rectangle(image, drawn, cv::Scalar(0, 255, 0), 1, cv::LINE_8);
    cv::imwrite(DebugImagePath(time), image);
  }
  OnTraced(time);
  return true;
}

std::string BaseTracker::SecondsText(double ms) {
  // Tenths of a second, with a point under any locale.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, ms / 1000.0, std::chars_format::fixed, 1);
  return std::string(text, end.ec == std::errc() ? end.ptr : text);
}

bool BaseTracker::GiveUp(double time) {
  LLOG(ERROR) << "tracker update error" << 1 << ": the subject tracking gives up at " << SecondsText(time)
              << " s: " << failure_;
  return false;
}

std::string BaseTracker::DebugImagePath(double time) const {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%f", time);
  return debugFolder_ + "/" + stamp + ".jpg";
}

bool BaseTracker::DetectObject(const cv::Mat& image) {
  std::vector<bva::ObjectDetection> detections;
  if (detector_) detector_->Detect(image, detections, true);
  othersInView_ = !detections.empty();
  if (detections.empty()) {
    LLOG(ERROR) << "detect object is empty!";
    return false;
  }
  const cv::Point2f point(float(param_.centerX), float(param_.centerY));
  // A detection that holds the point itself comes before one that holds it
  // only within the margin: among people standing close, the margin takes
  // in the neighbours, and the largest of them is often one of those.
  const cv::Point2d at(double(float(param_.viewWidth) * point.x), double(float(param_.viewHeight) * point.y));
  double bestArea = 0;
  bool bestInside = false;
  const bva::ObjectDetection* best = nullptr;
  for (const bva::ObjectDetection& d : detections) {
    const double area = d.box.width * d.box.height;
    if (!CheckContainPoint(point, d.box) || !(area > 0)) continue;
    const bool inside = d.box.contains(at);
    if ((bestInside && !inside) || (inside == bestInside && !(area > bestArea))) continue;
    bestArea = area;
    bestInside = inside;
    best = &d;
  }
  if (!best) {
    LLOG(ERROR) << "can't find object!";
    return false;
  }
  rect_ = best->box;
  label_ = best->label;
  return true;
}

bool BaseTracker::SomeoneUnderTheBox(const cv::Mat& image) {
  // Without its model the detector can tell nothing: the drawn area is
  // followed alone.
  if (!detector_ || detector_->GetStatus() != 0) return true;
  std::vector<bva::ObjectDetection> detections;
  detector_->Detect(image, detections, true);
  const cv::Point2d centre(rect_.x + 0.5 * rect_.width, rect_.y + 0.5 * rect_.height);
  return std::any_of(detections.begin(), detections.end(), [&](const bva::ObjectDetection& d) {
    return d.score >= bva::kRecoveryMinScore && d.box.contains(centre);
  });
}

bool BaseTracker::LookAlikeNearTheBox(const cv::Mat& image) {
  const auto* longTerm = dynamic_cast<const bva::StapleTrackerLt*>(tracker_.get());
  const auto recovery = longTerm ? longTerm->Recovery() : nullptr;
  if (!recovery || !detector_ || detector_->GetStatus() != 0) return false;
  std::vector<bva::ObjectDetection> detections;
  detector_->Detect(image, detections, true);
  // The box grown by half its size on every side: where a subject lost
  // sight of a moment ago among others still stands.
  const cv::Rect2d near(rect_.x - 0.5 * rect_.width, rect_.y - 0.5 * rect_.height, 2 * rect_.width, 2 * rect_.height);
  return std::any_of(detections.begin(), detections.end(), [&](const bva::ObjectDetection& d) {
    return d.score >= bva::kRecoveryMinScore && d.label == label_ && (d.box & near).area() > 0 &&
           recovery->LooksLikeTarget(image, d.box);
  });
}

bool BaseTracker::CheckContainPoint(const cv::Point2f& point, const cv::Rect2d& rect) {
  const float px = float(param_.viewWidth) * point.x;
  const float py = float(param_.viewHeight) * point.y;
  LLOG(INFO) << "point x = " << px << ",y = " << py << ",rect = "
             << "[" << rect.width << " x " << rect.height << " from (" << rect.x << ", " << rect.y << ")]";
  return rect.x - 10 < px && px < rect.x + rect.width + 10 && rect.y - 10 < py && py < rect.y + rect.height + 10;
}

void BaseTracker::SmoothPoint(cv::Point3f& point) {
  if (!filter_) {
    filter_ = std::make_shared<bva::Track3DPositionSmoothEKF>();
    filter_->SetNoise(0.5, 40.0, 1.0);
  }
  // Predict, then update: without the prediction's process noise the gain
  // falls to nothing and the filtered direction stops following a subject
  // that keeps moving.
  const Eigen::Vector3d out = filter_->Filter(Eigen::Vector3d(point.x, point.y, point.z));
  point = cv::Point3f(float(out.x()), float(out.y()), float(out.z()));
}

void BaseTracker::GetTargetPoint(cv::Point2f& point) const {
  point.x = float((rect_.x + 0.5 * rect_.width) / param_.viewWidth);
  point.y = float((rect_.y + param_.headRatio * rect_.height) / param_.viewHeight);
}

void BaseTracker::SetDebugDump(bool dump, const std::string& folder) {
  debugDump_ = dump;
  debugFolder_ = folder;
}

}  // namespace fcp
