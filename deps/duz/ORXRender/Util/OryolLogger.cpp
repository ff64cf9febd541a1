/*
 * Formats printf-style engine output into one string and writes it as a single log message at the
 * mapped severity; assertion reports skip the formatting and go out as errors. InstallOryolLogger
 * registers the object through which the engine reaches both methods.
 */
#include "Util/OryolLogger.h"

#include <mutex>
#include <string>

#include "Core/Log.h"
#include "llog/llog.h"
#include "llog/string_printf.h"

namespace orxrender {

namespace {

int32_t SeverityOfLevel(Oryol::Log::Level level) {
  switch (level) {
    case Oryol::Log::Level::Error: return LLOG_ERROR;
    case Oryol::Log::Level::Warn: return LLOG_WARNING;
    case Oryol::Log::Level::Debug: return LLOG_VERBOSE;
    default: return LLOG_INFO;
  }
}

// Process-wide; call_once sets it only when the lambda returns normally, so an exception there
// would leave the next caller to retry.
std::once_flag installed;

}  // namespace

void OryolLogger::VPrint(Oryol::Log::Level level, const char* fmt, va_list args) {
  std::string text;
  StringAppendV(&text, fmt, args);
  LogMessage(LLOG_FILE, "orxrender::OryolLogger::VPrint", 31, SeverityOfLevel(level)).stream() << text;
}

void OryolLogger::AssertMsg(const char* cond, const char* msg, const char* file, Oryol::int32 line,
                            const char* func) {
  // Streaming a null char pointer is undefined, so missing parts become empty text.
  LogMessage(LLOG_FILE, "orxrender::OryolLogger::AssertMsg", 35, LLOG_ERROR).stream()
      << "ASSERT " << (cond ? cond : "") << " fail: " << (msg ? msg : "") << ". ["
      << (file ? file : "") << "#" << line << " " << (func ? func : "") << "]";
}

void InstallOryolLogger() {
  std::call_once(installed, [] {
    Oryol::Ptr<Oryol::Logger> logger = Oryol::MakeRef<OryolLogger>();
    Oryol::Log::AddLogger(logger);
  });
}

}  // namespace orxrender
