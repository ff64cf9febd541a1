// The one answer of the programs that draw when no display can be opened:
// they ask before Qt starts (whose platform plug-in would otherwise abort the
// program with its own text), print what is missing and end with status 3.
#pragma once

#include <cstdio>
#include <string>

#include "Core/private/qt/qtPlatform.h"

namespace cor_tools {

// The exit status of a program that draws, started where no display opens.
constexpr int kNoDisplayStatus = 3;

// Whether the display Qt would take opens; otherwise "PROGRAM: why; ..." on
// standard error.
inline bool DisplayOpens(const char* program, int argc, char** argv) {
  std::string why;
  if (Oryol::PlatformDisplayAvailable(argc, argv, &why)) return true;
  std::fprintf(stderr, "%s: %s; it draws with OpenGL on a display: run it on a desktop or under xvfb-run\n", program,
               why.c_str());
  return false;
}

}  // namespace cor_tools
