#pragma once
// Basic types of the engine core.
#include <cstdint>
#include <functional>

namespace Oryol {

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using float32 = float;
using float64 = double;

// The unit of work posted to an engine instance's thread.
using Closure = std::function<void()>;

// End index meaning "up to the end of the text"; searches return it when
// nothing was found.
constexpr int32 EndOfString = -1;
constexpr int32 InvalidIndex = -1;

}  // namespace Oryol
