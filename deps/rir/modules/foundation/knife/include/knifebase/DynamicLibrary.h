// Loading a shared library by name at run time and finding its symbols.
//
// One implementation per platform: dynamic_library_linux.cpp (dlopen, the
// name as the dynamic linker looks it up) and dynamic_library_win.cpp
// (LoadLibraryA). Loading an already loaded library only raises its
// reference count; each successful load is paired with one FreeLibrary.
#pragma once

namespace knife {

using LibraryHandle = void*;

// Null when the library cannot be loaded.
LibraryHandle LoadLibraryByName(const char* name);
// Null when the library has no such symbol (or the handle is null).
void* LibrarySymbol(LibraryHandle library, const char* name);
// Null is ignored.
void FreeLibrary(LibraryHandle library);

}  // namespace knife
