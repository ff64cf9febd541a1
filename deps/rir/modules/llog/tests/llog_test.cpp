/*
 * Drives the logger through its macros and classes and compares what reaches standard output,
 * standard error and the log file with the expected text. The open log file and the minimum
 * severity belong to the whole process, so the fixture resets both after each of its tests. Failed
 * checks end the process; they run in child processes, whose standard error the parent matches
 * against a pattern. Log files are put in the scratch folder.
 */
#include "llog/llog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>
#include "llog_testing/refused_allocations.h"
#include "llog_testing/scratch_folder.h"

// Defines the global operator new and delete, so it must stand outside every namespace and in one
// source file only. Allocation fails just on a thread that has set the flag.
LLOG_TESTING_REFUSABLE_OPERATOR_NEW

// A named function for the comparison checks; the check forms end the process after writing their line.
namespace knife {
// Kept out of the unnamed namespace so that the qualified name in the failure line is plainly
// knife::JobWeaver::AddJob.
struct JobWeaver {
  void AddJob(int) {
    bool started_ = false;
    CHECK_EQ(started_, true);
  }
};
}  // namespace knife

namespace {

namespace fs = std::filesystem;

// Returns an empty string when the file cannot be opened, so a missing file shows up as a failed
// comparison.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path TempPath(const std::string& name) {
  return llog_testing::ScratchFolder() / name;
}

// Every test leaves the process-wide sink as it found it.
class LogTest : public testing::Test {
 protected:
  // Runs even after a failed ASSERT has left the test early, so a file still open or a raised
  // severity cannot reach the next test.
  void TearDown() override {
    LogFile::Close();
    LogOptions::Instance().min_severity = LLOG_VERBOSE;
  }
};

TEST_F(LogTest, PrefixHasTimePidTidLetterAndPaddedLocation) {
  struct Case {
    const char* file;
    int line;
    const char* location;
  };
  // Line numbers are filled with zeros to four digits but never cut: 42 gives 0042, while 12345
  // stays whole.
  const Case cases[] = {
      {"f.ext", 42, "f.ext:0042"},
      {"f.ext", 12345, "f.ext:12345"},
      {"f.ext", 0, "f.ext:0000"},
      // A call site passes the part after the last '/'; the prefix keeps the
      // part after the last '\'.
      {llog::StripDirs("a\\b/c.ext"), 7, "c.ext:0007"},
      {llog::StripDirs("a/b\\c.ext"), 7, "c.ext:0007"},
      {llog::StripDirs("c.ext"), 7, "c.ext:0007"},
  };
  for (const Case& c : cases) {
    // The line is written when the LogMessage is destroyed, so the inner braces must close before
    // the captured text is fetched.
    testing::internal::CaptureStdout();
    { LogMessage(c.file, c.line, LLOG_INFO).stream() << "hello " << 12 << " " << 0.5; }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string expect = "  " + std::to_string(::getpid()) + " " +
                               std::to_string(llog::CurrentThreadId()) + " I " + c.location +
                               ":  hello 12 0.5\n";
    // The time cannot be predicted, so the end of the line is compared exactly and only the rest
    // by pattern. This size check must come first, since the subtraction below would wrap around
    // on shorter output.
    ASSERT_GE(out.size(), expect.size());
    EXPECT_EQ(out.substr(out.size() - expect.size()), expect) << c.file << " " << c.line;
    EXPECT_TRUE(std::regex_match(out.substr(0, out.size() - expect.size()),
                                 std::regex(R"(\[\d\d-\d\d \d\d:\d\d:\d\d\.\d\d\d\])")))
        << out;
  }
}

TEST(LogTimestamp, FormatsLocalTimeWithZeroFilledMilliseconds) {
  const time_t t = 1710408413;  // any moment
  struct tm local {};
  localtime_r(&t, &local);
  char expect[64];
  // Leaves out the closing bracket, which comes with the milliseconds in each suffix.
  std::strftime(expect, sizeof(expect), "[%m-%d %T", &local);
  const auto base = std::chrono::system_clock::from_time_t(t);
  const std::pair<int, const char*> cases[] = {{5, ".005]"}, {58, ".058]"}, {999, ".999]"}, {0, ".000]"}};
  for (auto [ms, suffix] : cases) {
    // The added 400 microseconds must be cut off: 58 ms gives .058, and 999 ms stays .999 without
    // carrying into the next second.
    EXPECT_EQ(LogTimestamp(base + std::chrono::milliseconds(ms) + std::chrono::microseconds(400)),
              std::string(expect) + suffix);
  }
}

TEST(BaseName, CutsAfterLastBackslashOnly) {
  EXPECT_EQ(BaseName("c.ext"), "c.ext");
  EXPECT_EQ(BaseName("b\\c.ext"), "c.ext");
  // A forward slash does not count as a separator here, so the path comes back whole.
  EXPECT_EQ(BaseName("a/b/c.ext"), "a/b/c.ext");
  EXPECT_EQ(BaseName("dir\\"), "");
}

TEST(QualifiedFunctionName, StripsReturnTypeAndParameters) {
  EXPECT_EQ(llog::QualifiedFunctionName("void knife::JobWeaver::AddJob(std::shared_ptr<knife::Job>)"),
            "knife::JobWeaver::AddJob");
  EXPECT_EQ(llog::QualifiedFunctionName("int main()"), "main");
  // The spaces and commas inside template arguments must not be taken for the end of the return
  // type.
  EXPECT_EQ(llog::QualifiedFunctionName("static std::map<int, int> a::b<int, 2>::c(int) const"),
            "a::b<int, 2>::c");
  EXPECT_EQ(llog::QualifiedFunctionName("const char* x::Name()"), "x::Name");
  // The first pair of parentheses belongs to the operator's name; only the second is the parameter
  // list.
  EXPECT_EQ(llog::QualifiedFunctionName("void x::operator()(int)"), "x::operator()");
}

TEST_F(LogTest, SeverityChoosesConsoleStream) {
  struct Case {
    int32_t severity;
    const char* letter;
    bool to_stderr;
  };
  const Case cases[] = {{LLOG_VERBOSE, "V", false},
                        {LLOG_INFO, "I", false},
                        {LLOG_WARNING, "W", true},
                        {LLOG_ERROR, "E", true}};
  for (const Case& c : cases) {
    // Both streams are captured, so a line that goes to the wrong one, or to both, is noticed.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    { LogMessage("s.ext", 1, c.severity).stream() << "x"; }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string& hit = c.to_stderr ? err : out;
    const std::string& miss = c.to_stderr ? out : err;
    EXPECT_NE(hit.find(std::string(" ") + c.letter + " s.ext:0001:  x\n"), std::string::npos) << hit;
    EXPECT_EQ(miss, "");
  }
}

TEST_F(LogTest, FileReceivesLinesOnlyWhileOpen) {
  const fs::path path = TempPath("file_vs_console.log");
  // Open appends, so text from an earlier file would spoil the checks for what is missing.
  fs::remove(path);

  testing::internal::CaptureStdout();
  LLOG(INFO) << "before open";
  ASSERT_TRUE(LogFile::Open(path.string()));
  LLOG(INFO) << "after open";
  LLOG(WARNING) << "warned";
  LogFile::Close();
  LLOG(INFO) << "after close";
  const std::string console = testing::internal::GetCapturedStdout();

  const std::string file = ReadFile(path);
  EXPECT_EQ(file.find("before open"), std::string::npos);
  EXPECT_NE(file.find(":  after open\n"), std::string::npos);
  EXPECT_NE(file.find(" W llog_test.cpp:"), std::string::npos);
  EXPECT_EQ(file.find("after close"), std::string::npos);
  // "warned" is not in this list because W lines go to standard error, which is not captured here.
  for (const char* text : {"before open", "after open", "after close"}) {
    EXPECT_NE(console.find(text), std::string::npos) << text;
  }

  // A second open appends rather than truncates.
  ASSERT_TRUE(LogFile::Open(path.string()));
  LLOG(ERROR) << "appended";
  LogFile::Close();
  const std::string again = ReadFile(path);
  // The old content must still be the exact beginning of the file.
  EXPECT_EQ(again.substr(0, file.size()), file);
  EXPECT_NE(again.find("appended"), std::string::npos);
}

TEST_F(LogTest, FailedOpenReportsAndKeepsConsoleOnly) {
  testing::internal::CaptureStderr();
  // The parent folder does not exist, so the open must fail; the message is compared whole.
  EXPECT_FALSE(LogFile::Open("/nonexistent-dir/for/sure/x.log"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), " open log file err........\n");
  EXPECT_FALSE(LogFile::IsOpen());
  testing::internal::CaptureStdout();
  LLOG(INFO) << "still on console";
  EXPECT_NE(testing::internal::GetCapturedStdout().find("still on console"), std::string::npos);
}

// The minimum severity is read by every line and may be set from any thread
// (a ThreadSanitizer build checks the pair).
TEST_F(LogTest, MinimumSeveritySetWhileAnotherThreadWrites) {
  testing::internal::CaptureStdout();
  std::thread setter([] {
    // Even turns set ERROR and odd ones VERBOSE, so the INFO lines are dropped or written as the
    // timing falls. The last turn, 199, leaves VERBOSE.
    for (int i = 0; i < 200; ++i) SetLogOption(0, i % 2 ? "VERBOSE" : "ERROR");
  });
  for (int i = 0; i < 200; ++i) LLOG(INFO) << "line " << i;
  setter.join();
  const std::string out = testing::internal::GetCapturedStdout();
  std::istringstream lines(out);
  // How many lines come out depends on timing and is not checked; each one that does must be
  // whole.
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(std::regex_search(line, std::regex(" I [^ ]+:[0-9]{4}:  line [0-9]+$"))) << line;
  }
  SetLogOption(0, "VERBOSE");
  testing::internal::CaptureStdout();
  LLOG(INFO) << "after";
  EXPECT_NE(testing::internal::GetCapturedStdout().find("after"), std::string::npos);
}

TEST_F(LogTest, SetLogOption) {
  const fs::path path = TempPath("options.log");
  fs::remove(path);
  // Option 1 opens the log file named by the value; option 0 sets the minimum severity by name.
  EXPECT_TRUE(SetLogOption(1, path.string()));
  EXPECT_TRUE(LogFile::IsOpen());

  // An unknown severity name still returns true and changes nothing. False is returned for an
  // unknown option, as with 7 below, or a file that cannot be opened.
  EXPECT_TRUE(SetLogOption(0, "warning"));  // case matters: unchanged
  EXPECT_EQ(LogOptions::Instance().min_severity.load(), LLOG_VERBOSE);
  EXPECT_TRUE(SetLogOption(0, "WARNING "));  // whole text only
  EXPECT_EQ(LogOptions::Instance().min_severity.load(), LLOG_VERBOSE);
  EXPECT_FALSE(SetLogOption(7, "WARNING"));
  EXPECT_EQ(LogOptions::Instance().min_severity.load(), LLOG_VERBOSE);

  EXPECT_TRUE(SetLogOption(0, "WARNING"));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  LLOG(VERBOSE) << "dropped-v";
  LLOG(INFO) << "dropped-i";
  LLOG(WARNING) << "kept-w";
  LLOG(ERROR) << "kept-e";
  const std::string console =
      testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  LogFile::Close();
  const std::string file = ReadFile(path);
  for (const std::string* s : {&console, &file}) {
    EXPECT_EQ(s->find("dropped"), std::string::npos);
    EXPECT_NE(s->find("kept-w"), std::string::npos);
    EXPECT_NE(s->find("kept-e"), std::string::npos);
  }
  EXPECT_FALSE(SetLogOption(1, "/nonexistent-dir/x.log"));
}

TEST_F(LogTest, ScopeTimerWritesElapsedUnlessSuppressed) {
  testing::internal::CaptureStdout();
  { cor::PerformanceTrackingObj quiet("quiet", true); }
  {
    cor::PerformanceTrackingObj later("later");
    // The timer writes when it is destroyed, so suppressing it after construction still silences
    // it.
    later.SetSuppress(true);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  testing::internal::CaptureStdout();
  { cor::PerformanceTrackingObj timer("RebuildObject for type: 3"); }
  const std::string out = testing::internal::GetCapturedStdout();
  // The line carries this file's name, so the location is that of the timer's declaration. The
  // elapsed time varies and is matched as digits only.
  EXPECT_TRUE(std::regex_search(
      out, std::regex(R"( I llog_test\.cpp:\d{4}:  \[RebuildObject for type: 3\] in \[\d+ ms\]\n$)")))
      << out;
}

TEST_F(LogTest, TwoThreadsWriteWholeLines) {
  const fs::path path = TempPath("threads.log");
  fs::remove(path);
  ASSERT_TRUE(LogFile::Open(path.string()));

  // Keep the 20,000 console copies out of the test output.
  std::fflush(stdout);
  // Swaps descriptor 1 itself, which catches output however it is written; the saved copy puts it
  // back afterwards.
  const int saved = ::dup(1);
  const int devnull = ::open("/dev/null", O_WRONLY);
  ::dup2(devnull, 1);
  auto worker = [](char tag) {
    for (int i = 0; i < 10000; ++i) LLOG(INFO) << "thread " << tag << " line " << i << " end";
  };
  std::thread a(worker, 'a');
  std::thread b(worker, 'b');
  a.join();
  b.join();
  // Text still buffered must go to /dev/null now, or it would come out on the restored standard
  // output.
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  ::close(devnull);
  LogFile::Close();

  std::ifstream in(path);
  // Has to match a line from start to end, so two lines run together or one torn apart fail.
  const std::regex whole(
      R"(\[\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]  \d+ \d+ I llog_test\.cpp:\d{4}:  thread [ab] line \d+ end)");
  int lines = 0, next_a = 0, next_b = 0;
  for (std::string line; std::getline(in, line);) {
    ++lines;
    ASSERT_TRUE(std::regex_match(line, whole)) << line;
    // Each thread's own lines keep their order.
    const char tag = line[line.find("thread ") + 7];
    const int n = std::stoi(line.substr(line.find(" line ") + 6));
    // The threads may interleave freely, but each one's numbers must run 0, 1, 2 and so on without
    // a gap.
    EXPECT_EQ(n, tag == 'a' ? next_a++ : next_b++);
  }
  // Since neither thread's numbers have gaps, this total shows that all 10,000 lines of each
  // arrived.
  EXPECT_EQ(lines, 20000);
}


using CheckDeathTest = LogTest;

// The CheckDeathTest alias gives LogTest's fixture a suite name ending in DeathTest; GoogleTest
// runs such suites before the others.
TEST_F(CheckDeathTest, StreamCheckWritesConditionLocationAndExplanation) {
  // The offset leads from here to the CHECK inside the lambda, so adding or removing a line
  // between them means changing it.
  const int line = __LINE__ + 3;
  auto fail = []() {
    bool finish_ = false;
    CHECK(finish_) << "JobWeaver still has job running, must Finish() before destruct. (" << "w1"
                   << ")";
  };
  // The prefix pads the line number and the bracketed text does not. The "0" put in front
  // therefore suits only a CHECK on a line with a three-digit number.
  EXPECT_DEATH(fail(), "E llog_test\\.cpp:0" + std::to_string(line) +
                           ":  \\[Check failed \\(finish_\\) llog_test\\.cpp:" +
                           std::to_string(line) +
                           "\\]JobWeaver still has job running, must Finish\\(\\) before "
                           "destruct\\. \\(w1\\)\n");
}

TEST_F(CheckDeathTest, PassingChecksDoNothing) {
  int calls = 0;
  auto count = [&]() { return ++calls; };
  // The count() in the explanation must not run. The calls then return 1, 2, 3, 4 and 5 in turn,
  // which is what each check expects; one extra call would fail the next.
  CHECK(count() == 1) << "explanation only evaluated on failure" << count();
  CHECK_EQ(count(), 2);
  CHECK_NE(count(), 0);
  CHECK_OP(count(), 4, <=);
  CHECK_MSG(count() == 5, "five");
  EXPECT_EQ(calls, 5);  // each operand evaluated exactly once
}

TEST_F(CheckDeathTest, ComparisonChecksUseTheirFormats) {
  // Comparison failures carry the tag "cor" where other lines have their location. The operands
  // are printed as numbers, so false and true appear as <0, 1>.
  EXPECT_DEATH(knife::JobWeaver().AddJob(1),
               " E cor:  CHECK_EQ\\(started_, true\\) failed<0, 1>\\(llog_test\\.cpp:"
               "knife::JobWeaver::AddJob:[0-9]+\\)\n");
  auto ne = []() {
    int a = 3;
    CHECK_NE(a, 3);
  };
  // The location is laid out differently per macro: CHECK_EQ puts the function before the line
  // number, CHECK_NE the line, a colon and the function, CHECK_OP and CHECK_MSG the line and a
  // space.
  EXPECT_DEATH(ne(), "CHECK_NE\\(a, 3\\) failed<3, 3>\\(llog_test\\.cpp:[0-9]+:.*\\)\n");
  auto op = []() {
    int count = 9;
    CHECK_OP(count, 8, <=);
  };
  EXPECT_DEATH(op(), "CHECK_OP\\(count, 8, <=\\) failed<9, 8>\\(llog_test\\.cpp:[0-9]+ .*\\)\n");
  auto msg = []() { CHECK_MSG(1 + 1 == 3, "maths"); };
  EXPECT_DEATH(msg(), "CHECK_MSG\\(1 \\+ 1 == 3\\) failed: maths\\.\\(llog_test\\.cpp:[0-9]+ .*\\)\n");
}

TEST_F(CheckDeathTest, FailedCheckReachesTheLogFile) {
  const fs::path path = TempPath("fatal.log");
  fs::remove(path);
  // The child process opens the file and dies from the check; the parent then reads what was left
  // behind. The line must therefore be in the file before the process ends.
  EXPECT_DEATH(
      {
        LogFile::Open(path.string());
        CHECK(false) << "unreachable";
      },
      "unreachable");
  EXPECT_NE(ReadFile(path).find("[Check failed (false) llog_test.cpp:"), std::string::npos);
}

// A line whose text cannot be finished (no memory left when it is written
// out) is dropped, on any thread; the process goes on and later lines are
// written again.
TEST_F(LogTest, ALineThatCannotBeFinishedIsDroppedAndTheProcessGoesOn) {
  // Runs in a child because an exception leaving the thread would terminate the process; here that
  // shows up as a wrong exit status. Exit code 0 means the thread got through and was joined.
  EXPECT_EXIT(
      {
        std::thread logger([] {
          // Made before the refusal starts, since a string of 200 characters needs heap memory
          // itself.
          const std::string text(200, 'x');
          {
            LogMessage line(__FILE__, __LINE__, LLOG_ERROR);
            line << "a decode error";
            // Refused from here until the line has been written out.
            llog_testing::RefusedAllocations::on = true;
            line << text;
          }
          // Reset only after the inner block has closed, so the destructor of the line, which
          // writes it out, still runs without memory.
          llog_testing::RefusedAllocations::on = false;
        });
        logger.join();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  testing::internal::CaptureStderr();
  LLOG(ERROR) << "written again";
  EXPECT_NE(testing::internal::GetCapturedStderr().find("written again"), std::string::npos);
}

}  // namespace
