// One lens image of one instant and what the direction detector learns about
// it: features, their landmark ids and world bearings, the motion state and,
// in the descriptor-matching mode, descriptors.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <opencv2/core.hpp>

namespace cor {

// Motion state of a frame. `attitude` is the lens orientation: a lens-frame
// bearing b becomes the world bearing attitude.conjugate() * b.
struct MotionState {
  Eigen::Vector3d position = Eigen::Vector3d::Zero();
  Eigen::Vector3d velocity = Eigen::Vector3d::Zero();
  Eigen::Quaterniond attitude = Eigen::Quaterniond::Identity();
  Eigen::Vector3d auxiliary = Eigen::Vector3d::Zero();
};

struct TimedMotionState {
  double timestamp = 0.0;
  MotionState state;
};

// " velocity: " v " postion: " p " attitude: " w x y z, then an end of line.
std::ostream& operator<<(std::ostream& os, const MotionState& s);
// The timestamp and a space, then the state.
std::ostream& operator<<(std::ostream& os, const TimedMotionState& s);

struct Frame {
  Frame(const cv::Mat& grey, double time) : image(grey), timestamp(time) {}

  cv::Mat image;  // 8-bit grey, shared with the caller
  double timestamp = 0.0;
  // Optical flow: (x, y, -inf) per feature. Matching: the lens-frame
  // viewing direction the camera returned.
  std::vector<Eigen::Vector3d> keypoints;
  std::vector<int64_t> landmarkIds;  // one per keypoint; -1 in the matching mode
  std::map<int64_t, Eigen::Vector3d> worldBearings;
  // Matching: descriptor row k belongs to keypoints[keypointRows[k]].
  std::vector<int32_t> keypointRows;
  MotionState state;
  cv::Mat descriptors;
  bool isKeyFrame = false;
};

using FramePtr = std::shared_ptr<Frame>;

}  // namespace cor
