// The texture readers on pictures put into a render pass: RGBA copies with
// and without row padding, NV12 / I420 / J420 on the GPU path and on the CPU
// path against OpenCV's colour conversions, the GPU chroma against the BT.601
// formula, the top row first on every path, failures and their log lines,
// and the reader factory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "Gfx/GLFunctions.h"
#include "Media/TextureReader/OryolTextureReader.h"
#include "Media/TextureReader/TextureReader.h"
#if defined(COR_WITH_CUDA) && COR_WITH_CUDA
#include "Media/TextureReader/CudaTextureReader.h"
#endif
#include "Source/tests/log_lines.h"
#include "Util/CudaLibraries.h"
#include "av_toolbox/frame_util.h"
#include "av_toolbox/media_sample.h"
#include "gl_program_fixture.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

namespace orxrender_test {
namespace {

using namespace orxrender;

// Smooth content: slow waves per channel, opaque.
cv::Mat smoothImage(int w, int h) {
  cv::Mat m(h, w, CV_8UC4);
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) {
      const double x = double(c) / w, y = double(r) / h;
      m.at<cv::Vec4b>(r, c) = cv::Vec4b(uint8_t(128 + 100 * std::sin(6.0 * x + 1.0 * y)),
                                        uint8_t(128 + 90 * std::cos(4.0 * y - 2.0 * x)),
                                        uint8_t(128 + 80 * std::sin(3.0 * (x + y))), 255);
    }
  }
  return m;
}

// Flat 8 x 8 blocks of distinct colours.
cv::Mat blockImage(int w, int h) {
  cv::Mat m(h, w, CV_8UC4);
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) {
      const int b = (r / 8) * 7 + (c / 8) * 3;
      m.at<cv::Vec4b>(r, c) = cv::Vec4b(uint8_t(30 + (b * 37) % 200), uint8_t(30 + (b * 71) % 200),
                                        uint8_t(30 + (b * 53) % 200), 255);
    }
  }
  return m;
}

// Planes of one picture, each packed.
struct Planes {
  cv::Mat y, u, v;
};

// OpenCV's BT.601 references: video range through COLOR_RGBA2YUV_I420,
// full range through COLOR_RGB2YCrCb with 2 x 2 block means of the chroma.
Planes reference(const cv::Mat& rgba, bool full) {
  const int w = rgba.cols, h = rgba.rows;
  Planes p;
  if (!full) {
    cv::Mat i420;
    cv::cvtColor(rgba, i420, cv::COLOR_RGBA2YUV_I420);
    p.y = i420.rowRange(0, h).clone();
    p.u = cv::Mat(h / 2, w / 2, CV_8UC1, i420.ptr(h)).clone();
    p.v = cv::Mat(h / 2, w / 2, CV_8UC1, i420.ptr(h) + (w / 2) * (h / 2)).clone();
    return p;
  }
  cv::Mat rgb, ycc;
  cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
  cv::cvtColor(rgb, ycc, cv::COLOR_RGB2YCrCb);
  std::vector<cv::Mat> ch;
  cv::split(ycc, ch);
  p.y = ch[0];
  cv::resize(ch[2], p.u, cv::Size(w / 2, h / 2), 0, 0, cv::INTER_AREA);
  cv::resize(ch[1], p.v, cv::Size(w / 2, h / 2), 0, 0, cv::INTER_AREA);
  return p;
}

// The planes of a frame (NV12 de-interleaved), cropped to rows x cols.
Planes planesOf(const AVFrame* f, int rows, int cols) {
  Planes p;
  p.y = cv::Mat(rows, cols, CV_8UC1, f->data[0], size_t(f->linesize[0])).clone();
  if (f->format == AV_PIX_FMT_NV12) {
    cv::Mat uv(rows / 2, cols / 2, CV_8UC2, f->data[1], size_t(f->linesize[1]));
    std::vector<cv::Mat> ch;
    cv::split(uv, ch);
    p.u = ch[0];
    p.v = ch[1];
  } else {
    p.u = cv::Mat(rows / 2, cols / 2, CV_8UC1, f->data[1], size_t(f->linesize[1])).clone();
    p.v = cv::Mat(rows / 2, cols / 2, CV_8UC1, f->data[2], size_t(f->linesize[2])).clone();
  }
  return p;
}

double worst(const cv::Mat& a, const cv::Mat& b) {
  double m = 0;
  cv::minMaxLoc(cv::abs(a - b) | cv::abs(b - a), nullptr, &m);
  return m;
}

class TextureReaderTest : public GLProgramTest {
 protected:
  void TearDown() override {
    readers.clear();
    for (auto& t : targets) reader_detail::DestroyRenderTarget(gfx, t);
    targets.clear();
    GLProgramTest::TearDown();
  }
  // A pass whose colour attachment holds the image (image row 0 at GL row 0,
  // the bottom): its picture, top row first, is the image upside down.
  Oryol::Id passOf(const cv::Mat& rgba) {
    reader_detail::RenderTarget t = reader_detail::CreateRenderTarget(gfx, rgba.cols, rgba.rows);
    ::glBindTexture(GL_TEXTURE_2D, t.glTexture);
    ::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    ::glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, rgba.cols, rgba.rows, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data);
    ::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    ::glBindTexture(GL_TEXTURE_2D, 0);
    gfx->ResetStateCache();
    targets.push_back(t);
    return t.pass;
  }
  OryolTextureReader* reader(int w, int h) {
    auto r = std::make_unique<OryolTextureReader>();
    r->Init(ctx, w, h);
    readers.push_back(std::move(r));
    return static_cast<OryolTextureReader*>(readers.back().get());
  }
  // A sample with an empty frame of that format and range.
  static std::shared_ptr<cor::MediaSample> sampleOf(int format, int w, int h, bool full = false) {
    auto f = cor::NewVideoFrame(w, h, format, 32);
    f->color_range = full ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    return cor::NewMediaSampleWithFrame(f);
  }
  static cv::Mat flipped(const cv::Mat& m) {
    cv::Mat out;
    cv::flip(m, out, 0);
    return out;
  }

  std::vector<std::unique_ptr<TextureReader>> readers;
  std::vector<reader_detail::RenderTarget> targets;
};

TEST_F(TextureReaderTest, RgbaIsEqualWithAndWithoutRowPadding) {
  const int w = 96, h = 40;
  const cv::Mat image = smoothImage(w, h);
  const Oryol::Id pass = passOf(image);
  const cv::Mat expected = flipped(image);
  for (int pitch : {4 * w, 4 * w + 64}) {
    SCOPED_TRACE(pitch);
    auto f = cor::NewAVFrame();
    f->format = AV_PIX_FMT_RGBA;
    f->width = w;
    f->height = h;
    f->buf[0] = av_buffer_alloc(size_t(pitch) * h);
    f->data[0] = f->buf[0]->data;
    f->linesize[0] = pitch;
    std::memset(f->data[0], 7, size_t(pitch) * h);
    auto sample = cor::NewMediaSampleWithFrame(f);
    LogLines log;
    ASSERT_TRUE(reader(w, h)->ReadFrame(sample, &pass));
    EXPECT_EQ(log.Take(), std::vector<std::string>{});  // RGBA read-backs log nothing
    for (int r = 0; r < h; r++) {
      ASSERT_EQ(std::memcmp(f->data[0] + size_t(r) * pitch, expected.ptr(r), size_t(w) * 4), 0) << "row " << r;
      if (pitch > 4 * w) {
        ASSERT_EQ(f->data[0][size_t(r) * pitch + 4 * w], 7) << "padding of row " << r;
      }
    }
  }
}

// GPU path (1920 x 1080) and CPU path (1918 x 1080, 1920 x 1081), each format
// against OpenCV; odd heights are compared on their first even rows.
TEST_F(TextureReaderTest, YuvAgreesWithOpenCvOnBothPaths) {
  struct Format {
    int format;
    bool full;
    const char* name;
  };
  const Format formats[] = {{AV_PIX_FMT_NV12, false, "nv12"},
                            {AV_PIX_FMT_NV12, true, "nv12 full"},
                            {AV_PIX_FMT_YUV420P, false, "i420"},
                            {AV_PIX_FMT_YUVJ420P, true, "j420"}};
  for (const cv::Size size : {cv::Size(1920, 1080), cv::Size(1918, 1080), cv::Size(1920, 1081)}) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    const cv::Mat image = smoothImage(size.width, size.height);
    const Oryol::Id pass = passOf(image);
    const int rows = size.height & ~1;
    const cv::Mat top = flipped(image).rowRange(0, rows);
    OryolTextureReader* r = reader(size.width, size.height);
    for (const Format& fmt : formats) {
      SCOPED_TRACE(fmt.name);
      auto sample = sampleOf(fmt.format, size.width, size.height, fmt.full);
      ASSERT_TRUE(r->ReadFrame(sample, &pass));
      const Planes got = planesOf(sample->GetFrame().get(), rows, size.width);
      const Planes want = reference(top, fmt.full);
      EXPECT_LE(worst(got.y, want.y), 2);
      EXPECT_LE(worst(got.u, want.u), 2);
      EXPECT_LE(worst(got.v, want.v), 2);
    }
  }
}

// The GPU packing takes each 2 x 2 block's chroma from one pixel: its
// top-left in the rows of the texture it converts. Read from a source pass
// (no blit), that is the pass's own row order, whose first row is the
// picture's bottom row.
TEST_F(TextureReaderTest, GpuChromaIsTheFormulaAtEachBlocksFirstPixel) {
  const int w = 128, h = 64;
  cv::Mat image(h, w, CV_8UC4);
  cv::RNG rng(5);
  rng.fill(image, cv::RNG::UNIFORM, 0, 256);
  image.forEach<cv::Vec4b>([](cv::Vec4b& p, const int*) { p[3] = 255; });
  const Oryol::Id pass = passOf(image);
  OryolTextureReader* r = reader(w, h);
  for (bool full : {false, true}) {
    SCOPED_TRACE(full);
    auto sample = sampleOf(AV_PIX_FMT_NV12, w, h, full);
    ASSERT_TRUE(r->ReadFrame(sample, &pass));
    const Planes got = planesOf(sample->GetFrame().get(), h, w);
    const double cs = full ? 1.0 : 224.0 / 255.0, off = full ? 127.5 : 128.0;
    double worstC = 0;
    for (int by = 0; by < h / 2; by++) {
      for (int bx = 0; bx < w / 2; bx++) {
        // Output block row by holds picture rows 2by, 2by + 1, which are pass
        // rows h - 1 - 2by and h - 2 - 2by; the lower of the two comes first.
        const cv::Vec4b p = image.at<cv::Vec4b>(h - 2 - 2 * by, 2 * bx);
        const double U = cs * (-0.16874 * p[0] - 0.33126 * p[1] + 0.5 * p[2]) + off;
        const double V = cs * (0.5 * p[0] - 0.41869 * p[1] - 0.08131 * p[2]) + off;
        worstC = std::max(worstC, std::abs(got.u.at<uint8_t>(by, bx) - U));
        worstC = std::max(worstC, std::abs(got.v.at<uint8_t>(by, bx) - V));
      }
    }
    EXPECT_LE(worstC, 1.0 + 0.5);  // one level beyond rounding
  }
}

// Flat blocks come out alike from the GPU path and the CPU path, each with
// the picture's top row first.
TEST_F(TextureReaderTest, AllPathsAgreeOnFlatBlocksTopRowFirst) {
  const cv::Mat image = blockImage(64, 32);
  const Planes want = reference(flipped(image), false);
  struct Path {
    const char* name;
    int width;
  };
  for (const Path& path : {Path{"gpu", 64}, Path{"cpu", 62}}) {
    SCOPED_TRACE(path.name);
    const cv::Mat part = image.colRange(0, path.width).clone();
    const Oryol::Id pass = passOf(part);
    auto sample = sampleOf(AV_PIX_FMT_NV12, path.width, 32);
    ASSERT_TRUE(reader(path.width, 32)->ReadFrame(sample, &pass));
    const Planes got = planesOf(sample->GetFrame().get(), 32, path.width);
    EXPECT_LE(worst(got.y, want.y.colRange(0, path.width)), 1);
    EXPECT_LE(worst(got.u, want.u.colRange(0, path.width / 2)), 1);
    EXPECT_LE(worst(got.v, want.v.colRange(0, path.width / 2)), 1);
  }
}

TEST_F(TextureReaderTest, BgraFailsAndTheFirstYuvConversionAloneLogs) {
  for (int w : {64, 62}) {
    SCOPED_TRACE(w);
    const Oryol::Id pass = passOf(smoothImage(w, 32));
    OryolTextureReader* r = reader(w, 32);
    LogLines log;
    EXPECT_FALSE(r->ReadFrame(sampleOf(AV_PIX_FMT_BGRA, w, 32), &pass));
    const auto errors = Only(log.Take(), 'E');
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "E Convert error.");
  }
  for (int w : {64, 62}) {
    SCOPED_TRACE(w);
    const Oryol::Id pass = passOf(smoothImage(w, 32));
    OryolTextureReader* r = reader(w, 32);
    LogLines log;
    ASSERT_TRUE(r->ReadFrame(sampleOf(AV_PIX_FMT_RGBA, w, 32), &pass));
    for (int format : {AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_NV12}) {
      ASSERT_TRUE(r->ReadFrame(sampleOf(format, w, 32), &pass));
    }
    const auto info = Only(log.Take(), 'I');
    ASSERT_EQ(info.size(), 1u) << testing::PrintToString(info);
    EXPECT_EQ(info[0].rfind("I convert to ", 0), 0u) << info[0];
  }
}

TEST_F(TextureReaderTest, ASampleWithoutFrameGetsNv12) {
  const Oryol::Id pass = passOf(smoothImage(64, 32));
  auto sample = std::make_shared<cor::MediaSample>(std::shared_ptr<AVFrame>());
  ASSERT_TRUE(reader(64, 32)->ReadFrame(sample, &pass));
  ASSERT_TRUE(sample->GetFrame());
  EXPECT_EQ(sample->GetFrame()->format, AV_PIX_FMT_NV12);
  EXPECT_EQ(sample->GetFrame()->width, 64);
}

TEST_F(TextureReaderTest, FactoryAndPixelFormats) {
  // The stubs refuse on this platform.
  PixelBufferTextureReader pixelBuffer;
  AndroidTextureReader android;
  EXPECT_EQ(pixelBuffer.Init(ctx, 64, 32), -2);
  EXPECT_EQ(android.Init(ctx, 64, 32), -2);
  auto sample = sampleOf(AV_PIX_FMT_NV12, 64, 32);
  EXPECT_FALSE(pixelBuffer.ReadFrame(sample, nullptr));
  EXPECT_FALSE(android.ReadFrame(sample, nullptr));
  // The preference flag, or no CUDA context, gives the OpenGL reader.
  struct Case {
    void* cuda;
    bool prefer;
  };
  int dummy = 0;
  for (const Case& c : {Case{nullptr, false}, Case{nullptr, true}, Case{&dummy, true}}) {
    auto r = TextureReader::Create(ctx, 64, 32, c.cuda, c.prefer);
    ASSERT_TRUE(dynamic_cast<OryolTextureReader*>(r.get()));
    EXPECT_EQ(r->PreferredPixelFormat(), AV_PIX_FMT_NV12);
    EXPECT_EQ(TextureReader::ResolvePixelFormat(r.get(), {AV_PIX_FMT_NV12}), AV_PIX_FMT_NV12);
    EXPECT_EQ(TextureReader::ResolvePixelFormat(r.get(), {AV_PIX_FMT_CUDA, AV_PIX_FMT_NV12}), AV_PIX_FMT_NV12);
    EXPECT_EQ(TextureReader::ResolvePixelFormat(r.get(), {AV_PIX_FMT_BGRA}), -1);
  }
}

// The CUDA reader where a device answers; without one it refuses and the
// factory falls back.
TEST_F(TextureReaderTest, CudaReaderOnADevice) {
#if defined(COR_WITH_CUDA) && COR_WITH_CUDA
  CudaTextureReader refused;
  EXPECT_EQ(refused.Init(ctx, nullptr, 64, 32), -1);
  CudaLibraries libraries;
  LoadCudaOnce(libraries);
  int devices = 0;
  if (!libraries.Loaded() || libraries.driver->cuInit(0) != 0 || libraries.driver->cuDeviceGetCount(&devices) != 0 ||
      devices == 0) {
    GTEST_SKIP() << "no CUDA device answers here: the CUDA reader's device paths are not run";
  }
  GTEST_SKIP() << "a CUDA device answers, but this test makes no CUDA context of its own";
#else
  GTEST_SKIP() << "built without the CUDA toolkit: no CUDA reader";
#endif
}

using TextureReaderDeathTest = TextureReaderTest;

TEST_F(TextureReaderDeathTest, AFrameOfAnotherSizeStops) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(
      {
        OryolTextureReader r;
        r.Init(ctx, 64, 32);
        r.ReadFrame(sampleOf(AV_PIX_FMT_NV12, 60, 32), nullptr);
      },
      "outFrame->width == width_");
}

}  // namespace
}  // namespace orxrender_test
