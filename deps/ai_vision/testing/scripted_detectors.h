// Test detectors of the vision library (library ai_vision_testing, tests
// only).
//
// ProgrammedDetector answers each Detect call with the next list it was
// given (or a failure code). ScriptedSphereDetector knows objects on paths
// over the sphere (a direction and an angular radius per frame) and, asked
// for one of the four horizon views of a panorama detector, returns the box
// where each object appears in that view, projected with OpenCV's
// omnidirectional camera model (unified, xi 0.85) rather than with the
// library's own view maps.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "bva/detect/object_detection.h"
#include "bva/reid/roi_reid.h"

namespace bva::testing {

class ProgrammedDetector : public Detector {
 public:
  explicit ProgrammedDetector(int inputSize = 416);
  int GetStatus() const override { return 0; }
  int Detect(const cv::Mat& image, std::vector<ObjectDetection>& detections, bool applyNms) override;
  // The next call returns these detections (appended), or code when non-zero.
  void Push(std::vector<ObjectDetection> detections, int code = 0);
  int Calls() const { return calls_; }

 private:
  std::deque<std::pair<std::vector<ObjectDetection>, int>> answers_;
  int calls_ = 0;
};

// A re-identification model that answers each Compare with the next
// programmed distance matrix (or code), and counts its calls.
class ProgrammedReID : public RoiReID {
 public:
  explicit ProgrammedReID(int status = 0) : status_(status) {}
  int GetStatus() const override { return status_; }
  int Compare(const cv::Mat& imageA, const std::vector<cv::Rect>& boxesA, const cv::Mat& imageB,
              const std::vector<cv::Rect>& boxesB, cv::Mat& distances) override;
  int Extract(const cv::Mat& image, const std::vector<cv::Rect>& boxes, cv::Mat& features) override;
  void Push(cv::Mat distances, int code = 0) { answers_.emplace_back(std::move(distances), code); }
  int Calls() const { return calls_; }
  // The boxes of the last Compare.
  std::vector<cv::Rect> lastA, lastB;

 private:
  int status_;
  std::deque<std::pair<cv::Mat, int>> answers_;
  int calls_ = 0;
};

struct SphereObject {
  std::string label = "person";
  int class_id = 0;
  float score = 0.9f;
  // Direction (unit vector, +z up, longitude 0 at the panorama's left edge)
  // and angular radius in radians at a frame; a radius of 0 hides the object.
  std::function<cv::Vec3d(int frame)> direction;
  std::function<double(int frame)> radius;
};

class ScriptedSphereDetector : public Detector {
 public:
  explicit ScriptedSphereDetector(std::vector<SphereObject> objects, int viewSize = 416, int viewCount = 4);
  int GetStatus() const override { return 0; }
  int Detect(const cv::Mat& image, std::vector<ObjectDetection>& detections, bool applyNms) override;
  // The next Detect calls are the views of this frame.
  void SetFrame(int frame) {
    frame_ = frame;
    view_ = 0;
  }
  // Frame f answers with code from its first view on.
  void FailAt(int frame, int code) {
    fail_frame_ = frame;
    fail_code_ = code;
  }
  // Per frame, objects dropped from (or extra detections added to) the answer.
  std::function<bool(int frame, size_t object)> drop;

  // The box of an object in view k, false when it does not show there.
  bool ViewBox(const SphereObject& object, int frame, int k, cv::Rect2d& box) const;

 private:
  std::vector<SphereObject> objects_;
  int viewSize_;
  int viewCount_;
  int frame_ = 0;
  int view_ = 0;
  int fail_frame_ = -1;
  int fail_code_ = 0;
};

// A direction from longitude and latitude in radians.
cv::Vec3d DirectionOf(double longitude, double latitude);

// An equirectangular panorama (8-bit BGR, dark grey) with a white disc of
// the given angular radius around each direction.
cv::Mat RenderDiscs(cv::Size size, const std::vector<cv::Vec3d>& centres, double radius);

}  // namespace bva::testing
