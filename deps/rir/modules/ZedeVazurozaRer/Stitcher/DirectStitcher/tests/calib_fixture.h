// Shared set-up of the direct calibration tests: synthetic camera frames and
// their truth records, with each lens cut into its own image.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "DirectStitcher/OffsetScoring.h"
#include "synthcam/synth_camera.h"

namespace calib_test {

inline synthcam::SynthCamera makeCamera(int frames = 1, std::vector<cv::Vec3d> gains = {},
                                        int sceneWidth = 2048) {
  synthcam::Options o;
  o.frames = frames;
  o.sceneWidth = sceneWidth;
  o.gains = std::move(gains);
  if (frames > 1) {
    o.rotateAxis = cv::Vec3d(0.3, 1.0, 0.2);
    o.rotateDegPerSecond = 600.0;
  }
  std::string error;
  auto cam = synthcam::SynthCamera::Create(o, error);
  EXPECT_TRUE(cam.has_value()) << error;
  return *cam;
}

// The truth record with each lens in its own half-frame image.
inline cor::LensOffset lensLocalRecord(const std::string& text) {
  cor::LensOffset r;
  EXPECT_TRUE(cor::PrepareSideBySideRecord(text, r));
  return r;
}

inline std::vector<cv::Mat> lensImages(const cv::Mat& frame) {
  const int half = frame.cols / 2;
  return {frame(cv::Rect(0, 0, half, frame.rows)).clone(),
          frame(cv::Rect(half, 0, half, frame.rows)).clone()};
}

}  // namespace calib_test
