// What a piece of code logs while a capture lives, for the tests of every
// module: V and I lines reach standard output, W and E lines standard error.
#pragma once

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace llog_testing {

class LogCapture {
 public:
  LogCapture() {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
  }
  ~LogCapture() { text(); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  // Ends the capture on the first call; later lines are not included.
  const std::string& text() {
    if (!done_) {
      std::fflush(stdout);
      std::fflush(stderr);
      text_ = ::testing::internal::GetCapturedStdout();
      text_ += ::testing::internal::GetCapturedStderr();
      done_ = true;
    }
    return text_;
  }

 private:
  bool done_ = false;
  std::string text_;
};

// How often `what` occurs in `text`.
inline size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

}  // namespace llog_testing
