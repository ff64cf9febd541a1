/*
 * Sends formatted log lines and assertion reports to the registered loggers, or to standard output
 * while there are none. The level functions test the level without a lock and pass on to vprint;
 * vprint and AssertMsg then hold logMutex for the whole output, so that messages from several
 * threads do not mix. A logger must therefore not call back into Log while printing, as the mutex
 * is not recursive.
 */
#include "Core/Log.h"

#include <cstdio>
#include <mutex>

#include "Core/Containers/Array.h"
#include "Core/Logger.h"
#include "Core/private/StackWalker.h"

namespace Oryol {

namespace {

// Process-wide log state, alive from static initialisation to exit.
struct LogState {
  std::atomic<int32> logLevel{static_cast<int32>(Log::Level::Debug)};
  Array<Ptr<Logger>> loggers;
  std::mutex logMutex;
};

LogState& state() {
  static LogState* s = new LogState();  // never destroyed: loggers live until exit
  return *s;
}

// Touch the state during static initialisation.
const bool kLogStateReady = (state(), true);

}  // namespace

void Log::SetLogLevel(Level level) {
  // Relaxed order is enough, as no other data depends on the level.
  state().logLevel.store(static_cast<int32>(level), std::memory_order_relaxed);
}

Log::Level Log::GetLogLevel() {
  return static_cast<Level>(state().logLevel.load(std::memory_order_relaxed));
}

// A null logger is ignored. The first one added replaces the standard output, and the loggers are
// called in the order they were added.
void Log::AddLogger(const Ptr<Logger>& logger) {
  if (!logger) return;
  std::lock_guard<std::mutex> lock(state().logMutex);
  state().loggers.Add(logger);
}

int32 Log::NumLoggers() { return state().loggers.Size(); }

Ptr<Logger> Log::GetLogger(int32 index) { return state().loggers[index]; }

// The test "level > LEVEL - 1" on integers means level >= LEVEL: at level 2, a message of level 2
// passes (2 > 1) and one of level 3 does not (2 > 2 fails).
#define ORYOL_LOG_LEVEL_FUNC(NAME, LEVEL)                             \
  void Log::NAME(const char* fmt, ...) {                              \
    if (state().logLevel.load(std::memory_order_relaxed) > static_cast<int32>(LEVEL) - 1) { \
      va_list args;                                                   \
      va_start(args, fmt);                                            \
      vprint(LEVEL, fmt, args);                                       \
      va_end(args);                                                   \
    }                                                                 \
  }                                                                   \
  void Log::V##NAME(const char* fmt, va_list args) {                  \
    if (state().logLevel.load(std::memory_order_relaxed) > static_cast<int32>(LEVEL) - 1) { \
      vprint(LEVEL, fmt, args);                                       \
    }                                                                 \
  }
ORYOL_LOG_LEVEL_FUNC(Debug, Log::Level::Debug)
ORYOL_LOG_LEVEL_FUNC(Info, Log::Level::Info)
ORYOL_LOG_LEVEL_FUNC(Warn, Log::Level::Warn)
ORYOL_LOG_LEVEL_FUNC(Error, Log::Level::Error)
#undef ORYOL_LOG_LEVEL_FUNC

void Log::vprint(Level level, const char* fmt, va_list args) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.logMutex);
  if (s.loggers.Empty()) {
    // This platform has no debugger output channel: standard output only.
    std::vprintf(fmt, args);
    std::fflush(nullptr);
  } else {
    for (int32 i = 0; i < s.loggers.Size(); i++) {
      Ptr<Logger> logger = s.loggers[i];
      va_list copy;
      // A va_list is used up by printing, so each logger needs a fresh copy.
      va_copy(copy, args);
      logger->VPrint(level, fmt, copy);
      va_end(copy);
    }
  }
}

// Reports regardless of the log level. Loggers receive msg as it is, so they must cope with null.
void Log::AssertMsg(const char* cond, const char* msg, const char* file, int32 line,
                    const char* func) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.logMutex);
  if (s.loggers.Empty()) {
    // Static to keep 4 KB off the stack of a failing thread; the lock keeps two reports from
    // sharing it.
    static char callstack[4096];
    WriteCallStack(callstack, sizeof(callstack));
    std::printf(
        "\n\n*** ORYOL ASSERT: %s\n  msg=%s\n  file=%s\n  line=%d\n  func=%s\n  callstack:\n%s\n",
        cond, msg ? msg : "none", file, line, func, callstack);
    std::fflush(nullptr);
  } else {
    for (int32 i = 0; i < s.loggers.Size(); i++) {
      Ptr<Logger> logger = s.loggers[i];
      logger->AssertMsg(cond, msg, file, line, func);
    }
  }
}

}  // namespace Oryol
