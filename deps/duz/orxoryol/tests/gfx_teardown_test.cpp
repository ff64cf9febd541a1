// A graphics context whose shared resources were named on its render thread
// and that is torn down on another thread (the program's windows and
// players at their end): the lookup of those names and the release of every
// resource on the other thread go through the registry's name index, which
// then holds atoms of two threads' tables.
#include <gtest/gtest.h>

#include <QOpenGLContext>
#include <memory>
#include <thread>

#include "Core/AppContext.h"
#include "Core/Core.h"
#include "Gfx/Gfx.h"

namespace {

using namespace Oryol;

ShaderSetup namedShader(const char* name) {
  ShaderSetup s{Locator(name)};
  s.SetProgramFromSources(ShaderLang::GLSL330,
                          "#version 330\nin vec4 position;\nvoid main() { gl_Position = position; }\n",
                          "#version 330\nout vec4 fragColor;\nvoid main() { fragColor = vec4(1.0); }\n");
  s.SetInputLayout(VertexLayout({{VertexAttr::Position, VertexFormat::Float2}}));
  return s;
}

TEST(GfxTeardown, SharedResourcesNamedOnTheRenderThreadAreReleasedOnAnother) {
  std::unique_ptr<AppContext> ctx;
  Gfx* gfx = nullptr;
  Id first, second;
  std::thread render([&] {
    ctx = std::make_unique<AppContext>();
    ctx->core()->Setup();
    gfx = ctx->gfx();
    gfx->SetAppContext(ctx.get());
    gfx->Setup(GfxSetup::OffscreenSetup(nullptr));
    if (!gfx->IsValid()) return;
    first = gfx->CreateResource(namedShader("teardown_first"));
    second = gfx->CreateResource(namedShader("teardown_second"));
    QOpenGLContext::currentContext()->doneCurrent();
  });
  render.join();
  ASSERT_NE(gfx, nullptr);
  ASSERT_TRUE(gfx->IsValid());
  ASSERT_TRUE(first.IsValid());
  ASSERT_TRUE(second.IsValid());
  // Names made on this thread find the render thread's entries.
  EXPECT_EQ(gfx->LookupResource(Locator("teardown_first")), first);
  EXPECT_EQ(gfx->LookupResource(Locator("teardown_second")), second);
  EXPECT_FALSE(gfx->LookupResource(Locator("teardown_absent")).IsValid());
  gfx->Discard();
  EXPECT_FALSE(gfx->IsValid());
  ctx->core()->Discard();
  ctx.reset();
}

}  // namespace
