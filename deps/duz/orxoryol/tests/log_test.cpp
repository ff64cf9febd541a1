/*
 * Checks logging, reference counting, the engine clock, call stacks and assertion reports. Log
 * output is captured from stdout and compared as exact text, so an added prefix or newline would
 * fail. The log level and the installed loggers are shared by the whole process: a guard restores
 * the level, and the test that installs a logger does so in a child process. Assertion reports are
 * matched in child processes too, because a failed assertion ends the program.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Assertion.h"
#include "Core/Log.h"
#include "Core/Logger.h"
#include "Core/Ptr.h"
#include "Core/Time/EngineClock.h"
#include "Core/private/StackWalker.h"

using namespace Oryol;

namespace {

// Restores the log level after a test.
class LogLevelGuard {
 public:
  LogLevelGuard() : level_(Log::GetLogLevel()) {}
  // Without this, the level None set last in the filter test would silence the logging tests that
  // run after it in the same process.
  ~LogLevelGuard() { Log::SetLogLevel(level_); }

 private:
  Log::Level level_;
};

// Counts destructions in an int owned by the test, which can still be read once the object is
// gone. That int must outlive every reference.
struct Tracked : RefCounted {
  explicit Tracked(int* destroyed) : destroyed_(destroyed) {}
  ~Tracked() override { (*destroyed_)++; }
  int* destroyed_;
};

}  // namespace

TEST(Log, LevelsFilterBeforePrinting) {
  LogLevelGuard guard;
  struct Case {
    Log::Level level;
    const char* expected;
  };
  const Case cases[] = {
      {Log::Level::Debug, "EWID"},
      {Log::Level::Info, "EWI"},
      {Log::Level::Warn, "EW"},
      {Log::Level::Error, "E"},
      {Log::Level::None, ""},
  };
  for (const Case& c : cases) {
    Log::SetLogLevel(c.level);
    // Each capture is ended before the next begins, since googletest allows only one stdout
    // capture at a time.
    testing::internal::CaptureStdout();
    Log::Error("E");
    Log::Warn("W");
    Log::Info("I");
    Log::Debug("D");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected);
  }
}

TEST(Log, LineIsPrintedUnchanged) {
  testing::internal::CaptureStdout();
  Log::Info("value %d\n", 5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "value 5\n");
}

TEST(Log, LongLineIsWrittenWhole) {
  const std::string longText(5000, 'x');
  testing::internal::CaptureStdout();
  Log::Info("%s", longText.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), longText);
}

TEST(Log, NullLoggerIsIgnored) {
  const int32 before = Log::NumLoggers();
  Log::AddLogger(Ptr<Logger>());
  EXPECT_EQ(Log::NumLoggers(), before);
}

TEST(Ptr, CountsReferencesAndReleasesOnce) {
  int destroyed = 0;
  {
    Ptr<Tracked> a = MakeRef<Tracked>(&destroyed);
    EXPECT_EQ(a->GetRefCount(), 1);
    Ptr<Tracked> b = a;
    EXPECT_EQ(a->GetRefCount(), 2);
    b = a;  // same object: nothing changes
    EXPECT_EQ(a->GetRefCount(), 2);
    // A move hands the reference over, so the count stays 2 and b becomes empty. Invalidating c
    // then drops it to 1, and the end of the scope releases a, the last one.
    Ptr<Tracked> c = std::move(b);
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_FALSE(b);
    c.invalidate();
    EXPECT_EQ(a->GetRefCount(), 1);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(EngineClock, NeverDecreases) {
  int64 prev = EngineClock::Now();
  for (int i = 0; i < 1000; i++) {
    const int64 now = EngineClock::Now();
    // Equality is allowed because two calls can fall within the same microsecond.
    EXPECT_GE(now, prev);
    prev = now;
  }
}

TEST(EngineClock, LongIntervalsDoNotOverflow) {
  // Counter arithmetic of (ticks * 1e6 / frequency) overflows at nanosecond
  // resolution after about 2.5 hours; the clock must not.
  const auto t0 = std::chrono::steady_clock::time_point();
  const struct {
    std::chrono::nanoseconds after;
    int64 micros;
  } cases[] = {
      {std::chrono::hours(10), 36000000000LL},
      {std::chrono::hours(24 * 365), 31536000000000LL},
      {std::chrono::nanoseconds(1999), 1},
  };
  // Ten hours is 3.6e13 ns; multiplied by 1e6 that is 3.6e19, beyond the 9.2e18 an int64 can hold.
  // The 1999 ns case shows that fractions are cut off, not rounded.
  for (const auto& c : cases) {
    EXPECT_EQ(EngineClock::MicrosecondsBetween(t0, t0 + c.after), c.micros);
  }
}

TEST(StackWalker, BoundedAndTerminated) {
  char buf[4096];
  // Filling the buffer with a nonzero byte exposes a missing terminator: strnlen would then return
  // the full size.
  std::memset(buf, 'z', sizeof(buf));
  WriteCallStack(buf, sizeof(buf));
  const size_t len = strnlen(buf, sizeof(buf));
  ASSERT_LT(len, sizeof(buf));
  EXPECT_LE(len, sizeof(buf) - 2);
  EXPECT_GT(len, 0u);
  // Our own test function is named in a frame line of the address form.
  EXPECT_NE(std::string(buf).find("(filename not available)"), std::string::npos) << buf;

  // A tiny buffer holds at most size - 2 characters, and a second call
  // overwrites from the start.
  char small[16];
  WriteCallStack(small, sizeof(small));
  // The stack is longer than the buffer, so the text is cut at exactly 14 of 16 characters.
  EXPECT_EQ(strlen(small), sizeof(small) - 2);
  const std::string first(small);
  WriteCallStack(small, sizeof(small));
  EXPECT_EQ(std::string(small).size(), first.size());
}

TEST(AssertionDeathTest, ReportWithCallStack) {
  // EXPECT_DEATH matches only the child's stderr, so the child first points stdout at it with
  // dup2; otherwise a report written to stdout would not be seen.
  EXPECT_DEATH(
      {
        dup2(2, 1);
        const int one = 1;
        o_assert(one == 2);
      },
      "\\*\\*\\* ORYOL ASSERT: one == 2\n  msg=none\n  file=.*log_test.cpp\n  line=[0-9]+\n  "
      "func=.*TestBody.*\n  callstack:\n.*0x[0-9a-f]+ \\(.*\\): \\(filename not available\\): ");
}

TEST(AssertionDeathTest, MessageIsReported) {
  EXPECT_DEATH(
      {
        dup2(2, 1);
        o_assert_msg(false, "the reason");
      },
      "ORYOL ASSERT: false\n  msg=the reason");
}

namespace {
// Stores each message as the numeric level, a colon and the formatted text, so a warning starts
// with "2:". The vector is borrowed and must outlive the logger's use.
struct RecordingLogger : Logger {
  std::vector<std::string>* lines;
  explicit RecordingLogger(std::vector<std::string>* l) : lines(l) {}
  void VPrint(Log::Level level, const char* fmt, va_list args) override {
    char buf[256];
    vsnprintf(buf, sizeof(buf), fmt, args);
    lines->push_back(std::to_string(static_cast<int>(level)) + ":" + buf);
  }
  void AssertMsg(const char* cond, const char* msg, const char*, int32, const char*) override {
    // A null msg is replaced by text, because appending a null pointer to a std::string is
    // undefined.
    lines->push_back(std::string("assert:") + cond + ":" + (msg ? msg : "(null)"));
  }
};
}  // namespace

// Runs last in its own process: installing a logger is permanent.
TEST(LogDeathTest, InstalledLoggerTakesOverOutput) {
  // The child's memory is invisible to the parent, so the verdict travels as the exit code.
  // std::exit does not destroy locals, so the vector still exists while the process shuts down.
  EXPECT_EXIT(
      {
        std::vector<std::string> lines;
        Log::AddLogger(MakeRef<RecordingLogger>(&lines));
        testing::internal::CaptureStdout();
        Log::Warn("w %d\n", 1);
        Log::AssertMsg("cond", nullptr, "f.cpp", 3, "fn");
        const std::string out = testing::internal::GetCapturedStdout();
        const bool ok = out.empty() && lines.size() == 2 && lines[0] == "2:w 1\n" &&
                        lines[1] == "assert:cond:(null)";
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
