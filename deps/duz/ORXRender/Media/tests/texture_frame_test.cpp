// Texture frames without GL (texture names 0): colour matrices and chroma
// offsets against the closed forms, the converter factory and compatibility
// as one table, the colour-format table, and the fatal checks.
#include <gtest/gtest.h>

#include <glm/gtc/type_ptr.hpp>

#include "ColorConvert/OpenGLTextureRectNV12ToRgbConverter.h"
#include "ColorConvert/YuvToRgbConverter.h"
#include "Media/ColorFormat.h"
#include "Media/TextureFrame.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace orxrender {
namespace {

// Each entry is a real STex object with GL name 0, so the count and type can be tested without a
// GL context.
std::vector<std::unique_ptr<STex>> noTextures(int count, int32_t type = 0) {
  std::vector<std::unique_ptr<STex>> t;
  for (int i = 0; i < count; i++) t.push_back(std::make_unique<STex>(0, type, 0));
  return t;
}

// The plane count follows from the format, and RGB and undefined formats fall through to 1, which
// keeps the list non-empty as the constructor demands. The size is fixed at 64 by 32.
std::shared_ptr<TextureFrame> frameOf(int32_t format, bool lowAligned = false, int32_t type = 0, int32_t cls = 2) {
  const int planes = IsTwoPlaneColorFormat(format) ? 2 : IsThreePlaneColorFormat(format) ? 3 : 1;
  return std::make_shared<TextureFrame>(noTextures(planes, type), 64, 32, format, cls, 0, lowAligned, true);
}

// Chroma is centred before the multiplication, while luma goes in raw. Any luma offset therefore
// has to sit in the matrix's translation column, which the 1 in the last component switches on.
glm::vec4 apply(const TextureFrame& f, float y, float u, float v) {
  const float c = f.GetChromaOffset();
  return f.GetColorMatrix() * glm::vec4(y, u - c, v - c, 1.0f);
}

// R = Y' + 1.402 V', G = Y' - 0.344 U' - 0.714 V', B = Y' + 1.772 U' with,
// in video range, Y' = (Y - 16/255) 255/219 and U', V' = (U, V - 128/255)
// 255/224.
glm::vec3 closedForm(double y, double u, double v, bool video) {
  // For video white, Y = 235/255 with neutral chroma gives (219/255) * 255/219 = 1 in all three
  // channels. In full range the same input stays at 235/255, about 0.92.
  double Y = y, U = u - 128.0 / 255.0, V = v - 128.0 / 255.0;
  if (video) {
    Y = (y - 16.0 / 255.0) * 255.0 / 219.0;
    U *= 255.0 / 224.0;
    V *= 255.0 / 224.0;
  }
  return glm::vec3(Y + 1.402 * V, Y - 0.344 * U - 0.714 * V, Y + 1.772 * U);
}

TEST(TextureFrame, MatricesFollowTheClosedForms) {
  struct Case {
    int32_t format;
    bool video;
  };
  const std::vector<Case> cases = {{NV12_VIDEO, true},   {NV12_FULL, false},   {YUV420P_VIDEO, true},
                                   {YUV420P_FULL, false}, {P010_VIDEO, true},   {P010_FULL, false},
                                   {YUV422P_FULL, false}, {YUV444P_FULL, false}, {YUV422P10, true}};
  // Black and white of video range come first, then two colours whose U and V lie on opposite
  // sides of neutral. Results are compared unclamped: 0.3, 0.2, 0.8 in full range gives a blue of
  // about -0.235.
  const float samples[][3] = {{16 / 255.f, 128 / 255.f, 128 / 255.f}, {235 / 255.f, 128 / 255.f, 128 / 255.f},
                              {0.3f, 0.2f, 0.8f}, {0.7f, 0.9f, 0.1f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const auto f = frameOf(c.format);
    // This value is slightly below 128/255 (0.50196078), by more than EXPECT_FLOAT_EQ tolerates,
    // so the exact fraction cannot replace it here. The 2e-4 margin further down absorbs the
    // difference.
    EXPECT_FLOAT_EQ(f->GetChromaOffset(), 0.50195998f);
    for (const auto& s : samples) {
      const glm::vec4 got = apply(*f, s[0], s[1], s[2]);
      const glm::vec3 want = closedForm(s[0], s[1], s[2], c.video);
      for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], want[k], 2e-4) << k;
      EXPECT_FLOAT_EQ(got[3], 1.0f);
    }
  }
  // Video-range black.
  const glm::vec4 black = apply(*frameOf(NV12_VIDEO), 16 / 255.f, 128 / 255.f, 128 / 255.f);
  for (int k = 0; k < 3; k++) EXPECT_NEAR(black[k], 0.0f, 1e-5);
}

TEST(TextureFrame, LowAlignedSamplesAreScaledBy64) {
  const auto low = frameOf(P010_VIDEO, true);
  // The offset is subtracted from the raw sample before the matrix multiplies by 64, so it has to
  // be 64 times smaller as well: 0.50195998 / 64 is about 0.0078431.
  EXPECT_FLOAT_EQ(low->GetChromaOffset(), 0.00784312468f);
  const auto high = frameOf(P010_VIDEO, false);
  // A 10-bit value v in the low bits reads as v/65535; in the high bits as
  // 64 v/65535: both give the same colour.
  const float y = 600.0f, u = 300.0f, v = 700.0f;
  // For u = 300 the low form gives 0.0045777 - 0.0078431 = -0.0032654, and 64 times that is about
  // -0.209. The high form reaches the same value directly as 0.292973 - 0.50196.
  const glm::vec4 a = apply(*low, y / 65535, u / 65535, v / 65535);
  const glm::vec4 b = high->GetColorMatrix() * glm::vec4(64 * y / 65535, 64 * u / 65535 - 0.50195998f,
                                                          64 * v / 65535 - 0.50195998f, 1.0f);
  for (int k = 0; k < 3; k++) EXPECT_NEAR(a[k], b[k], 1e-4);
  // The 64 factor only applies to 16-bit formats.
  EXPECT_TRUE(frameOf(NV12_VIDEO, true)->GetColorMatrix() == frameOf(NV12_VIDEO, false)->GetColorMatrix());
  EXPECT_FLOAT_EQ(frameOf(NV12_VIDEO, true)->GetChromaOffset(), 0.50195998f);
}

// Colour space arguments 1 and 2 must give equal matrices. A separate BT.709 matrix would change
// the colours of existing frames and has to change this test too.
TEST(TextureFrame, Bt709UsesTheBt601Matrix) {
  EXPECT_TRUE(frameOf(NV12_VIDEO, false, 0, 1)->GetColorMatrix() == frameOf(NV12_VIDEO, false, 0, 2)->GetColorMatrix());
}

// Identity matrix and zero offset make the conversion a no-op, and the null factory tells the
// caller there is nothing to convert.
TEST(TextureFrame, RgbFramesHaveIdentityAndNoFactory) {
  for (int32_t f : {RGB8, RGBA8, RGB16, RGBA16}) {
    const auto frame = frameOf(f);
    EXPECT_TRUE(frame->IsRgb());
    EXPECT_TRUE(frame->GetColorMatrix() == glm::mat4(1.0f));
    EXPECT_FLOAT_EQ(frame->GetChromaOffset(), 0.0f);
    EXPECT_EQ(frame->CreateColorConverterFactory(), nullptr);
    EXPECT_EQ(frame->HasAlpha(), f == RGBA8 || f == RGBA16);
    EXPECT_EQ(frame->GetSubPlaneCount(), 0);
  }
}

TEST(TextureFrame, FactoryAndCompatibilityTable) {
  enum Kind { None, TwoPlane2D, ThreePlane2D, TwoPlaneRect };
  struct Case {
    int32_t format;
    int32_t textureType;
    Kind factory;
    // Counts the planes after the first, so a two-plane format has 1 and a three-plane format has
    // 2.
    int32_t subPlanes;
  };
  const std::vector<Case> cases = {
      {NV12_VIDEO, 0, TwoPlane2D, 1},    {NV12_FULL, 5, TwoPlaneRect, 1}, {P010_FULL, 0, TwoPlane2D, 1},
      {YUV420P_VIDEO, 0, ThreePlane2D, 2}, {YUV420P10_FULL, 0, ThreePlane2D, 2}, {YUV444P10, 0, ThreePlane2D, 2},
      {RGBA8, 0, None, 0},               {UNDEFINED_FORMAT, 0, None, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const auto frame = frameOf(c.format, false, c.textureType);
    EXPECT_EQ(frame->GetSubPlaneCount(), c.subPlanes);
    const auto factory = frame->CreateColorConverterFactory();
    // A null factory is not proof of an RGB frame, since UNDEFINED_FORMAT gives one as well. The
    // case ends here because the checks below dereference the factory.
    if (c.factory == None) {
      EXPECT_EQ(factory, nullptr);
      continue;
    }
    ASSERT_TRUE(factory);
    const auto conv = factory->Create();
    EXPECT_EQ(conv->GetOutputFormat(), RGBA8);
    EXPECT_EQ(conv->IsTwoPlane(), c.factory != ThreePlane2D);
    EXPECT_EQ(conv->GetInputTextureType(), c.factory == TwoPlaneRect ? 5 : 0);
    // Both two-plane kinds answer true to IsTwoPlane, so the concrete class is checked to tell the
    // rectangle converter from the 2D one.
    EXPECT_EQ(dynamic_cast<OpenGLTextureRectNV12ToRgbConverter*>(conv.get()) != nullptr, c.factory == TwoPlaneRect);
    EXPECT_TRUE(conv->GetColorMatrix() == frame->GetColorMatrix());
    // A converter must accept the frame it was made from, otherwise it could not be kept for the
    // next frame of the same kind.
    EXPECT_TRUE(frame->IsColorConverterCompatible(conv.get()));
  }
  // Compatibility across frames.
  const auto nv12 = frameOf(NV12_VIDEO)->CreateColorConverterFactory()->Create();
  const auto i420 = frameOf(YUV420P_VIDEO)->CreateColorConverterFactory()->Create();
  const auto nv12Full = frameOf(NV12_FULL)->CreateColorConverterFactory()->Create();
  EXPECT_FALSE(frameOf(YUV420P_VIDEO)->IsColorConverterCompatible(nv12.get()));
  EXPECT_FALSE(frameOf(NV12_VIDEO)->IsColorConverterCompatible(i420.get()));
  EXPECT_FALSE(frameOf(NV12_VIDEO)->IsColorConverterCompatible(nv12Full.get()));  // other matrix
  EXPECT_FALSE(frameOf(NV12_VIDEO, false, 5)->IsColorConverterCompatible(nv12.get()));  // other texture type
  // This holds for high-aligned P010. A low-aligned frame has the factor 64 in its matrix and
  // would not match.
  EXPECT_TRUE(frameOf(P010_VIDEO)->IsColorConverterCompatible(nv12.get()));  // same matrix, offset not compared
  // An RGB frame is compatible only with having no converter at all, so a leftover YUV converter
  // is refused.
  EXPECT_TRUE(frameOf(RGBA8)->IsColorConverterCompatible(nullptr));
  EXPECT_FALSE(frameOf(RGBA8)->IsColorConverterCompatible(nv12.get()));
}

// The numbers are written out on purpose of pinning the values: renumbering the format constants
// fails here. 18 is the answer for combinations without a colour format, such as video-range
// YUV422P or BGRA. The YUVJ formats are full range whatever range is passed.
TEST(ColorFormat, Table) {
  struct Case {
    int pixFmt;
    int videoRange, fullRange;
  };
  const std::vector<Case> cases = {
      {AV_PIX_FMT_YUV420P, 2, 3},       {AV_PIX_FMT_YUVJ420P, 3, 3},      {AV_PIX_FMT_NV12, 0, 1},
      {AV_PIX_FMT_P010LE, 4, 5},        {AV_PIX_FMT_YUV420P10LE, 6, 7},   {AV_PIX_FMT_YUV422P, 18, 8},
      {AV_PIX_FMT_YUVJ422P, 8, 8},      {AV_PIX_FMT_YUV422P10LE, 9, 9},   {AV_PIX_FMT_YUV444P, 18, 10},
      {AV_PIX_FMT_YUVJ444P, 10, 10},    {AV_PIX_FMT_YUV444P10LE, 11, 11}, {AV_PIX_FMT_RGB24, 12, 12},
      {AV_PIX_FMT_RGBA, 13, 13},        {AV_PIX_FMT_RGB48LE, 14, 14},     {AV_PIX_FMT_RGBA64LE, 15, 15},
      {AV_PIX_FMT_BGRA, 18, 18},        {AV_PIX_FMT_CUDA, 18, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixFmt);
    EXPECT_EQ(MakeColorFormat(c.pixFmt, AVCOL_RANGE_MPEG), c.videoRange);
    // An unspecified range is treated as video range.
    EXPECT_EQ(MakeColorFormat(c.pixFmt, AVCOL_RANGE_UNSPECIFIED), c.videoRange);
    EXPECT_EQ(MakeColorFormat(c.pixFmt, AVCOL_RANGE_JPEG), c.fullRange);
  }
  // The 10-bit formats count as 16-bit because their samples are stored in 16-bit words. The loop
  // includes 18, which must answer false.
  for (int f = 0; f <= 18; f++) {
    EXPECT_EQ(Is16BitColorFormat(f), f == 4 || f == 5 || f == 6 || f == 7 || f == 9 || f == 11 || f == 14 || f == 15);
  }
  EXPECT_EQ(ColorFormatFailureText(AV_PIX_FMT_YUV422P, AVCOL_RANGE_MPEG), "pixel format: yuv422p, color range: tv");
}

TEST(TextureFrameDeathTest, FatalChecks) {
  // Threadsafe style runs the test binary again for each death check instead of continuing in a
  // forked copy, which matters once other threads exist.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The expected text is a regular expression, hence the escaped parentheses, and the member's
  // spelling has to match the message exactly.
  EXPECT_DEATH(TextureFrame(noTextures(0), 4, 4, NV12_VIDEO, 2, 0, false, true), "nativeTexures_.size\\(\\) > 0");
  EXPECT_DEATH({ STex other(0, 0, 2); }, "TODO: support this api");
  EXPECT_DEATH(
      {
        STex t(0, 0, 0);
        STex& same = t;
        t = std::move(same);
      },
      "&o != this");
}

// Type 5 is used because it differs from the empty value 0, which makes the reset of the source
// visible.
TEST(STex, MoveLeavesTheSourceEmpty) {
  STex a(0, 5, 0);
  STex b(std::move(a));
  EXPECT_EQ(b.GetType(), 5);
  EXPECT_EQ(a.GetType(), 0);
  EXPECT_FALSE(a.IsValid());
}

}  // namespace
}  // namespace orxrender
