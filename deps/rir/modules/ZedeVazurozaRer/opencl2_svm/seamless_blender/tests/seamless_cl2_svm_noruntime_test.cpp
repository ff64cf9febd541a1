// The shared-memory OpenCL seamless blender without an OpenCL runtime
// (RIR_OPENCL_RUNTIME=disabled): init reports the failure and every frame is
// refused without touching absent device objects.
#include <gtest/gtest.h>

#include "rir/gpu_availability.h"
#include "seamless_blender/seamless_blender_cl2_svm.h"
#include "seamless_test_util.h"

namespace cor {
namespace {

TEST(SvmBlenderWithoutOpenCl, InitFailsAndFramesAreRefused) {
  ASSERT_FALSE(rir::IsOpencl2Available());
  SeamlessBlenderCl2Svm b;
  seamtest::configure(b, 4);
  testing::internal::CaptureStderr();
  EXPECT_EQ(b.init(seamtest::smallOffset()), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("session create error! error:"), std::string::npos) << err;
  EXPECT_FALSE(b.oclReady());
  b.initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7);
  const cv::Mat frame(480, 960, CV_8UC1, cv::Scalar(80));
  EXPECT_EQ(b.setFrame(cv::InputArray(frame)), -1);
  EXPECT_EQ(b.setFrame(frame, frame), -1);
  ClImageSource texture;
  texture.glTexture = 3;
  texture.glTarget = 0xDE1;
  EXPECT_EQ(b.setFrame(std::vector<ClImageSource>{texture}), -1);
  EXPECT_EQ(b.InitSrcImageTex(960, 480, 1).code, -40);
  EXPECT_EQ(b.GenFish2LineMap().code, -40);
  cv::Mat map;
  b.getFish2SphereMap(map);
  b.setFisheye2SphereMap(map.clone());  // the CPU state takes it; nothing on a device
  cv::Mat l, r;
  EXPECT_EQ(b.MapLineImage(l, r).code, -40);
}

}  // namespace
}  // namespace cor
