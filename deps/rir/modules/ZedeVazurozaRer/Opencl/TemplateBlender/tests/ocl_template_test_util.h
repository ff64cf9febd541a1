// Fixtures of the OpenCL template blender tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>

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

// A dual-fisheye frame (8-bit BGR, side by side, lens centres (240, 240)
// and (720, 240), radius 240) of a scene whose colours are linear in the
// viewing direction: both lenses see one colour per direction. Outside 0.97
// of each image circle the picture is continued radially from that circle, so
// that samplers a pixel apart never straddle the circle's dark edge.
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
    if (!cam) return cv::Mat();
    const cv::Mat raw = cam->RenderFrame(0);
    cv::Mat mx(raw.size(), CV_32F), my(raw.size(), CV_32F);
    const float r = 0.97f * 240.0f;
    for (int y = 0; y < raw.rows; ++y) {
      for (int x = 0; x < raw.cols; ++x) {
        const float cx = x < 480 ? 240.0f : 720.0f, cy = 240.0f;
        const float dx = x - cx, dy = y - cy, d = std::sqrt(dx * dx + dy * dy);
        const float k = d > r ? r / d : 1.0f;
        mx.at<float>(y, x) = cx + dx * k;
        my.at<float>(y, x) = cy + dy * k;
      }
    }
    cv::Mat out;
    cv::remap(raw, out, mx, my, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return out;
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
