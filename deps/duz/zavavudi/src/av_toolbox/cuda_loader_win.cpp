// Windows: the CUDA driver library is "nvcuda.dll". Built only on Windows.
#include <windows.h>

#include <cstdio>

#include "cuda_loader.h"

namespace cor {
namespace cudadrv {
namespace {

// The looked-up address goes straight into the slot, so a missing entry point leaves a null there
// besides the false result.
template <typename F>
bool LoadSymbol(HMODULE lib, const char* name, F* fn) {
  *fn = reinterpret_cast<F>(GetProcAddress(lib, name));
  if (!*fn) {
    std::fprintf(stderr, "Cannot load %s\n", name);
    return false;
  }
  return true;
}

}  // namespace

// The lookups stop at the first missing entry point, leaving later slots untouched. The library
// handle is not released after success, because the stored pointers are valid only while the
// library stays loaded.
int LoadFunctions(Functions* t) {
  HMODULE lib = LoadLibraryA("nvcuda.dll");
  if (!lib) {
    std::fprintf(stderr, "Cannot load %s\n", "nvcuda.dll");
    return -1;
  }
  if (!LoadSymbol(lib, "cuInit", &t->cuInit) ||
      !LoadSymbol(lib, "cuCtxPushCurrent_v2", &t->cuCtxPushCurrent_v2) ||
      !LoadSymbol(lib, "cuCtxPopCurrent_v2", &t->cuCtxPopCurrent_v2) ||
      !LoadSymbol(lib, "cuMemcpy2D_v2", &t->cuMemcpy2D_v2) ||
      !LoadSymbol(lib, "cuGetErrorString", &t->cuGetErrorString)) {
    return -1;
  }
  return 0;
}

}  // namespace cudadrv
}  // namespace cor
