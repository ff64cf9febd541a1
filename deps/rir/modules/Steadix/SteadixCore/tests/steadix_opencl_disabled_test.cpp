// Without an OpenCL runtime (RIR_OPENCL_RUNTIME=disabled, set for this
// program) the OpenCL renderer logs its failure and computes the CPU map.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "steadix/steadix_opencl.h"
#include "steadix_gpu_test_util.h"

namespace steadix {
namespace {

// Runs the OpenCL renderer with its runtime switched off and compares it with the CPU renderer on
// the same gyro and lens. This initialiser sets the variable before a test body can create a
// renderer.
const int kDisabled = setenv("RIR_OPENCL_RUNTIME", "disabled", 1);
const float kIdentity[4] = {0, 0, 0, 1};

size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST(SteadixOpenclDisabledTest, EveryMapLogsAndFallsBackToTheCpu) {
  SteadixRender cpu;
  opencl2::SteadixRender ocl;
  auto gyro = test::GpuTestGyro();
  cpu.SetSharedResource(gyro);
  ocl.SetSharedResource(gyro);
  cpu.InitLens(test::GpuTestLens(), test::kGpuStitcherRotation, 32, 0.95f);
  ocl.InitLens(test::GpuTestLens(), test::kGpuStitcherRotation, 32, 0.95f);
  // Stdout is captured anew for each time, so a count of 1 in both rounds means the failure is
  // logged per map, not just once per renderer.
  for (double t : {0.5, 0.6}) {
    // The -1 fill in a keeps an unwritten map from passing by chance.
    cv::Mat a(32, 64, CV_32FC2, cv::Scalar(-1, -1)), b(32, 64, CV_32FC2);
    testing::internal::CaptureStdout();
    ocl.ComputeMap(a, kIdentity, kIdentity, t, 0.05, true);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ocl.LastMapOnDevice());
    const size_t create = out.find("oclSess_->create failed!"), init = out.find("InitOcl failed!");
    EXPECT_EQ(Count(out, "oclSess_->create failed!"), 1u) << out;
    EXPECT_EQ(Count(out, "InitOcl failed!"), 1u) << out;
    EXPECT_LT(create, init) << out;
    cpu.ComputeMap(b, kIdentity, kIdentity, t, 0.05, true);
    EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
  }
}

}  // namespace
}  // namespace steadix
