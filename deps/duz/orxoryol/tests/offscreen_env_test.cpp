// The offscreen environment: its context is current on the creating thread,
// its graphics draw, a second environment shares objects with the first, and
// the sample count reaches the graphics set-up.
#include <gtest/gtest.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <csignal>
#include <thread>

#include "Core/Core.h"
#include "Engine/Offscreen/OffscreenEnv.h"
#include "Gfx/Gfx.h"
#include "gl_debug_callback.h"

namespace {

using namespace Oryol;

TEST(OffscreenEnvTest, ContextIsCurrentAndCore33) {
  OffscreenEnv env;
  ASSERT_TRUE(env.IsValid());
  AppContext* ctx = env.GetAppContext();
  ASSERT_NE(ctx, nullptr);
  EXPECT_TRUE(ctx->GetPlatformData());
  EXPECT_TRUE(ctx->core() != nullptr);
  QOpenGLContext* gl = QOpenGLContext::currentContext();
  ASSERT_NE(gl, nullptr);
  EXPECT_EQ(gl->format().profile(), QSurfaceFormat::CoreProfile);
  // Major and minor fold into one number, 3.3 into 33 and 4.0 into 40, so a newer version with a
  // small minor number still passes.
  EXPECT_GE(gl->format().majorVersion() * 10 + gl->format().minorVersion(), 33);
  EXPECT_EQ(ctx->gfx()->GfxSetup().SampleCount, 1);
  EXPECT_TRUE(ctx->gfx()->GfxSetup().Offscreen);
}

TEST(OffscreenEnvTest, DrawsIntoAPass) {
  OffscreenEnv env;
  ASSERT_TRUE(env.IsValid());
  // The record is shared state; clearing it before the callback goes in keeps errors from earlier
  // tests out of the final check.
  orxoryol_test_support::glDebugRecord() = orxoryol_test_support::GLDebugRecord();
  orxoryol_test_support::installGLDebugCallback();
  Gfx* gfx = env.GetAppContext()->gfx();
  TextureSetup ts = TextureSetup::RenderTarget2D(4, 4, PixelFormat::RGBA8);
  const Id tex = gfx->CreateResource(ts);
  ASSERT_TRUE(tex.IsValid());
  const Id pass = gfx->CreateResource(PassSetup::From(tex));
  ASSERT_TRUE(pass.IsValid());
  gfx->BeginPass(pass, PassAction::Clear(PassColor(1.0f, 0.0f, 0.0f, 1.0f)));
  // The pixel is read before EndPass, while the pass's framebuffer is still the one to read from.
  // No draw call is issued, so the clear alone must turn the zeros into 255, 0, 0, 255.
  uint8 px[4] = {0, 0, 0, 0};
  ::glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  gfx->EndPass();
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 0);
  EXPECT_EQ(px[3], 255);
  EXPECT_EQ(orxoryol_test_support::glDebugRecord().errors, 0) << orxoryol_test_support::glDebugRecord().text;
}

TEST(OffscreenEnvTest, SharesObjectsAndSampleCount) {
  OffscreenEnv first;
  ASSERT_TRUE(first.IsValid());
  // Constructing the environment made its context current, which is how the test gets hold of it.
  QOpenGLContext* firstGl = QOpenGLContext::currentContext();
  ASSERT_NE(firstGl, nullptr);
  GLuint name = 0;
  ::glGenTextures(1, &name);
  ::glBindTexture(GL_TEXTURE_2D, name);
  const uint8 texel[4] = {10, 20, 30, 40};
  ::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  ::glBindTexture(GL_TEXTURE_2D, 0);
  ::glFinish();
  {
    // From here to the end of the block the second context is current. The texture name was
    // created in the first one, so reading and deleting it here works only because the two share
    // objects.
    OffscreenEnv second(firstGl, 4);
    ASSERT_TRUE(second.IsValid());
    QOpenGLContext* secondGl = QOpenGLContext::currentContext();
    ASSERT_NE(secondGl, firstGl);
    EXPECT_TRUE(QOpenGLContext::areSharing(firstGl, secondGl));
    EXPECT_EQ(second.GetAppContext()->gfx()->GfxSetup().SampleCount, 4);
    EXPECT_EQ(second.GetAppContext()->gfx()->GfxSetup().SharedContext, firstGl);
    // Starting from zeros, a read that fetches nothing cannot match the 10 and 40 expected below.
    uint8 back[4] = {0, 0, 0, 0};
    ::glBindTexture(GL_TEXTURE_2D, name);
    ::glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
    ::glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(back[0], 10);
    EXPECT_EQ(back[3], 40);
    ::glDeleteTextures(1, &name);
  }
}

TEST(OffscreenEnvDeathTest, EndsOnlyOnItsThread) {
  // In this style the child process runs the test binary afresh instead of continuing from a bare
  // fork, which matters when earlier tests may have left threads running.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The engine assertion stops the process.
  EXPECT_EXIT(
      {
        auto* env = new OffscreenEnv();
        std::thread other([env] { delete env; });
        other.join();
      },
      testing::KilledBySignal(SIGABRT), "");
}

}  // namespace
