// Fixtures of the per-format template blender tests.
#pragma once

#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "synthcam/synth_camera.h"

namespace cor::formats_test {

// Two type-16 lenses back to back in a 960 × 480 frame.
inline std::string smallOffset() {
  return "2_240.000_240.000_240.000_0.000_0.000_0.000_240.000_720.000_240.000_0.000_0.000_180.000_"
         "960_480_528";
}

// A dual-fisheye frame (8-bit BGR, side by side) of a scene whose colours are
// linear in the viewing direction: smooth everywhere, poles included.
inline cv::Mat smoothDualFisheye() {
  cv::Mat scene(512, 1024, CV_8UC3);
  for (int y = 0; y < scene.rows; ++y) {
    for (int x = 0; x < scene.cols; ++x) {
      const cv::Vec3d d = synthcam::SceneDirection(x, y, scene.cols, scene.rows);
      scene.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uint8_t>(128 + 60 * d[0] + 20 * d[2]),
                                            cv::saturate_cast<uint8_t>(128 + 60 * d[1] - 30 * d[0]),
                                            cv::saturate_cast<uint8_t>(120 + 70 * d[2]));
    }
  }
  synthcam::Options o;
  o.offset = smallOffset();
  o.scene = scene;
  std::string error;
  auto cam = synthcam::SynthCamera::Create(o, error);
  EXPECT_TRUE(cam) << error;
  return cam ? cam->RenderFrame(0) : cv::Mat();
}

}  // namespace cor::formats_test
