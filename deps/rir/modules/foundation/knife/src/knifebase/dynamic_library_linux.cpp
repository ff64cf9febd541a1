/*
 * Loads shared libraries through dlopen, with null names and handles tolerated.
 */
#include <dlfcn.h>

#include "knifebase/DynamicLibrary.h"

namespace knife {

// RTLD_NOW makes unresolved functions fail the load here instead of at a later call.
LibraryHandle LoadLibraryByName(const char* name) { return name ? dlopen(name, RTLD_NOW | RTLD_LOCAL) : nullptr; }

void* LibrarySymbol(LibraryHandle library, const char* name) {
  return library && name ? dlsym(library, name) : nullptr;
}

void FreeLibrary(LibraryHandle library) {
  if (library) dlclose(library);
}

}  // namespace knife
