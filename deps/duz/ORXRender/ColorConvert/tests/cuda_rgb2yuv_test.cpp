// The CUDA RGBA-to-YUV rules on the host (against the BT.601 formulas), the
// rounded-up launch shape, and the kernels on a device when one answers.
#include <gtest/gtest.h>

#include <cmath>

#include "ColorConvert/Cuda/rgb2yuv_rules.h"
#if COR_WITH_CUDA
#include <cuda_runtime.h>

#include <vector>

#include "ColorConvert/Cuda/CudaRgbToYuv.h"
#endif
#include "rir/gpu_availability.h"

namespace orxrender {
namespace {

using namespace cuda_rules;

// The steps 15, 17 and 51 divide 255, so each channel is tested at both ends of its scale;
// together they give 18 * 16 * 6 = 1728 colours. The coefficient table and the boolean have to
// agree on the range: true goes with the video table, false with the full one.
TEST(CudaRgbToYuv, RulesFollowBt601) {
  for (int r = 0; r < 256; r += 15) {
    for (int g = 0; g < 256; g += 17) {
      for (int b = 0; b < 256; b += 51) {
        uint8_t y, u, v;
        RgbToYuv(kRgb2Yuv_bt601_video_range, true, r, g, b, &y, &u, &v);
        const double Y = 16 + (219.0 / 255) * (0.299 * r + 0.587 * g + 0.114 * b);
        const double U = 128 + (224.0 / 255) * (-0.16874 * r - 0.33126 * g + 0.5 * b);
        const double V = 128 + (224.0 / 255) * (0.5 * r - 0.41869 * g - 0.08131 * b);
        EXPECT_NEAR(y, Y, 1.5);
        EXPECT_NEAR(u, U, 1.5);
        EXPECT_NEAR(v, V, 1.5);
        RgbToYuv(kRgb2Yuv_bt601_full_range, false, r, g, b, &y, &u, &v);
        EXPECT_NEAR(y, 0.299 * r + 0.587 * g + 0.114 * b, 1.5);
        // Pure blue gives 128 + 127.5 = 255.5, which does not fit a byte, so the expectation is
        // capped at 255.
        EXPECT_NEAR(u, std::min(255.0, 128 + (-0.16874 * r - 0.33126 * g + 0.5 * b)), 1.5);
      }
    }
  }
  uint8_t y, u, v;
  // Black, white and neutral chroma must be exact, where the sweep above allows 1.5 levels.
  RgbToYuv(kRgb2Yuv_bt601_video_range, true, 255, 255, 255, &y, &u, &v);
  EXPECT_EQ(y, 235);
  EXPECT_EQ(u, 128);
  RgbToYuv(kRgb2Yuv_bt601_video_range, true, 0, 0, 0, &y, &u, &v);
  EXPECT_EQ(y, 16);
}

TEST(CudaRgbToYuv, EveryPixelHasAThread) {
  // 1920 * 1080 pixels fill 4050 blocks of 512 threads with none left over.
  EXPECT_EQ(BlocksFor(1920, 1080), 4050);
  EXPECT_EQ(BlocksFor(1921, 1), 4);  // 1921 pixels: the remainder gets a block
  EXPECT_EQ(BlocksFor(1, 1), 1);
  EXPECT_EQ(BlocksFor(0, 10), 0);
  // The 919601 pixels leave 49 after 1796 full blocks, so a 1797th is needed; rounding down would
  // leave those pixels unconverted.
  EXPECT_GE(static_cast<long long>(BlocksFor(1279, 719)) * kThreadsPerBlock, 1279LL * 719);
}

// A picture whose pixel count is not a multiple of 512, through both forms
// and ranges, against the host rules.
TEST(CudaRgbToYuv, KernelsOnADevice) {
#if !COR_WITH_CUDA
  GTEST_SKIP() << "built without the CUDA toolkit: no kernels";
#else
  if (!rir::IsCudaAvailable()) GTEST_SKIP() << "no CUDA device on this machine: the kernels are not run";
  // 66 * 38 = 2508 pixels are four blocks of 512 and 460 more, so the last block is partly used.
  // Both sides are even, which gives whole chroma planes of 33 x 19.
  const int w = 66, h = 38;
  std::vector<uchar4> rgba(size_t(w * h));
  for (int i = 0; i < w * h; i++) rgba[size_t(i)] = make_uchar4(uint8_t(i * 7), uint8_t(i * 3), uint8_t(i), 255);
  cudaChannelFormatDesc desc = cudaCreateChannelDesc<uchar4>();
  cudaArray_t array = nullptr;
  ASSERT_EQ(cudaMallocArray(&array, &desc, w, h), cudaSuccess);
  ASSERT_EQ(cudaMemcpy2DToArray(array, 0, 0, rgba.data(), w * 4, w * 4, h, cudaMemcpyHostToDevice), cudaSuccess);
  cudaResourceDesc res{};
  res.resType = cudaResourceTypeArray;
  res.res.array.array = array;
  cudaTextureDesc td{};
  // Element-type reads with point filtering return the stored bytes unchanged, which the exact
  // comparison below depends on.
  td.readMode = cudaReadModeElementType;
  td.filterMode = cudaFilterModePoint;
  cudaTextureObject_t tex = 0;
  ASSERT_EQ(cudaCreateTextureObject(&tex, &res, &td, nullptr), cudaSuccess);
  uint8_t* dev = nullptr;
  ASSERT_EQ(cudaMalloc(&dev, size_t(w * h * 2)), cudaSuccess);
  for (bool full : {false, true}) {
    for (bool nv12 : {true, false}) {
      SCOPED_TRACE(std::string(full ? "full" : "video") + (nv12 ? " nv12" : " planar"));
      // Cleared for each combination so that bytes left by the previous one cannot satisfy the
      // checks.
      ASSERT_EQ(cudaMemset(dev, 0, size_t(w * h * 2)), cudaSuccess);
      uint8_t* y = dev;
      uint8_t* c = dev + w * h;
      const int rc = nv12 ? convertRGBA2YUV(tex, w, h, y, w, c, w, full)
                          : convertRGBA2YUV(tex, w, h, y, w, c, w / 2, c + w * h / 4, w / 2, full);
      ASSERT_EQ(rc, 0);
      std::vector<uint8_t> out(size_t(w * h * 2));
      ASSERT_EQ(cudaMemcpy(out.data(), dev, out.size(), cudaMemcpyDeviceToHost), cudaSuccess);
      const int* m = full ? kRgb2Yuv_bt601_full_range : kRgb2Yuv_bt601_video_range;
      for (int py = 0; py < h; py++) {
        for (int px = 0; px < w; px++) {
          const uchar4 p = rgba[size_t(py * w + px)];
          uint8_t Y, U, V;
          RgbToYuv(m, !full, p.x, p.y, p.z, &Y, &U, &V);
          ASSERT_EQ(out[size_t(py * w + px)], Y) << px << "," << py;
          // Chroma is checked at even columns and rows, whose pixel supplies the sample for its 2
          // x 2 block.
          if (px % 2 || py % 2) continue;
          // For pixel (4, 2) NV12 has U at 2508 + 66 + 4 = 2578 and V right behind it; planar has
          // U at 2508 + 33 + 2 = 2543 and V at 3170.
          const size_t cu = nv12 ? size_t(w * h + (py / 2) * w + px) : size_t(w * h + (py / 2) * (w / 2) + px / 2);
          const size_t cv = nv12 ? cu + 1 : cu + size_t(w * h / 4);
          ASSERT_EQ(out[cu], U);
          ASSERT_EQ(out[cv], V);
        }
      }
    }
  }
  // The texture object reads from the array, so it is destroyed before the array is freed.
  cudaDestroyTextureObject(tex);
  cudaFree(dev);
  cudaFreeArray(array);
#endif
}

}  // namespace
}  // namespace orxrender
