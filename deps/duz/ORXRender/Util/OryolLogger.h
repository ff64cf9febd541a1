// Brings the engine core's messages and failed engine assertions into the
// program's log, with its line prefix, severity letters and sinks.
#pragma once

#include <cstdarg>

#include "Core/Logger.h"

namespace orxrender {

class OryolLogger : public Oryol::Logger {
 public:
  // Engine level 1 → E, 2 → W, 3 → I, 4 → V, anything else → I.
  void VPrint(Oryol::Log::Level level, const char* fmt, va_list args) override;
  // "ASSERT <cond> fail: <msg>. [<file>#<line> <func>]" at E; returns.
  void AssertMsg(const char* cond, const char* msg, const char* file, Oryol::int32 line,
                 const char* func) override;
};

// Adds one OryolLogger to the engine core's loggers; only the first call in
// the process does anything. Safe from several threads at once.
void InstallOryolLogger();

}  // namespace orxrender
