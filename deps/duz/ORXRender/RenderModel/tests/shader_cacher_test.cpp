// The shader cache on real GL: the 38 common programs in their order, each
// compiling without a log; a program created again comes from the cache;
// Release gives the label up and is harmless without a cache.
#include "RenderModel/ShaderCacher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Gfx/Gfx.h"
#include "RenderObject/Programs/RenderPrograms.h"
#include "gl_program_fixture.h"

namespace {

using orxrender::ShaderCacher;
using ShaderCache = orxrender_test::GLProgramTest;

std::string NameOf(const Oryol::ShaderSetup& s) { return s.Locator.Location().CStr(); }

TEST_F(ShaderCache, MakesTheCommonProgramsInOrder) {
  const std::vector<std::string> expected = {
      "NV12ToRGBProgram",
      "YUV420PToRGBProgram",
      "NormalProgram",
      "NormalProgram_YUV",
      "NormalProgram_NV12",
      "Remap",
      "DynamicVertexDoubleFisheyeRenderProgram",
      "DynamicVertexDoubleFisheyeRenderProgram_YUV",
      "DynamicVertexDoubleFisheyeRenderProgram_NV12",
      "DynamicVertexDoubleFisheye2TexturesRenderProgram",
      "DynamicVertexDoubleFisheye2TexturesRenderProgram_YUV",
      "DynamicVertexDoubleFisheye2TexturesRenderProgram_NV12",
      "DynamicVertexSingleFisheyeRenderProgram",
      "DynamicVertexSingleFisheyeRenderProgram_YUV",
      "DynamicVertexSingleFisheyeRenderProgram_NV12",
      "DynamicStitchDoubleFisheyeRenderProgram",
      "DynamicStitchDoubleFisheyeRenderProgram_YUV",
      "DynamicStitchDoubleFisheyeRenderProgram_NV12",
      "DynamicStitchDoubleFisheye2TextureRenderProgram",
      "DynamicStitchDoubleFisheye2TextureRenderProgram_YUV",
      "DynamicStitchDoubleFisheye2TextureRenderProgram_NV12",
      "DynamicStitchDoubleFisheyeStitchProgram",
      "DynamicStitchDoubleFisheyeStitchProgram_YUV",
      "DynamicStitchDoubleFisheyeStitchProgram_NV12",
      "DynamicStitchDoubleFisheye2TextureStitchProgram",
      "DynamicStitchDoubleFisheye2TextureStitchProgram_YUV",
      "DynamicStitchDoubleFisheye2TextureStitchProgram_NV12",
      "ScaleDown",
      "BeautifyLevel1Program",
      "BeautifyLevel2Program",
      "BeautifyLevel3Program",
      "BeautifyLevel4Program",
      "BeautifyLevel5Program",
      "LutProgram",
      "AlphaBlendProgram",
      "AlphaMaskBlendProgram",
      "WatermarkProgram",
      "LottieProgram",
  };
  const std::vector<Oryol::ShaderSetup> setups = ShaderCacher::ProgramSetups();
  ASSERT_EQ(setups.size(), 38u);
  for (size_t i = 0; i < setups.size(); ++i) EXPECT_EQ(NameOf(setups[i]), expected[i]) << i;

  ShaderCacher cache;
  cache.appContext = ctx;
  for (const auto& s : setups) EXPECT_FALSE(gfx->LookupResource(s.Locator).IsValid()) << NameOf(s);
  cache.MakeCache();
  EXPECT_NE(cache.GetResourceLabel(), Oryol::ResourceLabels::Invalid);
  for (const auto& s : setups) {
    SCOPED_TRACE(NameOf(s));
    const Oryol::Id id = gfx->LookupResource(s.Locator);
    ASSERT_TRUE(id.IsValid());
    EXPECT_EQ(gfx->QueryResourceInfo(id).State, Oryol::ResourceState::Valid);
    std::string log;
    EXPECT_NE(CompileDirect(s, log), 0u);
    EXPECT_EQ(log, "");
  }
  // Created again: the cached program, no new one.
  const Oryol::Id cached = gfx->LookupResource(orxrender::NormalProgram::Setup().Locator);
  EXPECT_EQ(gfx->CreateResource(orxrender::NormalProgram::Setup()), cached);
  cache.Release();
  EXPECT_EQ(cache.GetResourceLabel(), Oryol::ResourceLabels::Invalid);
  // Shared programs outlive their label in the engine's registry (only a
  // destruction of every resource takes them): the programs stay usable.
  gfx->CommitFrame(false);
  EXPECT_EQ(gfx->LookupResource(orxrender::NormalProgram::Setup().Locator), cached);
  cache.Release();  // a second release does nothing
  EXPECT_EQ(cache.GetResourceLabel(), Oryol::ResourceLabels::Invalid);
}

// Release without a cache touches nothing, not even the missing app
// context; MakeCache without one stops the program.
TEST_F(ShaderCache, ReleaseWithoutACacheDoesNothing) {
  ShaderCacher bare;
  bare.Release();
  EXPECT_EQ(bare.GetResourceLabel(), Oryol::ResourceLabels::Invalid);
  const Oryol::Id normal = gfx->CreateResource(orxrender::NormalProgram::Setup());
  ShaderCacher cache;
  cache.appContext = ctx;
  cache.Release();
  gfx->CommitFrame(false);
  EXPECT_TRUE(gfx->LookupResource(orxrender::NormalProgram::Setup().Locator).IsValid());
  EXPECT_EQ(gfx->QueryResourceInfo(normal).State, Oryol::ResourceState::Valid);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(ShaderCacher().MakeCache(), "this->appContext");
}

}  // namespace
