#pragma once
// Platform seam: finding GL entry points. One implementation file per OS
// (glProcLookup_linux.cpp, glProcLookup_win.cpp).
namespace Oryol {
namespace _priv {

using glProc = void (*)();
// Looks a name up; null when unknown.
using glProcLookupFn = glProc (*)(const char* name);

// The current context's own look-up (the driver's).
glProc glLookupContextProc(const char* name);
// The system OpenGL library's exported symbol (opened while the table fills).
glProc glLookupLibraryProc(const char* name);
// Opens and releases the system OpenGL library for glLookupLibraryProc.
bool glOpenSystemLibrary();
void glCloseSystemLibrary();

}  // namespace _priv
}  // namespace Oryol
