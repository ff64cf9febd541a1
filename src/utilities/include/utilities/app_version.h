// The program's own version text: what start-up gives the application object,
// what the update dialog shows as the current version and what the update
// check compares with the server's version. The project's CMake version is
// the same number (a test holds the two together).
#pragma once

namespace atelier {

inline constexpr char kApplicationVersion[] = "3.5.1";

}  // namespace atelier
