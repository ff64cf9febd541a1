// The OpenCL renderer on the machine's OpenCL runtime (PoCL here) against the
// CPU renderer on the same cube map and orientations.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "steadix/steadixPro.h"
#include "steadix/steadix_opencl.h"
#include "steadix_gpu_test_util.h"

namespace steadix {
namespace {

const float kIdentity[4] = {0, 0, 0, 1};

struct Pair {
  SteadixRender cpu;
  opencl2::SteadixRender ocl;
  std::shared_ptr<GyroStabilizer> gyro = test::GpuTestGyro();

  Pair() {
    cpu.SetSharedResource(gyro);
    ocl.SetSharedResource(gyro);
  }
  void InitLens(const FisheyeModel& m, int size, float focal) {
    cpu.InitLens(m, test::kGpuStitcherRotation, size, focal);
    ocl.InitLens(m, test::kGpuStitcherRotation, size, focal);
  }
  // One horizontal map from each; the OpenCL one must have run on the device.
  void ExpectHorizontalAgrees(int rows, int cols, double t, double s) {
    SCOPED_TRACE(testing::Message() << rows << " x " << cols << " at " << t);
    const Eigen::Quaterniond rmi(Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 1, 0).normalized()));
    const Quatf rmiF = test::ToQuatf(rmi);
    cv::Mat a(rows, cols, CV_32FC2, cv::Scalar(-1, -1)), b(rows, cols, CV_32FC2);
    ocl.ComputeMap(a, kIdentity, &rmiF.x, t, s, true);
    ASSERT_TRUE(ocl.LastMapOnDevice()) << "the OpenCL path did not run";
    cpu.ComputeMap(b, kIdentity, &rmiF.x, t, s, true);
    const FramePreparation frame = PrepareFrame(*gyro, rows, cols, kIdentity, &rmiF.x, t, s);
    test::ExpectMapsAgree(a, b, frame, cpu.CubeMap());
  }
};

TEST(SteadixOpenclTest, HorizontalMapsEqualTheCpuMaps) {
  Pair p;
  p.InitLens(test::GpuTestLens(), 64, 0.95f);
  const struct {
    int rows, cols;
  } sizes[] = {{128, 256}, {64, 512}, {2, 16}};
  // Each size several frames in a row; every size change rebuilds the map image.
  for (const auto& size : sizes) {
    for (double t : {0.5, 0.8, 1.1}) p.ExpectHorizontalAgrees(size.rows, size.cols, t, 0.05);
  }
  // A new lens and cube size after the first maps: new device faces.
  p.InitLens(test::GpuTestLens(1), 32, 0.9f);
  p.ExpectHorizontalAgrees(128, 256, 0.7, 0.04);
  p.ExpectHorizontalAgrees(128, 256, 0.9, 0.04);
}

TEST(SteadixOpenclTest, EmptyMapIsTheDefaultSize) {
  Pair p;
  p.InitLens(test::GpuTestLens(), 32, 0.95f);
  cv::Mat map;
  p.ocl.ComputeMap(map, kIdentity, kIdentity, 0.5, 0.05, true);
  ASSERT_TRUE(p.ocl.LastMapOnDevice());
  EXPECT_EQ(map.size(), cv::Size(kDefaultMapCols, kDefaultMapRows));
  EXPECT_EQ(map.type(), CV_32FC2);
}

TEST(SteadixOpenclTest, VerticalMapsEqualTheCpuExactly) {
  Pair p;
  p.InitLens(test::GpuTestLens(), 64, 0.95f);
  for (double t : {0.5, 0.9}) {
    cv::Mat a(64, 128, CV_32FC2), b(64, 128, CV_32FC2);
    p.ocl.ComputeMap(a, kIdentity, kIdentity, t, 0.05, false);
    p.cpu.ComputeMap(b, kIdentity, kIdentity, t, 0.05, false);
    EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
  }
  EXPECT_FALSE(p.ocl.LastMapOnDevice());
}

// The map service of platform 3 gives the OpenCL renderers.
TEST(SteadixOpenclTest, ServiceMapsComeFromTheDevice) {
  auto service = CreateRenderPro(2, kPlatformOpenCL2);
  ASSERT_NE(service, nullptr);
  service->InitLenses({std::make_shared<FisheyeImageModel>(test::GpuTestLens()),
                       std::make_shared<FisheyeImageModel>(test::GpuTestLens(1))},
                      test::kGpuStitcherRotation, 32, 0.95f);
  service->SetSharedResource(test::GpuTestGyro());
  cv::Mat map;
  service->ComputeMaps(map, kIdentity, kIdentity, 1, 0.5, 0.05, true);
  auto ocl = std::dynamic_pointer_cast<opencl2::SteadixRender>(service->Renderer(1));
  ASSERT_NE(ocl, nullptr);
  EXPECT_TRUE(ocl->LastMapOnDevice());
  EXPECT_GT(cv::countNonZero(map.reshape(1)), 0);
}

}  // namespace
}  // namespace steadix
