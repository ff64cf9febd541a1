// The OpenCL back end on OpenGL textures, with a real context (the engine's
// offscreen environment under Xvfb, Mesa's OpenGL). PoCL shares no OpenGL
// objects (no cl_khr_gl_sharing): the session is a plain context, no OpenCL
// image can be laid over a texture, and every texture operation fails with
// -1 "gl texture to cl err" and leaves the textures as they were.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hdr_cl_test_access.h"
#include "hdr_gl_fixture.h"
#include "hdr_single_image/singleImageHdr.h"
#include "llog_testing/log_capture.h"

namespace {

constexpr int kW = 64, kH = 48;

class HdrOpenClGl : public HdrGlTextures {
 protected:
  HdrOpenClGl() : HdrGlTextures(2, kW, kH) {}
  void SetUp() override {
    HdrGlTextures::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    REQUIRE_POCL();
  }
};

TEST_F(HdrOpenClGl, FacadeFailsWithTheStatusAndLeavesTheTextures) {
  EXPECT_FALSE(rir::IsOpenclGlShareAvailable());
  rir::singleImageHdr hdr;
  ASSERT_TRUE(hdr.open(rir::kComputeOpenCL, rir::singleImageHdr::V1).ok());
  hdr.setGlContext(share_);
  const rir::GpuMem src = record(0), dst = record(1);
  for (int k = 0; k < 2; k++) {
    llog_testing::LogCapture log;
    const rir::Status s = k == 0 ? hdr.hdrImage(src, dst) : hdr.hdrVideoFrame(src, dst);
    EXPECT_EQ(s.code, -1);
    EXPECT_EQ(s.message, "gl texture to cl err");
    EXPECT_NE(log.text().find("gl texture to cl err:"), std::string::npos) << log.text();
  }
  EXPECT_EQ(src.cl_image, nullptr);
  expectUntouched();
}

TEST_F(HdrOpenClGl, BackendTextureOperations) {
  rir::HdrClProbe cl;
  cl.setGlContext(share_);
  const rir::GpuMem src = record(0), dst = record(1);
  {
    // The texture set-up fails; frames are refused afterwards.
    llog_testing::LogCapture log;
    EXPECT_EQ(cl.init(src, dst).code, -1);
  }
  cv::Mat out;
  EXPECT_EQ(cl.hdrImage(src, dst).code, rir::kUninited);
  EXPECT_EQ(cl.hdrImage(pixels_[0], out).code, rir::kUninited);
  // Set up for the frame size: the texture frames still find no image over
  // their textures, and fail instead of working on a null image.
  ASSERT_TRUE(cl.init(kW, kH).ok());
  ASSERT_NE(cl.oclSess_->context, nullptr);  // a plain context: no sharing here
  for (int k = 0; k < 2; k++) {
    llog_testing::LogCapture log;
    const rir::Status s = k == 0 ? cl.hdrImage(src, dst) : cl.hdrVideoFrame(src, dst);
    EXPECT_EQ(s.code, -1);
    EXPECT_EQ(s.message, "gl texture to cl err");
  }
  // Records without textures: nothing to acquire or hand back.
  const rir::GpuMem none0, none1;
  EXPECT_EQ(cl.getClMemFromGl(none0, none1), 0);
  EXPECT_EQ(cl.releaseClMemFromGl(none0, none1), 0);
  // A record that is not an OpenGL texture cannot be handed back.
  rir::GpuMem vulkan{std::shared_ptr<rir::VulkanTexture>()};
  {
    llog_testing::LogCapture log;
    EXPECT_EQ(cl.releaseClMemFromGl(src, vulkan), -1);
    EXPECT_NE(log.text().find("GpuMem error!"), std::string::npos) << log.text();
  }
  // The host road of the same object still works.
  EXPECT_TRUE(cl.hdrImage(pixels_[0], out).ok());
  expectUntouched();
}

}  // namespace

