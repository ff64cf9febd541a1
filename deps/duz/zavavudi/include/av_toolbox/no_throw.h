// Callbacks that C code calls (FFmpeg's log, I/O and format callbacks, GLFW's
// error callback) run on threads and in frames that cannot pass an exception
// on: one leaving them ends the process. Each such callback runs its body
// through NoThrow, which answers `failed` for any exception (running out of
// memory among them) and lets none out.
#pragma once

#include <utility>

namespace cor {

template <typename R, typename Body>
R NoThrow(R failed, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return failed;
  }
}

template <typename Body>
void NoThrow(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
  }
}

}  // namespace cor
