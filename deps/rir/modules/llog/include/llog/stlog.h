// The printf-style logger of the media and job libraries.
//
//   STLog::Instance().info("tag", "opened %s", path);
//   STLOG_W("ALAudioRender", "underrun %d", n);     // same, on the process-wide instance
//
// Lines share the stream logger's layout with the tag in place of file and
// line: "[MM-DD hh:mm:ss.mmm]  <pid> <tid> <letter> <tag>:  <message>\n".
// Letters: V, D, I, W, E; every call writes (no minimum level). A null tag is
// "cor". The message is cut to 1023 characters and the whole line to 1023
// bytes. The process-wide instance writes to standard output, W and E lines
// to standard error, each line in one unbuffered write.
#pragma once

#include <cstdarg>

class STLog {
 public:
  // The process-wide instance (descriptor 1, never set up).
  static STLog& Instance();

  // A new instance starts on standard error (descriptor 2) until `setup`.
  STLog() = default;
  explicit STLog(int fd) : fd_(fd) {}

  void verbose(const char* tag, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void debug(const char* tag, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void info(const char* tag, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void warn(const char* tag, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void error(const char* tag, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

  void write(const char* tag, const char* letter, const char* message);

  // Binds an instance that still writes to standard error to a log file.
  void setup(const char* path);

  int fd() const { return fd_; }

 private:
  void vlog(const char* tag, const char* letter, const char* fmt, va_list ap);
  int fd_ = 2;
};

#define STLOG_V(tag, ...) ::STLog::Instance().verbose(tag, __VA_ARGS__)
#define STLOG_D(tag, ...) ::STLog::Instance().debug(tag, __VA_ARGS__)
#define STLOG_I(tag, ...) ::STLog::Instance().info(tag, __VA_ARGS__)
#define STLOG_W(tag, ...) ::STLog::Instance().warn(tag, __VA_ARGS__)
#define STLOG_E(tag, ...) ::STLog::Instance().error(tag, __VA_ARGS__)
