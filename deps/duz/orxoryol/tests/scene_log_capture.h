#pragma once
// Test helpers: engine assertions and fatal errors print to standard output,
// death tests read standard error; and a logger that records engine lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "Core/Log.h"
#include "Core/Logger.h"

#define EXPECT_ENGINE_DEATH(statement, regex) \
  EXPECT_DEATH(                               \
      {                                       \
        dup2(2, 1);                           \
        statement;                            \
      },                                      \
      regex)

namespace orxoryol_test {

// Installed once per process (loggers cannot be removed); keeps every line.
class LineRecorder : public Oryol::Logger {
 public:
  static LineRecorder& Get() {
    static LineRecorder* rec = [] {
      auto ptr = Oryol::MakeRef<LineRecorder>();
      LineRecorder* raw = ptr.get();
      Oryol::Log::AddLogger(ptr);
      return raw;
    }();
    return *rec;
  }
  void VPrint(Oryol::Log::Level level, const char* fmt, va_list args) override {
    char buf[1024];
    vsnprintf(buf, sizeof(buf), fmt, args);
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back(std::to_string(static_cast<int>(level)) + ":" + buf);
    // Keep the lines visible in the test output too.
    fputs(buf, stdout);
  }
  void AssertMsg(const char* cond, const char* msg, const char*, Oryol::int32, const char*) override {
    fprintf(stderr, "ORYOL ASSERT: %s\n  msg=%s\n", cond, msg ? msg : "none");
    fflush(stderr);
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex);
    lines.clear();
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex);
    return lines;
  }
  bool Has(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& l : lines) {
      if (l == line) return true;
    }
    return false;
  }

 private:
  std::mutex mutex;
  std::vector<std::string> lines;
};

}  // namespace orxoryol_test
