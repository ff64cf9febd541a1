/*
 * Answers detector and re-identification calls from a script, without reading the image passed in.
 * The two programmed classes take one queued answer per Detect or Compare call, while the sphere
 * detector computes its boxes from each object's direction and angular radius. It tells the views
 * of a frame apart by counting Detect calls since SetFrame, so a caller sets the frame first and
 * then asks for the views in order from 0.
 */
#include "scripted_detectors.h"

#include <algorithm>
#include <cmath>

#include <opencv2/ccalib/omnidir.hpp>

namespace bva::testing {

ProgrammedDetector::ProgrammedDetector(int inputSize) {
  spec.inputShapes = {{1, 3, inputSize, inputSize}};
}

int ProgrammedDetector::Detect(const cv::Mat&, std::vector<ObjectDetection>& detections, bool) {
  calls_++;
  // With the queue empty the call still counts and succeeds, adding no detections.
  if (answers_.empty()) return 0;
  // The answer is copied out because pop_front destroys the queued one. A failure code uses up its
  // answer too and leaves detections untouched.
  auto [list, code] = answers_.front();
  answers_.pop_front();
  if (code != 0) return code;
  detections.insert(detections.end(), list.begin(), list.end());
  return 0;
}

void ProgrammedDetector::Push(std::vector<ObjectDetection> detections, int code) {
  answers_.emplace_back(std::move(detections), code);
}

int ProgrammedReID::Compare(const cv::Mat&, const std::vector<cv::Rect>& boxesA, const cv::Mat&,
                            const std::vector<cv::Rect>& boxesB, cv::Mat& distances) {
  calls_++;
  lastA = boxesA;
  lastB = boxesB;
  // An empty queue is an error here, unlike in ProgrammedDetector, and distances stays as it was.
  if (answers_.empty()) return 25;
  auto [matrix, code] = answers_.front();
  answers_.pop_front();
  if (code != 0) return code;
  distances = matrix;
  return 0;
}

int ProgrammedReID::Extract(const cv::Mat&, const std::vector<cv::Rect>& boxes, cv::Mat& features) {
  features = cv::Mat::zeros(int(boxes.size()), 512, CV_32F);
  return 0;
}

cv::Vec3d DirectionOf(double longitude, double latitude) {
  return {std::cos(longitude) * std::cos(latitude), std::sin(longitude) * std::cos(latitude), std::sin(latitude)};
}

cv::Mat RenderDiscs(cv::Size size, const std::vector<cv::Vec3d>& centres, double radius) {
  cv::Mat out(size, CV_8UC3, cv::Scalar::all(20));
  // For unit vectors the dot product is the cosine of the angle between them, so "within radius"
  // becomes dot >= cos(radius). The centres must have unit length.
  const double limit = std::cos(radius);
  for (int v = 0; v < size.height; v++) {
    const double lat = CV_PI / 2 - (v + 0.5) * CV_PI / size.height;
    cv::Vec3b* row = out.ptr<cv::Vec3b>(v);
    for (int u = 0; u < size.width; u++) {
      const cv::Vec3d d = DirectionOf((u + 0.5) * 2 * CV_PI / size.width, lat);
      for (const cv::Vec3d& c : centres) {
        if (d.dot(c) >= limit) row[u] = cv::Vec3b(255, 255, 255);
      }
    }
  }
  return out;
}

ScriptedSphereDetector::ScriptedSphereDetector(std::vector<SphereObject> objects, int viewSize, int viewCount)
    : objects_(std::move(objects)), viewSize_(viewSize), viewCount_(viewCount) {
  spec.inputShapes = {{1, 3, viewSize, viewSize}};
}

bool ScriptedSphereDetector::ViewBox(const SphereObject& object, int frame, int k, cv::Rect2d& box) const {
  const double radius = object.radius(frame);
  if (radius <= 0) return false;
  const cv::Vec3d d = object.direction(frame);
  const double yaw = double(k) * 2 * CV_PI / viewCount_;
  // The view's camera frame: forward along its axis, right, up.
  const cv::Vec3d forward(std::cos(yaw), std::sin(yaw), 0), right(-std::sin(yaw), std::cos(yaw), 0), up(0, 0, 1);
  // Camera axes are x right, y down, z forward, hence the minus sign on up.
  auto camera = [&](const cv::Vec3d& w) { return cv::Vec3d(w.dot(right), -w.dot(up), w.dot(forward)); };
  const cv::Vec3d c = camera(d);
  if (c[2] < std::cos(80.0 * CV_PI / 180.0)) return false;  // too far from the axis
  // Points on the object's rim: along the local east and north.
  cv::Vec3d east = cv::Vec3d(0, 0, 1).cross(d);
  // At a pole the cross product vanishes, so a fixed axis replaces it before the division by its
  // norm.
  if (cv::norm(east) < 1e-9) east = cv::Vec3d(1, 0, 0);
  east /= cv::norm(east);
  const cv::Vec3d north = d.cross(east);
  std::vector<cv::Vec3d> points;
  for (int i = 0; i < 16; i++) {
    const double a = i * 2 * CV_PI / 16;
    const cv::Vec3d p = std::cos(radius) * d + std::sin(radius) * (std::cos(a) * east + std::sin(a) * north);
    points.push_back(camera(p));
  }
  // The model maps a direction to X / (Z + 0.85), so one 90 degrees off the axis lands at 0.425 S
  // / 0.85 = S / 2 from the centre, the view's edge.
  const double S = viewSize_, f = 0.425 * S;
  const cv::Matx33d K(f, 0, 0.5 * S, 0, f, 0.5 * S, 0, 0, 1);
  // This header shares the memory of points, which must stay unchanged until the projection is
  // done.
  cv::Mat pts(1, int(points.size()), CV_64FC3, points.data()), out;
  cv::omnidir::projectPoints(pts, out, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K, 0.85, cv::Vec4d(0, 0, 0, 0));
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  for (int i = 0; i < out.cols; i++) {
    const cv::Vec2d q = out.at<cv::Vec2d>(0, i);
    x0 = std::min(x0, q[0]);
    y0 = std::min(y0, q[1]);
    x1 = std::max(x1, q[0]);
    y1 = std::max(y1, q[1]);
  }
  x0 = std::max(x0, 0.0);
  y0 = std::max(y0, 0.0);
  x1 = std::min(x1, S - 1);
  y1 = std::min(y1, S - 1);
  // After clipping to the view, a sliver under 2 pixels counts as not showing.
  if (x1 - x0 < 2 || y1 - y0 < 2) return false;
  box = {x0, y0, x1 - x0, y1 - y0};
  return true;
}

int ScriptedSphereDetector::Detect(const cv::Mat&, std::vector<ObjectDetection>& detections, bool) {
  // The view number advances even when the call then fails.
  const int k = view_++;
  if (frame_ == fail_frame_) return fail_code_;
  for (size_t i = 0; i < objects_.size(); i++) {
    if (drop && drop(frame_, i)) continue;
    cv::Rect2d box;
    if (!ViewBox(objects_[i], frame_, k, box)) continue;
    ObjectDetection d;
    d.class_id = objects_[i].class_id;
    d.label = objects_[i].label;
    d.score = objects_[i].score;
    d.box = box;
    detections.push_back(d);
  }
  return 0;
}

}  // namespace bva::testing
