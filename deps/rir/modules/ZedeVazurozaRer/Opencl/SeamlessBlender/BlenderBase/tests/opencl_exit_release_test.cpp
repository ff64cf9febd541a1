// At exit, the OpenCL seamless blender's kernels and programs stay alive:
// nothing of OpenCL is released while the process runs its static
// destructors, when parts of the OpenCL runtime may already be gone. A child
// process loads OpenCV's OpenCL layer over a probe library that ends the
// process at any release once the child's exit has begun.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstdio>

#include <opencv2/core/ocl.hpp>

#include "OpenclSeamlessBlender/OpenclSeamlessBlenderFormats.h"
#include "../../../../SeamlessBlender/BlenderBase/tests/seamless_test_util.h"

namespace {

void armProbe() {
  void* probe = dlopen(COR_OPENCL_EXIT_PROBE, RTLD_LAZY | RTLD_NOLOAD);
  auto arm = probe ? reinterpret_cast<void (*)()>(dlsym(probe, "cor_exit_probe_arm")) : nullptr;
  if (arm) arm();
}

// The child: one blend of the BGR blender (its seam, map and blend
// programs), then an exit whose first handler arms the probe. Codes: 0 clean,
// 2 not measured (the probe not in use or no device), 3 a release at exit.
void blendThenExit() {
  setenv("OPENCV_OPENCL_RUNTIME", COR_OPENCL_EXIT_PROBE, 1);
  if (!cv::ocl::useOpenCL() || cv::ocl::Device::getDefault().ptr() == nullptr ||
      dlopen(COR_OPENCL_EXIT_PROBE, RTLD_LAZY | RTLD_NOLOAD) == nullptr) {
    std::fprintf(stderr, "no OpenCL device through the probe\n");
    std::_Exit(2);
  }
  {
    cor::OpenclSeamlessBlenderBGR b;
    b.setBlenderType(2);
    b.setPanoramaSize(800, 400);
    b.setBlendWidth(16.0f);
    b.setBeltScaleLevel(0);
    b.setLensImageSize(960, 480);
    b.setSeamMode(9);
    if (b.init(cor::seamtest::smallOffset()) != 0) std::_Exit(2);
    synthcam::Options o;
    o.scene = cor::seamtest::smoothScene();
    cv::UMat frame, pano(400, 800, CV_8UC3, cv::Scalar::all(0));
    cor::seamtest::renderFrame(o).copyTo(frame);
    if (b.blendFrame(frame, pano) != 0) std::_Exit(2);
  }
  // Registered after every cache of the blender was made, so it runs before
  // their destructors would.
  std::atexit(armProbe);
  std::exit(0);
}

TEST(OpenclExitRelease, NothingIsReleasedDuringStaticDestruction) {
  // A fresh process: OpenCV must meet the probe at its first OpenCL call.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(blendThenExit(), testing::ExitedWithCode(0), "");
}

}  // namespace
