/*
 * Builds each log line in a string stream and hands it whole to one process-wide sink, which
 * writes it to the console and, when one is open, a log file. A LogMessage streams its prefix when
 * constructed and the caller adds the text; its destructor ends the line, writes it and, for a
 * failed CHECK, aborts. The failure functions behind CHECK_EQ, CHECK_NE, CHECK_OP and CHECK_MSG
 * format their text in one go and pass it to STLog instead of LogFile. The sink's mutex guards the
 * file handle and the writes, while the minimum severity is an atomic read without it.
 */
#include "llog/llog.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "llog/stlog.h"
#include "llog/string_printf.h"
#include "llog/platform.h"

namespace {

// Indexed by severity value, so the order must match the LLOG_ constants; SetLogOption also stores
// the index of the matching name as the new minimum.
constexpr const char* kSeverityNames[4] = {"VERBOSE", "INFO", "WARNING", "ERROR"};
constexpr const char* kSeverityLetters[4] = {"V", "I", "W", "E"};

std::string Prefix(const char* file, int line, int32_t severity) {
  std::string location = StringPrintf("%s:%04d", BaseName(file ? file : "").c_str(), line);
  return StringPrintf("%s  %lu %lu %s %s:  ", LogTimestamp().c_str(),
                      static_cast<unsigned long>(llog::CurrentProcessId()),
                      static_cast<unsigned long>(llog::CurrentThreadId()),
                      llog::SeverityLetter(severity), location.c_str());
}

// Steady clock, so setting the wall clock does not distort a measured time.
int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

namespace llog {

const char* SeverityName(int32_t severity) {
  return (severity >= 0 && severity < 4) ? kSeverityNames[severity] : "?";
}

const char* SeverityLetter(int32_t severity) {
  return (severity >= 0 && severity < 4) ? kSeverityLetters[severity] : "?";
}

uint32_t CurrentProcessId() { return platform::ProcessId(); }
uint32_t CurrentThreadId() { return platform::ThreadId(); }

// Two scans: the first cuts off the parameter list, the second the return type. "void
// ns::Foo<int>::Bar(int)" becomes "void ns::Foo<int>::Bar", then "ns::Foo<int>::Bar". Null gives
// an empty name.
std::string QualifiedFunctionName(const char* pretty) {
  if (!pretty) return {};
  std::string s(pretty);
  // The parameter list starts at the first '(' outside template brackets
  // ("operator()" and friends keep their own parentheses).
  int depth = 0;
  // Stays npos when no parameter list is found, and substr then keeps the whole text.
  size_t open = std::string::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '<') ++depth;
    else if (c == '>' && depth > 0) --depth;
    else if (c == '(' && depth == 0) {
      if (s.compare(i, 2, "()") == 0 && i >= 8 && s.compare(i - 8, 8, "operator") == 0) {
        // Steps over the ')' too, so in "X::operator()(int)" the next character looked at is the
        // '(' of the parameters.
        ++i;
        continue;
      }
      open = i;
      break;
    }
  }
  std::string head = s.substr(0, open);
  // The name starts after the last blank outside template brackets.
  depth = 0;
  // In "std::map<int, int> ns::F" the blank after the comma is at depth 1 and is passed over, so
  // the name starts at "ns::F".
  size_t start = 0;
  for (size_t i = 0; i < head.size(); ++i) {
    char c = head[i];
    if (c == '<') ++depth;
    else if (c == '>' && depth > 0) --depth;
    else if (c == ' ' && depth == 0) start = i + 1;
  }
  // A signature written "char *ns::F()" leaves the '*' on the name; leading '*' and '&' are
  // stripped.
  std::string name = head.substr(start);
  while (!name.empty() && (name[0] == '*' || name[0] == '&')) name.erase(0, 1);
  return name;
}

}  // namespace llog

std::string BaseName(const std::string& path) {
  size_t pos = path.find_last_of('\\');
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string LogTimestamp(std::chrono::system_clock::time_point when) {
  // The wall clock in 100 ns units since 1970, as the line format has always used.
  const int64_t ticks =
      std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count() / 100;
  const time_t seconds = static_cast<time_t>(ticks / 10000000);
  // 10000 ticks make a millisecond: 1.2349 s is 12349000 ticks, giving second 1 and 1234 % 1000 =
  // 234, cut rather than rounded.
  const int millis = static_cast<int>((ticks / 10000) % 1000);
  struct tm local {};
  llog::platform::LocalTime(seconds, &local);
  char buf[64] = {0};
  std::strftime(buf, sizeof(buf), "%m-%d %T", &local);
  return StringPrintf("[%s.%03d]", buf, millis);
}

std::string LogTimestamp() { return LogTimestamp(std::chrono::system_clock::now()); }

// The time stamp is taken here, before the text is streamed, so lines of several threads can reach
// the sink out of stamp order.
LogMessage::LogMessage(const char* file, int line, int32_t severity) : severity_(severity) {
  *this << Prefix(file, line, severity);
}

LogMessage::LogMessage(const char* file, const char* /*function*/, int line, int32_t severity)
    : LogMessage(file, line, severity) {}

LogMessage::~LogMessage() {
  // A line that cannot be finished (no memory left for its text) is
  // dropped: an exception leaving a destructor would end the process.
  try {
    *this << '\n';
    LogFile::Write(*this);
  } catch (...) {
  }
  // Outside the try block, so a failed check ends the process even when its line could not be
  // written.
  if (fatal_) std::abort();
}

LogMessageFatal::LogMessageFatal(const char* condition, const char* file, int line)
    : LogMessage(file, line, LLOG_ERROR) {
  fatal_ = true;
  *this << "[" << "Check failed (" << condition << ")" << " " << BaseName(file ? file : "") << ":"
        << line << "]";
}

LogMessageFatal::LogMessageFatal(const char* condition, const char* file, const char* /*function*/,
                                 int line)
    : LogMessageFatal(condition, file, line) {}

LogFile& LogFile::Instance() {
  static LogFile* sink = new LogFile();  // never destroyed: lines may come during exit
  return *sink;
}

void LogFile::Write(LogMessage& message) {
  // A message at the minimum itself passes: WARNING (2) drops 0 and 1. Relaxed order is enough
  // because the value guards no other data.
  if (message.severity() < LogOptions::Instance().min_severity.load(std::memory_order_relaxed)) return;
  Instance().WriteText(message.str(), message.severity());
}

// The longest line written whole.
constexpr size_t kMaxLineBytes = 16384;

void LogFile::WriteText(const std::string& text, int32_t severity) {
  // A line longer than the bound (a message carrying some outside text
  // whole) keeps its first kMaxLineBytes bytes, cut where a character of
  // UTF-8 text begins, and says how much was left out.
  const char* data = text.data();
  size_t size = text.size();
  std::string bounded;
  if (size > kMaxLineBytes) {
    size_t keep = kMaxLineBytes;
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    const bool newline = text.back() == '\n';
    // The final newline is not counted as left out, since the note brings its own. An ASCII line
    // of 20000 bytes with its newline keeps 16384 and reports 3615.
    bounded = text.substr(0, keep) + " [" + std::to_string(size - keep - (newline ? 1 : 0)) + " more bytes]\n";
    data = bounded.data();
    size = bounded.size();
  }
  // Taken after the cutting, and held over both writes so that lines stay whole and in the same
  // order on console and file.
  std::lock_guard<std::mutex> lock(mutex_);
  const bool to_stderr = severity >= LLOG_WARNING;
  std::FILE* console = to_stderr ? stderr : stdout;
  std::fwrite(data, 1, size, console);
  if (!to_stderr) std::fflush(stdout);
  if (file_) {
    std::fwrite(data, 1, size, file_);
    // Flushed per line, because abort() need not flush open streams.
    std::fflush(file_);
  }
}

bool LogFile::Open(const std::string& path) {
  LogFile& sink = Instance();
  // Opened before the lock is taken; on failure, a log file already in use stays in use.
  std::FILE* f = std::fopen(path.c_str(), "a+");
  if (!f) {
    const int cause = errno;  // kept for the caller, who may name it
    std::fputs(" open log file err........\n", stderr);
    std::fflush(stderr);
    errno = cause;
    return false;
  }
  std::lock_guard<std::mutex> lock(sink.mutex_);
  // Closed under the lock, so no WriteText call is still using the old handle.
  if (sink.file_) std::fclose(sink.file_);
  sink.file_ = f;
  return true;
}

void LogFile::Close() {
  LogFile& sink = Instance();
  std::lock_guard<std::mutex> lock(sink.mutex_);
  if (sink.file_) std::fclose(sink.file_);
  sink.file_ = nullptr;
}

bool LogFile::IsOpen() {
  LogFile& sink = Instance();
  std::lock_guard<std::mutex> lock(sink.mutex_);
  // Another thread may open or close the file as soon as the lock is released, so the answer holds
  // only for that moment.
  return sink.file_ != nullptr;
}

LogOptions& LogOptions::Instance() {
  // Never destroyed, like the sink, as lines written during exit still read it.
  static LogOptions* options = new LogOptions();
  return *options;
}

bool SetLogOption(int option, const std::string& value) {
  switch (option) {
    case 0:
      for (int32_t s = 0; s < 4; ++s) {
        if (value == kSeverityNames[s]) LogOptions::Instance().min_severity.store(s);
      }
      return true;
    case 1:
      return LogFile::Open(value);
    default:
      return false;
  }
}

namespace cor {

// The default `where` is evaluated at the call site, so the line names the place that created the
// timer.
PerformanceTrackingObj::PerformanceTrackingObj(std::string name, bool disabled,
                                               std::source_location where)
    : name_(std::move(name)), start_ns_(SteadyNowNs()), suppress_(disabled), where_(where) {}

PerformanceTrackingObj::~PerformanceTrackingObj() {
  // Read only at the end of the scope, so SetSuppress can silence or revive the timer until then.
  if (suppress_) return;
  const int64_t elapsed_ms = (SteadyNowNs() - start_ns_) / 1000000;
  // Built directly because LLOG would stamp this file and line instead of `where_`. The temporary
  // writes its line at the end of the statement.
  LogMessage(llog::StripDirs(where_.file_name()), static_cast<int>(where_.line()), LLOG_INFO)
          .stream()
      << "[" << name_ << "]" << " in [" << elapsed_ms << " ms]";
}

}  // namespace cor

namespace llog::internal {

namespace {
// The text goes in as an argument to "%s", so a percent sign in a checked value is not taken as a
// format.
[[noreturn]] void FailWith(const std::string& line) {
  STLog::Instance().error(nullptr, "%s", line.c_str());
  std::abort();
}
}  // namespace

// The macro turns the values into text only after the comparison has failed. With 1 and 2 in ns::F
// this reads "CHECK_EQ(a, b) failed<1, 2>(a.cc:ns::F:7)".
void CheckEqFailed(const char* ta, const char* tb, const std::string& va, const std::string& vb,
                   const char* file, const char* pretty, int line) {
  FailWith(StringPrintf("CHECK_EQ(%s, %s) failed<%s, %s>(%s:%s:%d)", ta, tb, va.c_str(),
                        vb.c_str(), file, QualifiedFunctionName(pretty).c_str(), line));
}

// Here the line number comes before the function: "(a.cc:7:ns::F)".
void CheckNeFailed(const char* ta, const char* tb, const std::string& va, const std::string& vb,
                   const char* file, const char* pretty, int line) {
  FailWith(StringPrintf("CHECK_NE(%s, %s) failed<%s, %s>(%s:%d:%s)", ta, tb, va.c_str(),
                        vb.c_str(), file, line, QualifiedFunctionName(pretty).c_str()));
}

void CheckOpFailed(const char* ta, const char* tb, const char* op, const std::string& va,
                   const std::string& vb, const char* file, const char* pretty, int line) {
  FailWith(StringPrintf("CHECK_OP(%s, %s, %s) failed<%s, %s>(%s:%d %s)", ta, tb, op, va.c_str(),
                        vb.c_str(), file, line, QualifiedFunctionName(pretty).c_str()));
}

// `msg` is evaluated by the macro only on failure, so building a costly text does not slow a
// passing check.
void CheckMsgFailed(const char* cond, const std::string& msg, const char* file, const char* pretty,
                    int line) {
  FailWith(StringPrintf("CHECK_MSG(%s) failed: %s.(%s:%d %s)", cond, msg.c_str(), file, line,
                        QualifiedFunctionName(pretty).c_str()));
}

}  // namespace llog::internal
