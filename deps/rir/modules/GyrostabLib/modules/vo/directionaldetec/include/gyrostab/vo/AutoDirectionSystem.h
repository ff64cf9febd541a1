// Automatic direction detection: a small visual odometry that tells, for each
// processed instant of a clip, in which direction the camera travels. Built
// from the clip's lens offset text and the size of the images it is fed; each
// processFrames call hands it the grey image of each lens (one or two) and
// the gyro attitude of that instant, and the recorded history answers
// direction queries at any time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <opencv2/core.hpp>

#include "gyrostab/vo/auto_direction_detect.h"
#include "gyrostab/vo/frame.h"

namespace cor::autodirection {

class System {
 public:
  System(const std::string& offset, int32_t width, int32_t height);
  ~System();

  // Parses the offset and builds the detector (none when the text has no
  // lens). An unsupported lens model throws std::runtime_error.
  void init(const std::string& offset, int32_t width, int32_t height);

  // One step with frames[0] (first lens) and frames[1] (second lens, when
  // present); returns the motion direction and records it. Without a detector
  // (or without a first frame) returns zero and records nothing. A track type
  // other than 0 and 1 raises cv::Exception.
  Eigen::Vector3d processFrames(const std::vector<FramePtr>& frames, const Eigen::Quaterniond& attitude);

  // (2 pi - atan2(y, x), pi / 2 - asin(z)) of getDirectionAt.
  Eigen::Vector2d GetDirectionAngles(double time, bool horizontalOnly) const;
  // Interpolated along the great circle between the recorded steps; the zero
  // direction when nothing is recorded.
  Eigen::Vector3d getDirectionAt(double time, bool horizontalOnly) const;
  Eigen::Quaterniond getDirectionRotationAt(double time, bool horizontalOnly) const;
  // The zero direction with fewer than two recorded steps.
  Eigen::Vector3d getAxisDirectionAt(double time, bool horizontalOnly) const;
  Eigen::Quaterniond getAxisRotationAt(double time, bool horizontalOnly) const;

  // History buffer: int64 magic 10001, int32 size 56 n + 16, int32 n, then n
  // timestamps, n directions and n axis directions (doubles). serialize
  // allocates it with malloc when *buffer is null (the caller frees it) and
  // returns its size, else 0.
  int32_t serialize(uint8_t** buffer) const;
  static int32_t serializedSize(uint8_t** buffer);
  // Restores the histories from a buffer of serialize; 0 (nothing changed)
  // for a null buffer, another magic, a negative count or a count that does
  // not match the size field. The detector is replaced by a fresh one that
  // keeps the cameras and mount rotations.
  int32_t deserialize(uint8_t** buffer);

  void clearHistory();
  void setImageSize(int32_t width, int32_t height);
  void createCircleMask(int32_t width, int32_t height);
  void selectLensMask(bool secondLens);
  void excludeMaskRegions(const cv::Mat& firstMask, const cv::Mat& secondMask);

  // 1: optical-flow tracking; 0: descriptor matching.
  int32_t trackType = 1;
  std::shared_ptr<AutoDirectionDetect> detector;
  std::vector<double> timestamps;
  std::vector<Eigen::Vector3d> directions;
  std::vector<Eigen::Vector3d> axisDirections;

 private:
  // Last index whose timestamp is at most t (0 before timestamps[1]); n >= 2.
  size_t findStep(double t) const;
};

}  // namespace cor::autodirection
