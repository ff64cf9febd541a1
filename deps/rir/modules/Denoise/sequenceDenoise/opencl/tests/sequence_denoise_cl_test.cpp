// The multi-frame denoiser on OpenCL (PoCL here) beside the CPU back end.
// Every comparison first checks that the OpenCL back end really ran.
#include <gtest/gtest.h>

#include <memory>

#include "denoise_gpu_compare.h"
#include "llog_testing/log_capture.h"
#include "rir/gpu_availability.h"
#include "rir/ocl_shared_memory.h"
#include "sequenceDenoiseCl.h"

namespace {

// GTEST_SKIP returns from the function it stands in, so this is a macro: inside a helper function
// it would leave only the helper and the test would run on.
#define REQUIRE_OPENCL() \
  if (!rir::isOpencl2Avaliable()) GTEST_SKIP() << "no OpenCL 2 device here"

// Null when the facade holds another back end; openclInUse turns that into a failure with a
// message.
std::shared_ptr<rir::sequenceDenoiseCl> clOf(rir::sequenceDenoise& dn) {
  return std::dynamic_pointer_cast<rir::sequenceDenoiseCl>(dn.backend());
}

void openclInUse(rir::sequenceDenoise& dn) {
  const auto cl = clOf(dn);
  ASSERT_TRUE(cl) << "not the OpenCL back end";
  // The operands run left to right, so each pointer is tested before the next one is reached
  // through it.
  ASSERT_TRUE(cl->impl() && cl->impl()->ready() && cl->impl()->session() && cl->impl()->session()->device)
      << "no OpenCL session";
}

TEST(DenoiseOpenCL, NearTheCpuOnNoisyScenes) {
  REQUIRE_OPENCL();
  dn_gpu::compareWithCpu(rir::kComputeOpenCL, openclInUse);
}

TEST(DenoiseOpenCL, GreyFramesComeBackEqual) {
  REQUIRE_OPENCL();
  dn_gpu::greyComesBackEqual(rir::kComputeOpenCL);
}

TEST(DenoiseOpenCL, SameProtocolAsTheCpu) {
  REQUIRE_OPENCL();
  dn_gpu::sameProtocolAsCpu(rir::kComputeOpenCL);
}

TEST(DenoiseOpenCL, WindowsAndOddSizesRefusedAtInit) {
  REQUIRE_OPENCL();
  dn_gpu::refusedAtInit(rir::kComputeOpenCL);
}

// Needs no device and so no skip: kernelSource is static and only builds text.
TEST(DenoiseOpenCL, KernelTextPerWindow) {
  for (uint32_t n : {5u, 7u, 8u, 9u}) {
    const std::string text = rir::sequenceDenoiseClImpl::kernelSource(n);
    // A window of n frames has n - 1 neighbours counted from 0, so the last is n - 2: for n = 5
    // scaleFlowImg3 must appear and scaleFlowImg4 must not. n = 9 takes the default of 8
    // neighbours and ends at 7.
    EXPECT_NE(text.find("scaleFlowImg" + std::to_string(n - 2)), std::string::npos) << n;
    EXPECT_EQ(text.find("scaleFlowImg" + std::to_string(n - 1)), std::string::npos) << n;
    // Pins the parameter order too: the reference image follows directly after the last neighbour,
    // srcImg3 for n = 5.
    EXPECT_NE(text.find("srcImg" + std::to_string(n - 2) + ", __read_only image2d_t refImg"), std::string::npos)
        << n;
  }
}

// A width that no pitch alignment divides: the rows are padded to the
// device's alignment (hpc's rule, 0 = none) and come back width_ bytes long.
TEST(DenoiseOpenCL, PaddedRowsComeBackWidthBytesLong) {
  REQUIRE_OPENCL();
  const cv::Size size(202, 120);
  const auto frames = dn_gpu::asFormat(dn_gpu::sceneLumas(7, true, size), rir::kPixelYUV420);
  auto cpu = dn_gpu::openFacade(rir::kComputeCpu, 7, rir::kPixelYUV420);
  auto gpu = dn_gpu::openFacade(rir::kComputeOpenCL, 7, rir::kPixelYUV420);
  const auto c = dn_gpu::runStream(*cpu, frames);
  const auto g = dn_gpu::runStream(*gpu, frames);
  openclInUse(*gpu);
  const auto impl = clOf(*gpu)->impl();
  const uint32_t alignment = impl->session()->device->pitchAlignment;
  EXPECT_EQ(impl->imagePitch(), static_cast<int32_t>(rir::ocl_shared::PaddedWidth(202, alignment)));
  // The flow images have a pitch of their own; with a flow scale of 4 the width is 202 / 4 = 50.5,
  // truncated to 50.
  EXPECT_EQ(impl->flowPitch(), static_cast<int32_t>(rir::ocl_shared::PaddedWidth(50, alignment)));
  EXPECT_EQ(rir::ocl_shared::PaddedWidth(202, 0), 202u);
  // 202 is rounded up to the next multiple, 4 * 64 = 256, while an alignment of 0 leaves the width
  // as it is.
  EXPECT_EQ(rir::ocl_shared::PaddedWidth(202, 64), 256u);
  // Fatal because the loop below indexes the outputs by frame; it also states that the stream
  // gives back one output for each input.
  ASSERT_EQ(g.outputs.size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(g.outputs[i].cols, 202);
    // A step equal to the width means the device's row padding was dropped on download.
    EXPECT_EQ(g.outputs[i].step[0], 202u);
    dn_gpu::expectNearCpu(c.outputs[i], g.outputs[i], rir::kPixelYUV420, "frame " + std::to_string(i));
  }
}

// A kernel missing from the program: -40 with the step's text, no frame;
// the stream goes on once it is back.
TEST(DenoiseOpenCL, MissingKernelGivesMinus40AndNoFrame) {
  REQUIRE_OPENCL();
  auto gpu = dn_gpu::openFacade(rir::kComputeOpenCL, 5, rir::kPixelYUV420, 6.0f);
  std::vector<cv::Mat> out;
  // A window of five only collects its first four frames, so the kernel is first needed by frame 4
  // and can be taken away after these calls.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(gpu->denoiseVideoFrame(dn_gpu::codeFrame(i), out).code, rir::kEagain);
  openclInUse(*gpu);
  auto session = clOf(*gpu)->impl()->session();
  // The handle is kept before the entry is erased, because the same kernel is put back into the
  // map further down.
  cl_kernel kernel = session->kernels.at(rir::sequenceDenoiseClImpl::kKernelName);
  session->kernels.erase(rir::sequenceDenoiseClImpl::kKernelName);
  rir::Status s;
  {
    llog_testing::LogCapture log;
    s = gpu->denoiseVideoFrame(dn_gpu::codeFrame(4), out);
    EXPECT_NE(log.text().find("clSetKernelArg error:"), std::string::npos) << log.text();
  }
  EXPECT_EQ(s.code, rir::kOpenCL2Error);
  EXPECT_EQ(s.message, "denoise kernel failed");
  EXPECT_TRUE(out.empty());
  session->kernels[rir::sequenceDenoiseClImpl::kKernelName] = kernel;
  ASSERT_EQ(gpu->denoiseVideoFrame(dn_gpu::codeFrame(5), out).code, 0);
  ASSERT_EQ(out.size(), 1u);
  // The failing call was the one due to give frames 0 and 1, and they are not made up later. Frame
  // 5 brings out the middle of the window 0 to 4, which is frame 2.
  EXPECT_EQ(dn_gpu::codeOf(out[0]), 2);
}

// The same in image mode: -40, no output, and the caller's images taken.
TEST(DenoiseOpenCL, MissingKernelInImageModeGivesNoOutput) {
  REQUIRE_OPENCL();
  rir::sequenceDenoiseCl cl;
  // Without the facade the test has to keep the order itself: window and pixel format first, then
  // init, which sizes the buffers from them.
  cl.setRefCount(5);
  ASSERT_TRUE(cl.setPixelFormat(rir::kPixelYUV420).ok());
  ASSERT_TRUE(cl.init(128, 96, 2).ok());
  auto session = cl.impl()->session();
  cl_kernel kernel = session->kernels.at(rir::sequenceDenoiseClImpl::kKernelName);
  session->kernels.erase(rir::sequenceDenoiseClImpl::kKernelName);
  std::vector<cv::Mat> images;
  for (int i = 0; i < 5; ++i) images.push_back(dn_gpu::codeFrame(i));
  cv::Mat output;
  rir::Status s;
  {
    llog_testing::LogCapture log;
    s = cl.denoiseImage(images, 2, output);
  }
  EXPECT_EQ(s.code, rir::kOpenCL2Error);
  EXPECT_EQ(s.message, "denoise kernel failed");
  EXPECT_TRUE(output.empty());
  session->kernels[rir::sequenceDenoiseClImpl::kKernelName] = kernel;
  // Fresh frames are needed because a call takes the matrices out of the list, as the last loop
  // checks for the successful call.
  for (int i = 0; i < 5; ++i) images[i] = dn_gpu::codeFrame(i);
  ASSERT_TRUE(cl.denoiseImage(images, 2, output).ok());
  // The reference index was 2, so the output must carry the code of image 2 and not that of a
  // neighbour.
  EXPECT_EQ(dn_gpu::codeOf(output), 2);
  for (const cv::Mat& m : images) EXPECT_TRUE(m.empty());
}

}  // namespace
