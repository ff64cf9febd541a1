// The CUDA back end: the launch-shape arithmetic, the machine without a
// device (the set-up fails with the runtime's -70, frames are refused
// without blocking, the automatic choice never holds cuda, the shared
// textures' checks), and, where a device answers, the video table and the
// agreement with the CPU back end (the shared textures: hdr_cuda_gl_test.cpp).
#include <gtest/gtest.h>

#include <cuda_runtime_api.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "hdr_single_image/singleImageHdr.h"
#include "hdr_test_access.h"
#include "hdr_vulkan_fixtures.h"
#include "llog_testing/log_capture.h"
#include "rir/cud/cud_error.h"
#include "rir/cud/cud_kernel_helper.h"
#include "rir/gpu_availability.h"
#include "SingleImageHdrCuda.h"
#include "singleImageHdrCpu.h"

namespace rir {

class HdrCudaProbe : public SingleImageHdrCuda {
 public:
  using SingleImageHdrCuda::collectedStatus;
  using SingleImageHdrCuda::device_;
  using SingleImageHdrCuda::ready_;
  using SingleImageHdrCuda::StartWorker;
  using SingleImageHdrCuda::StopWorker;
  using SingleImageHdrCuda::SubmitTask;
  using SingleImageHdrCuda::WaitTask;
};

}  // namespace rir

namespace {

#define REQUIRE_NO_DEVICE() \
  if (rir::IsCudaAvailable()) GTEST_SKIP() << "a CUDA device answers here: this is the table of a machine without one"
#define REQUIRE_DEVICE() \
  if (!rir::IsCudaAvailable()) GTEST_SKIP() << "no CUDA device here: the CUDA back end is compiled, not run"

// The status the runtime gives a machine without a device.
std::string noDeviceMessage() {
  int count = 0;
  const cudaError_t e = cudaGetDeviceCount(&count);
  return rir::cud::ErrorString(static_cast<int32_t>(e)) + " cudaGetDeviceCount";
}

TEST(HdrCudaShape, WarpOf32And1024Threads) {
  rir::cud::CudKernelHelper h;
  h.Layout(1024, 32, 1920, 1080);
  EXPECT_EQ(h.blockX, 32);
  EXPECT_EQ(h.blockY, 32);
  EXPECT_EQ(h.blockZ, 1);
  EXPECT_EQ(h.gridX, 60);
  EXPECT_EQ(h.gridY, 34);
  EXPECT_EQ(h.gridZ, 1);
  // Edges covered exactly: the last block reaches past the edge, the one
  // before it does not.
  const cv::Size sizes[] = {{480, 270}, {1, 1}, {31, 33}, {32, 32}, {5760, 2880}, {1000, 562}};
  for (const cv::Size& s : sizes) {
    for (const int threads : {1024, 512, 256}) {
      SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " " + std::to_string(threads));
      h.Layout(threads, 32, s.width, s.height);
      EXPECT_EQ(h.blockX, 32);
      EXPECT_EQ(h.blockY, threads / 32);
      EXPECT_GE(h.gridX * h.blockX, s.width);
      EXPECT_LT((h.gridX - 1) * h.blockX, s.width);
      EXPECT_GE(h.gridY * h.blockY, s.height);
      EXPECT_LT((h.gridY - 1) * h.blockY, s.height);
    }
  }
}

TEST(HdrCudaNoDevice, FacadeReturnsTheRuntimesStatus) {
  REQUIRE_NO_DEVICE();
  const auto v1 = rir::singleImageHdr::GetComputeTypes(rir::singleImageHdr::V1);
  EXPECT_EQ(std::find(v1.begin(), v1.end(), rir::kComputeCuda), v1.end());
  rir::singleImageHdr automatic;
  ASSERT_TRUE(automatic.open(rir::kComputeAuto, rir::singleImageHdr::V1).ok());
  EXPECT_NE(automatic.computeType(), rir::kComputeCuda);

  rir::singleImageHdr hdr;
  ASSERT_TRUE(hdr.open(rir::kComputeCuda, rir::singleImageHdr::V1).ok());
  EXPECT_EQ(hdr.open(rir::kComputeCuda, rir::singleImageHdr::V2).code, rir::kUnsupport);
  ASSERT_EQ(hdr.computeType(), rir::kComputeCuda);
  const cv::Mat frame = hdrvktest::smoothPicture(64, 48);
  cv::Mat out;
  llog_testing::LogCapture log;
  for (int k = 0; k < 3; k++) {
    const rir::Status s = k == 0 ? hdr.hdrImage(frame, out) : hdr.hdrVideoFrame(frame, out);
    EXPECT_EQ(s.code, rir::kCudaError);
    EXPECT_EQ(s.message, noDeviceMessage());
  }
}

TEST(HdrCudaNoDevice, BackEndRefusesFramesAfterAFailedInit) {
  REQUIRE_NO_DEVICE();
  rir::HdrCudaProbe cuda;
  const cv::Mat frame = hdrvktest::smoothPicture(64, 48);
  cv::Mat out;
  // Sizes are refused before any device call.
  for (const cv::Size bad : {cv::Size(1, 100), cv::Size(100, 1), cv::Size(0, 0)}) {
    llog_testing::LogCapture log;
    EXPECT_EQ(cuda.init(bad.width, bad.height).code, rir::kInvalidParam);
    EXPECT_EQ(cuda.device_, -1);
  }
  EXPECT_EQ(cuda.hdrImage(cv::Mat(), out).code, rir::kEof);  // empty even before init
  {
    llog_testing::LogCapture log;
    const rir::Status s = cuda.init(640, 480);
    EXPECT_EQ(s.code, rir::kCudaError);
    EXPECT_EQ(s.message, noDeviceMessage());
  }
  llog_testing::LogCapture log;
  EXPECT_EQ(cuda.hdrImage(frame, out).code, rir::kUninited);
  EXPECT_EQ(cuda.hdrVideoFrame(frame, out).code, rir::kUninited);
  EXPECT_EQ(cuda.hdrVideoFrame(cv::Mat(), out).code, rir::kUninited);
  EXPECT_EQ(cuda.UpdateSharedResouce(false).code, rir::kUninited);
}

// The worker cannot make its device current: the next waiter receives the
// -70 instead of waiting for ever, later submissions end at once.
TEST(HdrCudaNoDevice, WorkerFailureReachesTheWaiter) {
  REQUIRE_NO_DEVICE();
  rir::HdrCudaProbe cuda;
  cuda.device_ = 0;
  cuda.ready_ = true;
  llog_testing::LogCapture log;
  cuda.StartWorker();
  for (int k = 0; k < 2; k++) {
    auto p = std::make_shared<rir::SingleImageHdrCuda::CudaHdrTaskPackage>();
    p->kind = 1;
    cuda.SubmitTask(p);
    EXPECT_TRUE(cuda.WaitTask(p));
    EXPECT_FALSE(cuda.WaitTask(p));  // already taken
    const rir::Status s = cuda.collectedStatus(p);
    EXPECT_EQ(s.code, rir::kCudaError);
    EXPECT_NE(s.message.find(" Worker loop: cuda set device fail"), std::string::npos) << s.message;
  }
  EXPECT_FALSE(cuda.ready_);
  cuda.StopWorker();
  EXPECT_NE(log.text().find(" Worker loop: cuda set device fail"), std::string::npos);
}

TEST(HdrCudaNoDevice, SharedTextureChecks) {
  REQUIRE_NO_DEVICE();
  rir::HdrCudaProbe cuda;
  const rir::GpuMem src(3u, 0x0DE1u, 1920, 1080);
  // What a call logs (each capture reads its text once).
  auto logOf = [](const std::function<void()>& call) {
    llog_testing::LogCapture log;
    call();
    return log.text();
  };
  logOf([&] {
    EXPECT_EQ(cuda.SetSharedResource({}, src).code, rir::kInvalidParam);
    EXPECT_EQ(cuda.UpdateSharedResouce(false).code, rir::kUninited);
    // BGR24 (the default) is refused: the textures hold four bytes a texel.
    EXPECT_EQ(cuda.SetSharedResource({src}, src).code, rir::kInvalidParam);
  });
  ASSERT_TRUE(cuda.setPixelFormat(rir::kPixelBGRA32).ok());
  // Height is compared before width, with the first source only.
  std::string text = logOf([&] {
    EXPECT_EQ(cuda.SetSharedResource({src}, rir::GpuMem(4u, 0x0DE1u, 1280, 1088)).code, rir::kInvalidParam);
  });
  EXPECT_NE(text.find("Texture height: src and dst is not same, unsupport"), std::string::npos) << text;
  EXPECT_EQ(text.find("Texture width"), std::string::npos) << text;
  text = logOf([&] {
    EXPECT_EQ(cuda.SetSharedResource({src}, rir::GpuMem(4u, 0x0DE1u, 1280, 1080)).code, rir::kInvalidParam);
  });
  EXPECT_NE(text.find("Texture width: src and dst is not same, unsupport"), std::string::npos) << text;
  // Matching textures: no CUDA device drives the (absent) OpenGL context.
  text = logOf([&] {
    const rir::Status s =
        cuda.SetSharedResource({src, rir::GpuMem(5u, 0x0DE1u, 64, 64)}, rir::GpuMem(4u, 0x0DE1u, 1920, 1080));
    EXPECT_EQ(s.code, rir::kCudaError);
    EXPECT_EQ(s.message, "no cuda");
    EXPECT_EQ(cuda.UpdateSharedResouce(false).code, rir::kUninited);
    EXPECT_EQ(cuda.init(0, 0).code, rir::kInvalidParam);  // no size and no device
  });
  EXPECT_NE(text.find("no cuda"), std::string::npos) << text;
}

TEST(HdrCudaDevice, VideoTableAndTheCpu) {
  REQUIRE_DEVICE();
  const int format = rir::kPixelBGRA32;
  std::vector<cv::Mat> frames, want;
  for (int k = 0; k < 3; k++) {
    cv::Mat f = hdrvktest::inFormat(hdrvktest::texturedPicture(640, 360), format);
    f.colRange(k * 100, k * 100 + 80).setTo(cv::Scalar(30 * k, 200, 90, 255));
    frames.push_back(f);
    rir::singleImageHdrCpu cpu(1);
    ASSERT_TRUE(cpu.setPixelFormat(format).ok());
    ASSERT_TRUE(cpu.init(640, 360).ok());
    cv::Mat out;
    ASSERT_TRUE(cpu.hdrImage(f, out).ok());
    want.push_back(out);
  }
  rir::SingleImageHdrCuda cuda;
  ASSERT_TRUE(cuda.setPixelFormat(format).ok());
  ASSERT_TRUE(cuda.init(640, 360).ok());
  cv::Mat out;
  ASSERT_TRUE(cuda.hdrImage(frames[0], out).ok());
  EXPECT_LE(hdrvktest::compare(out, want[0], 3).maxAbs, 1.0);
  EXPECT_EQ(cuda.hdrVideoFrame(frames[0], out).code, rir::kEagain);
  EXPECT_TRUE(out.empty());
  for (int k = 1; k < 3; k++) {
    ASSERT_TRUE(cuda.hdrVideoFrame(frames[k], out).ok());
    EXPECT_LE(hdrvktest::compare(out, want[k - 1], 3).maxAbs, 1.0);
  }
  ASSERT_TRUE(cuda.hdrVideoFrame(cv::Mat(), out).ok());
  EXPECT_LE(hdrvktest::compare(out, want[2], 3).maxAbs, 1.0);
  EXPECT_EQ(cuda.hdrVideoFrame(cv::Mat(), out).code, rir::kEof);
  EXPECT_TRUE(out.empty());
  // A second init stops and joins the first worker; the new one serves.
  ASSERT_TRUE(cuda.init(640, 360).ok());
  ASSERT_TRUE(cuda.hdrImage(frames[1], out).ok());
}


}  // namespace
