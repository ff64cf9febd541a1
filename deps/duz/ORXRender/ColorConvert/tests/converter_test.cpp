// The colour converters on real GL: frames uploaded by the loaders and
// converted by the converter their texture frame hands out, against libyuv;
// the rectangle converter against the 2-D one; RGB to packed NV12 against
// libyuv's luma, the BT.601 formula for chroma, and its packing and row
// orders.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <libyuv.h>
#include <opencv2/imgproc.hpp>

#include "ColorConvert/ColorMatrices.h"
#include "ColorConvert/OpenGLTextureRectNV12ToRgbConverter.h"
#include "ColorConvert/RgbToYuvConverter.h"
#include "Gfx/GLFunctions.h"
#include "av_toolbox/frame_util.h"
#include "gl_program_fixture.h"
#include "texture_kit.h"

namespace orxrender_test {
namespace {

using namespace orxrender;
using namespace Oryol;

// Both sides are even, so a 4:2:0 chroma plane is a whole 49 x 27. The width is not a multiple of
// 4, so a tightly packed 8-bit row does not end on a 4-byte boundary.
constexpr int kW = 98;
constexpr int kH = 54;

class Converter : public GLProgramTest {
 protected:
  // Converters go on the thread and context that made them.
  void TearDown() override {
    // Cleared ahead of the base tear-down because a converter's destructor may still call the
    // engine to destroy its labelled resources.
    converters.clear();
    GLProgramTest::TearDown();
  }

  // The frame's texture frame, loaded by the loader that accepts it.
  std::shared_ptr<TextureFrame> load(const std::shared_ptr<AVFrame>& frame) {
    const auto sample = SampleOf(frame);
    for (const auto& loader : MemoryLoaders(ctx)) {
      // The first loader that accepts the sample wins, so the order of MemoryLoaders matters if
      // several would take it. A failed load is recorded by EXPECT, which does not stop the
      // function, and the frame is returned all the same; callers test the pointer for null.
      if (!loader->CanLoad(sample)) continue;
      auto tf = loader->CreateTextureFrame(sample);
      EXPECT_TRUE(tf && loader->LoadFrame(sample, tf));
      return tf;
    }
    ADD_FAILURE() << "no loader";
    return nullptr;
  }

  // The converter of the texture frame drawn into a target of its size.
  cv::Mat convert(TextureFrame& tf, bool floats = false, ColorConverter** used = nullptr) {
    // Follows the order a converter needs: Init builds the pipeline, binding supplies the plane
    // textures, and the draw happens inside an open pass. The target is read back once the pass
    // has ended. An empty Mat comes back when the frame offers no factory.
    auto factory = tf.CreateColorConverterFactory();
    EXPECT_TRUE(factory);
    if (!factory) return cv::Mat();
    converters.push_back(factory->Create());
    // The raw pointer handed out through used stays valid until TearDown, because the converters
    // vector keeps the owning reference.
    ColorConverter* conv = converters.back().get();
    conv->Init(ctx);
    EXPECT_TRUE(tf.IsColorConverterCompatible(conv));
    tf.BindToColorConverter(conv, EngineTextures(gfx, tf));
    const Target t = MakeTarget(tf.GetWidth(), tf.GetHeight(), floats);
    gfx->BeginPass(t.pass, PassAction::Clear(PassColor(0, 0, 0, 0)));
    gfx->ApplyViewPort(0, 0, t.width, t.height, false);
    conv->Draw();
    gfx->EndPass();
    if (used) *used = conv;
    return ReadTarget(gfx, t);
  }

  // Nearest sampling gives each output pixel one stored chroma sample. Linear filtering would
  // blend neighbouring chroma at colour edges and move the picture away from the libyuv reference.
  cv::Mat convertNearest(const std::shared_ptr<AVFrame>& frame) {
    auto tf = load(frame);
    if (!tf) return cv::Mat();
    UseNearest(*tf);
    return convert(*tf);
  }

  std::vector<std::shared_ptr<ColorConverter>> converters;
};

using Reference = std::function<void(const AVFrame* f, uint8_t* rgba, int stride)>;

const uint16_t* p16(const AVFrame* f, int i) { return reinterpret_cast<const uint16_t*>(f->data[i]); }

// One pixel format with the libyuv call that serves as its reference. The reference string is just
// a label for the failure trace; run does the conversion and writes R, G, B, A bytes.
struct YuvCase {
  const char* pixFmt;
  const char* reference;
  Reference run;
};

// libyuv's ABGR is R, G, B, A in memory.
std::vector<YuvCase> yuvCases() {
  return {
      {"yuv420p", "I420ToABGR", [](const AVFrame* f, uint8_t* d, int s) {
         libyuv::I420ToABGR(f->data[0], f->linesize[0], f->data[1], f->linesize[1], f->data[2], f->linesize[2], d, s,
                            f->width, f->height);
       }},
      {"yuvj420p", "J420ToABGR", [](const AVFrame* f, uint8_t* d, int s) {
         libyuv::J420ToABGR(f->data[0], f->linesize[0], f->data[1], f->linesize[1], f->data[2], f->linesize[2], d, s,
                            f->width, f->height);
       }},
      {"nv12", "NV12ToABGR", [](const AVFrame* f, uint8_t* d, int s) {
         libyuv::NV12ToABGR(f->data[0], f->linesize[0], f->data[1], f->linesize[1], d, s, f->width, f->height);
       }},
      {"yuvj422p", "J422ToABGR", [](const AVFrame* f, uint8_t* d, int s) {
         libyuv::J422ToABGR(f->data[0], f->linesize[0], f->data[1], f->linesize[1], f->data[2], f->linesize[2], d, s,
                            f->width, f->height);
       }},
      {"yuvj444p", "J444ToABGR", [](const AVFrame* f, uint8_t* d, int s) {
         libyuv::J444ToABGR(f->data[0], f->linesize[0], f->data[1], f->linesize[1], f->data[2], f->linesize[2], d, s,
                            f->width, f->height);
       }},
      {"yuv420p10le", "I010ToABGR", [](const AVFrame* f, uint8_t* d, int s) {
         // AVFrame line sizes count bytes but libyuv's 16-bit strides count samples, hence the
         // division by 2. A line size of 256 bytes, for example, is a stride of 128 samples.
         libyuv::I010ToABGR(p16(f, 0), f->linesize[0] / 2, p16(f, 1), f->linesize[1] / 2, p16(f, 2),
                            f->linesize[2] / 2, d, s, f->width, f->height);
       }},
      {"yuv422p10le", "I210ToABGR", [](const AVFrame* f, uint8_t* d, int s) {
         libyuv::I210ToABGR(p16(f, 0), f->linesize[0] / 2, p16(f, 1), f->linesize[1] / 2, p16(f, 2),
                            f->linesize[2] / 2, d, s, f->width, f->height);
       }},
      {"yuv444p10le", "I410ToABGRMatrix (BT.601)", [](const AVFrame* f, uint8_t* d, int s) {
         libyuv::I410ToABGRMatrix(p16(f, 0), f->linesize[0] / 2, p16(f, 1), f->linesize[1] / 2, p16(f, 2),
                                  f->linesize[2] / 2, d, s, &libyuv::kYuvI601Constants, f->width, f->height);
       }},
      {"p010le", "P010ToARGBMatrix (BT.601)", [](const AVFrame* f, uint8_t* d, int s) {
         // This call writes B, G, R, A, so a second pass over the same buffer brings it into the
         // byte order that the other cases produce directly.
         libyuv::P010ToARGBMatrix(p16(f, 0), f->linesize[0] / 2, p16(f, 1), f->linesize[1] / 2, d, s,
                                  &libyuv::kYuvI601Constants, f->width, f->height);
         libyuv::ARGBToABGR(d, s, d, s, f->width, f->height);  // B, G, R, A to R, G, B, A
       }},
  };
}

TEST_F(Converter, YuvToRgbAgreesWithLibyuv) {
  for (const YuvCase& c : yuvCases()) {
    SCOPED_TRACE(std::string(c.pixFmt) + " against " + c.reference);
    const auto frame = TestsrcFrame(c.pixFmt, kW, kH);
    ASSERT_TRUE(frame);
    const cv::Mat out = convertNearest(frame);
    // Also stops the loop body when convertNearest returned an empty Mat, whose type is not
    // CV_8UC4; comparing it with the reference would make no sense.
    ASSERT_EQ(out.type(), CV_8UC4);
    cv::Mat expected(kH, kW, CV_8UC4);
    c.run(frame.get(), expected.data, int(expected.step));
    // Two levels of 255 are allowed for the different arithmetic: the shader works in floating
    // point, libyuv in fixed point.
    EXPECT_LE(MaxRgbDifference(out, expected), 2.0);
  }
}

// A 4:2:0 frame of one colour, with the range tag set by the caller. Width and height must be
// even, because the chroma loops run over w / 2 and h / 2. Formats other than NV12 are filled as
// three separate 8-bit planes, so a 10-bit or 4:4:4 format would not be filled correctly.
std::shared_ptr<AVFrame> flatFrame(AVPixelFormat fmt, AVColorRange range, int y, int u, int v, int w = 16,
                                   int h = 8) {
  auto f = cor::NewVideoFrame(w, h, fmt, 32);
  f->color_range = range;
  // Filled row by row since linesize may exceed w; the padding bytes keep whatever they held.
  for (int r = 0; r < h; r++) std::fill_n(f->data[0] + r * f->linesize[0], w, uint8_t(y));
  if (fmt == AV_PIX_FMT_NV12) {
    for (int r = 0; r < h / 2; r++) {
      for (int x = 0; x < w / 2; x++) {
        // U takes the even byte and V the odd one of each pair, so chroma column x lives at bytes
        // 2x and 2x + 1.
        f->data[1][r * f->linesize[1] + 2 * x] = uint8_t(u);
        f->data[1][r * f->linesize[1] + 2 * x + 1] = uint8_t(v);
      }
    }
  } else {
    for (int r = 0; r < h / 2; r++) {
      std::fill_n(f->data[1] + r * f->linesize[1], w / 2, uint8_t(u));
      std::fill_n(f->data[2] + r * f->linesize[2], w / 2, uint8_t(v));
    }
  }
  return f;
}

// Chroma 128 is neutral, so R, G and B must all reach the same end of the scale. Limited range
// maps 16 to 0 and 235 to 255: 255 / 219 * (235 - 16) = 255. Full range uses 0 and 255 as they
// are. The frames are flat, so filtering cannot change the result and nearest sampling is not
// requested.
TEST_F(Converter, WhiteAndBlackAreExact) {
  struct Case {
    AVPixelFormat fmt;
    AVColorRange range;
    int y;
    uint8_t expected;
  };
  const std::vector<Case> cases = {
      {AV_PIX_FMT_NV12, AVCOL_RANGE_MPEG, 235, 255},    {AV_PIX_FMT_NV12, AVCOL_RANGE_MPEG, 16, 0},
      {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, 235, 255}, {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, 16, 0},
      {AV_PIX_FMT_NV12, AVCOL_RANGE_JPEG, 255, 255},    {AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_JPEG, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.fmt)) + " Y " + std::to_string(c.y));
    auto tf = load(flatFrame(c.fmt, c.range, c.y, 128, 128));
    ASSERT_TRUE(tf);
    const cv::Mat out = convert(*tf);
    std::vector<cv::Mat> ch;
    cv::split(out, ch);
    for (int k = 0; k < 3; k++) EXPECT_EQ(cv::countNonZero(ch[size_t(k)] != c.expected), 0) << "channel " << k;
    // Alpha must come out opaque from both the two-plane and the three-plane program.
    EXPECT_EQ(cv::countNonZero(ch[3] != 255), 0);
  }
}

// In a float target the two-plane program leaves values above 1; the
// three-plane one clamps.
TEST_F(Converter, TwoPlaneResultIsNotClamped) {
  // Y 255 lies above limited-range white and V 240 is the chroma maximum, which together push red
  // far past 1. U stays neutral.
  auto nv12 = load(flatFrame(AV_PIX_FMT_NV12, AVCOL_RANGE_MPEG, 255, 128, 240));
  auto i420 = load(flatFrame(AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, 255, 128, 240));
  ASSERT_TRUE(nv12 && i420);
  // Float targets are needed here: an 8-bit target would store 1 for both programs and hide the
  // difference.
  const cv::Mat a = convert(*nv12, true);
  const cv::Mat b = convert(*i420, true);
  // The frame is flat, so the choice of pixel does not matter; index 0 is red.
  const float redA = a.at<cv::Vec4f>(3, 5)[0];
  const float redB = b.at<cv::Vec4f>(3, 5)[0];
  // R = 1.1644 (255 - 16) / 255 + 1.402 * 1.1384 (240 - 128) / 255.
  const double red = 1.1643835 * (255 - 16) / 255.0 + 1.402 * 1.1383928 * (240 - 128) / 255.0;
  EXPECT_NEAR(redA, red, 2e-3);
  EXPECT_GT(redA, 1.5f);
  EXPECT_FLOAT_EQ(redB, 1.0f);
}

// NV12 in rectangle textures: the rectangle converter gives the 2-D one's
// picture, and rewrites its vertices only when the size changes.
TEST_F(Converter, RectangleConverterEqualsThe2DOne) {
  const auto frame = TestsrcFrame("nv12", kW, kH);
  ASSERT_TRUE(frame);
  auto planar = load(frame);
  ASSERT_TRUE(planar);
  UseNearest(*planar);
  const cv::Mat expected = convert(*planar);

  // Uploads one plane straight from the frame's memory. GL counts the unpack row length in pixels
  // while linesize counts bytes, so it is divided by the bytes per texel: 1 for Y, 2 for the UV
  // pairs. The row length goes back to 0 afterwards so that later uploads are not read with this
  // plane's stride.
  auto rectTexture = [](int w, int h, GLint internal, GLenum format, const AVFrame* f, int plane, int bytes) {
    GLuint name = 0;
    ::glGenTextures(1, &name);
    ::glBindTexture(GL_TEXTURE_RECTANGLE, name);
    ::glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    ::glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    ::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    ::glPixelStorei(GL_UNPACK_ROW_LENGTH, f->linesize[plane] / bytes);
    ::glTexImage2D(GL_TEXTURE_RECTANGLE, 0, internal, w, h, 0, format, GL_UNSIGNED_BYTE, f->data[plane]);
    ::glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    ::glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    return std::make_unique<STex>(name, int32_t(TextureType::TextureRectangle), 0);
  };
  std::vector<std::unique_ptr<STex>> texs;
  texs.push_back(rectTexture(kW, kH, GL_R8, GL_RED, frame.get(), 0, 1));
  texs.push_back(rectTexture(kW / 2, kH / 2, GL_RG8, GL_RG, frame.get(), 1, 2));
  // The raw GL calls above changed texture bindings without the engine knowing. Dropping its
  // cached state keeps it from skipping a bind that it believes is still in place.
  gfx->ResetStateCache();
  TextureFrame rect(std::move(texs), kW, kH, NV12_VIDEO, 2, 0, false, true);
  ColorConverter* used = nullptr;
  const cv::Mat out = convert(rect, false, &used);
  // Must stay an ASSERT: it proves the dynamic type that the static_cast further down relies on.
  ASSERT_NE(dynamic_cast<OpenGLTextureRectNV12ToRgbConverter*>(used), nullptr);
  EXPECT_LE(MaxRgbDifference(out, expected), 1.0);
  // The 2-D converter's frame does not take the rectangle converter.
  EXPECT_FALSE(planar->IsColorConverterCompatible(used));

  auto* conv = static_cast<OpenGLTextureRectNV12ToRgbConverter*>(used);
  // The baseline already includes the updates made by convert, so the test compares against it
  // instead of a fixed number. Repeating 98 x 54 twice must leave the count alone; 49 x 54 must
  // add exactly one.
  const int updates = conv->GetVertexUpdateCount();
  const auto ids = EngineTextures(gfx, rect);
  conv->SetInputTextures(ids, kW, kH);
  conv->SetInputTextures(ids, kW, kH);
  EXPECT_EQ(conv->GetVertexUpdateCount(), updates);
  conv->SetInputTextures(ids, kW / 2, kH);
  EXPECT_EQ(conv->GetVertexUpdateCount(), updates + 1);
}

// ---- RGB to NV12 ----

class RgbToNv12 : public GLProgramTest {
 protected:
  // The NV12 bytes the converter packs from an RGBA picture (bottom-up rows of
  // the target as read back: row 0 first).
  std::vector<uint8_t> run(const cv::Mat& rgba, int range, bool flip = false, bool lumaFirst = true) {
    // The target is RGBA, so one texel carries four NV12 bytes and w / 4 texels make a row of w
    // bytes. A 16 x 8 picture needs 4 x 12 texels, which is 192 bytes, or 16 * 8 * 3 / 2. The
    // width must therefore be a multiple of 4 and the height even.
    const int w = rgba.cols, h = rgba.rows;
    RgbToYuvConverter conv(range, 2, w, h, flip, lumaFirst);
    conv.Init(ctx);
    conv.SetInputTexture(MakeTexture(rgba));
    const Target t = MakeTarget(w / 4, h * 3 / 2);
    gfx->BeginPass(t.pass, PassAction::Clear(PassColor(0, 0, 0, 0)));
    conv.Convert();
    gfx->EndPass();
    const cv::Mat back = ReadTarget(gfx, t);
    // Copies straight through total() * 4 bytes, which relies on four 8-bit channels and no
    // padding between rows.
    return std::vector<uint8_t>(back.data, back.data + back.total() * 4);
  }
};

cv::Mat testsrcRgba(int w, int h) {
  const auto f = TestsrcFrame("rgba", w, h, 1);
  cv::Mat m(h, w, CV_8UC4);
  // Copied by rows because the frame's linesize and the Mat's step can differ.
  for (int r = 0; r < h; r++) std::memcpy(m.ptr(r), f->data[0] + r * f->linesize[0], size_t(w) * 4);
  return m;
}

// Range 0 is limited range with white at 235, range 1 is full range with white at 255. Chroma is
// 128 in both, although the full-range formula used below has its neutral point at 127.5.
TEST_F(RgbToNv12, WhiteInBothRanges) {
  const cv::Mat white(8, 16, CV_8UC4, cv::Scalar(255, 255, 255, 255));
  for (int range : {0, 1}) {
    SCOPED_TRACE(range);
    const auto nv12 = run(white, range);
    ASSERT_EQ(nv12.size(), size_t(16 * 8 * 3 / 2));
    for (size_t i = 0; i < 16 * 8; i++) ASSERT_EQ(nv12[i], range == 0 ? 235 : 255) << i;
    for (size_t i = 16 * 8; i < nv12.size(); i++) ASSERT_EQ(nv12[i], 128) << i;
  }
}

TEST_F(RgbToNv12, LumaAgreesWithLibyuvAndChromaWithTheFormula) {
  const int w = 64, h = 32;
  const cv::Mat rgba = testsrcRgba(w, h);
  for (int range : {0, 1}) {
    SCOPED_TRACE(range);
    const auto nv12 = run(rgba, range);
    std::vector<uint8_t> y(size_t(w * h)), u(size_t(w * h / 4)), v(size_t(w * h / 4));
    if (range == 0) {
      // libyuv needs the U and V buffers as outputs, but just y is compared. It averages chroma
      // over 2 x 2 pixels, whereas the expectation below takes the top-left pixel of each block.
      libyuv::ABGRToI420(rgba.data, int(rgba.step), y.data(), w, u.data(), w / 2, v.data(), w / 2, w, h);
    } else {
      libyuv::ABGRToJ420(rgba.data, int(rgba.step), y.data(), w, u.data(), w / 2, v.data(), w / 2, w, h);
    }
    int worstY = 0;
    for (size_t i = 0; i < y.size(); i++) worstY = std::max(worstY, std::abs(int(nv12[i]) - int(y[i])));
    EXPECT_LE(worstY, 1);
    const double cs = range == 0 ? 224.0 / 255.0 : 1.0;
    const double off = range == 0 ? 128.0 : 127.5;
    int worstC = 0;
    for (int by = 0; by < h / 2; by++) {
      for (int bx = 0; bx < w / 2; bx++) {
        const cv::Vec4b p = rgba.at<cv::Vec4b>(2 * by, 2 * bx);
        const double U = cs * (-0.16874 * p[0] - 0.33126 * p[1] + 0.5 * p[2]) + off;
        const double V = cs * (0.5 * p[0] - 0.41869 * p[1] - 0.08131 * p[2]) + off;
        // Chroma rows follow the w * h luma bytes and are w bytes long. With w 64 and h 32, block
        // by 1, bx 2 starts at 2048 + 64 + 4 = 2116.
        const uint8_t* uv = &nv12[size_t(w * h + by * w + 2 * bx)];
        // Half a level is forgiven as rounding before counting: a distance of 0.3 gives 0, 1.4
        // gives 1 and 1.6 gives 2. The limit of 1 thus accepts up to 1.5 levels.
        worstC = std::max(worstC, int(std::ceil(std::abs(uv[0] - U) - 0.5)));
        worstC = std::max(worstC, int(std::ceil(std::abs(uv[1] - V) - 0.5)));
      }
    }
    EXPECT_LE(worstC, 1);
  }
}

// W = 8, H = 2: a 2 x 3 target, rows 0 and 1 luma, row 2 chroma.
TEST_F(RgbToNv12, SmallestPacking) {
  cv::Mat rgba(2, 8, CV_8UC4);
  for (int r = 0; r < 2; r++) {
    // Red changes with the column and green with the row, so swapped bytes or swapped rows show up
    // as wrong luma.
    for (int c = 0; c < 8; c++) rgba.at<cv::Vec4b>(r, c) = cv::Vec4b(uint8_t(c * 30), uint8_t(r * 100), 40, 255);
  }
  const auto nv12 = run(rgba, 1);
  ASSERT_EQ(nv12.size(), 24u);
  for (int r = 0; r < 2; r++) {
    for (int c = 0; c < 8; c++) {
      const cv::Vec4b p = rgba.at<cv::Vec4b>(r, c);
      const double Y = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
      EXPECT_NEAR(nv12[size_t(r * 8 + c)], Y, 1.0) << r << "," << c;
    }
  }
  for (int bx = 0; bx < 4; bx++) {
    // Chroma comes from the even columns of row 0. For bx 3 that is column 6 with colour (180, 0,
    // 40), giving U about 117.1 at byte 22 and V about 214.2 at byte 23.
    const cv::Vec4b p = rgba.at<cv::Vec4b>(0, 2 * bx);
    EXPECT_NEAR(nv12[size_t(16 + 2 * bx)], -0.16874 * p[0] - 0.33126 * p[1] + 0.5 * p[2] + 127.5, 1.0);
    EXPECT_NEAR(nv12[size_t(17 + 2 * bx)], 0.5 * p[0] - 0.41869 * p[1] - 0.08131 * p[2] + 127.5, 1.0);
  }
}

// The row order of the Y plane for the four flip combinations: mirrored
// when sourceFlipFlag equals lumaFirst; lumaFirst false puts the UV rows
// first.
TEST_F(RgbToNv12, FlipCombinations) {
  const int w = 16, h = 8;
  cv::Mat rgba(h, w, CV_8UC4);
  // Row r is grey 20 + 25r, from 20 to 195. In full range grey keeps its value as luma, so an
  // output byte tells which source row it came from.
  for (int r = 0; r < h; r++) rgba.row(r).setTo(cv::Scalar(20 + 25 * r, 20 + 25 * r, 20 + 25 * r, 255));
  struct Case {
    bool flip, lumaFirst, mirrored;
  };
  for (const Case& c : {Case{false, true, false}, Case{true, true, true}, Case{false, false, true},
                        Case{true, false, false}}) {
    SCOPED_TRACE(std::string("flip ") + (c.flip ? "1" : "0") + " lumaFirst " + (c.lumaFirst ? "1" : "0"));
    const auto nv12 = run(rgba, 1, c.flip, c.lumaFirst);
    // With UV first, the luma starts after w * h / 2 = 64 chroma bytes.
    const size_t yStart = c.lumaFirst ? 0 : size_t(w * h / 2);
    for (int j = 0; j < h; j++) {
      // In a mirrored case output row 0 shows source row 7, so 195 is expected there instead of
      // 20.
      const int source = c.mirrored ? h - 1 - j : j;
      EXPECT_EQ(nv12[yStart + size_t(j * w + 3)], 20 + 25 * source) << "row " << j;
    }
    const size_t uvStart = c.lumaFirst ? size_t(w * h) : 0;
    EXPECT_EQ(nv12[uvStart], 128);  // grey: no chroma
  }
}

}  // namespace
}  // namespace orxrender_test
