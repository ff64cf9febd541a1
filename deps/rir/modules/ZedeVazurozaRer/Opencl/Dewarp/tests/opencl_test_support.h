// What the OpenCL kernel tests share: the check that OpenCL really is in use,
// host/device copies and the panorama direction map.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/core.hpp>
#include <opencv2/core/ocl.hpp>

namespace cor::ocl_test {

// Without a device every kernel would fail and OpenCV would quietly run its
// own code on the CPU, so each test starts by asserting both.
class OpenclTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cv::ocl::useOpenCL()) << "OpenCL is not in use (OPENCV_OPENCL_DEVICE=:CPU:?)";
    ASSERT_NE(cv::ocl::Device::getDefault().ptr(), nullptr) << "no default OpenCL device";
  }
  // Work still queued when a test program ends would run on PoCL's device
  // thread while the process's exit handlers tear LLVM down: each test ends
  // its own OpenCL work.
  void TearDown() override {
    if (cv::ocl::useOpenCL()) cv::ocl::finish();
  }
};

inline cv::UMat up(const cv::Mat& m) {
  cv::UMat u;
  m.copyTo(u);
  return u;
}

inline cv::Mat down(const cv::UMat& u) {
  cv::Mat m;
  u.copyTo(m);
  return m;
}

inline double maxDiff(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_INF); }

// θ = π·row / (H − 1), φ = 2π − 2π·col / W: (sin θ cos φ, sin θ sin φ, cos θ).
inline cv::Mat directionMap(int W, int H) {
  constexpr double kPi = 3.14159265358979323846;
  cv::Mat d(H, W, CV_32FC3);
  for (int i = 0; i < H; ++i)
    for (int j = 0; j < W; ++j) {
      const double t = kPi * i / (H - 1), p = 2 * kPi - 2 * kPi * j / W;
      d.at<cv::Vec3f>(i, j) = {static_cast<float>(std::sin(t) * std::cos(p)),
                               static_cast<float>(std::sin(t) * std::sin(p)),
                               static_cast<float>(std::cos(t))};
    }
  return d;
}

}  // namespace cor::ocl_test
