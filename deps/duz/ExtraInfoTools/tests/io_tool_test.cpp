// Choosing and reading blocks through the tool.
#include <gtest/gtest.h>

#include "extra_info/io_tool.h"
#include "test_util.h"

using namespace extra_info;
using namespace eit_test;

// Builds files in memory from patterned media bytes and hand-made version 3 trailers, opens them
// through IOTool and checks which blocks are found, read, refused or appended. Open normally comes
// first, because finding and reading blocks relies on the trailer it has loaded; a few calls are
// made before it on purpose to pin down what happens then. Expected bytes come from the same
// patterns, so a wrong offset shows up as a mismatch.
TEST(IOTool, PlainMediaHasNoTrailer) {
  Bytes mp4 = Pattern(5000);
  MemorySource src(mp4.data(), int32_t(mp4.size()));
  IOTool tool(&src);
  EXPECT_EQ(tool.Open(), kNoTrailer);
  EXPECT_EQ(tool.GetVersion(), 0);
  EXPECT_EQ(tool.GetTrailerStart(), 0);
  EXPECT_EQ(tool.GetTrailerSize(), 0);
}

TEST(IOTool, SeveralBlocksOfOneType) {
  Bytes a = Pattern(34, 7), b = Pattern(20, 8);
  Bytes file = Concat(Pattern(50), HandV3Trailer({{4, 0, a}, {4, 0, b}}));
  MemorySource src(file.data(), int32_t(file.size()));
  IOTool tool(&src);
  ASSERT_EQ(tool.Open(), 0);
  FrameEntry last;
  ASSERT_EQ(tool.FrameInfo(4, last), 0);
  // Offsets count from the start of the trailer, not of the file: 34 data bytes plus a 6-byte
  // block header put the second block at 40. With two blocks of type 4, the lookup by type yields
  // the last.
  EXPECT_EQ(last.offset, 40);
  Bytes out(20);
  ASSERT_EQ(tool.ReadFrame(uint8_t(4), out.data(), 20, 0), 0);
  EXPECT_EQ(out, b);
  // A full entry names one particular block, which is how the earlier of two blocks with the same
  // type is reached.
  FrameEntry first{4, 0, 0, 34};
  out.resize(34);
  ASSERT_EQ(tool.ReadFrame(first, out.data(), 34, 0), 0);
  EXPECT_EQ(out, a);
  std::vector<FrameEntry> all{FrameEntry{}};
  ASSERT_EQ(tool.AllFrameInfos(4, all), 0);
  ASSERT_EQ(all.size(), 3u);  // appended, not cleared
  EXPECT_EQ(all[1].offset, 0);
  EXPECT_EQ(all[2].offset, 40);
}

TEST(IOTool, ReadRangesWithinTheBlock) {
  Bytes meta = Pattern(14, 9);
  Bytes file = Concat(Pattern(50), HandV3Trailer({{1, 1, meta}}));
  MemorySource src(file.data(), int32_t(file.size()));
  IOTool tool(&src);
  ASSERT_EQ(tool.Open(), 0);
  Bytes out(10, 0xEE);
  // 5 + 10 = 15 passes the 14-byte block, so nothing is copied, not even the 9 bytes that exist.
  // Starting at 4 ends exactly at 14 and is allowed.
  EXPECT_EQ(tool.ReadFrame(uint8_t(1), out.data(), 10, 5), kFailed);
  EXPECT_EQ(out, Bytes(10, 0xEE));
  ASSERT_EQ(tool.ReadFrame(uint8_t(1), out.data(), 10, 4), 0);
  EXPECT_EQ(out, Bytes(meta.begin() + 4, meta.end()));
  EXPECT_EQ(tool.ReadFrame(uint8_t(1), out.data(), -1, 0), kFailed);
  EXPECT_EQ(tool.ReadFrame(uint8_t(1), out.data(), 1, -1), kFailed);
  EXPECT_EQ(tool.ReadFrame(uint8_t(2), out.data(), 1, 0), kFailed);
  FrameEntry untouched{9, 9, 9, 9};
  EXPECT_EQ(tool.FrameInfo(2, untouched), kFailed);
  EXPECT_EQ(untouched.type, 9);
  // Type, format and length match the stored block, but it starts at offset 0, so the entry is
  // refused.
  FrameEntry wrong_offset{1, 1, 3, 14};
  EXPECT_EQ(tool.ReadFrame(wrong_offset, out.data(), 1, 0), kFailed);
}

TEST(IOTool, ReadTrailerAsArray) {
  Bytes trailer = HandV3Trailer({{1, 1, Pattern(10)}, {3, 0, Pattern(112)}});
  Bytes file = Concat(Pattern(794), trailer);
  MemorySource src(file.data(), int32_t(file.size()));
  IOTool tool(&src);
  uint8_t* data = reinterpret_cast<uint8_t*>(1);
  int32_t len = 5;
  ASSERT_EQ(tool.ReadTrailer(data, len), 0);  // no state yet
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(len, 0);
  ASSERT_EQ(tool.Open(), 0);
  ASSERT_EQ(tool.ReadTrailer(data, len), 0);
  // 10 + 6 and 112 + 6 bytes for the two blocks and their headers, plus 72 bytes that close the
  // trailer, make 206.
  ASSERT_EQ(len, 206);
  EXPECT_EQ(Bytes(data, data + len), trailer);
  delete[] data;
}

TEST(IOToolDeathTest, ReadFrameWithoutReaderStops) {
  Bytes file = Pattern(10);
  MemorySource src(file.data(), int32_t(file.size()));
  IOTool tool(&src);
  uint8_t b[1];
  // Open was not called, so there is no reader. The pattern must match the message of the failed
  // check, so dying for another reason does not pass.
  EXPECT_DEATH(tool.ReadFrame(uint8_t(1), b, 1, 0), "!!reader_");
}

TEST(IOTool, WriteFrameAppendsOneBlockBehindTheOthers) {
  Bytes a = Pattern(34, 7), b = Pattern(20, 8);
  Bytes file = Concat(Pattern(50), HandV3Trailer({{4, 0, a}}));
  MemorySource src(file.data(), int32_t(file.size()));
  IOTool tool(&src);
  FrameEntry none{9, 0, 0, 0};
  EXPECT_EQ(tool.WriteFrame(none, b.data(), int32_t(b.size())), kFailed);  // no trailer read yet
  ASSERT_EQ(tool.Open(), 0);
  FrameEntry e{9, 0, 0, 0};
  EXPECT_EQ(tool.WriteFrame(e, b.data(), 0), kOk);  // nothing to write
  EXPECT_EQ(tool.AllFrames().size(), 1u);
  ASSERT_EQ(tool.WriteFrame(e, b.data(), int32_t(b.size())), kOk);
  EXPECT_EQ(e.length, 20);
  EXPECT_EQ(e.offset, 40);  // behind the first block and its header
  // The source now ends in the trailer a hand-built one would be.
  uint8_t* data = nullptr;
  int32_t length = 0;
  src.CopyData(data, length);
  EXPECT_EQ(Bytes(data, data + length), Concat(Pattern(50), HandV3Trailer({{4, 0, a}, {9, 0, b}})));
  delete[] data;
  Bytes out(20);
  ASSERT_EQ(tool.ReadFrame(uint8_t(9), out.data(), 20, 0), 0);
  EXPECT_EQ(out, b);
}
