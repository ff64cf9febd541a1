// What a piece of code logs while a capture lives: V and I lines reach
// standard output, W and E lines standard error.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace cor::testing_support {

class LogCapture {
 public:
  LogCapture() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
  }
  ~LogCapture() { Text(); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  // Ends the capture on the first call; later lines are not included.
  const std::string& Text() {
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

}  // namespace cor::testing_support
