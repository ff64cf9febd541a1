/*
 * Fills tables of CUDA entry points from libraries opened at run time. LoadCudaOnce runs both
 * loads under the user's once-flag; each goes through the load template, which opens a library and
 * has a resolver look up its entries. A load that fails closes its library again, while freeing a
 * finished table leaves the library open.
 */
#include "Util/CudaLibraries.h"

#include <cstdio>
#include <new>
#include <string>

#include "llog/llog.h"

namespace orxrender {

#ifdef _WIN32
// The closing null is what ends the search in load.
const char* const kCudaDriverLibraryNames[] = {"nvcuda.dll", nullptr};
const char* const kCudaRuntimeLibraryNames[] = {"cudart64_80.dll", nullptr};
#else
const char* const kCudaDriverLibraryNames[] = {"libcuda.so.1", nullptr};
// The unversioned name, then the versioned one of the toolkit the tree was
// built with.
const char* const kCudaRuntimeLibraryNames[] = {"libcudart.so",
#ifdef ORXRENDER_CUDART_SONAME
                                                ORXRENDER_CUDART_SONAME,
#endif
                                                nullptr};
#endif

namespace {

// Closes the library as well as deleting the table, so pointers copied out of the table must not
// be used afterwards.
template <typename Table>
void unload(Table*& table) {
  if (!table) return;
  knife::FreeLibrary(table->module);
  delete table;
  table = nullptr;
}

// The list needs at least one name, since names[0] goes into a std::string and is what the message
// reports if no library opens. The first library that opens is final: if it lacks an entry, later
// names are not tried.
template <typename Table, typename Resolve>
int load(Table*& table, const char* const* names, Resolve resolve) {
  unload(table);
  table = new (std::nothrow) Table();
  if (!table) return -1;
  std::string failing = names[0];
  for (const char* const* n = names; *n; n++) {
    table->module = knife::LoadLibraryByName(*n);
    if (table->module) break;
  }
  if (table->module) {
    const char* missing = resolve(*table);
    if (!missing) return 0;
    failing = missing;
  }
  std::fprintf(stderr, "Cannot load %s\n", failing.c_str());
  unload(table);
  return -1;
}

// Expands to one lookup per entry; for cuInit it fills t.cuInit from the symbol "cuInit" and
// returns that name if the symbol is missing, which ends the resolver at the first gap.
#define ORXRENDER_CUDA_RESOLVE(name, result, args)                                       \
  t.name = reinterpret_cast<decltype(t.name)>(knife::LibrarySymbol(t.module, #name)); \
  if (!t.name) return #name;

// Needs t.module to be set; null means that all entries were found.
const char* resolveDriver(CudaDriverFunctions& t) {
  ORXRENDER_CUDA_DRIVER_ENTRIES(ORXRENDER_CUDA_RESOLVE)
  return nullptr;
}

const char* resolveRuntime(CudaRuntimeFunctions& t) {
  ORXRENDER_CUDA_RUNTIME_ENTRIES(ORXRENDER_CUDA_RESOLVE)
  return nullptr;
}

#undef ORXRENDER_CUDA_RESOLVE

}  // namespace

int LoadCudaDriverFunctions(CudaDriverFunctions*& table, const char* const* libraries) {
  return load(table, libraries, resolveDriver);
}

int LoadCudaRuntimeFunctions(CudaRuntimeFunctions*& table, const char* const* libraries) {
  return load(table, libraries, resolveRuntime);
}

void FreeCudaDriverFunctions(CudaDriverFunctions*& table) {
  delete table;
  table = nullptr;
}

void FreeCudaRuntimeFunctions(CudaRuntimeFunctions*& table) {
  delete table;
  table = nullptr;
}

CudaLibraries::~CudaLibraries() {
  FreeCudaDriverFunctions(driver);
  FreeCudaRuntimeFunctions(runtime);
}

void LoadCudaOnce(CudaLibraries& user) { LoadCudaOnce(user, kCudaDriverLibraryNames, kCudaRuntimeLibraryNames); }

void LoadCudaOnce(CudaLibraries& user, const char* const* driverLibraries, const char* const* runtimeLibraries) {
  // A failed load returns -1 rather than throwing, so it also uses up the flag: later calls do not
  // retry, even with other names. The runtime is tried even when the driver failed.
  std::call_once(user.once, [&] {
    const int driver = LoadCudaDriverFunctions(user.driver, driverLibraries);
    LLOG(INFO) << "load cuda result: " << driver;
    const int runtime = LoadCudaRuntimeFunctions(user.runtime, runtimeLibraries);
    LLOG(INFO) << "load cuda runtime result: " << runtime;
  });
}

}  // namespace orxrender
