// Fixtures of the OpenCL template blender tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/core/ocl.hpp>

#include "synthcam/synth_camera.h"

namespace cor::ocl_template_test {

// Every test compares device results: OpenCL must really be in use, or a
// silent CPU fallback could pass for a device result.
class OclTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cv::ocl::haveOpenCL());
    cv::ocl::setUseOpenCL(true);
    ASSERT_TRUE(cv::ocl::useOpenCL());
    ASSERT_TRUE(cv::ocl::Device::getDefault().available());
  }
};

// Two lenses back to back in a 960 × 480 frame; the last token carries the
// camera type (bits 8 to 15) and the lens type (low byte).
inline std::string smallOffset(int lensType = 16) {
  return "2_240.000_240.000_240.000_0.000_0.000_0.000_240.000_720.000_240.000_0.000_0.000_180.000_"
         "960_480_" +
         std::to_string(512 + lensType);
}

// A dual-fisheye frame (8-bit BGR, side by side) of a scene whose colours are
// linear in the viewing direction: smooth everywhere, poles included.
inline cv::Mat smoothDualFisheye() {
  static const cv::Mat frame = [] {
    cv::Mat scene(512, 1024, CV_8UC3);
    for (int y = 0; y < scene.rows; ++y) {
      for (int x = 0; x < scene.cols; ++x) {
        const cv::Vec3d d = synthcam::SceneDirection(x, y, scene.cols, scene.rows);
        scene.at<cv::Vec3b>(y, x) =
            cv::Vec3b(cv::saturate_cast<uint8_t>(128 + 60 * d[0] + 20 * d[2]),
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
  }();
  return frame;
}

inline double maxDiff(cv::InputArray a, cv::InputArray b) {
  cv::Mat x = a.getMat(), y = b.getMat();
  if (x.size() != y.size() || x.type() != y.type()) return 1e9;
  return cv::norm(x, y, cv::NORM_INF);
}

// Largest difference over the rows first..last − 1 of two images.
inline double maxDiffRows(cv::InputArray a, cv::InputArray b, int first, int last) {
  cv::Mat x = a.getMat(), y = b.getMat();
  return maxDiff(x.rowRange(first, last), y.rowRange(first, last));
}

inline cv::UMat toDevice(const cv::Mat& m) {
  cv::UMat u;
  m.copyTo(u);
  return u;
}

}  // namespace cor::ocl_template_test
