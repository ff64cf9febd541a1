// Built without CUDA (WITH_CUDA=OFF): the CUDA device tests cannot run.
#include <gtest/gtest.h>

#include "rir/gpu_availability.h"

TEST(CudaBuild, CudaIsNotAvailable) { EXPECT_FALSE(rir::IsCudaAvailable()); }

TEST(CudaBuild, DeviceTests) {
  GTEST_SKIP() << "built with WITH_CUDA=OFF (no nvcc): the CUDA device layer is not compiled";
}
