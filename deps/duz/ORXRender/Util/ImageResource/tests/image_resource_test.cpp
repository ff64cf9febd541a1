// CPU-filled textures on real GL: the formats the render objects use, the
// sampler (repeat in U, clamp in V, the given filters) read back from the
// driver, and a full-image update drawn back.
#include <gtest/gtest.h>

#include "Filters/FilterObject/LookFilters.h"
#include "Gfx/GLFunctions.h"
#include "Util/ImageResource/ImageResource.h"
#include "filter_test_kit.h"

namespace orxrender_test {
namespace {

using namespace orxrender;

using ImageResourceTest = FilterTest;

// Asks the driver, not the engine's own setup record, so the sampler state is checked as GL holds
// it. Texture unbinds from the 2-D target afterwards.
GLint parameterOf(Oryol::Gfx* gfx, const Oryol::Id& texture, GLenum name) {
  const GLuint gl = gfx->QueryResourceNativeInfo(texture).Texture;
  // A query that GL rejects leaves this 0, a value that none of the expectations below accepts.
  GLint value = 0;
  ::glBindTexture(GL_TEXTURE_2D, gl);
  ::glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
  ::glBindTexture(GL_TEXTURE_2D, 0);
  return value;
}

// Size and internal format belong to a mip level and not to the texture object, so they need a
// different GL query from the sampler values; level 0 is read.
GLint levelParameterOf(Oryol::Gfx* gfx, const Oryol::Id& texture, GLenum name) {
  const GLuint gl = gfx->QueryResourceNativeInfo(texture).Texture;
  GLint value = 0;
  ::glBindTexture(GL_TEXTURE_2D, gl);
  ::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
  ::glBindTexture(GL_TEXTURE_2D, 0);
  return value;
}

TEST_F(ImageResourceTest, TexturesOfEachFormatRepeatInUAndClampInV) {
  struct Case {
    Oryol::PixelFormat::Code format;
    int filter;
    GLint internal;
    GLint glFilter;
  };
  // Codes 1 and 0 both occur, so both results of the filter mapping are covered.
  const Case cases[] = {
      {Oryol::PixelFormat::RGBA8, 1, GL_RGBA8, GL_LINEAR},
      {Oryol::PixelFormat::RGBA32F, 0, GL_RGBA32F, GL_NEAREST},
      {Oryol::PixelFormat::R32F, 0, GL_R32F, GL_NEAREST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.format));
    // Width and height differ, so swapping them would fail the two size checks.
    const Oryol::Id id = CreateImageResourceInContext(ctx, 20, 12, c.format, c.filter, c.filter);
    // Stops the test here, because the queries below need a texture that exists.
    ASSERT_TRUE(id.IsValid());
    EXPECT_EQ(levelParameterOf(gfx, id, GL_TEXTURE_WIDTH), 20);
    EXPECT_EQ(levelParameterOf(gfx, id, GL_TEXTURE_HEIGHT), 12);
    EXPECT_EQ(levelParameterOf(gfx, id, GL_TEXTURE_INTERNAL_FORMAT), c.internal);
    EXPECT_EQ(parameterOf(gfx, id, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(parameterOf(gfx, id, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(parameterOf(gfx, id, GL_TEXTURE_MIN_FILTER), c.glFilter);
    EXPECT_EQ(parameterOf(gfx, id, GL_TEXTURE_MAG_FILTER), c.glFilter);
    EXPECT_EQ(gfx->QueryTextureSetup(id).NumMipMaps, 1);
  }
}

// Uploads a picture, draws it through a copying filter and reads the target back. Nearest
// filtering and a target of the same 32 x 16 size keep neighbouring pixels from blending, which
// the exact 0.0 at the end relies on.
TEST_F(ImageResourceTest, AnUpdateReplacesTheWholeImage) {
  const cv::Mat picture = RampAndNoise(32, 16, 3);
  const Oryol::Id id = ImageResource::CreateImageResource(gfx, 32, 16, Oryol::PixelFormat::RGBA8, 0, 0);
  // total() counts pixels, not bytes: 32 * 16 = 512 pixels, times 4 bytes each, is 2048.
  ImageResource::UpdateImageResource(ctx, id, picture.data, int(picture.total() * 4));
  const Target target = MakeTarget(32, 16);
  Oryol::PooledPass pass = PassOf(target);
  OriginFilter copy;
  copy.SetAppContext(ctx);
  copy.SetInputTexture(id);
  copy.Render({0, 0, 32, 16}, {&pass});
  EXPECT_EQ(MaxLevelDifference(ReadTarget(gfx, target), picture, true), 0.0);
}

}  // namespace
}  // namespace orxrender_test
