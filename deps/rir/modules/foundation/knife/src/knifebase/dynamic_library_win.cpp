/*
 * Loads DLLs through the Win32 calls, with null names and handles tolerated, so the result of a
 * failed load can be passed on.
 */
#include <windows.h>

#include "knifebase/DynamicLibrary.h"

namespace knife {

LibraryHandle LoadLibraryByName(const char* name) {
  return name ? reinterpret_cast<LibraryHandle>(LoadLibraryA(name)) : nullptr;
}

void* LibrarySymbol(LibraryHandle library, const char* name) {
  if (!library || !name) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void FreeLibrary(LibraryHandle library) {
  // The leading "::" names the Win32 function, not this wrapper.
  if (library) ::FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace knife
