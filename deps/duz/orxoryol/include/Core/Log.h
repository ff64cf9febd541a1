#pragma once
// The engine's process-wide log: four levels, pluggable loggers. Lines are
// printed unchanged (callers supply the newline). While no logger is
// installed, lines and assertion reports go to standard output.
#include <cstdarg>

#include "Core/Ptr.h"
#include "Core/Types.h"

namespace Oryol {

class Logger;

class Log {
 public:
  enum class Level : int32 {
    None = 0,
    Error = 1,
    Warn = 2,
    Info = 3,
    Debug = 4,
  };

  static void SetLogLevel(Level level);
  static Level GetLogLevel();

  // Installs a logger for the rest of the process; null is ignored.
  static void AddLogger(const Ptr<Logger>& logger);
  static int32 NumLoggers();
  static Ptr<Logger> GetLogger(int32 index);

  static void Debug(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
  static void Info(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
  static void Warn(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
  static void Error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
  static void VDebug(const char* fmt, va_list args);
  static void VInfo(const char* fmt, va_list args);
  static void VWarn(const char* fmt, va_list args);
  static void VError(const char* fmt, va_list args);

  // The assertion report; returns (the caller stops the process).
  static void AssertMsg(const char* cond, const char* msg, const char* file, int32 line,
                        const char* func);

 private:
  static void vprint(Level level, const char* fmt, va_list args);
};

}  // namespace Oryol
