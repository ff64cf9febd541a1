// The OpenCL back end on OpenGL textures, with a real context (the engine's
// offscreen environment under Xvfb, Mesa's OpenGL). PoCL shares no OpenGL
// objects (no cl_khr_gl_sharing): the session is a plain context, no OpenCL
// image can be laid over a texture, and every texture operation fails with
// -1 "gl texture to cl err" and leaves the textures as they were.
#include <gtest/gtest.h>

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <cstdlib>
#include <memory>
#include <vector>

#include "Core/private/qt/qtPlatform.h"
#include "Engine/Offscreen/OffscreenEnv.h"
#include "Gfx/Gfx.h"
#include "hdr_cl_test_access.h"
#include "hdr_single_image/singleImageHdr.h"
#include "llog_testing/log_capture.h"

// GLX's own queries, declared here (its header's X11 macros clash with the
// engine's names).
extern "C" {
struct _XDisplay;
struct __GLXcontextRec;
__GLXcontextRec* glXGetCurrentContext();
_XDisplay* glXGetCurrentDisplay();
}

namespace {

constexpr int kW = 64, kH = 48;

class HdrOpenClGl : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (start Xvfb and set DISPLAY)";
    REQUIRE_POCL();
    env_ = std::make_unique<Oryol::OffscreenEnv>();
    ASSERT_TRUE(env_->IsValid());
    share_.glContext = glXGetCurrentContext();
    share_.display = glXGetCurrentDisplay();
    share_.kind = 2;
    ASSERT_NE(share_.glContext, nullptr);
    ASSERT_NE(share_.display, nullptr);
    for (int k = 0; k < 2; k++) {
      pixels_[k] = cv::Mat(kH, kW, CV_8UC4);
      cv::RNG(k + 1).fill(pixels_[k], cv::RNG::UNIFORM, 0, 256);
      ::glGenTextures(1, &names_[k]);
      ::glBindTexture(GL_TEXTURE_2D, names_[k]);
      ::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels_[k].data);
    }
    ::glBindTexture(GL_TEXTURE_2D, 0);
    ::glFinish();
  }
  void TearDown() override {
    if (env_) ::glDeleteTextures(2, names_);
    env_.reset();
  }
  rir::GpuMem record(int k) const { return rir::GpuMem(names_[k], GL_TEXTURE_2D, kW, kH); }
  void expectUntouched() {
    ::glFinish();
    for (int k = 0; k < 2; k++) {
      cv::Mat back(kH, kW, CV_8UC4, cv::Scalar::all(0));
      ::glBindTexture(GL_TEXTURE_2D, names_[k]);
      ::glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data);
      ::glBindTexture(GL_TEXTURE_2D, 0);
      EXPECT_EQ(cv::norm(back, pixels_[k], cv::NORM_INF), 0.0) << "texture " << k;
    }
  }

  std::unique_ptr<Oryol::OffscreenEnv> env_;
  rir::oclGlShareInfo share_;
  GLuint names_[2] = {0, 0};
  cv::Mat pixels_[2];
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

// The engine's Qt platform around a real QApplication where an X display
// answers; without one the tests skip (no application is made).
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (testing::GTEST_FLAG(list_tests) || !std::getenv("DISPLAY")) return RUN_ALL_TESTS();
  Oryol::PlatformSetupStage0();
  QApplication app(argc, argv);
  Oryol::PlatformSetupStage1(&app);
  return RUN_ALL_TESTS();
}
