// A lens, a moving stabiliser and the comparison of a GPU map with the CPU's
// for the GPU back-end tests.
#pragma once

#include <cmath>
#include <memory>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "steadix/steadix.h"
#include "steadix_test_util.h"

namespace steadix::test {

inline const float kGpuStitcherRotation[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};

inline FisheyeImageModel GpuTestLens(int variant = 0) {
  return variant == 0 ? FisheyeImageModel(16, 480, 480, 480, 0, 0, 0, 960, 960)
                      : FisheyeImageModel(16, 470, 490, 460, 10, -5, 3, 960, 960);
}

// Turning about a tilted axis at 2 rad/s over [0, 2] s.
inline std::shared_ptr<GyroStabilizer> GpuTestGyro() {
  const Eigen::Vector3d axis = Eigen::Vector3d(0.3, -0.5, 0.8).normalized();
  return PlantedPath([axis](double t) { return Eigen::Quaterniond(Eigen::AngleAxisd(2.0 * t, axis)); },
                     0.0, 2.0, 0.002);
}

// The CPU's first-lookup weight of map element (i, j).
inline float FirstLookupWeight(const FramePreparation& frame, const Cubic2FisheyeMap& cube, int i,
                               int j, int rows, int cols) {
  const Eigen::Vector3d d = MapDirection(i, j, rows, cols);
  const float df[3] = {float(d.x()), float(d.y()), float(d.z())};
  float p[3];
  QuatRotate(frame.r_m_f0, df, p);
  return cube.LookupDirection(p).w;
}

// u and v within 1e-4 where both maps are non-zero; a zero in one map only
// where the CPU's first-lookup weight is below 1e-3.
inline void ExpectMapsAgree(const cv::Mat& gpu, const cv::Mat& cpu, const FramePreparation& frame,
                            const Cubic2FisheyeMap& cube) {
  ASSERT_EQ(gpu.type(), CV_32FC2);
  ASSERT_EQ(gpu.size(), cpu.size());
  int compared = 0, badValue = 0, badMask = 0;
  for (int i = 0; i < cpu.rows; ++i) {
    for (int j = 0; j < cpu.cols; ++j) {
      const cv::Vec2f g = gpu.at<cv::Vec2f>(i, j), c = cpu.at<cv::Vec2f>(i, j);
      const bool gz = g[0] == 0 && g[1] == 0, cz = c[0] == 0 && c[1] == 0;
      if (!gz && !cz) {
        ++compared;
        if (std::fabs(g[0] - c[0]) > 1e-4f || std::fabs(g[1] - c[1]) > 1e-4f) {
          if (++badValue < 5) ADD_FAILURE() << "(" << i << ", " << j << ") gpu " << g << " cpu " << c;
        }
      } else if (gz != cz && FirstLookupWeight(frame, cube, i, j, cpu.rows, cpu.cols) >= 1e-3f) {
        if (++badMask < 5) ADD_FAILURE() << "zero mask differs at (" << i << ", " << j << ")";
      }
    }
  }
  EXPECT_EQ(badValue, 0);
  EXPECT_EQ(badMask, 0);
  EXPECT_GT(compared, 0);
}

}  // namespace steadix::test
