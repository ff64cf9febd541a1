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
using Pair = test::CpuGpuPair<opencl2::SteadixRender>;

TEST(SteadixOpenclTest, HorizontalMapsEqualTheCpuMaps) {
  Pair p;
  p.ExpectSizesAndNewLensAgree();
}

TEST(SteadixOpenclTest, EmptyMapIsTheDefaultSize) {
  Pair p;
  p.InitLens(test::GpuTestLens(), 32, 0.95f);
  cv::Mat map;
  p.gpu.ComputeMap(map, kIdentity, kIdentity, 0.5, 0.05, true);
  ASSERT_TRUE(p.gpu.LastMapOnDevice());
  EXPECT_EQ(map.size(), cv::Size(kDefaultMapCols, kDefaultMapRows));
  EXPECT_EQ(map.type(), CV_32FC2);
}

TEST(SteadixOpenclTest, VerticalMapsEqualTheCpuExactly) {
  Pair p;
  p.ExpectVerticalEqualsCpu();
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
