#pragma once
// Loading the GL function table (once per process, with a context current).
#include "Gfx/private/gl/glProcLookup.h"

namespace Oryol {
namespace _priv {

// Fills the table and checks the context's version: 1 for OpenGL 3.3 or
// newer, 0 otherwise (with three lines on standard error).
int loadGLEntryPoints();
// Fills the table: each name through lookup, then through fallback when that
// answers null; a name neither knows stays null.
void resolveGLFunctions(glProcLookupFn lookup, glProcLookupFn fallback);
// The version check of loadGLEntryPoints.
int checkGLVersion(int major, int minor);
// loadGLEntryPoints under the process-wide once-only guard.
void loadGLEntryPointsOnce();
// How often the table was filled through loadGLEntryPointsOnce (0 or 1).
int glEntryPointLoadCount();

// The table as data: number of entries, name and current pointer of one.
int glNumEntryPoints();
const char* glEntryPointName(int index);
void* glEntryPointAddress(int index);

}  // namespace _priv
}  // namespace Oryol
