// File and memory sources.
#include <gtest/gtest.h>

#include <cstdio>

#include "extra_info/io_source.h"
#include "test_util.h"

using namespace extra_info;
using namespace eit_test;

TEST(FileSource, AppendCreatesPositionedDoesNot) {
  const std::string missing = TempPath("missing.bin");
  // A file left by an earlier run would make the first write succeed.
  std::remove(missing.c_str());
  Bytes d = {1, 2, 3};
  FileSource a(missing);
  // A write at a position needs an existing file; offset -1 means append, and only that creates
  // one.
  EXPECT_EQ(a.Write(d.data(), 3, 0), 1);
  int64_t n = -1;
  EXPECT_EQ(a.Open(n), 1);
  EXPECT_EQ(a.Truncate(0), -1);
  EXPECT_EQ(a.Write(d.data(), 3, -1), 0);
  EXPECT_EQ(ReadFile(missing), d);
}

TEST(FileSource, BinaryBytesAndShortReads) {
  const std::string path = TempPath("binary.bin");
  WriteFile(path, Pattern(100));
  FileSource f(path);
  // Line feeds, carriage returns and a zero byte would be altered or cut short by text-mode or
  // string handling.
  Bytes crlf = {0x0A, 0x0D, 0x0A, 0x00, 0x0D};
  ASSERT_EQ(f.Write(crlf.data(), 5, 40), 0);
  Bytes back(5);
  ASSERT_EQ(f.Read(back.data(), 5, 40), 0);
  EXPECT_EQ(back, crlf);
  Bytes big(72);
  // Only 10 bytes follow offset 90, so a read of 72 fails instead of reporting a partial result.
  EXPECT_EQ(f.Read(big.data(), 72, 90), 1);
  ASSERT_EQ(f.Write(crlf.data(), 5, 98), 0);  // extends the file
  int64_t n = 0;
  ASSERT_EQ(f.Open(n), 0);
  EXPECT_EQ(n, 103);
  ASSERT_EQ(f.Truncate(0), 0);
  ASSERT_EQ(f.Open(n), 0);
  EXPECT_EQ(n, 0);
}

TEST(MemorySource, Ranges) {
  Bytes d = Pattern(100);
  MemorySource m(d.data(), 100);
  Bytes b(10);
  EXPECT_EQ(m.Read(b.data(), 10, 95), -1);
  EXPECT_EQ(m.Read(b.data(), 10, -1), -1);
  ASSERT_EQ(m.Write(b.data(), 10, -1), 0);
  EXPECT_EQ(m.length(), 110);
  // Writing past the end is allowed and extends the source: 200 + 5 = 205, although it held only
  // 110 bytes.
  ASSERT_EQ(m.Write(b.data(), 5, 200), 0);
  EXPECT_EQ(m.length(), 205);
  // Truncate can shorten the source but not lengthen it.
  EXPECT_EQ(m.Truncate(300), -1);
  ASSERT_EQ(m.Truncate(50), 0);
  EXPECT_EQ(m.length(), 50);
  EXPECT_EQ(m.Read(b.data(), 10, 45), -1);
  uint8_t* copy = nullptr;
  int32_t len = 0;
  // The copy is allocated with new[] and belongs to the caller.
  m.CopyData(copy, len);
  ASSERT_EQ(len, 50);
  EXPECT_EQ(Bytes(copy, copy + 50), Bytes(d.begin(), d.begin() + 50));
  delete[] copy;
  MemorySource empty(nullptr, 0);
  // A marker address that is only compared, not dereferenced: an empty source must set the length
  // to 0 and leave the pointer alone.
  uint8_t* untouched = reinterpret_cast<uint8_t*>(8);
  empty.CopyData(untouched, len);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(untouched, reinterpret_cast<uint8_t*>(8));
  // The end, INT32_MAX - 5 + 10, would not fit the 32-bit length, so the write is refused.
  EXPECT_EQ(m.Write(b.data(), 10, int64_t(INT32_MAX) - 5), -1);
}
