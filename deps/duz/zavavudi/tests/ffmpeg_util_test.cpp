/*
 * Checks how FFmpeg's log calls come out of the library's own logger and how error codes and enums
 * are turned into text. The log cases run av_log inside Capture, which returns what reached stdout
 * and stderr, and then search that text for the message, the severity letter and the tag. The log
 * level outlives a single test, so the fixture sets it to warning before and after each one. The
 * last case needs no fixture, as it only compares returned and streamed text.
 */
#include "av_toolbox/ffmpeg_util.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <thread>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "llog_testing/refused_allocations.h"

LLOG_TESTING_REFUSABLE_OPERATOR_NEW

namespace {

struct Captured {
  std::string out;
  std::string err;
};

// Both captures start before f runs and end after it, so f must return normally: an exception
// would leave the two streams redirected. The captures do not nest, so f must not call Capture
// itself.
template <typename F>
Captured Capture(F&& f) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  f();
  Captured c;
  c.out = testing::internal::GetCapturedStdout();
  c.err = testing::internal::GetCapturedStderr();
  return c;
}

// The search resumes one character after the start of the last hit, so overlapping hits count too:
// "aa" is found twice in "aaa".
size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
  return n;
}

class FFmpegLog : public testing::Test {
 protected:
  void SetUp() override {
    cor::InitFFmpeg();
    cor::SetFFmpegLogLevel(cor::kLogWarn);
  }
  void TearDown() override { cor::SetFFmpegLogLevel(cor::kLogWarn); }
};

TEST_F(FFmpegLog, DefaultLevelPassesErrorsWarningsAndFatal) {
  auto c = Capture([] {
    av_log(nullptr, AV_LOG_ERROR, "err-msg\n");
    av_log(nullptr, AV_LOG_WARNING, "warn-msg\n");
    av_log(nullptr, AV_LOG_INFO, "info-msg\n");
    av_log(nullptr, AV_LOG_DEBUG, "debug-msg\n");
    av_log(nullptr, AV_LOG_FATAL, "fatal-msg\n");
  });
  // The two streams are joined so that a filtered message is proved absent from both, not merely
  // moved to the other one.
  const std::string all = c.out + c.err;
  EXPECT_EQ(Count(c.err, "err-msg"), 1u);
  EXPECT_EQ(Count(c.err, "warn-msg"), 1u);
  EXPECT_EQ(Count(c.err, "fatal-msg"), 1u);
  EXPECT_EQ(Count(all, "info-msg"), 0u);
  EXPECT_EQ(Count(all, "debug-msg"), 0u);
  // The bridge's lines carry the tag "ffmpeg" and line 0, and the null-context prefix.
  EXPECT_NE(c.err.find(" E ffmpeg:0000:"), std::string::npos) << c.err;
  EXPECT_NE(c.err.find(" W ffmpeg:0000:"), std::string::npos) << c.err;
  EXPECT_NE(c.err.find("null @ (nil) err-msg"), std::string::npos) << c.err;
}

TEST_F(FFmpegLog, TraceLevelWritesTraceOnceAtVerbose) {
  cor::SetFFmpegLogLevel(cor::kLogTrace);
  auto c = Capture([] { av_log(nullptr, AV_LOG_TRACE, "trace-msg\n"); });
  EXPECT_EQ(Count(c.out, "trace-msg"), 1u);
  EXPECT_NE(c.out.find(" V ffmpeg:0000:"), std::string::npos) << c.out;
}

TEST_F(FFmpegLog, ContextPrefixNamesTheClass) {
  static const AVClass cls = [] {
    AVClass c{};
    c.class_name = "TestClass";
    c.item_name = av_default_item_name;
    c.version = LIBAVUTIL_VERSION_INT;
    return c;
  }();
  // av_log reads the start of a non-null context as a pointer to its AVClass, so that pointer has
  // to be the first member.
  struct Ctx {
    const AVClass* c;
  } ctx{&cls};
  auto c = Capture([&] { av_log(&ctx, AV_LOG_ERROR, "ctx-msg\n"); });
  std::ostringstream want;
  want << "TestClass @ " << static_cast<void*>(&ctx) << " ctx-msg";
  EXPECT_NE(c.err.find(want.str()), std::string::npos) << c.err;
}

TEST_F(FFmpegLog, PanicLevelWarnsAndIsWrittenAtInfo) {
  auto c = Capture([] { av_log(nullptr, AV_LOG_PANIC, "panic-msg\n"); });
  // AV_LOG_PANIC has the value 0, which the warning quotes. The warning goes to stderr while the
  // message itself goes to stdout.
  EXPECT_NE(c.err.find("unknown ffmpeg log level: 0"), std::string::npos) << c.err;
  EXPECT_NE(c.out.find(" I ffmpeg:0000:"), std::string::npos) << c.out;
  EXPECT_EQ(Count(c.out + c.err, "panic-msg"), 1u);
}

TEST_F(FFmpegLog, OutOfRangeLevelThrowsAndKeepsTheOldLevel) {
  // Error differs from the fixture's warning level, so a refused call that reset the level would
  // be noticed.
  cor::SetFFmpegLogLevel(cor::kLogError);
  EXPECT_THROW(cor::SetFFmpegLogLevel(6), std::out_of_range);
  EXPECT_EQ(cor::GetFFmpegLogLevel(), cor::kLogError);
}

// FFmpeg logs from its own threads too (a decoder's frame threads): where no
// line can be allocated, the line is dropped and the process goes on; lines
// are written again once memory is back.
TEST_F(FFmpegLog, ALineThatCannotBeAllocatedOnAnFFmpegThreadIsDropped) {
  // The statement runs in a child process, because an exception leaving a thread's function ends
  // the whole process. Exit code 0 is reached only if the decoder thread returned and was joined.
  EXPECT_EXIT(
      {
        std::thread decoder([] {
          llog_testing::RefusedAllocations refused;
          av_log(nullptr, AV_LOG_ERROR, "error while decoding MB %d %d\n", 3, 7);
        });
        decoder.join();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  auto c = Capture([] { av_log(nullptr, AV_LOG_ERROR, "after-msg\n"); });
  EXPECT_EQ(Count(c.err, "after-msg"), 1u);
}

TEST(FFmpegUtil, ErrorTextsAndPrinters) {
  EXPECT_EQ(cor::AVErrorToString(AVERROR(ENOMEM)), "Cannot allocate memory");
  EXPECT_EQ(cor::AVErrorToString(AVERROR_EOF), "End of file");
  // FFmpeg's error text buffer holds 64 characters with the terminator, which leaves at most 63;
  // the last code is one with no known text.
  for (int e : {AVERROR(ENOMEM), AVERROR_EOF, AVERROR_INVALIDDATA, -123456789})
    EXPECT_LE(cor::AVErrorToString(e).size(), 63u);

  std::ostringstream os;
  cor::AVTypeToStream(os, cor::AVType::VIDEO) << ",";
  // The cast value 7 prints as AUDIO, whereas ClipType 4 and LogLevel -1 below throw.
  cor::AVTypeToStream(os, static_cast<cor::AVType>(7)) << ",";
  cor::ClipTypeToStream(os, cor::ClipType::IMAGE) << ",";
  os << cor::kLogVerbose;
  EXPECT_EQ(os.str(), "VIDEO,AUDIO,IMAGE,VERBOSE");
  try {
    cor::ClipTypeToStream(os, static_cast<cor::ClipType>(4));
    FAIL() << "no throw";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid map<K, T> key");
  }
  EXPECT_THROW(os << static_cast<cor::LogLevel>(-1), std::out_of_range);
}

}  // namespace
