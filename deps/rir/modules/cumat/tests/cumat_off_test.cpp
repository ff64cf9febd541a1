// Built without CUDA (WITH_CUDA=OFF): GPU matrices are not compiled.
#include <gtest/gtest.h>

TEST(CUMatBuild, DeviceTests) {
  GTEST_SKIP() << "built with WITH_CUDA=OFF (no nvcc): the GPU matrix module is not compiled";
}
