#pragma once
#include "Core/Types.h"

namespace Oryol {

class AppState {
 public:
  enum Code : int32 {
    Init = 1,
    Running = 2,
    Cleanup = 3,
    Destroy = 4,
    Blocked = 5,
    InvalidAppState = 7,
  };
  // "Init", "Running", "Cleanup", "Destroy", "Blocked"; every other value
  // "InvalidAppState".
  static const char* ToString(Code c);
};

}  // namespace Oryol
