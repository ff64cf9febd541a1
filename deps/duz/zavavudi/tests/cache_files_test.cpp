// Cut-scene cache files: the motion-JPEG encoder, its file layout, full-range
// flags and write failures, checked against the ffmpeg program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "av_toolbox/media_sample.h"
#include "cache_test_util.h"
#include "editor2/preview2/cutscenes/CutscenesEncoder.h"
#include "knifebase/AsideFile.h"
#include "media_fixtures.h"

namespace {

namespace fs = std::filesystem;

// Builds the value byte by byte, lowest byte first, so neither the host's byte order nor the
// alignment of off matters; bytes 40 00 00 00 (hex) give 64. The shifts are done unsigned, so a
// set top bit does not overflow a signed int. There is no bounds check: callers first assert that
// the buffer is longer than the offsets they read.
int32_t Le32(const std::vector<uint8_t>& b, size_t off) {
  return int32_t(uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 |
                 uint32_t(b[off + 3]) << 24);
}

// Source clips made by the ffmpeg program, one per pixel format, and their
// decoded frames.
class CacheFiles : public ::testing::Test {
 protected:
  // Runs once for the whole suite, because starting ffmpeg for every test would be slow; the tests
  // only read these clips. The four frames per clip cover the highest index used, frames[2].
  static void SetUpTestSuite() {
    dir_ = new std::string(cachetest::MakeTempDir("cache_src"));
    const std::string ff = "ffmpeg -v error -y -f lavfi -i testsrc2=s=64x48:r=30 -frames:v 4 ";
    // The file name is the pixel format itself. Frames() rebuilds the path from it, so a format
    // added here is found there without a table.
    for (const char* f : {"yuv420p", "yuvj420p", "yuv422p"})
      zvtest::Run(ff + "-c:v libx264 -pix_fmt " + std::string(f) + " " + *dir_ + "/" + f + ".mp4");
    // Raw video in a .mov keeps the packed RGB samples unchanged, which gives the comparison tests
    // an exact source. Frames() chooses the extension by the same two names.
    for (const char* f : {"rgba", "bgra"})
      zvtest::Run(ff + "-c:v rawvideo -pix_fmt " + std::string(f) + " " + *dir_ + "/" + f + ".mov");
    // A clip of a second size, 32x24, for the test that changes size in the middle of a run.
    zvtest::Run("ffmpeg -v error -y -f lavfi -i testsrc2=s=32x24:r=30 -frames:v 2 -c:v libx264 "
                "-pix_fmt yuv420p " + *dir_ + "/small.mp4");
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }
  // A new folder per test, so that checks for files that must not exist cannot meet leftovers of
  // another test.
  void SetUp() override { out_ = cachetest::MakeTempDir("cache_out"); }
  void TearDown() override { fs::remove_all(out_); }

  // Frames of the given format: the decoded clip, or (nv12) the 4:2:0 clip
  // converted.
  static std::vector<std::shared_ptr<AVFrame>> Frames(const std::string& format) {
    // There is no nv12 clip. The frames are derived from the yuv420p one, so both formats carry
    // the same picture.
    if (format == "nv12") {
      auto src = cachetest::DecodeFile(*dir_ + "/yuv420p.mp4", 4);
      std::vector<std::shared_ptr<AVFrame>> out;
      for (auto& f : src) out.push_back(cachetest::Convert(f.get(), AV_PIX_FMT_NV12));
      return out;
    }
    const bool rgb = format == "rgba" || format == "bgra";
    auto frames = cachetest::DecodeFile(*dir_ + "/" + format + (rgb ? ".mov" : ".mp4"), 4);
    EXPECT_FALSE(frames.empty());
    if (!frames.empty()) {
      // Guards the tests themselves: if the decoder gave another layout than the one asked for,
      // they would pass without exercising the format they name.
      EXPECT_EQ(av_get_pix_fmt_name(AVPixelFormat(frames[0]->format)), format);
    }
    return frames;
  }
  static std::shared_ptr<cor::MediaSample> Sample(const std::shared_ptr<AVFrame>& f) {
    return std::make_shared<cor::MediaSample>(f);
  }

  // One frame to its file: the codec may hold the packet until the drain.
  static std::shared_ptr<cor::Error> EncodeOne(cor::CutscenesEncoder& enc,
                                               const std::shared_ptr<AVFrame>& f,
                                               const std::string& path) {
    // A failed Encode returns at once, without the drain. Null means that both steps succeeded.
    if (auto err = enc.Encode(Sample(f), path)) return err;
    return enc.CloseEncoder();
  }

  static std::string* dir_;
  std::string out_;
};
std::string* CacheFiles::dir_ = nullptr;

// Checks fixed offsets: version-like value 1 at 0, width at 4, height at 8, the one-byte range
// flag at 12, the total size at 13 and a zero at 1041. The last field ends at 1041 + 4 = 1045,
// where the packet starts.
TEST_F(CacheFiles, FileHoldsHeaderFieldsThenThePacket) {
  auto frames = Frames("yuv420p");
  cor::CutscenesEncoder enc("mjpeg", false);
  const std::string path = out_ + "/f0";
  ASSERT_EQ(enc.Encode(Sample(frames[0]), path), nullptr);
  // The file is read only after the drain, since the codec may still hold the packet when Encode
  // returns.
  ASSERT_EQ(enc.CloseEncoder(), nullptr);
  auto b = zvtest::ReadFileBytes(path);
  ASSERT_GT(b.size(), 1045u);
  EXPECT_EQ(Le32(b, 0), 1);
  EXPECT_EQ(Le32(b, 4), 64);
  EXPECT_EQ(Le32(b, 8), 48);
  EXPECT_EQ(b[12], 0);
  // The stored size counts the header as well as the packet, so it equals the length of the whole
  // file.
  EXPECT_EQ(Le32(b, 13), int32_t(b.size()));
  EXPECT_EQ(Le32(b, 1041), 0);
  // The packet is one JPEG image: SOI first, EOI last.
  EXPECT_EQ(b[1045], 0xFF);
  EXPECT_EQ(b[1046], 0xD8);
  EXPECT_EQ(b[b.size() - 2], 0xFF);
  EXPECT_EQ(b[b.size() - 1], 0xD9);
  EXPECT_TRUE(knife::AsidesOf(path).empty());
  cor::CutscenesFileHead head;
  ASSERT_TRUE(head.Parse(b.data(), b.size()));
  EXPECT_EQ(head.totalSize, int32_t(b.size()));
  EXPECT_TRUE(head.IsValid(b.size()));
  // A file one byte short of its stored size is refused, which is how a truncated cache file is
  // told from a complete one.
  EXPECT_FALSE(head.IsValid(b.size() - 1));
  // 1044 bytes are one less than the header needs, so Parse has to fail before it looks at a
  // packet.
  EXPECT_FALSE(head.Parse(b.data(), 1044));
}

// Every layout reaches the file as a JPEG whose planes match the source:
// luma against the source's (or, for RGB, swscale's BT.601 luma), chroma of
// 4:2:2 against the average of each pair of source rows.
TEST_F(CacheFiles, PacketDecodedByFfmpegMatchesTheSource) {
  // In decibels. A floor of 30 allows a mean squared error of about 65 (255 * 255 / 1000), roughly
  // 8 levels per sample: room for JPEG loss, but not for swapped or shifted planes.
  constexpr double kLumaFloor = 30.0;
  constexpr double kChromaFloor = 30.0;
  for (const std::string format : {"yuv420p", "yuvj420p", "yuv422p", "nv12", "rgba", "bgra"}) {
    SCOPED_TRACE(format);
    auto frames = Frames(format);
    ASSERT_FALSE(frames.empty());
    const AVFrame* src = frames[1].get();
    cor::CutscenesEncoder enc("mjpeg", false);
    const std::string path = out_ + "/" + format;
    ASSERT_EQ(enc.Encode(Sample(frames[1]), path), nullptr);
    ASSERT_EQ(enc.CloseEncoder(), nullptr);
    auto b = zvtest::ReadFileBytes(path);
    ASSERT_GT(b.size(), 1045u);
    // Cuts off the 1045 header bytes, leaving a plain JPEG that ffmpeg can read without knowing
    // the cache format.
    zvtest::WriteFileBytes(path + ".jpg", std::vector<uint8_t>(b.begin() + 1045, b.end()));
    zvtest::Run("ffmpeg -v error -y -f mjpeg -i " + path + ".jpg -c:v rawvideo -f rawvideo " + path +
                ".raw");
    auto raw = zvtest::ReadFileBytes(path + ".raw");
    const int w = 64, h = 48;
    // 64 * 48 * 3 / 2 = 4608 bytes: 3072 of luma, then 768 for each chroma plane. The offsets
    // below depend on this layout.
    ASSERT_EQ(raw.size(), size_t(w * h * 3 / 2));  // decoded as 4:2:0
    std::shared_ptr<AVFrame> ref = frames[1];
    // Packed RGB and interleaved nv12 chroma have no separate planes to compare with, so the
    // reference is converted to planar 4:2:0 first.
    if (format == "rgba" || format == "bgra" || format == "nv12")
      ref = cachetest::Convert(src, AV_PIX_FMT_YUV420P);
    EXPECT_GE(cachetest::PlanePsnr(raw.data(), w, ref->data[0], ref->linesize[0], w, h), kLumaFloor);
    std::vector<uint8_t> u(w / 2 * h / 2), v(w / 2 * h / 2);
    const bool tall_chroma = format == "yuv422p";
    for (int y = 0; y < h / 2; ++y)
      for (int x = 0; x < w / 2; ++x) {
        // Reads one chroma sample through linesize, because rows may be padded. For 4:2:2 two rows
        // are averaged with rounding up: 100 and 101 give (100 + 101 + 1) / 2 = 101.
        auto at = [&](int p, int row) { return int(ref->data[p][row * ref->linesize[p] + x]); };
        u[y * w / 2 + x] = tall_chroma ? uint8_t((at(1, 2 * y) + at(1, 2 * y + 1) + 1) / 2) : at(1, y);
        v[y * w / 2 + x] = tall_chroma ? uint8_t((at(2, 2 * y) + at(2, 2 * y + 1) + 1) / 2) : at(2, y);
      }
    EXPECT_GE(cachetest::PlanePsnr(raw.data() + w * h, w / 2, u.data(), w / 2, w / 2, h / 2),
              kChromaFloor);
    EXPECT_GE(cachetest::PlanePsnr(raw.data() + w * h * 5 / 4, w / 2, v.data(), w / 2, w / 2, h / 2),
              kChromaFloor);
  }
}

// The flag depends on format and range together: nv12 changes with its range, while rgba marked
// full range still gives 0.
TEST_F(CacheFiles, FullRangeFlagFollowsTheSourceRange) {
  struct Case {
    std::string format;
    AVColorRange range;
    int flag;
  };
  const std::vector<Case> cases = {
      {"yuv420p", AVCOL_RANGE_MPEG, 0}, {"yuvj420p", AVCOL_RANGE_JPEG, 1},
      {"yuv422p", AVCOL_RANGE_MPEG, 0}, {"nv12", AVCOL_RANGE_MPEG, 0},
      {"nv12", AVCOL_RANGE_JPEG, 1},    {"rgba", AVCOL_RANGE_JPEG, 0},
      {"bgra", AVCOL_RANGE_UNSPECIFIED, 0}, {"yuvj422p", AVCOL_RANGE_JPEG, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format + " " + std::to_string(int(c.range)));
    std::shared_ptr<AVFrame> frame;
    // No clip exists for this format. It has the same plane layout as yuv422p, so changing the
    // label of a converted frame is enough.
    if (c.format == "yuvj422p") {
      frame = cachetest::Convert(Frames("yuv422p")[0].get(), AV_PIX_FMT_YUV422P);
      frame->format = AV_PIX_FMT_YUVJ422P;
    } else {
      frame = cachetest::Convert(Frames(c.format)[0].get(),
                                 av_get_pix_fmt(c.format.c_str()));
    }
    // Must come after Convert, which copies the source's properties, range included, and would
    // overwrite the value under test.
    frame->color_range = c.range;
    cor::CutscenesEncoder enc("mjpeg", false);
    // The same path serves all cases, so from the second one on the encoder also has to replace an
    // existing file.
    const std::string path = out_ + "/flag";
    ASSERT_EQ(enc.Encode(Sample(frame), path), nullptr);
    ASSERT_EQ(enc.CloseEncoder(), nullptr);
    auto b = zvtest::ReadFileBytes(path);
    ASSERT_GT(b.size(), 1045u);
    EXPECT_EQ(int(b[12]), c.flag);
  }
}

// The old size's packets are all in their files before the first one of the
// new size; the caller's frames keep their own presentation times.
TEST_F(CacheFiles, SizeChangeWritesTheOldRunFirst) {
  auto big = Frames("yuv420p");
  auto small = cachetest::DecodeFile(*dir_ + "/small.mp4", 2);
  ASSERT_EQ(small.size(), 2u);
  // A marker value: if the encoder wrote its own timestamps into the caller's frames, the
  // comparison below would show it.
  for (auto& f : big) f->pts = 777;
  cor::CutscenesEncoder enc("mjpeg", false);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(enc.Encode(Sample(big[i]), out_ + "/b" + std::to_string(i)), nullptr);
  // The first frame of the other size has to force out the packets still held for the old size.
  // The b files are therefore read before CloseEncoder is called.
  ASSERT_EQ(enc.Encode(Sample(small[0]), out_ + "/s0"), nullptr);
  for (int i = 0; i < 3; ++i) {
    auto b = zvtest::ReadFileBytes(out_ + "/b" + std::to_string(i));
    ASSERT_GT(b.size(), 1045u);
    EXPECT_EQ(Le32(b, 4), 64);
    EXPECT_EQ(big[i]->pts, 777);
  }
  // Only now is s0 certain to be on disk, as its packet may have waited in the codec.
  ASSERT_EQ(enc.CloseEncoder(), nullptr);
  auto s = zvtest::ReadFileBytes(out_ + "/s0");
  ASSERT_GT(s.size(), 1045u);
  EXPECT_EQ(Le32(s, 4), 32);
  EXPECT_EQ(Le32(s, 8), 24);
}

// The constructor has no way to return an error, so it surfaces from Encode. The second pass shows
// that it is kept and not reported just once, and CloseEncoder still succeeds as nothing was
// started.
TEST_F(CacheFiles, ConstructionErrorComesFromEveryEncode) {
  auto frames = Frames("yuv420p");
  struct Case {
    std::string codec;
    bool hw;
    std::string text;
  };
  for (const Case& c : {Case{"mjpeg", true, "CutscenesEncoder: no hwaccel codec found. mjpeg"},
                        Case{"no_such_codec", false, "CutscenesEncoder: no codec no_such_codec"}}) {
    SCOPED_TRACE(c.codec);
    cor::CutscenesEncoder enc(c.codec, c.hw);
    for (int i = 0; i < 2; ++i) {
      auto err = enc.Encode(Sample(frames[0]), out_ + "/x");
      ASSERT_NE(err, nullptr);
      EXPECT_EQ(err->code, -3);
      EXPECT_STREQ(err->domain, "com.corvana.duz.preview2");
      EXPECT_EQ(err->desc, c.text);
    }
    EXPECT_EQ(enc.CloseEncoder(), nullptr);
    EXPECT_FALSE(fs::exists(out_ + "/x"));
  }
}

TEST_F(CacheFiles, WriteFailuresLeaveNoFiles) {
  auto frames = Frames("yuv420p");
  {
    cor::CutscenesEncoder enc("mjpeg", false);
    auto err = EncodeOne(enc, frames[0], "");
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->code, -6);
    EXPECT_EQ(err->desc, "cache filename empty");
    // An empty name must not turn into a file called ".temp" in the working directory.
    EXPECT_FALSE(fs::exists(".temp"));
  }
  {
    cor::CutscenesEncoder enc("mjpeg", false);
    const std::string path = out_ + "/missing/f";
    auto err = EncodeOne(enc, frames[0], path);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->code, -4);
    // rfind with position 0 tests for a prefix; what follows the path in the message is left open.
    EXPECT_EQ(err->desc.rfind("can't open file for writing: " + path + " ", 0), 0u) << err->desc;
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(knife::AsidesOf(path).empty());
    // The error stays.
    EXPECT_EQ(EncodeOne(enc, frames[1], out_ + "/ok"), err);
    // After the first failure a good path is not written either, and the pointer comparison above
    // requires the very same error object.
    EXPECT_FALSE(fs::exists(out_ + "/ok"));
  }
  {
    // A folder in place of the file: the rename fails, the temporary goes.
    const std::string path = out_ + "/taken";
    // The folder is not empty, so a rename of a file onto it cannot succeed; its contents must
    // survive the attempt.
    fs::create_directories(path + "/inside");
    cor::CutscenesEncoder enc("mjpeg", false);
    auto err = EncodeOne(enc, frames[0], path);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->code, -4);
    EXPECT_TRUE(knife::AsidesOf(path).empty());
    EXPECT_TRUE(fs::is_directory(path + "/inside"));
  }
}

}  // namespace
