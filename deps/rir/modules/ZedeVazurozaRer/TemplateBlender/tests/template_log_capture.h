// Log lines of the template blender tests: what a piece of code writes while a
// capture lives (V and I lines on standard output, W and E on standard error).
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace cor::testutil {

class LogCapture {
 public:
  LogCapture() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
  }
  ~LogCapture() { text(); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  // Ends the capture on the first call; later lines are not included.
  const std::string& text() {
    if (!done_) {
      text_ = testing::internal::GetCapturedStdout();
      text_ += testing::internal::GetCapturedStderr();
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

}  // namespace cor::testutil
