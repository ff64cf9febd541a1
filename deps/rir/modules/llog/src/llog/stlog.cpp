/*
 * Builds one log line in a fixed buffer and hands it to the system in a single write, without
 * stdio buffering. The level methods are stamped out by a macro and pass through vlog, which
 * formats the message, to write, which adds the time, ids, letter and tag.
 */
#include "llog/stlog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "llog/llog.h"
#include "llog/platform.h"

namespace {
constexpr size_t kBufferSize = 1024;
}

STLog& STLog::Instance() {
  // Never deleted, so code that runs during static destruction can still log.
  static STLog* instance = new STLog(1);
  return *instance;
}

void STLog::vlog(const char* tag, const char* letter, const char* fmt, va_list ap) {
  char message[kBufferSize] = {0};
  std::vsnprintf(message, sizeof(message), fmt, ap);
  write(tag ? tag : "cor", letter, message);
}

#define STLOG_LEVEL(name, letter)                         \
  void STLog::name(const char* tag, const char* fmt, ...) { \
    va_list ap;                                           \
    va_start(ap, fmt);                                    \
    vlog(tag, letter, fmt, ap);                           \
    va_end(ap);                                           \
  }
STLOG_LEVEL(verbose, "V")
STLOG_LEVEL(debug, "D")
STLOG_LEVEL(info, "I")
STLOG_LEVEL(warn, "W")
STLOG_LEVEL(error, "E")
#undef STLOG_LEVEL

void STLog::write(const char* tag, const char* letter, const char* message) {
  const unsigned long pid = llog::CurrentProcessId();
  const unsigned long tid = llog::CurrentThreadId();
  const std::string stamp = LogTimestamp();
  char line[kBufferSize] = {0};
  int n = std::snprintf(line, sizeof(line), "%s  %lu %lu %s %s:  %s\n", stamp.c_str(), pid, tid,
                        letter, tag ? tag : "cor", message ? message : "");
  if (n < 0) return;
  // snprintf returns the length it wanted, not what it stored: n = 1500 gives 1023, the characters
  // really in line.
  size_t size = static_cast<size_t>(n) < kBufferSize - 1 ? static_cast<size_t>(n) : kBufferSize - 1;
  int fd = fd_;
  // Only standard output is split by level; with any other descriptor all levels stay together.
  if (fd == 1 && letter && (letter[0] == 'W' || letter[0] == 'E')) fd = 2;
  long written = llog::platform::WriteFd(fd, line, size);
  if (written < static_cast<long>(size)) {
    std::fprintf(stderr, "log write not complete, %d/%d(%s)\n", static_cast<int>(written),
                 static_cast<int>(size), std::strerror(errno));
  }
}

void STLog::setup(const char* path) {
  if (fd_ != 2) {
    std::fputs("log instance have inited\n", stderr);
    return;
  }
  int fd = llog::platform::OpenAppend(path);
  // fd_ is left as it was, so lines go on to the former target.
  if (fd < 0) {
    std::fprintf(stderr, "STLog::setup(file=%s) failed: %s\n", path, std::strerror(errno));
    return;
  }
  fd_ = fd;
}
