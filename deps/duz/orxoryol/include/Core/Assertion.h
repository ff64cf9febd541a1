#pragma once
// The engine assertion: active in every build. A false condition is reported
// through Log::AssertMsg (condition text, message, file, line, function) and
// the process stops.
#include <cstdlib>

#include "Core/Log.h"

#define o_assert(cond)                                                                 \
  do {                                                                                 \
    if (!(cond)) {                                                                     \
      ::Oryol::Log::AssertMsg(#cond, nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__); \
      std::abort();                                                                    \
    }                                                                                  \
  } while (0)

#define o_assert_msg(cond, msg)                                                    \
  do {                                                                             \
    if (!(cond)) {                                                                 \
      ::Oryol::Log::AssertMsg(#cond, msg, __FILE__, __LINE__, __PRETTY_FUNCTION__); \
      std::abort();                                                                \
    }                                                                              \
  } while (0)

// Fatal error: an error line through the engine log, then the process stops.
#define o_error(...)                 \
  do {                               \
    ::Oryol::Log::Error(__VA_ARGS__); \
    std::abort();                    \
  } while (0)
