#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "knife_temp_dir.h"
#include "knifebase/FileUtil.h"
#include "knifebase/StringUtil.h"

namespace {

TEST(StringUtilTest, PrefixAndSuffixTable) {
  struct Case {
    const char* text;
    const char* affix;
    bool starts, startsIc, ends, endsIc;
  };
  const Case cases[] = {
      {"HTTP://host", "http", false, true, false, false},
      {"http://host", "http", true, true, false, false},
      {"photo.JPG", ".jpg", false, false, false, true},
      {"photo.jpg", ".jpg", false, false, true, true},
      {"ab", "abc", false, false, false, false},  // affix longer than the text
      {"abc", "", true, true, true, true},        // empty affix matches
      {"", "", true, true, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(knife::StartsWith(c.text, c.affix), c.starts) << c.text << " " << c.affix;
    EXPECT_EQ(knife::StartsWithIgnoreCase(c.text, c.affix), c.startsIc) << c.text;
    EXPECT_EQ(knife::EndsWith(c.text, c.affix), c.ends) << c.text;
    EXPECT_EQ(knife::EndsWithIgnoreCase(c.text, c.affix), c.endsIc) << c.text;
  }
  EXPECT_EQ(knife::ToLower("AbC-\xC4Z"), "abc-\xC4z");
  EXPECT_EQ(knife::ToUpper("aBc-\xE4z"), "ABC-\xE4Z");
}

using FileUtilTest = knife_test::TempDirTest;

TEST_F(FileUtilTest, WriteAppendAndReadBack) {
  const std::string f = Path("data.bin");
  EXPECT_TRUE(knife::WriteFile(f, "abc", 3));
  EXPECT_TRUE(knife::AppendFile(f, "de", 2));
  EXPECT_TRUE(knife::AppendFile(Path("new.bin"), "x", 1));  // created when missing
  std::string text;
  EXPECT_TRUE(knife::ReadFileToString(f, &text));
  EXPECT_EQ(text, "abcde");
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(knife::ReadFileToBytes(f, 2, &bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{'a', 'b'}));
  EXPECT_TRUE(knife::ReadFileToString(f, 0, &text));
  EXPECT_EQ(text, "");
  EXPECT_TRUE(knife::ReadFileToString(f, 100, &text));
  EXPECT_EQ(text, "abcde");
  EXPECT_TRUE(knife::WriteFile(f, nullptr, 0));
  EXPECT_TRUE(knife::ReadFileToBytes(f, &bytes));
  EXPECT_TRUE(bytes.empty());
  uint64_t size = 99;
  EXPECT_TRUE(knife::GetFileSize(f, &size));
  EXPECT_EQ(size, 0u);
}

TEST_F(FileUtilTest, PieceBoundariesAndBoundedReads) {
  for (size_t n : {65535u, 65536u, 65537u, 3u * 65536u}) {
    std::string content(n, '\0');
    for (size_t i = 0; i < n; ++i) content[i] = static_cast<char>(i * 31 + 7);
    const std::string f = Path("piece.bin");
    ASSERT_TRUE(knife::WriteFile(f, content.data(), content.size()));
    std::string back;
    EXPECT_TRUE(knife::ReadFileToString(f, &back));
    EXPECT_EQ(back, content) << n;
    EXPECT_TRUE(knife::ReadFileToString(f, 65536 + 10, &back));
    EXPECT_EQ(back, content.substr(0, 65536 + 10)) << n;
  }
}

TEST_F(FileUtilTest, FailuresLeaveTheOutputEmpty) {
  std::string text = "stale";
  EXPECT_FALSE(knife::ReadFileToString(Path("missing"), &text));
  EXPECT_EQ(text, "");
  std::vector<uint8_t> bytes{1};
  EXPECT_FALSE(knife::ReadFileToBytes(Path("missing"), 10, &bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(knife::WriteFile(Path("no/such/dir/file"), "a", 1));
  // The byte goes into the stream's buffer and fails only when it is flushed.
  EXPECT_FALSE(knife::WriteFile("/dev/full", "a", 1));
  EXPECT_FALSE(knife::AppendFile("/dev/full", "a", 1));
  // A folder opens for reading but its read fails.
  EXPECT_FALSE(knife::ReadFileToString(dir_, &text));
  EXPECT_EQ(text, "");
}

TEST_F(FileUtilTest, StatusQueries) {
  const std::string f = Path("f");
  ASSERT_TRUE(knife::WriteFile(f, "1", 1));
  EXPECT_TRUE(knife::IsFile(f));
  EXPECT_FALSE(knife::IsDirectory(f));
  EXPECT_TRUE(knife::IsDirectory(dir_));
  EXPECT_FALSE(knife::IsFile(dir_));
  EXPECT_FALSE(knife::IsFile(Path("missing")));
  EXPECT_FALSE(knife::IsDirectory(Path("missing")));
  uint64_t size = 7;
  EXPECT_FALSE(knife::GetFileSize(Path("missing"), &size));
  EXPECT_EQ(size, 7u);

  // Beyond 4 GiB (a sparse file, no real disk use).
  const std::string big = Path("big");
  ASSERT_TRUE(knife::WriteFile(big, "", 0));
  const uint64_t five = 5ull << 30;
  ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(five)), 0);
  EXPECT_TRUE(knife::GetFileSize(big, &size));
  EXPECT_EQ(size, five);
}

}  // namespace
