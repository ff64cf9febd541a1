#pragma once
#include "Core/Types.h"

namespace Oryol {

// Default growth of the engine containers, in elements.
constexpr int32 ORYOL_CONTAINER_DEFAULT_MIN_GROW = 16;
constexpr int32 ORYOL_CONTAINER_DEFAULT_MAX_GROW = 65536;

namespace _priv {
// New capacity for a container that needs room: capacity + g, with g the
// minimum growth while half the capacity is below it, else half the
// capacity clamped to the maximum growth.
inline int32 grownCapacity(int32 capacity, int32 minGrow, int32 maxGrow) {
  const int32 half = capacity / 2;
  int32 g = (half < minGrow) ? minGrow : (half < maxGrow ? half : maxGrow);
  return capacity + g;
}
}  // namespace _priv

}  // namespace Oryol
