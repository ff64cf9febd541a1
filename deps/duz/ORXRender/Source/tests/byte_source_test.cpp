// The FFmpeg byte source that file-backed raw-data buffers read through:
// opened on first use, errors sticky, the end of the file not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include "Source/Asset.h"
#include "Source/tests/range_server.h"
#include "Source/tests/trailer_fixtures.h"
#include "av_toolbox/av_io_source.h"

namespace {

using namespace orxrender_test;
using orxrender::kNoNetworkId;

// The factor 13 is odd, so 256 successive bytes are all different and a read from a wrong position
// shows. Byte 20 is 265 mod 256 = 9.
Bytes Numbered(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 13 + 5);
  return b;
}

TEST(AVIOSource, TheEndOfTheFileIsNotStickyAndSeeksWorkAfterIt) {
  const std::string path = TempPath("avio.bin");
  const Bytes data = Numbered(100);
  WriteBytes(path, data);
  cor::AVIOSource source(path, 0, AVIO_FLAG_READ, kNoNetworkId);
  EXPECT_FALSE(source.IsWritable());
  EXPECT_TRUE(source.IsSeekable());
  // AVSEEK_SIZE asks for the size without moving, so the read below still starts at byte 0.
  EXPECT_EQ(source.Seek(0, AVSEEK_SIZE), 100);
  Bytes buf(100);
  EXPECT_EQ(source.Read(buf.data(), 100), 100);
  EXPECT_EQ(buf, data);
  EXPECT_EQ(source.Read(buf.data(), 10), AVERROR_EOF);
  EXPECT_EQ(source.Read(buf.data(), 10), AVERROR_EOF);
  EXPECT_EQ(source.Seek(-10, SEEK_END), 90);
  ASSERT_EQ(source.Read(buf.data(), 10), 10);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 10), Bytes(data.begin() + 90, data.end()));
  // AVSEEK_FORCE is a flag added to the origin; the source has to mask it out to see SEEK_SET.
  EXPECT_EQ(source.Seek(20, SEEK_SET | AVSEEK_FORCE), 20);
  ASSERT_EQ(source.Read(buf.data(), 1), 1);
  EXPECT_EQ(buf[0], data[20]);
  std::remove(path.c_str());
}

TEST(AVIOSource, AFailedOpenIsTriedOnceAndAnsweredEverAfter) {
  const std::string path = TempPath("appears_later.bin");
  std::remove(path.c_str());
  cor::AVIOSource source(path, 0, AVIO_FLAG_READ, kNoNetworkId);
  uint8_t b;
  const int code = source.Read(&b, 1);
  EXPECT_LT(code, 0);
  // The end of the file can be left again by a seek, so a failed open must not be reported as the
  // end.
  EXPECT_NE(code, AVERROR_EOF);
  WriteBytes(path, Numbered(10));  // too late: no second open
  EXPECT_EQ(source.Read(&b, 1), code);
  EXPECT_EQ(source.Seek(0, SEEK_SET), code);
  EXPECT_EQ(source.Seek(0, AVSEEK_SIZE), code);
  EXPECT_FALSE(source.IsSeekable());
  std::remove(path.c_str());
}

TEST(AVIOSource, ASeekFromTheEndOfAnUnknownSizeIsInvalid) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const Bytes data = Numbered(32);
  // The 32 bytes fit into the pipe's buffer, so the write returns although nobody reads yet. A
  // pipe has no size, which leaves a seek from the end nothing to count from.
  ASSERT_EQ(write(fds[1], data.data(), data.size()), 32);
  close(fds[1]);
  cor::AVIOSource source("pipe:" + std::to_string(fds[0]), 1, AVIO_FLAG_READ, kNoNetworkId);
  EXPECT_LT(source.Seek(0, AVSEEK_SIZE), 0);
  EXPECT_EQ(source.Seek(-4, SEEK_END), -22);
  uint8_t b = 0;
  EXPECT_EQ(source.Read(&b, 1), 1);  // the source still works
  EXPECT_EQ(b, data[0]);
  close(fds[0]);
}

TEST(AVIOSource, AReadErrorIsStickyLikeAnOpenError) {
  const Bytes data = Numbered(300000);
  RangeServer server(data);
  cor::AVIOSource source(server.Url("/short.corv"), 0, AVIO_FLAG_READ, kNoNetworkId);
  Bytes buf(65536);
  int r = 0;
  size_t got = 0;
  while ((r = source.Read(buf.data(), static_cast<int>(buf.size()))) > 0) got += static_cast<size_t>(r);
  EXPECT_LT(got, data.size());
  ASSERT_LT(r, 0);
  // An end is not sticky, so the checks below would not hold for it.
  if (r == AVERROR_EOF) GTEST_SKIP() << "this FFmpeg reports a cut-off body as the end";
  EXPECT_EQ(source.Read(buf.data(), 1), r);
  EXPECT_EQ(source.Seek(0, SEEK_SET), r);
  EXPECT_FALSE(source.IsSeekable());
}

TEST(AVIOSource, AnInterruptBeforeTheFirstUseStopsTheOpen) {
  const std::string path = TempPath("interrupted.bin");
  WriteBytes(path, Numbered(10));
  RangeServer server(Numbered(10));
  cor::AVIOSource source(server.Url("/clip.corv"), 0, AVIO_FLAG_READ, kNoNetworkId);
  // The source opens on first use, so at this point there is no connection yet; the interrupt must
  // be remembered until the read.
  source.Interrupt();
  uint8_t b;
  EXPECT_EQ(source.Read(&b, 1), AVERROR_EXIT);
  EXPECT_EQ(source.Read(&b, 1), AVERROR_EXIT);
  std::remove(path.c_str());
}

}  // namespace
