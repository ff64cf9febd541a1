// Helpers of the OpenCL colour tests: host / device copies, a check that
// OpenCV really runs OpenCL (not its CPU fallback), and the largest
// differences between images.
#pragma once

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/core/ocl.hpp>

namespace cor::ocltest {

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

// Skips nothing: a test without an OpenCL device fails here.
class OpenclTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cv::ocl::haveOpenCL());
    ASSERT_TRUE(cv::ocl::useOpenCL());
    ASSERT_TRUE(cv::ocl::Device::getDefault().available())
        << "no OpenCL device (OPENCV_OPENCL_DEVICE=:CPU: selects PoCL)";
  }
};

// Largest |a − b| over every element (as doubles).
inline double maxAbsDiff(const cv::Mat& a, const cv::Mat& b) {
  return cv::norm(a, b, cv::NORM_INF);
}

// Largest |a − b| / max(1, |b|) over every float element.
inline double maxRelDiff(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat fa = a.reshape(1), fb = b.reshape(1);
  double worst = 0;
  for (int i = 0; i < fa.rows; ++i) {
    for (int j = 0; j < fa.cols; ++j) {
      const double x = fa.at<float>(i, j), y = fb.at<float>(i, j);
      worst = std::max(worst, std::abs(x - y) / std::max(1.0, std::abs(y)));
    }
  }
  return worst;
}

}  // namespace cor::ocltest
