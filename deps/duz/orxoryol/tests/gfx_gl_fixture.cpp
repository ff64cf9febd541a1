/*
 * Gives each graphics test its own engine instance and turns GL errors into test failures.
 * setupGfx sets up the core of a new AppContext, then its Gfx, and installs the debug callback
 * once setup has succeeded; discardGfx undoes this in reverse and expects the error count in the
 * shared debug record to be 0. Between the two, tests build shaders here, end frames and read
 * pixels back as RGBA8 bytes.
 */
#include "gfx_gl_fixture.h"

namespace orxoryol_gfx_test {

void GfxOffscreenTest::setupGfx(const GfxSetup& setup) {
  // The record outlives a single instance, so errors left by an earlier test must not count
  // against this one.
  glDebugRecord() = GLDebugRecord();
  ctx = std::make_unique<AppContext>();
  ctx->core()->Setup();
  gfx = ctx->gfx();
  gfx->SetAppContext(ctx.get());
  gfx->Setup(setup);
  ASSERT_TRUE(gfx->IsValid());
  installGLDebugCallback();
}

void GfxOffscreenTest::discardGfx() {
  // Makes a second call harmless: TearDown calls this again even when a test has already discarded
  // the module itself.
  if (!ctx) return;
  gfx->Discard();
  EXPECT_FALSE(gfx->IsValid());
  ctx->core()->Discard();
  ctx.reset();
  gfx = nullptr;
  // Checked after the teardown, so GL errors raised while discarding count too. A test that
  // provokes errors must reset the record first.
  EXPECT_EQ(glDebugRecord().errors, 0) << glDebugRecord().text;
}

void GfxOffscreenTest::frame() {
  ctx->core()->PreRunLoop()->Run();
  gfx->CommitFrame();
  ctx->core()->PostRunLoop()->Run();
}

std::vector<uint8> GfxOffscreenTest::read(const Id& pass, int32 w, int32 h, int32 attachment) {
  // The 0xCD fill equals none of the colours the tests expect, so pixels that ReadPixels leaves
  // alone show up as mismatches.
  std::vector<uint8> px(size_t(w) * h * 4, 0xCD);
  gfx->ReadPixels(0, 0, w, h, PixelFormat::RGBA8, px.data(), pass, attachment);
  return px;
}

Id GfxOffscreenTest::colorShader() {
  ShaderSetup s;
  s.SetProgramFromSources(ShaderLang::GLSL330,
                          "#version 330\n"
                          "uniform vec4 VSParams[1];\n"
                          "in vec4 position;\n"
                          "in vec4 color0;\n"
                          "out vec4 color;\n"
                          "void main() {\n"
                          "  gl_Position = vec4(position.xy + VSParams[0].xy, 0.0, 1.0);\n"
                          "  color = color0;\n"
                          "}\n",
                          "#version 330\n"
                          "uniform vec4 FSParams[2];\n"
                          "in vec4 color;\n"
                          "out vec4 fragColor;\n"
                          "void main() { fragColor = color * FSParams[0] + FSParams[1]; }\n");
  s.SetInputLayout(VertexLayout({{VertexAttr::Position, VertexFormat::Float2},
                                 {VertexAttr::Color0, VertexFormat::UByte4N}}));
  // The ids 1 and 2 and the sizes (one vec4 is 16 bytes, two are 32) must match the
  // ApplyUniformBlock calls in the tests.
  s.AddUniformBlock("VSParams", "vs", 1, 16, ShaderStage::VertexShader, 0);
  s.AddUniformBlock("FSParams", "fs", 2, 32, ShaderStage::FragmentShader, 0);
  return gfx->CreateResource(s);
}

Id GfxOffscreenTest::textureShader() {
  ShaderSetup s;
  s.SetProgramFromSources(ShaderLang::GLSL330,
                          "#version 330\n"
                          "in vec4 position;\n"
                          "in vec2 texcoord0;\n"
                          "out vec2 uv;\n"
                          "void main() { gl_Position = vec4(position.xyz, 1.0); uv = texcoord0; }\n",
                          "#version 330\n"
                          "uniform sampler2D unusedTexture;\n"
                          "uniform sampler2D inputTexture;\n"
                          "in vec2 uv;\n"
                          "out vec4 fragColor;\n"
                          "void main() { fragColor = texture(inputTexture, uv); }\n");
  s.SetInputLayout(VertexLayout({{VertexAttr::Position, VertexFormat::Float3},
                                 {VertexAttr::TexCoord0, VertexFormat::Float2}}));
  // The optimiser drops the first sampler: the second still gets unit 0.
  s.AddTexture("unusedTexture", TextureType::Texture2D, ShaderStage::FragmentShader, 1);
  // Slot 0 is the one drawTextured fills through FSTexture[0].
  s.AddTexture("inputTexture", TextureType::Texture2D, ShaderStage::FragmentShader, 0);
  return gfx->CreateResource(s);
}

}  // namespace orxoryol_gfx_test
