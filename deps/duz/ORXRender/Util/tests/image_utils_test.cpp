// Image decoding against OpenCV's decoders (PNG pixel for pixel, JPEG above a
// PSNR floor: the two IDCTs differ), row reversal, and the texture utilities
// on real GL: set-ups, read-back, update refusals, the CPU copy and pictures
// that cannot become a texture. Fixtures are encoded by OpenCV here.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Gfx/GLFunctions.h"
#include "Media/ColorFormat.h"
#include "Source/ImageAsset.h"
#include "Source/tests/log_lines.h"
#include "Util/ImageUtils.h"
#include "Util/TextureUtils.h"
#include "gl_program_fixture.h"
#include "texture_kit.h"

#include "llog_testing/scratch_folder.h"
extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace orxrender_test {
namespace {

using namespace orxrender;
using namespace Oryol::_priv::gl;
using PF = Oryol::PixelFormat;

// A smooth colour picture with detail (BGR or BGRA, 8 bits).
cv::Mat picture(int w, int h, int channels) {
  // Each channel gets its own mix of x and y, so swapped channels, shifted columns and reversed
  // rows all change the bytes. At x = 10, y = 4 the first three channels are 70 + 60 = 130, 140 +
  // 40 = 180 and 210 + 20 = 230. Larger sums wrap at 256.
  cv::Mat m(h, w, CV_8UC(channels));
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      uint8_t* p = m.ptr<uint8_t>(y) + x * channels;
      for (int c = 0; c < channels; c++) p[c] = static_cast<uint8_t>((x * (c + 1) * 7 + y * (3 - c % 3) * 5) & 0xff);
      // Replaces the value the loop gave the fourth channel. Alpha stays within 128 to 255, so it
      // varies from pixel to pixel but never reaches zero.
      if (channels == 4) p[3] = static_cast<uint8_t>(255 - ((x + y) & 0x7f));
    }
  }
  return m;
}

// The quality counts for ".jpg" only. PNG is lossless, so a PNG made here can be compared byte for
// byte after decoding, while a JPEG can only be compared with another decode of the same bytes.
std::vector<uint8_t> encode(const cv::Mat& m, const char* ext, int quality = 95) {
  std::vector<uint8_t> bytes;
  std::vector<int> params;
  if (std::string(ext) == ".jpg") params = {cv::IMWRITE_JPEG_QUALITY, quality};
  EXPECT_TRUE(cv::imencode(ext, m, bytes, params));
  return bytes;
}

// OpenCV's decode in RGB or RGBA order.
cv::Mat reference(const std::vector<uint8_t>& bytes, int channels) {
  // IMREAD_UNCHANGED keeps the file's own channel count, which is why the four-channel branch has
  // to handle BGRA, BGR and grey. IMREAD_COLOR gives three channels even for a grey file, so the
  // other branch needs a single conversion.
  cv::Mat decoded = cv::imdecode(bytes, channels == 4 ? cv::IMREAD_UNCHANGED : cv::IMREAD_COLOR);
  cv::Mat out;
  if (channels == 4) {
    if (decoded.channels() == 4) cv::cvtColor(decoded, out, cv::COLOR_BGRA2RGBA);
    else if (decoded.channels() == 3) cv::cvtColor(decoded, out, cv::COLOR_BGR2RGBA);
    else cv::cvtColor(decoded, out, cv::COLOR_GRAY2RGBA);
  } else {
    cv::cvtColor(decoded, out, cv::COLOR_BGR2RGB);
  }
  return out;
}

// Wraps the frame's pixels without copying them, so the result must not outlive the frame. Passing
// linesize as the step lets the comparison skip any padding at the end of a row.
cv::Mat frameMat(const AVFrame* f, int channels) {
  return cv::Mat(f->height, f->width, CV_8UC(channels), f->data[0], static_cast<size_t>(f->linesize[0]));
}

TEST(ImageUtils, PngsEqualOpenCv) {
  struct Case {
    const char* name;
    cv::Mat image;
    int format;
  };
  // The width of 61 gives RGB rows of 183 bytes, which is no multiple of 4, so a decoder that
  // mixes up padded and packed rows shows up. The last two cases ask for more channels than the
  // picture has.
  const std::vector<Case> cases{
      {"RGB as RGB24", picture(61, 37, 3), AV_PIX_FMT_RGB24},
      {"RGBA as RGBA", picture(61, 37, 4), AV_PIX_FMT_RGBA},
      {"RGB as RGBA", picture(61, 37, 3), AV_PIX_FMT_RGBA},
      {"grey as RGB24", picture(61, 37, 1), AV_PIX_FMT_RGB24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = encode(c.image, ".png");
    const int channels = c.format == AV_PIX_FMT_RGBA ? 4 : 3;
    std::shared_ptr<AVFrame> frame;
    ASSERT_TRUE(ImageUtils::DecodeToFrame(bytes.data(), static_cast<int>(bytes.size()), {c.format}, frame));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->format, c.format);
    const cv::Mat expected = reference(bytes, channels);
    // NORM_INF is the largest absolute difference over all pixels and channels, so 0 means that
    // every byte agrees.
    EXPECT_EQ(cv::norm(frameMat(frame.get(), channels), expected, cv::NORM_INF), 0.0);

    knife::WritableBufferRef buffer;
    int w = 0, h = 0;
    ASSERT_TRUE(ImageUtils::DecodeToBuffer(bytes.data(), static_cast<int>(bytes.size()), {c.format}, w, h, buffer));
    EXPECT_EQ(w, 61);
    EXPECT_EQ(h, 37);
    // The buffer form must be packed without row padding: 61 * 37 * 3 = 6771 bytes for RGB and
    // 9028 for RGBA. The Mat below is given no step and relies on that, and a wrong size has to
    // stop the test before the pixels are read.
    ASSERT_EQ(buffer.Size(), 61 * 37 * channels);
    const cv::Mat fromBuffer(h, w, CV_8UC(channels), buffer.MutableData());
    EXPECT_EQ(cv::norm(fromBuffer, expected, cv::NORM_INF), 0.0);
  }
}

TEST(ImageUtils, JpegsAboveAPsnrFloor) {
  const auto bytes = encode(picture(96, 64, 3), ".jpg", 90);
  std::shared_ptr<AVFrame> frame;
  ASSERT_TRUE(ImageUtils::DecodeToFrame(bytes.data(), static_cast<int>(bytes.size()), {AV_PIX_FMT_RGB24}, frame));
  // With a peak of 255, 40 dB corresponds to a mean squared error of about 6.5, so small rounding
  // differences pass while swapped channels or shifted rows do not.
  EXPECT_GT(cv::PSNR(frameMat(frame.get(), 3), reference(bytes, 3)), 40.0);
}

TEST(ImageUtils, AcceptedFormats) {
  const auto bytes = encode(picture(8, 4, 3), ".png");
  std::shared_ptr<AVFrame> frame;
  // An entry that cannot be met does not fail the call as long as another one can: 0 alone is
  // refused further down, yet here the frame comes out as RGBA, although the picture has three
  // channels.
  ASSERT_TRUE(ImageUtils::DecodeToFrame(bytes.data(), static_cast<int>(bytes.size()), {0, 26, 2}, frame));
  EXPECT_EQ(frame->format, AV_PIX_FMT_RGBA);
  std::shared_ptr<AVFrame> none;
  LogLines log;
  EXPECT_FALSE(ImageUtils::DecodeToFrame(bytes.data(), static_cast<int>(bytes.size()), {0}, none));
  knife::WritableBufferRef buffer;
  int w = 0, h = 0;
  EXPECT_FALSE(ImageUtils::DecodeToBuffer(bytes.data(), static_cast<int>(bytes.size()), {0}, w, h, buffer));
  // Both decode forms report the refusal, one E line each, and the frame pointer passed in stays
  // null.
  EXPECT_EQ(Only(log.Take(), 'E'), (std::vector<std::string>{"E formats not support", "E formats not support"}));
  EXPECT_FALSE(none);
}

// A PNG whose header claims width x height (the pixel data is that of a tiny
// picture; stb_image does not check the header's CRC).
std::vector<uint8_t> claimingPng(uint32_t width, uint32_t height, int channels = 3) {
  // A PNG starts with an 8-byte signature, then the IHDR chunk's 4-byte length and 4-byte type, so
  // the width lies at byte 16 and the height at byte 20, both big-endian. A width of 17000
  // (0x4268) is written as 00 00 42 68.
  auto bytes = encode(picture(4, 4, channels), ".png");
  for (int i = 0; i < 4; i++) {
    bytes[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
    bytes[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
  }
  return bytes;
}

// The two sides are picked to meet different checks. 60000 x 60000 x 3 is 10,800,000,000 bytes,
// more than a 32-bit int holds. 17000 x 17000 with one channel is 289,000,000 bytes, but
// 1,156,000,000 once it is widened to RGBA.
TEST(ImageUtils, HugeClaimIsRefusedBeforeDecoding) {
  struct Case {
    uint32_t side;
    int channels;
    const char* line;
  };
  const std::vector<Case> cases{
      // The decoder's own header check already refuses this one (with a
      // reason of its own).
      {60000, 3, nullptr},
      // One grey channel passes the decoder's check; 17000 x 17000 x 4 bytes
      // exceed the bound for outside pictures.
      {17000, 1, "E failed to load image with error: picture too large: 17000x17000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    const auto bytes = claimingPng(c.side, c.side, c.channels);
    std::shared_ptr<AVFrame> frame;
    LogLines log;
    EXPECT_FALSE(ImageUtils::DecodeToFrame(bytes.data(), static_cast<int>(bytes.size()), {AV_PIX_FMT_RGBA}, frame));
    const auto errors = Only(log.Take(), 'E');
    ASSERT_EQ(errors.size(), 1u);
    // The full text is compared only where the case gives one. For the other case just the common
    // prefix is pinned, because the rest of the line is the decoder's own wording.
    if (c.line) { EXPECT_EQ(errors[0], c.line); }
    // Searching backwards from position 0 can match at the very start only, so this is a "starts
    // with" test.
    EXPECT_EQ(errors[0].rfind("E failed to load image with error: ", 0), 0u);
    EXPECT_FALSE(frame);
  }
}

TEST(ImageUtils, BrokenBytesGiveTheDecoderReason) {
  const std::vector<uint8_t> junk(64, 0x5a);
  std::shared_ptr<AVFrame> frame;
  LogLines log;
  EXPECT_FALSE(ImageUtils::DecodeToFrame(junk.data(), static_cast<int>(junk.size()), {AV_PIX_FMT_RGBA}, frame));
  const auto errors = Only(log.Take(), 'E');
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("E failed to load image with error: ", 0), 0u);
  // The line must be longer than its prefix, which means that a reason follows it, whatever its
  // wording.
  EXPECT_GT(errors[0].size(), std::string("E failed to load image with error: ").size());
}

// An empty list counts as a caller's mistake and ends the process, unlike a list of unsupported
// formats, which returns false and logs. EXPECT_DEATH runs the call in a child process and matches
// the check's text as a regular expression.
TEST(ImageUtilsDeathTest, EmptyAcceptedFormatsStop) {
  const auto bytes = encode(picture(4, 4, 3), ".png");
  std::shared_ptr<AVFrame> frame;
  EXPECT_DEATH(ImageUtils::DecodeToFrame(bytes.data(), static_cast<int>(bytes.size()), {}, frame),
               "acceptFormats.empty");
}

TEST(FlipRows, InPlaceKeepsTheMiddleRowOfAnOddHeight) {
  for (int height : {1, 4, 5}) {
    SCOPED_TRACE(height);
    std::vector<uint8_t> rows(static_cast<size_t>(2 * 3 * height));
    // A row is 2 pixels of 3 bytes, so i / 6 fills it with its own index. After the flip, row y
    // must hold height - 1 - y: with 5 rows, row 0 holds 4 and row 2 still holds 2. A height of 1
    // changes nothing.
    for (size_t i = 0; i < rows.size(); i++) rows[i] = static_cast<uint8_t>(i / 6);  // row index
    FlipRowsVertically(rows.data(), 2, height, PF::RGB8);
    for (int y = 0; y < height; y++) EXPECT_EQ(rows[static_cast<size_t>(y) * 6 + 5], height - 1 - y);
  }
}

class TextureUtils : public GLProgramTest {
 protected:
  std::vector<uint8_t> readBack(const Oryol::Id& id, int w, int h, PF::Code format) {
    // Reads the texture through its raw GL name, past the engine. The state cache is reset
    // afterwards because GL calls made outside the engine can leave its record of the bindings out
    // of date.
    const uint32_t name = gfx->QueryResourceNativeInfo(id).Texture;
    const bool rgb = format == PF::RGB8;
    auto bytes = ReadTexture(name, GL_TEXTURE_2D, w, h, rgb ? GL_RGB : GL_RGBA, GL_UNSIGNED_BYTE, rgb ? 3 : 4);
    gfx->ResetStateCache();
    return bytes;
  }
  std::string tempFile(const std::vector<uint8_t>& bytes, const char* ext) {
    // The running test's name is part of the path, so tests do not overwrite each other's files. A
    // second call with the same extension in one test does replace the first file.
    const std::string path = llog_testing::ScratchTempDir() + "texture_utils_" +
                             testing::UnitTest::GetInstance()->current_test_info()->name() + ext;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
};

std::vector<uint8_t> rowsOf(int w, int h, int bpp) {
  std::vector<uint8_t> v(static_cast<size_t>(w) * h * bpp);
  // Adding the row number makes the row starts differ by more than the running count. With 6 RGBA
  // pixels a row has 24 bytes, and byte 24 becomes 24 * 13 + 1 = 313, stored as 57, against 0 at
  // the start of row 0.
  for (size_t i = 0; i < v.size(); i++) v[i] = static_cast<uint8_t>(i * 13 + i / (w * bpp));
  return v;
}

// Builds the expected result in a separate vector, without the code under test: row y lands at h -
// 1 - y.
std::vector<uint8_t> reversed(const std::vector<uint8_t>& rows, int w, int h, int bpp) {
  std::vector<uint8_t> r(rows.size());
  const size_t pitch = static_cast<size_t>(w) * bpp;
  for (int y = 0; y < h; y++) std::copy_n(rows.begin() + y * pitch, pitch, r.begin() + (h - 1 - y) * pitch);
  return r;
}

TEST_F(TextureUtils, OutSetupTakesTheHintsSamplerAndUsage) {
  Oryol::TextureSetup hint;
  hint.ColorFormat = PF::RGB8;
  hint.TextureUsage = Oryol::Usage::Dynamic;
  hint.Sampler.MinFilter = Oryol::TextureFilterMode::Nearest;
  hint.Sampler.MagFilter = Oryol::TextureFilterMode::Nearest;
  hint.Sampler.WrapU = Oryol::TextureWrapMode::ClampToEdge;
  hint.Sampler.WrapV = Oryol::TextureWrapMode::MirroredRepeat;
  hint.Sampler.WrapW = Oryol::TextureWrapMode::ClampToEdge;
  auto rows = rowsOf(7, 5, 3);
  Oryol::TextureSetup out;
  // With true as the last argument the rows are uploaded in the order given, as the read-back at
  // the end confirms. Rows of 7 * 3 = 21 bytes are not aligned to 4, so an upload that assumed
  // GL's default row alignment would skew the picture.
  const Oryol::Id tex = CreateTextureWithRgbData(*gfx, rows.data(), 7, 5, hint, out, true);
  ASSERT_TRUE(tex.IsValid());
  EXPECT_EQ(out.Width, 7);
  EXPECT_EQ(out.Height, 5);
  EXPECT_EQ(out.ColorFormat, PF::RGB8);
  EXPECT_EQ(out.TextureUsage, Oryol::Usage::Dynamic);
  EXPECT_EQ(out.Sampler.MinFilter, Oryol::TextureFilterMode::Nearest);
  EXPECT_EQ(out.Sampler.MagFilter, Oryol::TextureFilterMode::Nearest);
  EXPECT_EQ(out.Sampler.WrapU, Oryol::TextureWrapMode::ClampToEdge);
  EXPECT_EQ(out.Sampler.WrapV, Oryol::TextureWrapMode::MirroredRepeat);
  // The W wrap mode is the one sampler value here that does not follow the hint: ClampToEdge was
  // asked for and Repeat is reported.
  EXPECT_EQ(out.Sampler.WrapW, Oryol::TextureWrapMode::Repeat);
  EXPECT_EQ(out.ImageData.NumFaces, 1);
  EXPECT_EQ(out.ImageData.Sizes[0][0], 7 * 5 * 3);
  EXPECT_EQ(readBack(tex, 7, 5, PF::RGB8), rows);
}

TEST_F(TextureUtils, RowReversalInPlaceAndReadOnly) {
  for (PF::Code format : {PF::RGBA8, PF::RGB8}) {
    SCOPED_TRACE(format);
    const int bpp = format == PF::RGB8 ? 3 : 4;
    Oryol::TextureSetup hint;
    hint.ColorFormat = format;
    hint.TextureUsage = Oryol::Usage::Dynamic;
    const auto original = rowsOf(6, 5, bpp);
    Oryol::TextureSetup out;
    // Read-only: the caller's rows stay as they were.
    const std::vector<uint8_t> constRows = original;
    // The constness of the pointer selects the overload. The const form has to reverse the rows
    // for the upload without writing to the caller's memory; the mutable form further down uses
    // that memory itself.
    const Oryol::Id a = CreateTextureWithRgbData(*gfx, static_cast<const uint8_t*>(constRows.data()), 6, 5, hint, out,
                                                 false);
    EXPECT_EQ(constRows, original);
    EXPECT_EQ(readBack(a, 6, 5, format), reversed(original, 6, 5, bpp));
    // Modifiable: reversed in place.
    auto rows = original;
    const Oryol::Id b = CreateTextureWithRgbData(*gfx, rows.data(), 6, 5, hint, out, false);
    EXPECT_EQ(rows, reversed(original, 6, 5, bpp));
    EXPECT_EQ(readBack(b, 6, 5, format), reversed(original, 6, 5, bpp));
    // Updates: the read-only form leaves the caller's rows alone too.
    const auto next = rowsOf(6, 5, bpp);
    std::vector<uint8_t> nextReversed = reversed(next, 6, 5, bpp);
    // The rows go in already reversed and false reverses them once more, so the texture must read
    // back as next. The cast is needed because nextReversed is not const and would otherwise
    // select the overload that writes in place.
    EXPECT_TRUE(UpdateTextureContentWithRgbData(*gfx, a, out, static_cast<const uint8_t*>(nextReversed.data()), 6, 5,
                                                false));
    EXPECT_EQ(nextReversed, reversed(next, 6, 5, bpp));
    EXPECT_EQ(readBack(a, 6, 5, format), next);
  }
}

TEST_F(TextureUtils, UpdateRefusesAnotherSizeAndImmutableTextures) {
  Oryol::TextureSetup hint;
  hint.ColorFormat = PF::RGBA8;
  hint.TextureUsage = Oryol::Usage::Dynamic;
  // One row more than the textures use, so that the call claiming 100x51 describes memory that
  // really exists.
  auto rows = rowsOf(100, 51, 4);
  Oryol::TextureSetup dynamicSetup, staticSetup;
  const Oryol::Id dyn = CreateTextureWithRgbData(*gfx, rows.data(), 100, 50, hint, dynamicSetup, true);
  hint.TextureUsage = Oryol::Usage::Static;
  const Oryol::Id fixed = CreateTextureWithRgbData(*gfx, rows.data(), 100, 50, hint, staticSetup, true);
  LogLines log;
  // Each call breaks one rule only: the dynamic texture gets a wrong height, the static one gets
  // the right size. The two log lines therefore show which check refused which call.
  EXPECT_FALSE(UpdateTextureContentWithRgbData(*gfx, dyn, dynamicSetup, rows.data(), 100, 51, true));
  EXPECT_FALSE(UpdateTextureContentWithRgbData(*gfx, fixed, staticSetup, rows.data(), 100, 50, true));
  EXPECT_EQ(Only(log.Take(), 'E'),
            (std::vector<std::string>{
                "E update texture content, size not match, texture size: 100x50, data size: 100x51",
                "E can't update content for immutable texture"}));
}

TEST_F(TextureUtils, AssetTexturesAndTheirCpuCopy) {
  const cv::Mat rgb = picture(20, 10, 3);
  const auto rgbBytes = encode(rgb, ".png");
  const auto greyBytes = encode(picture(20, 10, 1), ".png");
  Oryol::TextureSetup hint;
  hint.ColorFormat = PF::RGB8;
  Oryol::TextureSetup out;
  {
    // Bytes not loaded yet: one W line, then loaded from the file.
    ImageAsset asset(tempFile(rgbBytes, ".png"), -2147483648LL);
    std::shared_ptr<ImageCPUData> cpu;
    LogLines log;
    // The unloaded asset is no failure: the call warns, loads the file and still returns a valid
    // texture. The CPU copy is expected here because the picture already has the three channels
    // that the hint asks for.
    const Oryol::Id tex = CreateTextureWithAssetFeedbackImage(*gfx, &asset, hint, out, cpu, true);
    EXPECT_EQ(Only(log.Take(), 'W'), (std::vector<std::string>{"W image asset use to create texture must be loaded."}));
    ASSERT_TRUE(tex.IsValid());
    ASSERT_TRUE(cpu);
    EXPECT_EQ(cpu->ColorFormat(), RGB8);
    EXPECT_EQ(cpu->Width(), 20);
    EXPECT_EQ(cpu->Height(), 10);
    const cv::Mat expected = reference(rgbBytes, 3);
    const cv::Mat copy(10, 20, CV_8UC3, const_cast<uint8_t*>(cpu->Data().Data()));
    EXPECT_EQ(cv::norm(copy, expected, cv::NORM_INF), 0.0);
    const auto back = readBack(tex, 20, 10, PF::RGB8);
    EXPECT_EQ(cv::norm(cv::Mat(10, 20, CV_8UC3, const_cast<uint8_t*>(back.data())), expected, cv::NORM_INF), 0.0);
  }
  {
    ImageAsset asset(greyBytes);
    // Starts as a non-null object on purpose. The check below then shows that the call cleared the
    // pointer, where an empty one would pass even if it were never touched.
    std::shared_ptr<ImageCPUData> cpu = std::make_shared<ImageCPUData>(knife::ReadOnlyBufferRef(), 1, 1, 0);
    const Oryol::Id tex = CreateTextureWithAssetFeedbackImage(*gfx, &asset, hint, out, cpu, true);
    EXPECT_TRUE(tex.IsValid());
    EXPECT_FALSE(cpu);  // the decoder converted the channels
    EXPECT_TRUE(UpdateTextureContentWithAsset(*gfx, tex, out, &asset, true));
  }
  // A null asset yields the invalid id instead of a crash.
  EXPECT_FALSE(CreateTextureWithAsset(*gfx, nullptr, hint, out, true).IsValid());
}

TEST_F(TextureUtils, PicturesThatCannotBeTexturesGiveTheInvalidId) {
  Oryol::TextureSetup hint;
  hint.ColorFormat = PF::RGBA8;
  Oryol::TextureSetup out;
  // The limit depends on the driver, so it is asked for at run time and the cases below are built
  // from it.
  GLint maxSide = 0;
  ::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  ASSERT_GT(maxSide, 0);
  {
    ImageAsset huge(claimingPng(17000, 17000, 1));
    LogLines log;
    EXPECT_FALSE(CreateTextureWithAsset(*gfx, &huge, hint, out, true).IsValid());
    EXPECT_EQ(Only(log.Take(), 'E'),
              (std::vector<std::string>{"E failed to load image with error: picture too large: 17000x17000"}));
  }
  {
    // Within the pixel bound but one texel wider than the driver allows.
    ImageAsset wide(claimingPng(static_cast<uint32_t>(maxSide) + 1, 1));
    LogLines log;
    EXPECT_FALSE(CreateTextureWithAsset(*gfx, &wide, hint, out, true).IsValid());
    EXPECT_EQ(Only(log.Take(), 'E').size(), 1u);
  }
  {
    // Real pixel data for the whole row, so the size of the texture is the only ground for
    // refusal. With a limit of 16384 this is 16385 * 4 = 65,540 bytes.
    std::vector<uint8_t> row(static_cast<size_t>(maxSide + 1) * 4);
    LogLines log;
    EXPECT_FALSE(CreateTextureWithRgbData(*gfx, row.data(), static_cast<unsigned>(maxSide) + 1, 1, hint, out, true)
                     .IsValid());
    EXPECT_EQ(Only(log.Take(), 'E'),
              (std::vector<std::string>{"E failed to create texture of " + std::to_string(maxSide + 1) + "x1"}));
  }
}

}  // namespace
}  // namespace orxrender_test
