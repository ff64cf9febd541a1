#pragma once
// One change of the touches, as a platform layer reports it.
#include <cstdint>
#include <glm/vec2.hpp>

#include "Core/Types.h"

namespace Oryol {
namespace _priv {

class touchEvent {
 public:
  enum touchType : int32 { began = 0, moved = 1, ended = 2, cancelled = 3, invalid = 4 };
  static constexpr int32 MaxNumPoints = 8;

  struct point {
    uintptr_t identifier = 0;
    glm::vec2 pos{0.0f};
    bool isChanged = false;
  };

  void reset() { *this = touchEvent(); }
  // The stored and the new event have the same touches.
  bool sameTouches(const touchEvent& other) const;
  // Position of the touch with this identifier (the caller knows it exists).
  const glm::vec2& findPoint(uintptr_t identifier) const;

  int32 type = invalid;
  int64 time = 0;
  int32 numTouches = 0;
  point points[MaxNumPoints];
};

}  // namespace _priv
}  // namespace Oryol
