#pragma once
// Base of the engine's pluggable loggers. A logger must neither log nor
// assert through Log from inside its own calls (the log mutex is not
// re-entrant).
#include <cstdarg>

#include "Core/Log.h"
#include "Core/RefCounted.h"

namespace Oryol {

class Logger : public RefCounted {
 public:
  ~Logger() override = default;
  virtual void VPrint(Log::Level level, const char* fmt, va_list args) {}
  virtual void AssertMsg(const char* cond, const char* msg, const char* file, int32 line,
                         const char* func) {}
};

}  // namespace Oryol
