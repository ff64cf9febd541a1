// A log line carrying a long outside text (a 1 MB path, a reply) keeps its
// first 16 KiB, cut at a character of UTF-8 text, and says how many bytes it
// left out; shorter lines are written whole.
#include "llog/llog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include "llog_testing/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(LogLineBound, LongLinesAreCutWithTheCountOfWhatWasLeftOut) {
  const fs::path file = llog_testing::ScratchFolder() / "day.log";
  ASSERT_TRUE(LogFile::Open(file.string()));
  const std::string whole(16000, 'w');
  // Two-byte characters: the bound falls inside one of them.
  std::string wide;
  for (int i = 0; i < 500000; ++i) wide += "\xc3\xa9";
  LLOG(WARNING) << "short " << whole;
  LLOG(WARNING) << "long " << wide;
  LogFile::Close();
  std::ifstream in(file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};

  const size_t firstEnd = text.find('\n');
  ASSERT_NE(firstEnd, std::string::npos);
  const std::string first = text.substr(0, firstEnd);
  EXPECT_EQ(first.substr(first.size() - whole.size() - 6), "short " + whole);
  const std::string second = text.substr(firstEnd + 1);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.back(), '\n');
  EXPECT_EQ(second.find('\n'), second.size() - 1);
  EXPECT_LE(second.size(), 16384u + 64u);
  const size_t note = second.rfind(" [");
  ASSERT_NE(note, std::string::npos);
  EXPECT_EQ(second.substr(second.size() - 13), " more bytes]\n");
  // What was kept and what was counted make the message.
  const std::string kept = second.substr(0, note);
  const size_t left = std::stoul(second.substr(note + 2));
  const size_t start = kept.find("long ");
  ASSERT_NE(start, std::string::npos);
  EXPECT_EQ(kept.size() - start + left, 5 + wide.size());
  EXPECT_EQ((kept.size() - start - 5) % 2, 0u);  // whole characters only
}

}  // namespace
