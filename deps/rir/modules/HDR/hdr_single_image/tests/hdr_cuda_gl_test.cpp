// The CUDA back end's shared-texture road with real OpenGL textures. It
// needs an OpenGL context that a CUDA device drives; elsewhere (here: Mesa
// under Xvfb, no CUDA device) every test skips with its reason.
#include <gtest/gtest.h>

#include <string>

#include "hdr_gl_fixture.h"
#include "hdr_single_image/singleImageHdr.h"
#include "llog_testing/log_capture.h"
#include "rir/gpu_availability.h"
#include "SingleImageHdrCuda.h"
#include "singleImageHdrCpu.h"

namespace {

constexpr int kW = 320, kH = 180;

class HdrCudaGl : public HdrGlTextures {
 protected:
  HdrCudaGl() : HdrGlTextures(3, kW, kH) {}  // two sources, one destination
  void SetUp() override {
    if (!rir::IsCudaAvailable()) GTEST_SKIP() << "no CUDA device here: the shared-texture road is compiled, not run";
    HdrGlTextures::SetUp();
  }
  // The back end set up on the given sources; skips when the context is
  // not on a CUDA device.
  void setUp(rir::SingleImageHdrCuda& cuda, const std::vector<rir::GpuMem>& sources) {
    ASSERT_TRUE(cuda.setPixelFormat(rir::kPixelBGRA32).ok());
    rir::Status s;
    {
      llog_testing::LogCapture log;
      s = cuda.SetSharedResource(sources, record(2));
    }
    if (s.code == rir::kCudaError) GTEST_SKIP() << "the OpenGL context is not driven by a CUDA device";
    ASSERT_TRUE(s.ok()) << s;
    ASSERT_TRUE(cuda.init(0, 0).ok());
  }
  // The CPU back end's image of a source texture (its bytes read as BGRA).
  cv::Mat cpuOf(int k) const {
    rir::singleImageHdrCpu cpu(1);
    EXPECT_TRUE(cpu.setPixelFormat(rir::kPixelBGRA32).ok());
    EXPECT_TRUE(cpu.init(kW, kH).ok());
    cv::Mat out;
    EXPECT_TRUE(cpu.hdrImage(pixels_[k], out).ok());
    return out;
  }
  // Close to the CPU on noise: the device reduces the source itself.
  void expectNear(const cv::Mat& got, const cv::Mat& want) const {
    cv::Mat diff;
    cv::absdiff(got, want, diff);
    EXPECT_LT(cv::mean(diff.reshape(1))[0], 3.0);
  }
};

TEST_F(HdrCudaGl, OneSourceEnhancesInTheSameCall) {
  rir::SingleImageHdrCuda cuda;
  setUp(cuda, {record(0)});
  if (IsSkipped()) return;
  EXPECT_TRUE(cuda.UpdateSharedResouce(false).ok());
  expectNear(texture(2), cpuOf(0));
  EXPECT_EQ(cuda.UpdateSharedResouce(true).code, rir::kEof);
}

TEST_F(HdrCudaGl, TwoSourcesRunOneCallLate) {
  rir::SingleImageHdrCuda cuda;
  setUp(cuda, {record(0), record(1)});
  if (IsSkipped()) return;
  EXPECT_EQ(cuda.UpdateSharedResouce(false).code, rir::kEagain);
  EXPECT_EQ(cv::norm(texture(2), pixels_[2], cv::NORM_INF), 0.0);  // destination untouched
  EXPECT_TRUE(cuda.UpdateSharedResouce(false).ok());
  expectNear(texture(2), cpuOf(0));
  EXPECT_TRUE(cuda.UpdateSharedResouce(true).ok());
  expectNear(texture(2), cpuOf(1));
  EXPECT_EQ(cuda.UpdateSharedResouce(true).code, rir::kEof);
}

TEST_F(HdrCudaGl, SourcesChangedAfterInitAreRefused) {
  rir::SingleImageHdrCuda cuda;
  setUp(cuda, {record(0)});
  if (IsSkipped()) return;
  llog_testing::LogCapture log;
  ASSERT_TRUE(cuda.SetSharedResource({record(0), record(1)}, record(2)).ok());
  EXPECT_EQ(cuda.UpdateSharedResouce(false).code, rir::kUninited);
}

}  // namespace
