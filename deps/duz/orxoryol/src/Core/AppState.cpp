/*
 * Turns application state codes into names for log lines; a code without a case gives
 * "InvalidAppState".
 */
#include "Core/AppState.h"

namespace Oryol {

const char* AppState::ToString(Code c) {
  switch (c) {
    case Init:
      return "Init";
    case Running:
      return "Running";
    case Cleanup:
      return "Cleanup";
    case Destroy:
      return "Destroy";
    case Blocked:
      return "Blocked";
    default:
      return "InvalidAppState";
  }
}

}  // namespace Oryol
