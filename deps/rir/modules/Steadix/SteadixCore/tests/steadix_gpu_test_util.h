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

// A CPU renderer and a GPU renderer on the same lens and stabiliser.
template <class GpuRender>
struct CpuGpuPair {
  SteadixRender cpu;
  GpuRender gpu;
  std::shared_ptr<GyroStabilizer> gyro = GpuTestGyro();

  CpuGpuPair() {
    cpu.SetSharedResource(gyro);
    gpu.SetSharedResource(gyro);
  }
  void InitLens(const FisheyeModel& m, int size, float focal) {
    cpu.InitLens(m, kGpuStitcherRotation, size, focal);
    gpu.InitLens(m, kGpuStitcherRotation, size, focal);
  }
  // One horizontal map from each; the GPU one must have run on the device.
  void ExpectHorizontalAgrees(int rows, int cols, double t, double s) {
    SCOPED_TRACE(testing::Message() << rows << " x " << cols << " at " << t);
    static const float kIdentity[4] = {0, 0, 0, 1};
    const Eigen::Quaterniond rmi(Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 1, 0).normalized()));
    const Quatf rmiF = ToQuatf(rmi);
    cv::Mat a(rows, cols, CV_32FC2, cv::Scalar(-1, -1)), b(rows, cols, CV_32FC2);
    gpu.ComputeMap(a, kIdentity, &rmiF.x, t, s, true);
    ASSERT_TRUE(gpu.LastMapOnDevice()) << "the GPU path did not run";
    cpu.ComputeMap(b, kIdentity, &rmiF.x, t, s, true);
    const FramePreparation frame = PrepareFrame(*gyro, rows, cols, kIdentity, &rmiF.x, t, s);
    ExpectMapsAgree(a, b, frame, cpu.CubeMap());
  }
  // Sizes 128 × 256, 64 × 512 and 2 × 16, several frames each, then a new lens
  // and cube size after the first maps.
  void ExpectSizesAndNewLensAgree() {
    InitLens(GpuTestLens(), 64, 0.95f);
    const int sizes[][2] = {{128, 256}, {64, 512}, {2, 16}};
    for (const auto& size : sizes) {
      for (double t : {0.5, 0.8, 1.1}) ExpectHorizontalAgrees(size[0], size[1], t, 0.05);
    }
    InitLens(GpuTestLens(1), 32, 0.9f);
    ExpectHorizontalAgrees(128, 256, 0.7, 0.04);
    ExpectHorizontalAgrees(128, 256, 0.9, 0.04);
  }
  // Vertical maps are the CPU's, exactly, and never touch the device.
  void ExpectVerticalEqualsCpu() {
    static const float kIdentity[4] = {0, 0, 0, 1};
    InitLens(GpuTestLens(), 64, 0.95f);
    for (double t : {0.5, 0.9}) {
      cv::Mat a(64, 128, CV_32FC2), b(64, 128, CV_32FC2);
      gpu.ComputeMap(a, kIdentity, kIdentity, t, 0.05, false);
      cpu.ComputeMap(b, kIdentity, kIdentity, t, 0.05, false);
      EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
    }
    EXPECT_FALSE(gpu.LastMapOnDevice());
  }
};

}  // namespace steadix::test
