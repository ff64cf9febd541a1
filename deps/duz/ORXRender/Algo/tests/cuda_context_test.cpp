// The CUDA context calls over the stand-in driver library of the CUDA
// loader's tests, found as "libcuda.so.1" on the library path: a pushed
// context is current on its thread and gone after the pop.
#include <gtest/gtest.h>

#include <thread>

#include "Algo/CvUtil.h"

namespace orxrender {
namespace {

TEST(CudaContextOverAStandInDriver, PushMakesCurrentAndPopRemoves) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(GetCurrentCudaContext(), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("Cannot load libcuda.so.1"), std::string::npos) << err;
  void* const a = reinterpret_cast<void*>(0x1000);
  void* const b = reinterpret_cast<void*>(0x2000);
  ASSERT_TRUE(PushCudaContext(a));
  EXPECT_EQ(GetCurrentCudaContext(), a);
  ASSERT_TRUE(PushCudaContext(b));
  EXPECT_EQ(GetCurrentCudaContext(), b);
  // Contexts are per thread: another thread has none.
  void* elsewhere = a;
  std::thread([&elsewhere] { elsewhere = GetCurrentCudaContext(); }).join();
  EXPECT_EQ(elsewhere, nullptr);
  PopCudaContext();
  EXPECT_EQ(GetCurrentCudaContext(), a);
  PopCudaContext();
  EXPECT_EQ(GetCurrentCudaContext(), nullptr);
}

}  // namespace
}  // namespace orxrender
