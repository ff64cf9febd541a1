// The CUDA back end of the multi-frame denoiser. Without a device: the
// kernel's per-pixel rule on the host against the CPU averaging, the launch
// geometry, and the refusal without a device; with one, the GPU checks of
// the other back ends.
#include <gtest/gtest.h>

#include <vector>

#include "denoise_average.h"
#include "denoise_cuda_rules.h"
#include "denoise_gpu_compare.h"
#include "llog_testing/log_capture.h"
#include "rir/cud/cud_kernel_helper.h"
#include "rir/gpu_availability.h"
#include "rir/sequenceDenoiseBase.h"
#include "SequenceDenoiseCuda.h"

namespace {

#define REQUIRE_CUDA() \
  if (!rir::IsCudaAvailable()) GTEST_SKIP() << "no CUDA device here: the device tests need one"

// Zero flows on a small window: every pixel but those of the last column
// and row passes the inside test and reads its own position, and the rule
// gives the CPU averaging's bytes; the last column and row read 0.
TEST(DenoiseCudaRule, EqualsTheCpuAveragingOnASmallWindow) {
  const int w = 24, h = 16, n = 5, refSlot = 2;
  std::vector<cv::Mat> frames;
  cv::RNG rng(5);
  for (int k = 0; k < n; ++k) {
    cv::Mat f(h, w, CV_8UC1);
    rng.fill(f, cv::RNG::UNIFORM, 90, 130);
    frames.push_back(f);
  }
  std::vector<float> weights;
  rir::sequenceDenoiseBase::fillWeightTable(6.0f, weights);
  std::vector<const uint8_t*> neighbours;
  for (int k = 0; k < n; ++k)
    if (k != refSlot) neighbours.push_back(frames[k].data);
  cv::Mat cpu(h, w, CV_8UC1);
  rir::averageLumaRangeScalar(frames[refSlot].data, neighbours.data(), n - 1, weights.data(), cpu.data, 0,
                              static_cast<size_t>(w * h));
  int inner = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int ref = frames[refSlot].at<uint8_t>(y, x);
      float sum = static_cast<float>(ref), wsum = 1.0f;
      const float sx = static_cast<float>(x) + 0.5f, sy = static_cast<float>(y) + 0.5f;
      const bool inside = rir::dn_cuda::sampleInside(sx, sy, w, h);
      EXPECT_EQ(inside, x < w - 1 && y < h - 1) << x << "," << y;
      for (int k = 0; k < n; ++k) {
        if (k == refSlot) continue;
        const int v = inside ? frames[k].at<uint8_t>(rir::dn_cuda::sampleIndex(sy, h), rir::dn_cuda::sampleIndex(sx, w)) : 0;
        rir::dn_cuda::addSample(ref, v, weights.data(), sum, wsum);
      }
      if (inside) {
        EXPECT_EQ(rir::dn_cuda::finishPixel(sum, wsum), cpu.at<uint8_t>(y, x)) << x << "," << y;
        ++inner;
      }
    }
  }
  EXPECT_EQ(inner, (w - 1) * (h - 1));
  // Halves go up, the last pixel is the limit, the quotient is clamped.
  EXPECT_EQ(rir::dn_cuda::sampleIndex(3.5f, 10), 3);
  EXPECT_EQ(rir::dn_cuda::sampleIndex(12.0f, 10), 9);
  EXPECT_EQ(rir::dn_cuda::finishPixel(255.0f * 3.0f, 3.0f), 255);
  EXPECT_EQ(rir::dn_cuda::finishPixel(10.49f, 1.0f), 10);
  EXPECT_EQ(rir::dn_cuda::finishPixel(10.5f, 1.0f), 11);
}

TEST(DenoiseCudaLaunch, GeometryFor1080p) {
  rir::cud::CudKernelHelper g;
  g.Layout(1024, 32, 1920, 1080);
  EXPECT_EQ(g.blockX, 32);
  EXPECT_EQ(g.blockY, 32);
  EXPECT_EQ(g.blockZ, 1);
  EXPECT_EQ(g.gridX, 60);
  EXPECT_EQ(g.gridY, 34);
  EXPECT_EQ(g.gridZ, 1);
}

// No device: 19 after the "no cuda device" line, and the facade stays
// uninitialised (the next frame asks again).
TEST(DenoiseCudaNoDevice, FirstFrameAnswers19) {
  if (rir::IsCudaAvailable()) GTEST_SKIP() << "a CUDA device answers here";
  auto dn = dn_gpu::openFacade(rir::kComputeCuda, 5, rir::kPixelYUV420);
  EXPECT_TRUE(std::dynamic_pointer_cast<rir::SequenceDenoiseCuda>(dn->backend()));
  std::vector<cv::Mat> out;
  for (int call = 0; call < 2; ++call) {
    llog_testing::LogCapture log;
    const rir::Status s = dn->denoiseVideoFrame(dn_gpu::codeFrame(0), out);
    EXPECT_EQ(s.code, 19) << call;
    EXPECT_EQ(s.message, "no cuda device") << call;
    EXPECT_NE(log.text().find("no cuda device"), std::string::npos) << log.text();
    EXPECT_TRUE(out.empty());
  }
  auto images = dn_gpu::openFacade(rir::kComputeCuda, 5, rir::kPixelYUV420);
  std::vector<cv::Mat> set(5, dn_gpu::codeFrame(1));
  cv::Mat output;
  EXPECT_EQ(images->denoiseImage(set, 2, output).code, 19);
  EXPECT_TRUE(output.empty());
}

TEST(DenoiseCudaNoDevice, WindowsAndOddSizesRefusedFirst) {
  // The refusals come before the device is asked for.
  dn_gpu::refusedAtInit(rir::kComputeCuda);
}

void cudaInUse(rir::sequenceDenoise& dn) {
  const auto cuda = std::dynamic_pointer_cast<rir::SequenceDenoiseCuda>(dn.backend());
  ASSERT_TRUE(cuda && cuda->impl()) << "not the CUDA back end";
}

TEST(DenoiseCudaDevice, NearTheCpuOnNoisyScenes) {
  REQUIRE_CUDA();
  dn_gpu::compareWithCpu(rir::kComputeCuda, cudaInUse);
}

TEST(DenoiseCudaDevice, GreyFramesComeBackEqual) {
  REQUIRE_CUDA();
  dn_gpu::greyComesBackEqual(rir::kComputeCuda);
}

TEST(DenoiseCudaDevice, SameProtocolAsTheCpu) {
  REQUIRE_CUDA();
  dn_gpu::sameProtocolAsCpu(rir::kComputeCuda);
}

}  // namespace
