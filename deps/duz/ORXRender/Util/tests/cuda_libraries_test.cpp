// CUDA library loading on a machine without an NVIDIA driver: the driver
// table stays absent with "Cannot load libcuda.so.1" on standard error and
// "load cuda result: -1" in the log, each user loads once, and a CUDA frame
// finds no loader.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "Util/CudaLibraries.h"
#include "av_toolbox/frame_util.h"
#include "av_toolbox/media_sample.h"

#if COR_WITH_CUDA
#include "Media/TextureLoader/CudaNV12TextureLoader.h"
#endif
#include "Media/TextureLoader/Nv12TextureLoader.h"
#include "Media/TextureLoader/RgbTextureLoader.h"
#include "Media/TextureLoader/Yuv420pTextureLoader.h"

namespace orxrender {
namespace {

struct Output {
  std::string out, err;
};

template <typename F>
Output capture(F f) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  f();
  Output o;
  o.err = testing::internal::GetCapturedStderr();
  o.out = testing::internal::GetCapturedStdout();
  return o;
}

TEST(CudaLibraries, MissingDriverLeavesTheTableAbsent) {
  CudaLibraries user;
  const Output first = capture([&] { LoadCudaOnce(user); });
  EXPECT_NE(first.err.find("Cannot load libcuda.so.1\n"), std::string::npos) << first.err;
  EXPECT_NE(first.out.find("load cuda result: -1"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("load cuda runtime result: "), std::string::npos) << first.out;
  EXPECT_LT(first.out.find("load cuda result: "), first.out.find("load cuda runtime result: "));
  EXPECT_EQ(user.driver, nullptr);
  EXPECT_FALSE(user.Loaded());
  // Once per user: a second call loads nothing and prints nothing.
  const Output second = capture([&] { LoadCudaOnce(user); });
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(second.out, "");
  // Another user keeps its own pair and loads again.
  CudaLibraries other;
  const Output third = capture([&] { LoadCudaOnce(other); });
  EXPECT_NE(third.out.find("load cuda result: -1"), std::string::npos);
  // A runtime table, when this machine's runtime loads, is complete.
  if (user.runtime) {
    EXPECT_NE(user.runtime->cudaGraphicsGLRegisterImage, nullptr);
    EXPECT_NE(user.runtime->cudaMemGetInfo, nullptr);
  }
}

TEST(CudaLibraries, LoadingTwiceReplacesTheTable) {
  CudaDriverFunctions* driver = nullptr;
  capture([&] {
    EXPECT_EQ(LoadCudaDriverFunctions(driver), -1);
    EXPECT_EQ(LoadCudaDriverFunctions(driver), -1);
  });
  EXPECT_EQ(driver, nullptr);
}

TEST(CudaLibraries, DriverTableIsCompleteOrAbsent) {
  const char* const full[] = {FAKE_CUDA_FULL, nullptr};
  const char* const partial[] = {FAKE_CUDA_PARTIAL, nullptr};
  CudaDriverFunctions* driver = nullptr;
  Output o = capture([&] { EXPECT_EQ(LoadCudaDriverFunctions(driver, full), 0); });
  EXPECT_EQ(o.err, "");
  ASSERT_NE(driver, nullptr);
  EXPECT_NE(driver->cuCtxPushCurrent_v2, nullptr);
  EXPECT_NE(driver->cuCtxGetDevice, nullptr);
  EXPECT_NE(driver->cuGetErrorString, nullptr);
  EXPECT_NE(driver->module, nullptr);
  // The library loads but lacks an entry point: the table goes away.
  o = capture([&] { EXPECT_EQ(LoadCudaDriverFunctions(driver, partial), -1); });
  EXPECT_EQ(o.err, "Cannot load cuCtxGetDevice\n");
  EXPECT_EQ(driver, nullptr);
}

TEST(CudaLibraries, FreeingATableKeepsItsLibraryLoaded) {
  const char* const full[] = {FAKE_CUDA_FULL, nullptr};
  CudaDriverFunctions* driver = nullptr;
  capture([&] { EXPECT_EQ(LoadCudaDriverFunctions(driver, full), 0); });
  ASSERT_NE(driver, nullptr);
  FreeCudaDriverFunctions(driver);
  EXPECT_EQ(driver, nullptr);
  FreeCudaDriverFunctions(driver);  // null stays null
  EXPECT_EQ(driver, nullptr);
  void* still = dlopen(FAKE_CUDA_FULL, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(still, nullptr);
  if (still) dlclose(still);
  // A user frees its own pair when it ends.
  {
    CudaLibraries user;
    capture([&] { LoadCudaOnce(user); });
    capture([&] { LoadCudaDriverFunctions(user.driver, full); });
    EXPECT_NE(user.driver, nullptr);
  }
}

TEST(CudaLibraries, CudaFrameFindsNoLoader) {
  std::vector<std::shared_ptr<TextureLoader>> loaders;
#if COR_WITH_CUDA
  capture([&] { loaders.push_back(std::make_shared<CudaNV12TextureLoader>(nullptr, false)); });
  EXPECT_FALSE(CudaNV12TextureLoader::Libraries().Loaded());
#endif
  loaders.push_back(std::make_shared<Nv12TextureLoader>(nullptr, false));
  for (int layout : {0, 1, 2}) loaders.push_back(std::make_shared<Yuv420pTextureLoader>(nullptr, false, layout));
  loaders.push_back(std::make_shared<RgbTextureLoader>(nullptr, false));
  std::shared_ptr<AVFrame> frame = cor::NewAVFrame();
  frame->format = AV_PIX_FMT_CUDA;
  frame->width = 64;
  frame->height = 32;
  const auto sample = cor::NewMediaSampleWithFrame(frame);
  for (const auto& l : loaders) EXPECT_FALSE(l->CanLoad(sample));
}

}  // namespace
}  // namespace orxrender
