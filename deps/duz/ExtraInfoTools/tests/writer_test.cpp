// Writers: byte layouts they leave, and round trips through the reader.
#include <gtest/gtest.h>

#include "extra_info/io_tool.h"
#include "test_util.h"

using namespace extra_info;
using namespace eit_test;

namespace {

// Returns a copy, so a snapshot taken before a call can be compared with the source after it.
Bytes Contents(MemorySource& src) { return Bytes(src.data(), src.data() + src.length()); }

const Bytes kMagic(kEndMagic, kEndMagic + 32);

}  // namespace

// Creating version 3 leaves an empty metadata block, not a bare end record: a 6-byte header with
// length 0 plus 72 bytes gives a trailer of 78 and a file of 5078.
TEST(V3Writer, CreateOnFiveThousandBytes) {
  Bytes media = Pattern(5000);
  MemorySource src(media.data(), 5000);
  IOTool tool(&src);
  ASSERT_EQ(tool.Create(3), 0);
  Bytes file = Contents(src);
  ASSERT_EQ(file.size(), 5078u);
  Bytes tail(file.end() - 78, file.end());
  Bytes expect{1, 1, 0, 0, 0, 0};
  expect.insert(expect.end(), 32, 0);
  PutLE32(expect, 78);
  PutLE32(expect, 3);
  expect.insert(expect.end(), kMagic.begin(), kMagic.end());
  EXPECT_EQ(tail, expect);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 5000), media);
}

// Follows the size through both edits: 206 - 16 = 190 after the 10-byte block and its header go,
// then 190 + 20 + 6 = 216 after the append.
TEST(V3Writer, RemoveAndAppendLikeTheLayoutSays) {
  Bytes a = Pattern(10, 1), b = Pattern(112, 2);
  Bytes file = Concat(Pattern(794), HandV3Trailer({{1, 1, a}, {3, 0, b}}));
  MemorySource src(file.data(), int32_t(file.size()));
  TrailerInfo info;
  {
    // This tool ends with its scope, before the writer below changes the source.
    IOTool tool(&src);
    ASSERT_EQ(tool.Open(), 0);
  }
  // Drive the writer directly over a fresh state loaded by a reader.
  info.version = 3;
  // Reader and writer share info: Load fills it from the source, and the writer keeps its size and
  // entries in step with the bytes. Load therefore has to come before the first write.
  V3Reader reader(&src, &info);
  ASSERT_EQ(reader.Load(), 0);
  V3Writer writer(&src, &info);
  ASSERT_EQ(writer.RemoveFrames(1), 0);
  EXPECT_EQ(info.size, 190);
  EXPECT_EQ(src.length(), 1000 - 16);
  ASSERT_EQ(info.entries.size(), 1u);
  EXPECT_EQ(info.entries.front().offset, 0);
  // The remaining block has moved down to the trailer start, 112 payload bytes and 6 header bytes,
  // with its content unchanged.
  EXPECT_EQ(Bytes(src.data() + 794, src.data() + 794 + 118), Concat(b, Bytes{0, 3, 112, 0, 0, 0}));
  FrameEntry e{1, 1, 0, 0};
  Bytes c = Pattern(20, 3);
  ASSERT_EQ(writer.WriteFrame(e, c.data(), 20), 0);
  // WriteFrame fills in the offset the caller left at 0: the new payload begins behind the 118
  // bytes of the remaining block.
  EXPECT_EQ(e.offset, 118);
  EXPECT_EQ(info.size, 216);
  // An independent look at the result: cut the payload out by offsets.
  Bytes now = Contents(src);
  EXPECT_EQ(Bytes(now.begin() + 794 + 118, now.begin() + 794 + 138), c);
  // The size field follows the end record's 32 zeros, so it lies 72 - 32 = 40 bytes before the end
  // of the file.
  EXPECT_EQ(LE32(now, now.size() - 40), 216u);
  // Nothing here matches 5. That counts as success and must not change a byte, whereas a null
  // payload is an error.
  EXPECT_EQ(writer.RemoveFrame(5), 0);
  EXPECT_EQ(Contents(src), now);
  EXPECT_EQ(writer.WriteFrameAt(nullptr, 0, 0), kFailed);
}

// No empty block takes the place of the removed one, unlike the state Create(3) leaves. The
// trailer shrinks to its 72-byte end record.
TEST(V3Writer, RemovingTheOnlyBlockLeavesTheEndRecord) {
  Bytes file = Concat(Pattern(30), HandV3Trailer({{4, 0, Pattern(9)}}));
  MemorySource src(file.data(), int32_t(file.size()));
  IOTool tool(&src);
  ASSERT_EQ(tool.Open(), 0);
  ASSERT_EQ(tool.RemoveFrames(4), 0);
  EXPECT_EQ(tool.GetTrailerSize(), 72);
  EXPECT_EQ(Contents(src), Concat(Pattern(30), HandV3Trailer({})));
}

// A version 2 trailer has room for metadata and gyro only, so type 4 is refused, and so is a
// metadata frame of length 0. The final comparison shows that neither refusal touched the source.
TEST(V2Writer, RefusesEmptyAndOtherTypes) {
  Bytes file = Concat(Pattern(30), HandV2Trailer(Pattern(50), nullptr));
  MemorySource src(file.data(), int32_t(file.size()));
  TrailerInfo info;
  info.version = 2;
  V2Reader reader(&src, &info);
  ASSERT_EQ(reader.Load(), 0);
  V2Writer writer(&src, &info);
  FrameEntry e{1, 2, 0, 0};
  Bytes x = Pattern(4);
  EXPECT_EQ(writer.WriteFrame(e, x.data(), 0), kFailed);
  FrameEntry other{4, 0, 0, 0};
  EXPECT_EQ(writer.WriteFrame(other, x.data(), 4), kFailed);
  EXPECT_EQ(Contents(src), file);
}

// An empty version 2 trailer is the 40-byte end record alone, with metadata length 0. Writing the
// two bytes of JSON then gives 3000 + 2 + 40.
TEST(V2Writer, CreateOnThreeThousandBytes) {
  Bytes media = Pattern(3000);
  MemorySource src(media.data(), 3000);
  IOTool tool(&src);
  ASSERT_EQ(tool.Create(2), 0);
  EXPECT_EQ(src.length(), 3040);
  Bytes json = {'{', '}'};
  FrameEntry e{1, 2, 0, 0};
  ASSERT_EQ(tool.ReplaceFrame(e, json.data(), 2), 0);
  EXPECT_EQ(src.length(), 3000 + 2 + 40);
  EXPECT_EQ(tool.GetTrailerStart(), 3000);
  EXPECT_EQ(Contents(src), Concat(media, HandV2Trailer(json, nullptr)));
}

// Metadata lies behind the gyro data and its header, so its offset stays 560 + 44 = 604 while its
// length grows from 50 to 70. The gyro part must survive byte for byte.
TEST(V2Writer, ReplaceMetadataKeepsGyro) {
  Bytes gyro = Pattern(560, 1), meta = Pattern(50, 2), meta2 = Pattern(70, 3);
  Bytes media = Pattern(100);
  Bytes file = Concat(media, HandV2Trailer(meta, &gyro));
  MemorySource src(file.data(), int32_t(file.size()));
  IOTool tool(&src);
  ASSERT_EQ(tool.Open(), 0);
  FrameEntry e{1, 2, 0, 0};
  ASSERT_EQ(tool.ReplaceFrame(e, meta2.data(), 70), 0);
  EXPECT_EQ(e.offset, 604);
  EXPECT_EQ(e.length, 70);
  EXPECT_EQ(Contents(src), Concat(media, HandV2Trailer(meta2, &gyro)));
}

// Gyro data and header leave together, 604 bytes in all, so the size drops from 694 to 90 and the
// metadata offset from 604 to 0.
TEST(V2Writer, RemoveGyroMovesMetadataDown) {
  Bytes gyro = Pattern(560, 1), meta = Pattern(50, 2);
  Bytes media = Pattern(100);
  Bytes file = Concat(media, HandV2Trailer(meta, &gyro));
  MemorySource src(file.data(), int32_t(file.size()));
  IOTool tool(&src);
  ASSERT_EQ(tool.Open(), 0);
  ASSERT_EQ(tool.RemoveFrames(3), 0);
  EXPECT_EQ(tool.GetTrailerSize(), 90);
  EXPECT_EQ(Contents(src), Concat(media, HandV2Trailer(meta, nullptr)));
  auto f = tool.AllFrames();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].offset, 0);
}

// Gyro must stand before the metadata, so this is an insertion and not an append: the metadata
// ends up 112 + 44 = 156 bytes further on.
TEST(V2Writer, WriteGyroIntoMetadataOnlyTrailer) {
  Bytes gyro = Pattern(112, 1), meta = Pattern(50, 2);
  Bytes media = Pattern(100);
  Bytes file = Concat(media, HandV2Trailer(meta, nullptr));
  MemorySource src(file.data(), int32_t(file.size()));
  IOTool tool(&src);
  ASSERT_EQ(tool.Open(), 0);
  FrameEntry g{3, 1, 0, 0};
  ASSERT_EQ(tool.ReplaceFrame(g, gyro.data(), 112), 0);
  EXPECT_EQ(Contents(src), Concat(media, HandV2Trailer(meta, &gyro)));
}

// Replacing a version 3 frame removes the old block and appends the new one, so the second
// metadata ends up last, after gyro and thumb. The expected list also shows that the empty block
// from Create(3) is gone after the first metadata write.
TEST(Trailer, RoundTripV3OnFileSource) {
  const std::string path = TempPath("roundtrip.corv");
  Bytes media = Pattern(4096);
  WriteFile(path, media);
  FileSource src(path);
  IOTool tool(&src);
  ASSERT_EQ(tool.Create(3), 0);
  Bytes meta = Pattern(300, 4), gyro = Pattern(56 * 40, 5), thumb = Pattern(1000, 6);
  FrameEntry m{1, 1, 0, 0}, g{3, 0, 0, 0}, t{2, 0, 0, 0};
  ASSERT_EQ(tool.ReplaceFrame(m, meta.data(), int32_t(meta.size())), 0);
  ASSERT_EQ(tool.ReplaceFrame(g, gyro.data(), int32_t(gyro.size())), 0);
  ASSERT_EQ(tool.ReplaceFrame(t, thumb.data(), int32_t(thumb.size())), 0);
  Bytes meta2 = Pattern(20, 7);
  ASSERT_EQ(tool.ReplaceFrame(m, meta2.data(), int32_t(meta2.size())), 0);

  // The file is read through a separate stream while src is still open, so the tool's writes must
  // have reached the file by now.
  Bytes file = ReadFile(path);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 4096), media);
  EXPECT_EQ(Bytes(file.begin() + 4096, file.end()),
            HandV3Trailer({{3, 0, gyro}, {2, 0, thumb}, {1, 1, meta2}}));
  FileSource again(path);
  IOTool reader(&again);
  ASSERT_EQ(reader.Open(), 0);
  Bytes out;
  ASSERT_EQ(reader.ReadFrame(uint8_t(1), out), 0);
  EXPECT_EQ(out, meta2);
  ASSERT_EQ(reader.ReadFrame(uint8_t(3), out), 0);
  EXPECT_EQ(out, gyro);
}

// A rejected trailer must leave the present one in place. An accepted one replaces it whole, even
// across versions: 200 + 88 bytes become 200 + 70, so the source has to shrink as well.
TEST(Trailer, AppendTrailerReplacesOnlyByATrailer) {
  Bytes media = Pattern(200);
  Bytes first = HandV3Trailer({{1, 1, Pattern(10)}});
  MemorySource src(media.data(), 200);
  IOTool tool(&src);
  ASSERT_EQ(tool.AppendTrailer(first.data(), int32_t(first.size())), 0);
  EXPECT_EQ(tool.GetTrailerStart(), 200);
  Bytes junk = Pattern(99, 3);
  EXPECT_EQ(tool.AppendTrailer(junk.data(), 99), kDamaged);
  EXPECT_EQ(Contents(src), Concat(media, first));
  Bytes second = HandV2Trailer(Pattern(30, 9), nullptr);
  ASSERT_EQ(tool.AppendTrailer(second.data(), int32_t(second.size())), 0);
  EXPECT_EQ(tool.GetVersion(), 2);
  EXPECT_EQ(Contents(src), Concat(media, second));
}
