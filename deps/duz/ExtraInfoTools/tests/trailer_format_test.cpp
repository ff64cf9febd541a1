// Detection and block lists of trailers built byte by byte from the layout.
#include <gtest/gtest.h>

#include "extra_info/io_tool.h"
#include "test_util.h"

using namespace extra_info;
using namespace eit_test;

namespace {

// source must stay declared before tool, because members are built in declaration order and tool
// is given its address. The result of Open is kept in rc so that a test can also examine a failed
// open.
struct Opened {
  explicit Opened(const Bytes& file) : source(file.data(), int32_t(file.size())), tool(&source) {
    rc = tool.Open();
  }
  MemorySource source;
  IOTool tool;
  int rc;
};

}  // namespace

TEST(TrailerFormat, EmptyV3TrailerIsEndRecordAlone) {
  Bytes file = Concat(Pattern(100), HandV3Trailer({}));
  Opened o(file);
  ASSERT_EQ(o.rc, 0);
  EXPECT_EQ(o.tool.GetVersion(), 3);
  EXPECT_EQ(o.tool.GetTrailerStart(), 100);
  EXPECT_EQ(o.tool.GetTrailerSize(), 72);
  EXPECT_TRUE(o.tool.AllFrames().empty());
}

// The trailer takes 10 + 6 + 112 + 6 + 72 = 206 bytes and so starts at 1000 - 206 = 794. The first
// header lies at 794 + 10 = 804, the second at 810 + 112 = 922.
TEST(TrailerFormat, ThousandByteFileWithTwoBlocks) {
  Bytes meta = Pattern(10, 2), gyro = Pattern(112, 3);
  Bytes trailer = HandV3Trailer({{1, 1, meta}, {3, 0, gyro}});
  ASSERT_EQ(trailer.size(), 206u);
  Bytes file = Concat(Pattern(1000 - 206), trailer);
  // Header bytes at the offsets the layout gives.
  EXPECT_EQ(Bytes(file.begin() + 804, file.begin() + 810), (Bytes{1, 1, 0x0A, 0, 0, 0}));
  EXPECT_EQ(Bytes(file.begin() + 922, file.begin() + 928), (Bytes{0, 3, 0x70, 0, 0, 0}));
  Opened o(file);
  ASSERT_EQ(o.rc, 0);
  EXPECT_EQ(o.tool.GetTrailerStart(), 794);
  EXPECT_EQ(o.tool.GetTrailerSize(), 206);
  auto frames = o.tool.AllFrames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].type, 1);
  EXPECT_EQ(frames[0].format, 1);
  EXPECT_EQ(frames[0].offset, 0);
  EXPECT_EQ(frames[0].length, 10);
  EXPECT_EQ(frames[1].type, 3);
  EXPECT_EQ(frames[1].format, 0);
  // Frame offsets count from the trailer start, and lengths leave out the header: the second
  // payload begins at 10 + 6 = 16.
  EXPECT_EQ(frames[1].offset, 16);
  EXPECT_EQ(frames[1].length, 112);
  FrameEntry e;
  ASSERT_EQ(o.tool.FrameInfo(3, e), 0);
  EXPECT_EQ(e.offset, 16);
  EXPECT_EQ(e.length, 112);
  Bytes out;
  ASSERT_EQ(o.tool.ReadTrailer(out), 0);
  EXPECT_EQ(out, trailer);
  ASSERT_EQ(o.tool.ReadFrame(uint8_t(3), out), 0);
  EXPECT_EQ(out, gyro);
}

// Without gyro the size is 50 + 40 = 90. With it, 560 bytes and their 44-byte header come first,
// so the metadata starts at 604 and the trailer has 604 + 50 + 40 = 694 bytes.
TEST(TrailerFormat, V2WithAndWithoutGyro) {
  Bytes meta = Pattern(50, 4), gyro = Pattern(560, 5);
  {
    Opened o(Concat(Pattern(300), HandV2Trailer(meta, nullptr)));
    ASSERT_EQ(o.rc, 0);
    EXPECT_EQ(o.tool.GetVersion(), 2);
    EXPECT_EQ(o.tool.GetTrailerSize(), 90);
    auto f = o.tool.AllFrames();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].type, 1);
    EXPECT_EQ(f[0].format, 2);
    EXPECT_EQ(f[0].offset, 0);
    EXPECT_EQ(f[0].length, 50);
  }
  {
    Opened o(Concat(Pattern(300), HandV2Trailer(meta, &gyro)));
    ASSERT_EQ(o.rc, 0);
    EXPECT_EQ(o.tool.GetTrailerSize(), 694);
    EXPECT_EQ(o.tool.GetTrailerStart(), 300);
    auto f = o.tool.AllFrames();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].type, 3);
    EXPECT_EQ(f[0].format, 1);
    EXPECT_EQ(f[0].offset, 0);
    EXPECT_EQ(f[0].length, 560);
    EXPECT_EQ(f[1].type, 1);
    EXPECT_EQ(f[1].offset, 604);
    EXPECT_EQ(f[1].length, 50);
    Bytes out;
    ASSERT_EQ(o.tool.ReadFrame(uint8_t(1), out), 0);
    EXPECT_EQ(out, meta);
  }
}

// The 44-byte gyro header is present but announces no data. No gyro frame may be listed, and the
// metadata is expected at offset 0 even though those header bytes stand before it.
TEST(TrailerFormat, V2GyroHeaderWithZeroLengthIsAbsent) {
  Bytes meta = Pattern(50, 4), empty;
  Opened o(Concat(Pattern(300), HandV2Trailer(meta, &empty)));
  ASSERT_EQ(o.rc, 0);
  auto f = o.tool.AllFrames();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].type, 1);
  EXPECT_EQ(f[0].offset, 0);
}

// 39 bytes are one short of the 40-byte version 2 end record. The 60-byte file is shorter than the
// 72-byte version 3 record, so detection must not demand 72 bytes before trying version 2.
TEST(TrailerFormat, ShortFilesAndV2InFortyToSeventyOneBytes) {
  Opened tiny(Pattern(39));
  EXPECT_EQ(tiny.rc, kNoTrailer);
  EXPECT_EQ(tiny.tool.GetVersion(), 0);
  Opened v2(HandV2Trailer(Pattern(20), nullptr));  // 60 bytes
  ASSERT_EQ(v2.rc, 0);
  EXPECT_EQ(v2.tool.GetVersion(), 2);
}

TEST(TrailerFormat, V3EndRecordWithSizeZeroIsDamaged) {
  Bytes t = HandV3Trailer({});
  // Bytes 32 to 35 hold the size, right after the 32 zeros. Version and marker stay intact, which
  // is why the version is still reported as 3 beside the error.
  t[32] = t[33] = t[34] = t[35] = 0;
  Opened o(Concat(Pattern(10), t));
  EXPECT_EQ(o.rc, kDamaged);
  EXPECT_EQ(o.tool.GetVersion(), 3);
  EXPECT_TRUE(o.tool.AllFrames().empty());
}

TEST(TrailerFormat, BadBlockHeaderEndsTheWalk) {
  Bytes file = Concat(Pattern(64), HandV3Trailer({{1, 1, Pattern(10)}, {4, 0, Pattern(20)}}));
  // Make the first block's length negative: only the later block remains.
  const size_t first_header = 64 + 10;
  // The length field starts two bytes into the header, after format and type. Four 0xFF bytes read
  // as -1 in a signed 32-bit number. Since headers follow their payloads, a walk from the end
  // meets block 4 first and keeps it, and Open still succeeds.
  file[first_header + 2] = 0xFF;
  file[first_header + 3] = 0xFF;
  file[first_header + 4] = 0xFF;
  file[first_header + 5] = 0xFF;
  Opened o(file);
  ASSERT_EQ(o.rc, 0);
  auto f = o.tool.AllFrames();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].type, 4);
}
