// The library's use of texture frames on a real context (Xvfb, Mesa): plane
// sizes of a loaded NV12 picture, the format codes, engine textures under
// one label, the converter hand-over and its checks, the GL error check and
// the placeholder frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "ColorConvert/YuvToRgbConverter.h"
#include "Gfx/GLFunctions.h"
#include "Media/ColorFormat.h"
#include "Media/TextureFrame.h"
#include "gl_debug_callback.h"
#include "gl_program_fixture.h"
#include "llog_testing/log_capture.h"
#include "texture_kit.h"

namespace {

using namespace orxrender;
using orxrender_test::GLProgramTest;

// The zeros matter when a query fails: OpenGL then leaves the output variable untouched, so a bad
// texture name shows up as 0 in the comparison and not as a stray number.
struct LevelSize {
  int width = 0, height = 0, internalFormat = 0;
};

// Reads level 0 of a texture back from the driver, which shows what was really allocated and not
// what a frame object reports. The name has to be a 2-D texture, since the query goes through the
// GL_TEXTURE_2D binding. The earlier binding is put back, so a call in the middle of a test leaves
// the binding as it was.
LevelSize levelOf(uint32_t name) {
  GLint saved = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved);
  glBindTexture(GL_TEXTURE_2D, name);
  LevelSize s;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &s.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &s.height);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &s.internalFormat);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saved));
  return s;
}

class TextureFrameGL : public GLProgramTest {
 protected:
  // Makes a generated test picture, wraps it as a sample and runs it through the loaders built on
  // the fixture's context. The result is null when the picture could not be made, so callers
  // assert on it before use.
  std::shared_ptr<TextureFrame> load(const std::string& pixFmt, int width, int height) {
    auto frame = orxrender_test::TestsrcFrame(pixFmt, width, height);
    if (!frame) return nullptr;
    return orxrender_test::LoadedFrame(orxrender_test::MemoryLoaders(ctx), orxrender_test::SampleOf(frame));
  }
};

TEST_F(TextureFrameGL, Nv12PlanesOfA1920x960Picture) {
  auto frame = load("nv12", 1920, 960);
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->GetTextures().size(), 2u);
  EXPECT_FALSE(frame->IsRgb());
  EXPECT_FALSE(frame->IsTextureRectangle());
  EXPECT_FALSE(frame->IsHighBitDepth());
  // NV12 holds one byte of Y per pixel and one interleaved U/V pair per 2x2 block. The second
  // plane is therefore 1920/2 = 960 by 960/2 = 480, and it needs two channels (RG8) where Y needs
  // one (R8).
  const LevelSize y = levelOf(frame->GetTextures()[0]->GetId());
  const LevelSize uv = levelOf(frame->GetTextures()[1]->GetId());
  EXPECT_EQ(y.width, 1920);
  EXPECT_EQ(y.height, 960);
  EXPECT_EQ(uv.width, 960);
  EXPECT_EQ(uv.height, 480);
  EXPECT_EQ(y.internalFormat, GL_R8);
  EXPECT_EQ(uv.internalFormat, GL_RG8);
}

TEST(TextureFrameCodes, FormatCodesOfTheDecodedPictures) {
  struct Case {
    int pixelFormat, range;
    int32_t code;
    bool rgb, highBitDepth, twoPlanes;
  };
  const std::vector<Case> cases = {
      {AV_PIX_FMT_P010LE, AVCOL_RANGE_JPEG, P010_FULL, false, true, true},          // 10-bit full-range NV12: 5
      {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, YUV420P_VIDEO, false, false, false},  // 8-bit limited YUV: 2
      {AV_PIX_FMT_RGBA, AVCOL_RANGE_JPEG, RGBA8, true, false, false},              // RGB with alpha: 13
      {AV_PIX_FMT_NV12, AVCOL_RANGE_MPEG, NV12_VIDEO, false, false, true},
      {AV_PIX_FMT_NV12, AVCOL_RANGE_JPEG, NV12_FULL, false, false, true},
      {AV_PIX_FMT_YUV420P10LE, AVCOL_RANGE_MPEG, YUV420P10_VIDEO, false, true, false},
      {AV_PIX_FMT_RGB24, AVCOL_RANGE_JPEG, RGB8, true, false, false},
  };
  for (const Case& c : cases) {
    // Adds the expected code to a failure message, since all rows share the same check lines.
    SCOPED_TRACE(c.code);
    const int32_t code = MakeColorFormat(c.pixelFormat, c.range);
    EXPECT_EQ(code, c.code);
    // The plane count follows from the two flags: packed RGB has 1, NV12 and P010 have 2, and
    // planar YUV with separate U and V has 3.
    const int planes = c.rgb ? 1 : c.twoPlanes ? 2 : 3;
    std::vector<std::unique_ptr<STex>> names;
    // This test runs without the GL fixture, so the textures are built from zeros. Only their
    // number differs between rows, and the flags checked below have to come from the format code.
    for (int i = 0; i < planes; i++) names.push_back(std::make_unique<STex>(0, 0, 0));
    TextureFrame frame(std::move(names), 64, 32, code, c.rgb ? 0 : 2, 0, false, false);
    EXPECT_EQ(frame.IsRgb(), c.rgb);
    EXPECT_EQ(frame.IsHighBitDepth(), c.highBitDepth);
    EXPECT_FALSE(frame.IsTextureRectangle());
  }
}

TEST_F(TextureFrameGL, EngineTexturesAreMadeOnceUnderOneLabel) {
  auto frame = load("yuv420p", 320, 160);
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(frame->HasEngineTextures());
  EXPECT_FALSE(frame->GetTextureId().IsValid());
  frame->CreateEngineTextures(gfx);
  ASSERT_TRUE(frame->HasEngineTextures());
  // A copy, not a reference: it has to keep the first set of ids so that the second call can be
  // compared with it.
  const std::vector<Oryol::Id> first = frame->GetEngineTextures();
  ASSERT_EQ(first.size(), 3u);
  frame->CreateEngineTextures(gfx);
  EXPECT_EQ(frame->GetEngineTextures(), first) << "the second call makes nothing";
  EXPECT_EQ(frame->GetTextureId(), first.front());
  // Releasing has to bring back the state seen before creation: no engine textures, an invalid
  // single id and an empty list.
  frame->ReleaseEngineTextures();
  EXPECT_FALSE(frame->HasEngineTextures());
  EXPECT_FALSE(frame->GetTextureId().IsValid());
  EXPECT_TRUE(frame->GetEngineTextures().empty());
}

TEST_F(TextureFrameGL, ConverterHandOverChecksKindAndEngineTextures) {
  auto nv12 = load("nv12", 320, 160);
  auto yuv = load("yuv420p", 320, 160);
  ASSERT_NE(nv12, nullptr);
  ASSERT_NE(yuv, nullptr);
  // Each frame's factory makes a converter for its own kind. The two converters let the same NV12
  // frame be tried with a matching and a foreign one.
  auto own = nv12->CreateColorConverterFactory()->Create();
  auto other = yuv->CreateColorConverterFactory()->Create();
  ASSERT_NE(own, nullptr);
  ASSERT_NE(other, nullptr);

  // The death check has to come before CreateEngineTextures, because the missing label is what
  // ends the process. The statement runs in a child process, so this one goes on with the frame
  // unchanged.
  EXPECT_DEATH(nv12->BindToColorConverter(own.get()), "must create texture label before configure converter");

  nv12->CreateEngineTextures(gfx);
  EXPECT_EQ(nv12->BindToColorConverter(own.get()), 0);
  {
    // The engine textures exist by now, so the -1 comes from the kind of converter alone. The
    // capture covers just this call, which keeps the count of one message exact.
    llog_testing::LogCapture capture;
    EXPECT_EQ(nv12->BindToColorConverter(other.get()), -1);
    EXPECT_EQ(llog_testing::occurrences(capture.text(), "converter not match!!"), 1u) << capture.text();
  }
  // RGB frames need no converter.
  auto rgba = load("rgba", 64, 32);
  ASSERT_NE(rgba, nullptr);
  // With the engine textures made, the missing-label abort cannot be what answers here, and the
  // RGB frame still turns the converter down with -1.
  rgba->CreateEngineTextures(gfx);
  EXPECT_EQ(rgba->BindToColorConverter(own.get()), -1);
  EXPECT_EQ(rgba->CreateColorConverterFactory(), nullptr);
}

TEST_F(TextureFrameGL, GlErrorCheckLogsEveryPendingError) {
  {
    // With no error pending the check returns false and writes nothing at all, not even its label.
    llog_testing::LogCapture capture;
    EXPECT_FALSE(CheckGlError("nothing"));
    EXPECT_EQ(capture.text(), "");
  }
  {
    // Mesa keeps one pending error: one real error, then a list of two.
    glEnable(0x1234);
    // The capture starts after the bad glEnable, so the counted text holds only what is logged
    // from the check onwards.
    llog_testing::LogCapture capture;
    EXPECT_TRUE(CheckGlError("enable"));
    EXPECT_EQ(llog_testing::occurrences(capture.text(), "after enable() glError (0x500)"), 1u) << capture.text();
    // The error was raised on purpose, so the debug record is replaced by a fresh one and does not
    // carry it further.
    orxoryol_test_support::glDebugRecord() = orxoryol_test_support::GLDebugRecord();
  }
  {
    // Being static, the counter can be used by a lambda without captures. It keeps its value
    // between runs in one process, so it is set to 0 again below before use.
    static int calls = 0;
    calls = 0;
    llog_testing::LogCapture capture;
    EXPECT_TRUE(CheckGlError("draw", [] {
      const uint32_t list[] = {GL_INVALID_ENUM, GL_INVALID_OPERATION, GL_NO_ERROR};
      // The calls return 0x500, then 0x502, then GL_NO_ERROR from there on. The index stays at 2,
      // so further calls stay inside the list and a loop that reads until no error is left comes
      // to an end.
      return list[calls < 2 ? calls++ : 2];
    }));
    EXPECT_EQ(llog_testing::occurrences(capture.text(), "after draw() glError (0x"), 2u) << capture.text();
    EXPECT_EQ(llog_testing::occurrences(capture.text(), "(0x500)"), 1u);
    EXPECT_EQ(llog_testing::occurrences(capture.text(), "(0x502)"), 1u);
  }
}

TEST_F(TextureFrameGL, PlaceholderIsA4x4Rgba8Level) {
  // A texture of the test's own is bound first. With binding 0, code that simply unbinds at its
  // end would look the same as code that restores the binding.
  GLuint bound = 0;
  glGenTextures(1, &bound);
  glBindTexture(GL_TEXTURE_2D, bound);
  std::shared_ptr<TextureFrame> frame;
  {
    llog_testing::LogCapture capture;
    frame = CreateInvalidRgbaTextureFrame();
    EXPECT_EQ(capture.text(), "");
  }
  ASSERT_NE(frame, nullptr);
  GLint now = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &now);
  EXPECT_EQ(GLuint(now), bound) << "the 2-D binding is kept";
  ASSERT_EQ(frame->GetTextures().size(), 1u);
  const LevelSize level = levelOf(frame->GetTextures()[0]->GetId());
  EXPECT_EQ(level.width, 4);
  EXPECT_EQ(level.height, 4);
  EXPECT_EQ(level.internalFormat, GL_RGBA8);
  EXPECT_EQ(frame->GetWidth(), 4);
  EXPECT_EQ(frame->GetHeight(), 4);
  EXPECT_TRUE(frame->IsRgb());
  EXPECT_TRUE(frame->HasAlpha());
  EXPECT_EQ(frame->GetAsync(), 0);
  frame->CreateEngineTextures(gfx);
  EXPECT_TRUE(frame->GetTextureId().IsValid());
  frame.reset();
  glDeleteTextures(1, &bound);
}

}  // namespace
