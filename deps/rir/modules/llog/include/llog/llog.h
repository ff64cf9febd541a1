// The leveled, stream-style logger of the whole program, its checks and the
// scope timer.
//
// Call sites:
//   LLOG(VERBOSE) << ...;   LLOG(INFO) << ...;   LLOG(WARNING) << ...;   LLOG(ERROR) << ...;
//   LLOG_IF(INFO, cond) << ...;
//   CHECK(cond) << "optional explanation";
//   CHECK_EQ(a, b); CHECK_NE(a, b); CHECK_OP(a, b, <); CHECK_MSG(cond, "text");
//
// Every line reads
//   [MM-DD hh:mm:ss.mmm]  <pid> <tid> <V|I|W|E> <file>:<line, 4 digits>:  <text>
// and goes to standard output (VERBOSE, INFO) or standard error (WARNING,
// ERROR), and to the day's log file once LogFile::Open has succeeded.
// A failed check writes its line, flushed, and ends the process with abort().
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <source_location>
#include <sstream>
#include <string>

// Severities. Values are fixed: 0 VERBOSE, 1 INFO, 2 WARNING, 3 ERROR.
constexpr int32_t LLOG_VERBOSE = 0;
constexpr int32_t LLOG_INFO = 1;
constexpr int32_t LLOG_WARNING = 2;
constexpr int32_t LLOG_ERROR = 3;

namespace llog {

// The file name part of a source path, up to its last '/' removed; evaluated at
// compile time for __FILE__.
constexpr const char* StripDirs(const char* path) {
  const char* last = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '/') last = p + 1;
  }
  return last;
}

// "knife::JobWeaver::AddJob" out of a compiler's pretty function signature.
std::string QualifiedFunctionName(const char* pretty);

// The severity's name ("VERBOSE"...) and letter ("V"...); "?" out of range.
const char* SeverityName(int32_t severity);
const char* SeverityLetter(int32_t severity);

uint32_t CurrentProcessId();
uint32_t CurrentThreadId();

}  // namespace llog

// Part after the last "\\" of a path; the whole string when there is none.
std::string BaseName(const std::string& path);

// The bracketed local time stamp "[MM-DD hh:mm:ss.mmm]" of now.
std::string LogTimestamp();
// The same for a given wall-clock time (exposed for tests).
std::string LogTimestamp(std::chrono::system_clock::time_point when);

// One log statement. Holds the prefix from construction; writes the line when
// the statement ends.
class LogMessage : public std::ostringstream {
 public:
  LogMessage(const char* file, int line, int32_t severity);
  LogMessage(const char* file, const char* function, int line, int32_t severity);
  ~LogMessage() override;

  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;

  std::ostream& stream() { return *this; }
  int32_t severity() const { return severity_; }

 protected:
  int32_t severity_;
  bool fatal_ = false;
};

// A failed check: severity ERROR, the check text after the prefix, and the
// process ends when the statement ends.
class LogMessageFatal : public LogMessage {
 public:
  LogMessageFatal(const char* condition, const char* file, int line);
  LogMessageFatal(const char* condition, const char* file, const char* function, int line);
};

// The process-wide sink: console plus the optional log file, one mutex.
class LogFile {
 public:
  static LogFile& Instance();

  // Writes one finished message (unless its severity is below the minimum).
  static void Write(LogMessage& message);
  // Writes an already formatted line for a severity (used by Write).
  void WriteText(const std::string& text, int32_t severity);

  // Opens (append, create) the log file every later line is copied to.
  // Returns true when the file is open, false when opening failed (then
  // " open log file err........" goes to standard error and lines stay on
  // the console only).
  static bool Open(const std::string& path);
  // Closes the log file; later lines reach the console only.
  static void Close();
  static bool IsOpen();

 private:
  LogFile() = default;
  std::FILE* file_ = nullptr;
  std::mutex mutex_;
};

// Process-wide options.
struct LogOptions {
  static LogOptions& Instance();
  std::atomic<int32_t> min_severity{LLOG_VERBOSE};  // read on every line, set from any thread
};

// Option 0: minimum severity from "VERBOSE", "INFO", "WARNING" or "ERROR"
// (exact text; anything else leaves it unchanged); returns true.
// Option 1: LogFile::Open(value) and its result.
// Any other option: false, nothing changes.
bool SetLogOption(int option, const std::string& value);

namespace cor {

// Scope timer: on destruction writes "[name] in [N ms]" as one INFO line,
// unless suppressed.
class PerformanceTrackingObj {
 public:
  explicit PerformanceTrackingObj(std::string name, bool disabled = false,
                                  std::source_location where = std::source_location::current());
  ~PerformanceTrackingObj();
  PerformanceTrackingObj(const PerformanceTrackingObj&) = delete;
  PerformanceTrackingObj& operator=(const PerformanceTrackingObj&) = delete;

  void SetSuppress(bool suppress) { suppress_ = suppress; }

 private:
  std::string name_;
  int64_t start_ns_;
  bool suppress_;
  std::source_location where_;
};

}  // namespace cor

namespace llog::internal {

// Makes `cond ? (void)0 : Voidify() & stream` well formed.
struct Voidify {
  void operator&(std::ostream&) {}
};

template <typename T>
std::string ValueText(const T& v) {
  std::ostringstream os;
  os << v;
  return os.str();
}

[[noreturn]] void CheckEqFailed(const char* ta, const char* tb, const std::string& va,
                                const std::string& vb, const char* file, const char* pretty,
                                int line);
[[noreturn]] void CheckNeFailed(const char* ta, const char* tb, const std::string& va,
                                const std::string& vb, const char* file, const char* pretty,
                                int line);
[[noreturn]] void CheckOpFailed(const char* ta, const char* tb, const char* op,
                                const std::string& va, const std::string& vb, const char* file,
                                const char* pretty, int line);
[[noreturn]] void CheckMsgFailed(const char* cond, const std::string& msg, const char* file,
                                 const char* pretty, int line);

}  // namespace llog::internal

#define LLOG_FILE (::llog::StripDirs(__FILE__))

#define LLOG(severity) ::LogMessage(LLOG_FILE, __func__, __LINE__, LLOG_##severity).stream()

#define LLOG_IF(severity, cond) \
  !(cond) ? (void)0 : ::llog::internal::Voidify() & LLOG(severity)

#define CHECK(cond)                                \
  (cond) ? (void)0                                 \
         : ::llog::internal::Voidify() &           \
               ::LogMessageFatal(#cond, LLOG_FILE, __func__, __LINE__).stream()

#define CHECK_EQ(a, b)                                                                   \
  do {                                                                                   \
    const auto& llog_a_ = (a);                                                           \
    const auto& llog_b_ = (b);                                                           \
    if (!(llog_a_ == llog_b_))                                                           \
      ::llog::internal::CheckEqFailed(#a, #b, ::llog::internal::ValueText(llog_a_),      \
                                      ::llog::internal::ValueText(llog_b_), LLOG_FILE,   \
                                      __PRETTY_FUNCTION__, __LINE__);                    \
  } while (0)

#define CHECK_NE(a, b)                                                                   \
  do {                                                                                   \
    const auto& llog_a_ = (a);                                                           \
    const auto& llog_b_ = (b);                                                           \
    if (!(llog_a_ != llog_b_))                                                           \
      ::llog::internal::CheckNeFailed(#a, #b, ::llog::internal::ValueText(llog_a_),      \
                                      ::llog::internal::ValueText(llog_b_), LLOG_FILE,   \
                                      __PRETTY_FUNCTION__, __LINE__);                    \
  } while (0)

#define CHECK_OP(a, b, op)                                                               \
  do {                                                                                   \
    const auto& llog_a_ = (a);                                                           \
    const auto& llog_b_ = (b);                                                           \
    if (!(llog_a_ op llog_b_))                                                           \
      ::llog::internal::CheckOpFailed(#a, #b, #op, ::llog::internal::ValueText(llog_a_), \
                                      ::llog::internal::ValueText(llog_b_), LLOG_FILE,   \
                                      __PRETTY_FUNCTION__, __LINE__);                    \
  } while (0)

#define CHECK_MSG(cond, msg)                                                             \
  do {                                                                                   \
    if (!(cond))                                                                         \
      ::llog::internal::CheckMsgFailed(#cond, (msg), LLOG_FILE, __PRETTY_FUNCTION__,     \
                                       __LINE__);                                        \
  } while (0)
