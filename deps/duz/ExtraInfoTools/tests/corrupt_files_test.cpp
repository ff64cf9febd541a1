// Damaged and hostile files, and the sample camera files checked with
// programs that are not ours (ffprobe, ffmpeg framemd5, protoc, OpenCV).
#include <gtest/gtest.h>

#include <cstdlib>
#include <opencv2/imgcodecs.hpp>

#include "extra_info/cpp_json_serializer.h"
#include "extra_info/cpp_pb_serializer.h"
#include "extra_info/gyro_data_parser.h"
#include "extra_info/io_tool.h"
#include "test_util.h"

using namespace extra_info;
using namespace eit_test;

namespace {

// The 300 pattern bytes stand in for the media in front of the trailer, so damaged sizes and
// lengths have something outside the trailer to run into.
Bytes WithV3(std::vector<RawBlock> blocks) { return Concat(Pattern(300), HandV3Trailer(blocks)); }

// Overwrites four bytes in place, lowest byte first, as the trailer stores its numbers. There is
// no bounds check: at + 4 must not pass the end of b.
void SetLE32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// One table row: the file bytes and what IOTool must answer for them. The name is printed with a
// failing expectation, since the rows share one loop.
struct Corrupt {
  const char* name;
  Bytes file;
  // Expected return of Open: 0, kNoTrailer when the end of the file is not recognised as a
  // trailer, or kDamaged when it is recognised but its numbers do not fit.
  int open;
  // Expected size of AllFrames after Open; 0 in each row where Open fails.
  size_t blocks;
};

// Each scope damages its own copy of the good file, so one row's damage does not leak into the
// next. Fields are addressed from the end of the file: in a v3 end record of 72 bytes the trailer
// size sits 40 bytes and the version 36 bytes before the end.
std::vector<Corrupt> CorruptFiles() {
  std::vector<Corrupt> rows;
  // The trailer takes 20 + 6 + 112 + 6 + 72 = 216 bytes, because a 6-byte header follows each
  // payload; with the media in front the file has 516 bytes.
  const Bytes good = WithV3({{1, 1, Pattern(20)}, {3, 0, Pattern(112)}});
  rows.push_back({"size 0", {}, kNoTrailer, 0});
  rows.push_back({"one byte", {0x38}, kNoTrailer, 0});
  // Without the last ten bytes, everything counted from the end of the file is looked up in the
  // wrong place, so the end record is no longer recognised.
  rows.push_back({"truncated tail", Bytes(good.begin(), good.end() - 10), kNoTrailer, 0});
  {
    Bytes b = good;
    // A single flipped bit in the last byte is enough: the file then counts as having no trailer,
    // not as having a damaged one.
    b[b.size() - 1] ^= 1;
    rows.push_back({"wrong magic", b, kNoTrailer, 0});
  }
  {
    Bytes b = good;
    // An unknown version is also answered with kNoTrailer, although the magic is intact.
    SetLE32(b, b.size() - 36, 4);
    rows.push_back({"unknown version", b, kNoTrailer, 0});
  }
  {
    Bytes b = good;
    // From here on magic and version are valid, so the answer changes to kDamaged. The size counts
    // the end record too, hence 0 is impossible.
    SetLE32(b, b.size() - 40, 0);
    rows.push_back({"trailer size 0", b, kDamaged, 0});
  }
  {
    Bytes b = good;
    // The smallest size that is too large: 517 for a file of 516 bytes.
    SetLE32(b, b.size() - 40, uint32_t(b.size() + 1));
    rows.push_back({"trailer longer than the file", b, kDamaged, 0});
  }
  {
    Bytes b = good;
    // As a signed 32-bit number this would be -16, so the row catches a size check that only
    // compares against an upper limit after a signed read.
    SetLE32(b, b.size() - 40, 0xFFFFFFF0u);
    rows.push_back({"trailer size near 4 GiB", b, kDamaged, 0});
  }
  {
    Bytes b = good;
    // The size must be at least the 72 bytes of the end record.
    SetLE32(b, b.size() - 40, 10);
    rows.push_back({"trailer shorter than its end record", b, kDamaged, 0});
  }
  // The header next to the end record is damaged: no block can be found in a
  // trailer whose size says it holds some.
  for (const auto& [name, length] : std::vector<std::pair<const char*, uint32_t>>{
           {"last block longer than the trailer", 100000},
           {"last block reaching in front of the trailer", 150},
           {"last block with a negative length", 0x80000000u},
           {"last block with length -1", 0xFFFFFFFFu}}) {
    Bytes b = good;
    // The length field is the last four bytes of the block header, directly in front of the end
    // record. Of the 216 trailer bytes, 216 - 72 - 6 = 138 lie before this header, so 150 would
    // still fit into the file but starts inside the media.
    SetLE32(b, b.size() - 72 - 4, length);
    rows.push_back({name, b, kDamaged, 0});
  }
  {
    Bytes b = Concat(Pattern(300), HandV3Trailer({}));
    SetLE32(b, b.size() - 40, 72 + 3);  // 3 bytes in front of the end record: no room for a header
    rows.push_back({"last block header in front of the trailer", b, kDamaged, 0});
  }
  {
    Bytes b = good;
    // Stepping back over the end record, the gyro header and the gyro payload reaches the metadata
    // header; its length field is at 516 - 194 = 322. Blocks are found from the end towards the
    // front, so the gyro block is already known when the walk meets the damage, and Open still
    // succeeds.
    SetLE32(b, b.size() - 72 - 6 - 112 - 4, 100000);  // the earlier header: the gyro block stays
    rows.push_back({"earlier block header damaged", b, 0, 1});
  }
  // A trailer without blocks is valid, also when no media precedes it: the difference to the
  // damaged rows is that its size claims no further bytes.
  rows.push_back({"only an end record", HandV3Trailer({}), 0, 0});
  {
    Bytes b = HandV3Trailer({});
    // The file is just the 72-byte end record, so offset 32 is the same size field as b.size() -
    // 40 elsewhere.
    SetLE32(b, 32, 80);  // claims 8 bytes in front, file has none
    rows.push_back({"end record claiming bytes before the file", b, kDamaged, 0});
  }
  {
    Bytes b = Concat(Pattern(20), HandV2Trailer(Pattern(50), nullptr));
    // In a v2 end record the field 40 bytes before the end holds the metadata length, not the size
    // of the whole trailer; all bits set is -1 when read as signed.
    SetLE32(b, b.size() - 40, 0xFFFFFFFFu);
    rows.push_back({"v2 negative metadata length", b, kDamaged, 0});
  }
  {
    Bytes b = Concat(Pattern(20), HandV2Trailer(Pattern(50), nullptr));
    SetLE32(b, b.size() - 40, 5000);
    rows.push_back({"v2 metadata longer than the file", b, kDamaged, 0});
  }
  {
    Bytes g = Pattern(56);
    Bytes b = Concat(Pattern(20), HandV2Trailer(Pattern(50), &g));
    // The gyro length directly follows the gyro payload, which starts after 20 media bytes and is
    // 56 bytes long. The metadata is located independently of it and remains as the one block.
    SetLE32(b, 20 + 56, 1 << 30);  // gyro length beyond the file: gyro part ignored
    rows.push_back({"v2 gyro longer than the file", b, 0, 1});
  }
  // The lengths surround the limits of the format: below the 72-byte end record, exactly that
  // size, and 77, one byte short of an end record plus a block header.
  for (size_t n : {40u, 71u, 72u, 77u, 1000u}) {
    Bytes b = Pattern(n, uint8_t(n));
    rows.push_back({"random bytes", b, kNoTrailer, 0});
  }
  return rows;
}

// The environment variable wins over the path compiled in as CORV_SAMPLE. Setting it to an empty
// string makes the tests that need the program skip.
std::string SampleProgram() {
  const char* p = std::getenv("CORV_SAMPLE");
  return p ? p : CORV_SAMPLE;
}

// Cuts a block out of a v3 file by its byte layout, without our reader.
Bytes CutV3Block(const Bytes& file, uint8_t type) {
  const size_t n = file.size();
  // The trailer size includes the end record, so n - size is where the media ends and the walk has
  // to stop.
  const size_t size = LE32(file, n - 40);
  const size_t start = n - size;
  size_t p = n - 72;
  // Here p is the end of a block header. For a 516-byte file with payloads of 20 and 112 bytes it
  // goes 444, 326, 300, and 300 equals start.
  while (p > start) {
    const uint32_t len = LE32(file, p - 4);
    const uint8_t t = file[p - 5];
    // The header is 6 bytes with the type in its second byte and the length in the last four; the
    // payload lies in front of it.
    const size_t payload = p - 6 - len;
    // With several blocks of one type, the one nearest the end of the file is returned.
    if (t == type) return Bytes(file.begin() + long(payload), file.begin() + long(payload + len));
    p = payload;
  }
  return {};
}

}  // namespace

TEST(CorruptFiles, TableOfDamagedTrailers) {
  for (const auto& row : CorruptFiles()) {
    // Memory and file sources answer the same.
    MemorySource mem(row.file.data(), int32_t(row.file.size()));
    IOTool a(&mem);
    EXPECT_EQ(a.Open(), row.open) << row.name;
    EXPECT_EQ(a.AllFrames().size(), row.blocks) << row.name;
    const std::string path = TempPath("corrupt.bin");
    WriteFile(path, row.file);
    FileSource file(path);
    IOTool b(&file);
    EXPECT_EQ(b.Open(), row.open) << row.name;
    // A block that survives the damage must also be readable in full, not merely listed. For rows
    // that fail to open, the loop has nothing to do.
    for (const auto& f : b.AllFrames()) {
      Bytes out;
      EXPECT_EQ(b.ReadFrame(f, out), 0) << row.name;
    }
  }
}

TEST(CorruptFiles, BadMetadataBlocks) {
  CppPbSerializer pb;
  CppJsonSerializer js;
  struct Row {
    const char* name;
    std::string block;
    bool pb_ok;
  };
  const Row rows[] = {
      {"random protobuf", std::string("\x0A\xFF\x01\x02\x03\x04", 6), false},
      {"truncated varint", std::string("\x38\xFF\xFF", 3), false},
      {"invalid wire type", std::string("\x0F\x01", 2), false},
      {"invalid UTF-8 in serial_number", std::string("\x0A\x02\xC3\x28", 4), false},
      {"invalid UTF-8 in user_options.filter", std::string("\x6A\x04\x0A\x02\xFF\xFE", 6), false},
      {"sub-message running past the end", std::string("\x6A\x10\x0A\x01\x41", 5), false},
      {"valid", std::string("\x0A\x02SN", 4), true},
  };
  for (const auto& row : rows) {
    MetadataValueMap v;
    // The entry exists before the call, so a failed Deserialize can be seen to leave the caller's
    // map alone: neither cleared nor partly filled.
    v["keep"] = MetadataValue("1");
    EXPECT_EQ(pb.Deserialize(row.block, v), row.pb_ok) << row.name;
    if (!row.pb_ok) {
      EXPECT_EQ(v.size(), 1u) << row.name;
    }
  }
  MetadataValueMap v;
  // A string where a number belongs is refused as a whole. Both JSON calls share one map, which
  // has to be empty after them.
  EXPECT_FALSE(js.Deserialize("{\"info\":{\"gyro\":{\"gx\":\"x\"}}}", v));
  EXPECT_FALSE(js.Deserialize("{\"fileType\":\"\xC3\x28\"}", v));
  EXPECT_TRUE(v.empty());
}

TEST(SampleFiles, VideoOpensWithFfprobeAndOurReader) {
  // Missing tools skip the test instead of failing it, so the suite also runs on machines without
  // them.
  if (SampleProgram().empty() || !HaveProgram("ffprobe")) GTEST_SKIP() << "sample maker or ffprobe missing";
  const std::string path = TempPath("sample.corv");
  ASSERT_EQ(RunCommand("'" + SampleProgram() + "' video '" + path + "' --lens 64 >/dev/null"), 0);
  std::string probe;
  ASSERT_EQ(RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height "
                       "-of default=nw=1 '" + path + "'",
                       &probe),
            0);
  // The file still has its trailer when ffprobe reads it, so this also shows that the extra bytes
  // do not disturb a foreign demuxer. The width is twice the 64 given as lens size.
  EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
  EXPECT_NE(probe.find("width=128"), std::string::npos) << probe;

  FileSource src(path);
  IOTool tool(&src);
  ASSERT_EQ(tool.Open(), 0);
  EXPECT_EQ(tool.GetVersion(), 3);
  Bytes meta, gyro;
  ASSERT_EQ(tool.ReadFrame(uint8_t(FrameTypeMetadata), meta), 0);
  ASSERT_EQ(tool.ReadFrame(uint8_t(FrameTypeGyro), gyro), 0);
  const Bytes file = ReadFile(path);
  // Two independent paths to the same bytes: our reader, and the cut made from the layout alone. A
  // mistake in the reader cannot hide behind the same mistake here.
  EXPECT_EQ(meta, CutV3Block(file, 1));
  EXPECT_EQ(gyro, CutV3Block(file, 3));

  // protoc decodes the metadata block that the layout cut out.
  const std::string block = TempPath("sample_meta.pb");
  WriteFile(block, CutV3Block(file, 1));
  std::string text;
  ASSERT_EQ(ProtocDecodeMetadata(block, text), 0);
  EXPECT_NE(text.find("file_type: \"video\""), std::string::npos) << text;
  EXPECT_NE(text.find("frame_rate: 30"), std::string::npos) << text;

  GyroDataParser parser;
  ASSERT_TRUE(parser.Parse(gyro));
  EXPECT_EQ(parser.Count(), 200u);
  GyroSample s;
  // Next returns the sample under the cursor and then moves on, so seeking to 50 yields sample 50
  // itself.
  ASSERT_TRUE(parser.SeekToIndex(50));
  ASSERT_TRUE(parser.Next(s));
  EXPECT_EQ(s.timestamp, 1250);
  // The expected value is the cosine of a quarter turn, zero up to rounding, so the comparison
  // needs an absolute tolerance.
  EXPECT_NEAR(s.gyro[1], 0.2 * std::cos(2 * M_PI * 0.25), 1e-12);

  std::string dump;
  ASSERT_EQ(RunCommand("'" + SampleProgram() + "' dump '" + path + "'", &dump), 0);
  EXPECT_NE(dump.find("trailer: version 3"), std::string::npos) << dump;
  EXPECT_NE(dump.find("metadata (protobuf)"), std::string::npos) << dump;
  EXPECT_NE(dump.find("gyro: 200 samples"), std::string::npos) << dump;
  const std::string plain = TempPath("plain.bin");
  WriteFile(plain, Pattern(500));
  std::string none;
  // The program runs twice on the plain file: first with the error stream dropped, to prove that
  // standard output stays empty, then with both streams merged, to find the result code.
  EXPECT_EQ(RunCommand("'" + SampleProgram() + "' dump '" + plain + "' 2>/dev/null", &none), 1);
  EXPECT_EQ(none, "") << "a refusal prints nothing on standard output";
  EXPECT_EQ(RunCommand("'" + SampleProgram() + "' dump '" + plain + "' 2>&1", &none), 1);
  EXPECT_NE(none.find("result: -5000"), std::string::npos) << none;
}

TEST(SampleFiles, V2VideoThroughOurReader) {
  if (SampleProgram().empty()) GTEST_SKIP() << "sample maker missing";
  const std::string path = TempPath("sample_v2.corv");
  ASSERT_EQ(RunCommand("'" + SampleProgram() + "' video '" + path + "' --lens 64 --v2 >/dev/null"), 0);
  std::string dump;
  ASSERT_EQ(RunCommand("'" + SampleProgram() + "' dump '" + path + "'", &dump), 0);
  EXPECT_NE(dump.find("trailer: version 2"), std::string::npos) << dump;
  EXPECT_NE(dump.find("metadata (json)"), std::string::npos) << dump;
  EXPECT_NE(dump.find("gyro: 200 samples, time offset 1000"), std::string::npos) << dump;

  // Without its metadata (our writer keeps an empty end record), the gyro
  // block is still there and shown.
  {
    // The scope ends the tool and its source before the sample program opens the same file.
    FileSource src(path);
    IOTool tool(&src);
    ASSERT_EQ(tool.Open(), 0);
    ASSERT_EQ(tool.RemoveFrames(FrameTypeMetadata), 0);
  }
  ASSERT_EQ(RunCommand("'" + SampleProgram() + "' dump '" + path + "'", &dump), 0) << dump;
  EXPECT_NE(dump.find("trailer: version 2"), std::string::npos) << dump;
  EXPECT_NE(dump.find("metadata: none"), std::string::npos) << dump;
  EXPECT_NE(dump.find("gyro: 200 samples, time offset 1000"), std::string::npos) << dump;
}

TEST(SampleFiles, MediaStaysByteIdentical) {
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string mp4 = TempPath("media.mp4"), corv = TempPath("media.corv");
  ASSERT_EQ(RunCommand("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=64x32:rate=10:duration=0.5 "
                       "-c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + mp4 + "'"),
            0);
  const Bytes media = ReadFile(mp4);
  WriteFile(corv, media);
  {
    FileSource src(corv);
    IOTool tool(&src);
    ASSERT_EQ(tool.Create(3), 0);
    // 56 * 20 bytes is the size of twenty gyro samples, though the content is only a pattern; the
    // tool stores payloads without this test needing them to parse.
    Bytes meta = Pattern(300), gyro = Pattern(56 * 20, 3);
    FrameEntry m{1, 1, 0, 0}, g{3, 0, 0, 0};
    ASSERT_EQ(tool.ReplaceFrame(m, meta.data(), int32_t(meta.size())), 0);
    ASSERT_EQ(tool.ReplaceFrame(g, gyro.data(), int32_t(gyro.size())), 0);
    Bytes meta2 = Pattern(900, 4);
    // The metadata grows from 300 to 900 bytes while a gyro block is also present, so the trailer
    // has to be laid out anew. The media in front must not move or change.
    ASSERT_EQ(tool.ReplaceFrame(m, meta2.data(), int32_t(meta2.size())), 0);
    EXPECT_EQ(tool.GetTrailerStart(), int64_t(media.size()));
  }
  const Bytes file = ReadFile(corv);
  ASSERT_GT(file.size(), media.size());
  EXPECT_EQ(Bytes(file.begin(), file.begin() + long(media.size())), media);
  std::string a, b;
  ASSERT_EQ(RunCommand("ffmpeg -hide_banner -loglevel error -i '" + mp4 + "' -f framemd5 -", &a), 0);
  ASSERT_EQ(RunCommand("ffmpeg -hide_banner -loglevel error -i '" + corv + "' -f framemd5 -", &b), 0);
  EXPECT_EQ(a, b);
  // Guards the comparison above: two empty outputs would be equal as well.
  EXPECT_FALSE(a.empty());
}

TEST(SampleFiles, PhotoDecodesLikeItsJpeg) {
  if (SampleProgram().empty() || !HaveProgram("ffmpeg")) GTEST_SKIP() << "sample maker or ffmpeg missing";
  const std::string path = TempPath("sample.corp");
  ASSERT_EQ(RunCommand("'" + SampleProgram() + "' photo '" + path + "' --lens 64 >/dev/null"), 0);
  FileSource src(path);
  IOTool tool(&src);
  ASSERT_EQ(tool.Open(), 0);
  const Bytes file = ReadFile(path);
  // The trailer start doubles as the length of the JPEG, so these are exactly the bytes in front
  // of the trailer.
  const Bytes jpeg(file.begin(), file.begin() + tool.GetTrailerStart());
  ASSERT_GE(jpeg.size(), 4u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);  // the media part ends with the JPEG end marker
  EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
  cv::Mat whole = cv::imdecode(file, cv::IMREAD_COLOR), media = cv::imdecode(jpeg, cv::IMREAD_COLOR);
  ASSERT_FALSE(whole.empty());
  EXPECT_EQ(whole.cols, 128);
  EXPECT_EQ(whole.rows, 64);
  // NORM_INF is the largest difference of any pixel channel; 0 means the trailer behind the end
  // marker has no influence on the decoded picture.
  EXPECT_EQ(cv::norm(whole, media, cv::NORM_INF), 0.0);
  Bytes meta;
  ASSERT_EQ(tool.ReadFrame(uint8_t(1), meta), 0);
  CppPbSerializer pb;
  MetadataValueMap v;
  ASSERT_TRUE(pb.Deserialize(std::string(meta.begin(), meta.end()), v));
  EXPECT_EQ(v["file_type"].ToString(), "photo");
}
