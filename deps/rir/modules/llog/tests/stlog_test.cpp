/*
 * Checks the logger's line format, its choice of stream, its length limit and its binding to a
 * file, then the printf-style string helpers. Output to the standard streams is captured, while
 * output to a file is read back with ReadFile from a path that TempPath has cleared. The tests on
 * STLog::Instance() use the process-wide logger; the others build their own.
 */
#include "llog/stlog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "llog/string_printf.h"
#include "llog_testing/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path TempPath(const std::string& name) {
  fs::path p = llog_testing::ScratchFolder() / name;
  // Removes what an earlier run left, so old text cannot satisfy a search; a file that does not
  // exist is no error here.
  fs::remove(p);
  return p;
}

TEST(STLog, LevelsTagsAndStreams) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // A null tag prints as "cor". On the shared instance an error goes to standard error and info to
  // standard output, so both are captured and the error text must be absent from the latter.
  STLog::Instance().error(nullptr, "failed %d", 7);
  STLog::Instance().info("ffmpeg", "opened %s", "x.mp4");
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  const std::regex line_re(R"(\[\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]  \d+ \d+ E cor:  failed 7\n)");
  EXPECT_TRUE(std::regex_match(err, line_re)) << err;
  EXPECT_TRUE(std::regex_search(out, std::regex(R"(\d+ \d+ I ffmpeg:  opened x\.mp4\n$)"))) << out;
  EXPECT_EQ(out.find("failed"), std::string::npos);
}

TEST(STLog, EveryLetterOnAFileInstance) {
  const fs::path path = TempPath("letters.log");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  STLog log(fd);
  log.verbose("t", "v");
  log.debug("t", "d");
  log.info("t", "i");
  log.warn("t", "w");  // a file instance keeps W and E on its own descriptor
  log.error("t", "e");
  ::close(fd);
  const std::string text = ReadFile(path);
  for (const char* l : {"V", "D", "I", "W", "E"}) {
    std::string lower(1, static_cast<char>(std::tolower(l[0])));
    // Letter, tag and message are searched as one piece, for example " W t:  w", so a right
    // message under a wrong level fails.
    EXPECT_NE(text.find(std::string(" ") + l + " t:  " + lower + "\n"), std::string::npos) << l;
  }
}

TEST(STLog, LongLinesAreCutAt1023BytesWithoutNewline) {
  const fs::path path = TempPath("long.log");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  STLog log(fd);
  const std::string message(2000, 'm');
  log.info("t", "%s", message.c_str());
  ::close(fd);
  const std::string text = ReadFile(path);
  // The limit counts the prefix too: a prefix of 40 bytes would leave room for 983 of the 2000
  // characters, and the newline is lost with the rest.
  EXPECT_EQ(text.size(), 1023u);
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(text.substr(text.find(":  ") + 3), std::string(1023 - (text.find(":  ") + 3), 'm'));
}

TEST(STLog, SetupBindsOnlyAStandardErrorInstance) {
  testing::internal::CaptureStderr();
  // The shared instance is on descriptor 1, so setup only prints its notice and the path is not
  // used.
  STLog::Instance().setup("/tmp/never-created.log");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "log instance have inited\n");
  EXPECT_EQ(STLog::Instance().fd(), 1);

  const fs::path path = TempPath("setup.log");
  STLog fresh;
  EXPECT_EQ(fresh.fd(), 2);
  fresh.setup(path.c_str());
  // Binding moves the instance off descriptor 2, which is why the second setup below is refused.
  EXPECT_NE(fresh.fd(), 2);
  fresh.info(nullptr, "into %s", "file");
  EXPECT_NE(ReadFile(path).find(" I cor:  into file\n"), std::string::npos);
  testing::internal::CaptureStderr();
  fresh.setup(path.c_str());  // already bound
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "log instance have inited\n");

  STLog failing;
  testing::internal::CaptureStderr();
  failing.setup("/nonexistent-dir/x.log");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "STLog::setup(file=/nonexistent-dir/x.log) failed: No such file or directory\n");
  // A failed open leaves the instance on standard error.
  EXPECT_EQ(failing.fd(), 2);
}

TEST(StringPrintf, BufferBoundaryAndCompanions) {
  // A 1024-byte buffer holds 1023 characters and the terminating null, so the sizes fall on both
  // sides of that edge.
  for (size_t n : {0u, 1u, 1023u, 1024u, 1025u, 100000u}) {
    const std::string text(n, 'x');
    EXPECT_EQ(StringPrintf("%s", text.c_str()), text) << n;
    std::string dst = "keep";
    StringAppendPrintf(&dst, "%s", text.c_str());
    EXPECT_EQ(dst, "keep" + text) << n;
  }
  std::string dst = "old";
  EXPECT_EQ(StringPrintfInto(&dst, "%d-%s", 5, "a"), "5-a");
  EXPECT_EQ(dst, "5-a");
  EXPECT_EQ(StringPrintf("%04d|%.2f|%lu", 42, 1.5, 7ul), "0042|1.50|7");
}

TEST(StringPrintfVector, UpToThirtyTwoStrings) {
  EXPECT_EQ(StringPrintfVector("%s-%s", {"left", "right"}), "left-right");
  std::vector<std::string> v;
  std::string fmt, expect;
  for (int i = 0; i < 32; ++i) {
    v.push_back(std::to_string(i));
    fmt += "%s,";
    expect += std::to_string(i) + ",";
  }
  EXPECT_EQ(StringPrintfVector(fmt.c_str(), v), expect);
  // A placeholder without a string prints as empty text.
  EXPECT_EQ(StringPrintfVector("[%s][%s]", {"only"}), "[only][]");
  v.push_back("32");
  // The 33rd string ends the process, so the call runs in a child. The expected text is a regular
  // expression, hence the escaped dots.
  EXPECT_DEATH(StringPrintfVector(fmt.c_str(), v),
               "StringPrintfVector currently only supports up to 32 arguments\\. Feel free to add "
               "support for more if you need it\\.");
}

}  // namespace
