/*
 * Resolves the CUDA driver's functions at run time, so the program needs no link to the driver
 * library: the library is opened, then its symbols are looked up one by one into the table.
 */
#include <dlfcn.h>

#include <cstdio>

#include "cuda_loader.h"

namespace cor {
namespace cudadrv {

namespace {
constexpr const char* kCudaLibrary = "libcuda.so.1";

template <typename F>
bool LoadSymbol(void* lib, const char* name, F* fn) {
  *fn = reinterpret_cast<F>(dlsym(lib, name));
  if (!*fn) {
    std::fprintf(stderr, "Cannot load %s\n", name);
    return false;
  }
  return true;
}
}  // namespace

int LoadFunctions(Functions* t) {
  void* lib = dlopen(kCudaLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "Cannot load %s\n", kCudaLibrary);
    return -1;
  }
  // Kept loaded for the life of the process.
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
