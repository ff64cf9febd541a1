// Texture loaders: ffmpeg-made frames with padded rows uploaded into the
// textures of texture frames, read back with glGetTexImage and compared with
// the planes byte for byte; acceptance and reuse as the pool meets them.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>

#include "Gfx/GLFunctions.h"
#include "Media/TextureLoader/Nv12TextureLoader.h"
#include "Media/TextureLoader/RgbTextureLoader.h"
#include "Media/TextureLoader/Yuv420pTextureLoader.h"
#include "av_toolbox/frame_util.h"
#include "gl_program_fixture.h"
#include "knifebase/Process.h"
#include "texture_kit.h"

#include "llog_testing/scratch_folder.h"
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/md5.h>
}

namespace orxrender_test {
namespace {

using namespace orxrender;

constexpr int kW = 98;  // rows padded to 128 bytes and more
// Halves to 49 x 27 chroma, whose odd row length is no multiple of GL's default alignment of 4.
constexpr int kH = 54;

// How one plane is read back. Width and height count texels, so an interleaved chroma pair is one
// texel.
struct PlaneShape {
  int width, height;
  GLenum format, type;
  int bytesPerTexel;
};

struct UploadCase {
  const char* pixFmt;
  int loader;  // index in the pool's order
  int colorFormat;
  std::vector<PlaneShape> planes;
};

// Expected plane layouts, one row per pixel format. A P010 chroma texel is two 16-bit samples, 4
// bytes, so its 49 texels fill the same 196 bytes as 98 luma samples. 8-bit 4:2:2 and 4:4:4 appear
// only under their "yuvj" names because TestsrcFrame marks the plain ones as video range, which
// CanLoad refuses.
std::vector<UploadCase> uploadCases() {
  const GLenum B = GL_UNSIGNED_BYTE, S = GL_UNSIGNED_SHORT;
  const int w2 = kW / 2, h2 = kH / 2;
  return {
      {"nv12", 0, NV12_VIDEO, {{kW, kH, GL_RED, B, 1}, {w2, h2, GL_RG, B, 2}}},
      {"p010le", 0, P010_VIDEO, {{kW, kH, GL_RED, S, 2}, {w2, h2, GL_RG, S, 4}}},
      {"yuv420p", 1, YUV420P_VIDEO, {{kW, kH, GL_RED, B, 1}, {w2, h2, GL_RED, B, 1}, {w2, h2, GL_RED, B, 1}}},
      {"yuvj420p", 1, YUV420P_FULL, {{kW, kH, GL_RED, B, 1}, {w2, h2, GL_RED, B, 1}, {w2, h2, GL_RED, B, 1}}},
      {"yuvj422p", 2, YUV422P_FULL, {{kW, kH, GL_RED, B, 1}, {w2, kH, GL_RED, B, 1}, {w2, kH, GL_RED, B, 1}}},
      {"yuvj444p", 3, YUV444P_FULL, {{kW, kH, GL_RED, B, 1}, {kW, kH, GL_RED, B, 1}, {kW, kH, GL_RED, B, 1}}},
      {"yuv420p10le", 1, YUV420P10_VIDEO, {{kW, kH, GL_RED, S, 2}, {w2, h2, GL_RED, S, 2}, {w2, h2, GL_RED, S, 2}}},
      {"yuv422p10le", 2, YUV422P10, {{kW, kH, GL_RED, S, 2}, {w2, kH, GL_RED, S, 2}, {w2, kH, GL_RED, S, 2}}},
      {"yuv444p10le", 3, YUV444P10, {{kW, kH, GL_RED, S, 2}, {kW, kH, GL_RED, S, 2}, {kW, kH, GL_RED, S, 2}}},
      {"rgb24", 4, RGB8, {{kW, kH, GL_RGB, B, 3}}},
      {"rgba", 4, RGBA8, {{kW, kH, GL_RGBA, B, 4}}},
      {"rgb48le", 4, RGB16, {{kW, kH, GL_RGB, S, 6}}},
      {"rgba64le", 4, RGBA16, {{kW, kH, GL_RGBA, S, 8}}},
  };
}

class TextureUpload : public GLProgramTest {};

TEST_F(TextureUpload, PlanesArriveByteForByte) {
  const auto loaders = MemoryLoaders(ctx);
  for (const UploadCase& c : uploadCases()) {
    SCOPED_TRACE(c.pixFmt);
    // Two frames of the pattern: the second refills the frame of the first.
    std::shared_ptr<TextureFrame> tf;
    // The pattern moves between frames 0 and 7, so pixels left over from the first upload fail the
    // second comparison.
    for (int index : {0, 7}) {
      const auto frame = TestsrcFrame(c.pixFmt, kW, kH, 64, index);
      ASSERT_TRUE(frame);
      // Makes sure the rows really are padded; otherwise a loader that ignored linesize would pass
      // as well.
      ASSERT_GT(frame->linesize[0], kW * c.planes[0].bytesPerTexel);
      const auto sample = SampleOf(frame);
      std::vector<int> accepting;
      for (size_t i = 0; i < loaders.size(); i++) {
        if (loaders[i]->CanLoad(sample)) accepting.push_back(int(i));
      }
      // Comparing the whole list also fails when a second loader accepts the format, not just when
      // the expected one refuses it.
      ASSERT_EQ(accepting, std::vector<int>{c.loader});
      TextureLoader& loader = *loaders[size_t(c.loader)];
      // Created on the first pass only, so the second pass exercises refilling existing storage.
      if (!tf) tf = loader.CreateTextureFrame(sample);
      ASSERT_TRUE(tf);
      // Has to hold even for the sample the frame was just created from; a loader that failed this
      // would never get to refill a frame.
      ASSERT_TRUE(loader.CanReuse(tf, sample));
      EXPECT_EQ(tf->GetColorFormat(), c.colorFormat);
      EXPECT_TRUE(tf->GetVerticalFlip());
      ASSERT_TRUE(loader.LoadFrame(sample, tf));
      ASSERT_EQ(tf->GetTextures().size(), c.planes.size());
      for (size_t p = 0; p < c.planes.size(); p++) {
        const PlaneShape& s = c.planes[p];
        const auto got = ReadTexture(tf->GetTextures()[p]->GetId(), GL_TEXTURE_2D, s.width, s.height, s.format,
                                     s.type, s.bytesPerTexel);
        // Texels times bytes per texel gives the row in bytes: 49 x 2 = 98 for NV12 chroma, the
        // same as its luma row.
        const auto want = PackedPlane(frame.get(), int(p), s.width * s.bytesPerTexel, s.height);
        // Comparing inside EXPECT_TRUE keeps a failure message to the plane and frame numbers
        // instead of printing both byte vectors.
        EXPECT_TRUE(got == want) << "plane " << p << " of frame " << index;
      }
    }
  }
}

// The row lengths of a 1920 x 1080 NV12 frame with 2048-byte rows.
TEST_F(TextureUpload, Nv12TexturesOfAPaddedFullHdFrame) {
  auto frame = cor::NewVideoFrame(1920, 1080, AV_PIX_FMT_NV12, 2048);
  ASSERT_TRUE(frame);
  ASSERT_EQ(frame->linesize[0], 2048);
  // Each row starts one value higher than the row above, so a wrong stride or a shifted row shows
  // up as a mismatch. The 128 padding bytes at the end of each row are left unwritten.
  for (int r = 0; r < 1080; r++) {
    for (int x = 0; x < 1920; x++) frame->data[0][r * 2048 + x] = uint8_t((x + r) & 0xFF);
  }
  // Chroma rises by 3 per byte instead of 1, so swapped planes or swapped channels cannot match.
  // Its 1920 bytes per row make 960 two-byte texels.
  for (int r = 0; r < 540; r++) {
    for (int x = 0; x < 1920; x++) frame->data[1][r * frame->linesize[1] + x] = uint8_t((x * 3 + r) & 0xFF);
  }
  Nv12TextureLoader loader(ctx, false);
  const auto sample = SampleOf(frame);
  const auto tf = loader.CreateTextureFrame(sample);
  ASSERT_TRUE(tf);
  ASSERT_TRUE(loader.LoadFrame(sample, tf));
  // Zero is none of the expected values, so a query that writes nothing fails the checks below.
  // Asking GL tests the storage itself, not what the TextureFrame reports.
  GLint w = 0, h = 0, internal = 0;
  ::glBindTexture(GL_TEXTURE_2D, tf->GetTextures()[1]->GetId());
  ::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  ::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  ::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
  ::glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(w, 960);
  EXPECT_EQ(h, 540);
  EXPECT_EQ(internal, GL_RG8);
  EXPECT_TRUE(ReadTexture(tf->GetTextures()[0]->GetId(), GL_TEXTURE_2D, 1920, 1080, GL_RED, GL_UNSIGNED_BYTE, 1) ==
              PackedPlane(frame.get(), 0, 1920, 1080));
  EXPECT_TRUE(ReadTexture(tf->GetTextures()[1]->GetId(), GL_TEXTURE_2D, 960, 540, GL_RG, GL_UNSIGNED_BYTE, 2) ==
              PackedPlane(frame.get(), 1, 1920, 540));
}

// Acceptance, colour format, low-aligned flag and reuse as one table.
struct EdgeCase {
  const char* what;
  // A function, so that each frame is built only when its case runs. An empty result stands for a
  // sample without a frame.
  std::function<std::shared_ptr<AVFrame>()> make;
  int loader;       // -1: no loader accepts it
  int colorFormat;  // of the created frame
  bool lowAligned;
};

// Sets the format, range and flags but leaves the planes unfilled, so it suits tests that never
// compare pixels.
std::shared_ptr<AVFrame> blank(AVPixelFormat fmt, AVColorRange range, int flags = 0, int w = 64, int h = 32) {
  auto f = cor::NewVideoFrame(w, h, fmt, 32);
  f->color_range = range;
  f->flags = flags;
  return f;
}

TEST_F(TextureUpload, AcceptanceAndFlagsTable) {
  // The first two rows differ in flags and range but expect the same alignment: the NV12 loader
  // does not look at the frame's flags and reports P010 as not low-aligned in both cases.
  const std::vector<EdgeCase> cases = {
      {"P010 copied from a D3D11 surface", [] { return blank(AV_PIX_FMT_P010LE, AVCOL_RANGE_MPEG, 0x10000); }, 0,
       P010_VIDEO, false},
      {"P010 without the flag stays high-aligned", [] { return blank(AV_PIX_FMT_P010LE, AVCOL_RANGE_JPEG); }, 0,
       P010_FULL, false},
      {"yuvj420p in video range is full range", [] { return blank(AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_MPEG); }, 1,
       YUV420P_FULL, false},
      {"yuv420p10le is low-aligned", [] { return blank(AV_PIX_FMT_YUV420P10LE, AVCOL_RANGE_MPEG); }, 1,
       YUV420P10_VIDEO, true},
      {"yuv422p10le only by the 4:2:2 loader", [] { return blank(AV_PIX_FMT_YUV422P10LE, AVCOL_RANGE_MPEG); }, 2,
       YUV422P10, true},
      {"yuv444p10le", [] { return blank(AV_PIX_FMT_YUV444P10LE, AVCOL_RANGE_JPEG); }, 3, YUV444P10, true},
      {"yuv422p in video range has no colour format", [] { return blank(AV_PIX_FMT_YUV422P, AVCOL_RANGE_MPEG); }, -1,
       0, false},
      {"yuv444p in video range has no colour format", [] { return blank(AV_PIX_FMT_YUV444P, AVCOL_RANGE_MPEG); }, -1,
       0, false},
      {"yuv422p in full range", [] { return blank(AV_PIX_FMT_YUV422P, AVCOL_RANGE_JPEG); }, 2, YUV422P_FULL, false},
      {"bgra is not loaded", [] { return blank(AV_PIX_FMT_BGRA, AVCOL_RANGE_JPEG); }, -1, 0, false},
      {"a sample without a frame", [] { return std::shared_ptr<AVFrame>(); }, -1, 0, false},
  };
  const auto loaders = MemoryLoaders(ctx);
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto frame = c.make();
    // The empty case builds the sample directly, which gives a non-null sample whose frame is null
    // and so takes the second null path of frameOf.
    const auto sample = frame ? SampleOf(frame) : std::make_shared<cor::MediaSample>(std::shared_ptr<AVFrame>());
    // accepted keeps the last loader that said yes; the limit on count makes sure it was the only
    // one.
    int accepted = -1, count = 0;
    for (size_t i = 0; i < loaders.size(); i++) {
      if (loaders[i]->CanLoad(sample)) {
        accepted = int(i);
        count++;
      }
    }
    EXPECT_LE(count, 1);
    EXPECT_EQ(accepted, c.loader);
    // Refused cases end here, so the colour format 0 and the flag false in their rows are
    // placeholders that are not compared.
    if (accepted < 0) continue;
    const auto tf = loaders[size_t(accepted)]->CreateTextureFrame(sample);
    ASSERT_TRUE(tf);
    EXPECT_EQ(tf->GetColorFormat(), c.colorFormat);
    EXPECT_EQ(tf->IsLowAligned(), c.lowAligned);
  }
}

TEST_F(TextureUpload, ReuseTable) {
  // The first frame is always 64 x 32; w2 and h2 give the size of the second.
  struct ReuseCase {
    const char* what;
    AVPixelFormat first, second;
    int w2, h2;
    AVColorSpace space1, space2;
    bool reused;
  };
  // RGB frames are reusable on size alone, while YUV frames also need an equal colour-space class
  // and colour format. BT709 is class 1 and BT470BG class 2, which is why the third case is
  // refused although its storage would fit.
  const std::vector<ReuseCase> cases = {
      {"RGB24 frame for an RGBA frame of the same size", AV_PIX_FMT_RGB24, AV_PIX_FMT_RGBA, 64, 32, AVCOL_SPC_RGB,
       AVCOL_SPC_RGB, true},
      {"RGB frame of another size", AV_PIX_FMT_RGBA, AV_PIX_FMT_RGBA, 32, 32, AVCOL_SPC_RGB, AVCOL_SPC_RGB, false},
      {"4:2:0 frame whose colour space changes", AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P, 64, 32, AVCOL_SPC_BT709,
       AVCOL_SPC_BT470BG, false},
      {"4:2:0 frame of the same shape", AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P, 64, 32, AVCOL_SPC_BT709,
       AVCOL_SPC_BT709, true},
      {"NV12 frame whose range changes", AV_PIX_FMT_NV12, AV_PIX_FMT_NV12, 64, 32, AVCOL_SPC_BT709, AVCOL_SPC_BT709,
       false},
  };
  const auto loaders = MemoryLoaders(ctx);
  for (const ReuseCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = blank(c.first, AVCOL_RANGE_MPEG);
    a->colorspace = c.space1;
    // Only the NV12 case changes the range, from video to full. Its size and colour space stay
    // equal, so the refusal can come only from the colour format.
    auto b = blank(c.second, c.first == AV_PIX_FMT_NV12 ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG, 0, c.w2, c.h2);
    b->colorspace = c.space2;
    const auto sa = SampleOf(a);
    TextureLoader* loader = nullptr;
    // The loop does not stop at the first match; the result is unambiguous because each of these
    // formats has just one accepting loader.
    for (const auto& l : loaders) {
      if (l->CanLoad(sa)) loader = l.get();
    }
    ASSERT_NE(loader, nullptr);
    const auto tf = loader->CreateTextureFrame(sa);
    ASSERT_TRUE(tf);
    // The second frame is only asked about and never uploaded, so its unfilled planes do not
    // matter.
    EXPECT_EQ(loader->CanReuse(tf, SampleOf(b)), c.reused);
  }
}

TEST_F(TextureUpload, RotationComesFromTheSample) {
  auto frame = blank(AV_PIX_FMT_NV12, AVCOL_RANGE_MPEG);
  auto sample = SampleOf(frame);
  // Set before CreateTextureFrame, because makeFrame reads the rotation at that moment.
  sample->GetMeta()->rotation = 90.0;
  // Built with asyncLoad true, which makeFrame passes on as 1.
  Nv12TextureLoader loader(ctx, true);
  const auto tf = loader.CreateTextureFrame(sample);
  ASSERT_TRUE(tf);
  EXPECT_FLOAT_EQ(tf->GetRotation(), 90.0f);
  EXPECT_EQ(tf->GetAsync(), 1);
}

// The first frame of an H.264 file decoded with FFmpeg's decoder.
std::shared_ptr<AVFrame> decodeFirstFrame(const std::string& path) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return nullptr;
  // Closes the input on every return below. The codec context is declared later and is therefore
  // freed before it.
  std::shared_ptr<AVFormatContext> fmtGuard(fmt, [](AVFormatContext* f) { avformat_close_input(&f); });
  if (avformat_find_stream_info(fmt, nullptr) < 0) return nullptr;
  const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream < 0) return nullptr;
  const AVCodec* codec = avcodec_find_decoder(fmt->streams[stream]->codecpar->codec_id);
  std::shared_ptr<AVCodecContext> dec(avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
  // An MP4 file keeps the H.264 parameter sets in its header rather than in the packets, so the
  // decoder needs them copied from the stream before it is opened.
  avcodec_parameters_to_context(dec.get(), fmt->streams[stream]->codecpar);
  if (avcodec_open2(dec.get(), codec, nullptr) < 0) return nullptr;
  std::shared_ptr<AVFrame> frame = cor::NewAVFrame();
  AVPacket* pkt = av_packet_alloc();
  bool got = false;
  // One packet need not yield a frame: the decoder may hold pictures back for reordering, and the
  // receive call then returns a negative code and the loop reads on.
  while (!got && av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == stream && avcodec_send_packet(dec.get(), pkt) >= 0) {
      got = avcodec_receive_frame(dec.get(), frame.get()) >= 0;
    }
    // Runs for packets of other streams too, since av_read_frame hands over a new reference each
    // time.
    av_packet_unref(pkt);
  }
  // At the end of the file a null packet switches the decoder to draining, which releases a frame
  // it still holds. A short clip may give its first frame only here.
  if (!got) {
    avcodec_send_packet(dec.get(), nullptr);
    got = avcodec_receive_frame(dec.get(), frame.get()) >= 0;
  }
  av_packet_free(&pkt);
  return got ? frame : nullptr;
}

// Hashes the planes packed without row padding, which is also how ffmpeg's framemd5 sees a raw
// frame. At 100 x 60 in 4:2:0 that is 6000 + 1500 + 1500 = 9000 bytes.
std::string md5Of(const AVFrame* f) {
  const auto fmt = static_cast<AVPixelFormat>(f->format);
  const int size = av_image_get_buffer_size(fmt, f->width, f->height, 1);
  std::vector<uint8_t> buf(static_cast<size_t>(size));
  av_image_copy_to_buffer(buf.data(), size, f->data, f->linesize, fmt, f->width, f->height, 1);
  uint8_t sum[16];
  av_md5_sum(sum, buf.data(), size);
  char hex[33];
  // Each call writes two digits and a terminator that the next call overwrites; the last
  // terminator lands in hex[32], the final element.
  for (int i = 0; i < 16; i++) std::snprintf(hex + 2 * i, 3, "%02x", sum[i]);
  return hex;
}

// A decoded H.264 frame: first the decode is checked against ffmpeg's own
// framemd5, then its planes arrive in the textures byte for byte.
TEST_F(TextureUpload, DecodedH264Frame) {
  const std::string path = llog_testing::ScratchTempDir() + "/orxrender_upload_h264.mp4";
  const auto made = knife::RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       "testsrc2=size=100x60:rate=10", "-t", "1", "-c:v", "libx264", "-pix_fmt",
                                       "yuv420p", path});
  ASSERT_TRUE(made.Succeeded());
  const auto md5 = knife::RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:v:0", "-frames:v",
                                      "1", "-f", "framemd5", "-"});
  ASSERT_TRUE(md5.Succeeded());
  std::string expected;
  std::istringstream lines(md5.output);
  for (std::string line; std::getline(lines, line);) {
    // Lines starting with '#' are the header of the framemd5 output. The first line after them
    // describes the first frame, with the hash as its last comma-separated field, padded by
    // spaces.
    if (line.empty() || line[0] == '#') continue;
    expected = line.substr(line.rfind(',') + 1);
    expected.erase(0, expected.find_first_not_of(' '));
    break;
  }
  const auto frame = decodeFirstFrame(path);
  ASSERT_TRUE(frame);
  // Loader 1 and the plane sizes below assume 8-bit 4:2:0.
  ASSERT_EQ(frame->format, AV_PIX_FMT_YUV420P);
  ASSERT_EQ(md5Of(frame.get()), expected);

  const auto sample = SampleOf(frame);
  const auto loaders = MemoryLoaders(ctx);
  ASSERT_TRUE(loaders[1]->CanLoad(sample));
  const auto tf = loaders[1]->CreateTextureFrame(sample);
  ASSERT_TRUE(tf);
  ASSERT_TRUE(loaders[1]->LoadFrame(sample, tf));
  const int w = frame->width, h = frame->height;
  // Plane sizes in samples: 100 x 60 for luma and 50 x 30 for each chroma plane.
  const int cw[3] = {w, w / 2, w / 2}, ch[3] = {h, h / 2, h / 2};
  for (int p = 0; p < 3; p++) {
    EXPECT_TRUE(ReadTexture(tf->GetTextures()[size_t(p)]->GetId(), GL_TEXTURE_2D, cw[p], ch[p], GL_RED,
                            GL_UNSIGNED_BYTE, 1) == PackedPlane(frame.get(), p, cw[p], ch[p]))
        << "plane " << p;
  }
}

// Units 0 to 15 end with no 2-D texture bound and unit 0 active.
TEST_F(TextureUpload, ResetTextureBindings) {
  // The loader and the sample are temporaries; the frame owns its textures and outlives them. It
  // has to stay alive to the end of the test, because deleting a bound texture makes GL bind 0 in
  // its place and the check would then prove nothing.
  const auto tf = Nv12TextureLoader(ctx, false).CreateTextureFrame(SampleOf(blank(AV_PIX_FMT_NV12, AVCOL_RANGE_MPEG)));
  // A real texture on every unit first, so that the zeros found later are the work of the reset.
  for (int unit = 0; unit < 16; unit++) {
    Oryol::gl::glActiveTexture(GL_TEXTURE0 + unit);
    ::glBindTexture(GL_TEXTURE_2D, tf->GetTextures()[0]->GetId());
  }
  ResetTextureBindings(*gfx);
  // Read before the loop below, which changes the active unit itself.
  GLint active = 0;
  ::glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE0);
  for (int unit = 0; unit < 16; unit++) {
    Oryol::gl::glActiveTexture(GL_TEXTURE0 + unit);
    // Starts at -1 so that a query that writes nothing cannot pass for an unbound unit.
    GLint bound = -1;
    ::glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0) << unit;
  }
  // The checks switched units behind the engine's back, so unit 0 and an empty cache are restored
  // for whatever runs next.
  Oryol::gl::glActiveTexture(GL_TEXTURE0);
  gfx->ResetStateCache();
}

}  // namespace
}  // namespace orxrender_test
