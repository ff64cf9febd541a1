// The CUDA driver and runtime through dlopen.
#include "utilities/cuda_context.h"

#include <cstdio>
#include <dlfcn.h>
#include <new>

#include "llog/llog.h"

#ifndef ATELIER_CUDART_SONAME
#define ATELIER_CUDART_SONAME ""
#endif

namespace atelier {
namespace {

void* openFirst(const std::vector<std::string>& names) {
  for (const std::string& name : names)
    if (void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) return library;
  return nullptr;
}

// A table that failed to load goes with its library.
template <class Table>
void releaseTable(std::unique_ptr<Table>& table) {
  if (table == nullptr) return;
  if (table->library) dlclose(table->library);
  table.reset();
}

// Loads the library and looks the functions up in order; on the first
// failure writes "Cannot load " and its name to standard error, releases the
// table and returns -1.
template <class Table, class Lookup>
int loadTable(std::unique_ptr<Table>& table, const std::vector<std::string>& names, Lookup lookUpAll) {
  releaseTable(table);
  table.reset(new (std::nothrow) Table());
  if (table == nullptr) return -1;
  table->library = openFirst(names);
  const char* missing = nullptr;
  if (table->library == nullptr)
    missing = names.empty() ? "" : names.front().c_str();
  else
    missing = lookUpAll(*table);
  if (missing == nullptr) return 0;
  std::fprintf(stderr, "Cannot load %s\n", missing);
  std::fflush(stderr);
  releaseTable(table);
  return -1;
}

// The name of the first function that is missing, or null.
#define ATELIER_CUDA_LOOKUP(name, type)                                       \
  table.name = reinterpret_cast<decltype(table.name)>(dlsym(table.library, #name)); \
  if (table.name == nullptr) return #name;

const char* lookUpDriver(CudaDriverTable& table) {
  using namespace cuda;
  ATELIER_CUDA_DRIVER_FUNCTIONS(ATELIER_CUDA_LOOKUP)
  return nullptr;
}

const char* lookUpRuntime(CudaRuntimeTable& table) {
  using namespace cuda;
  ATELIER_CUDA_RUNTIME_FUNCTIONS(ATELIER_CUDA_LOOKUP)
  return nullptr;
}
#undef ATELIER_CUDA_LOOKUP

constexpr unsigned int kBlockingSync = 4;  // CU_CTX_SCHED_BLOCKING_SYNC

}  // namespace

CudaContext::LibraryNames CudaContext::defaultLibraryNames() {
  LibraryNames names;
  names.driver = {"libcuda.so.1"};
  if (ATELIER_CUDART_SONAME[0] != '\0') names.runtime.push_back(ATELIER_CUDART_SONAME);
  names.runtime.push_back("libcudart.so");
  return names;
}

CudaContext::CudaContext() : CudaContext(defaultLibraryNames()) {}

CudaContext::CudaContext(const LibraryNames& names) {
  const int driverResult = loadTable(driver_, names.driver, lookUpDriver);
  LLOG(INFO) << "Load CUDA result: " << driverResult;
  const int runtimeResult = loadTable(runtime_, names.runtime, lookUpRuntime);
  LLOG(INFO) << "Load CUDA runtime result: " << runtimeResult;
  createContext();
}

CudaContext::~CudaContext() {
  // The tables go with the context (unique_ptr members); their libraries
  // stay loaded for the rest of the process, as other contexts and the
  // driver's own threads may still run code of theirs.
  if (context_ != nullptr && driver_ != nullptr) driver_->cuCtxDestroy_v2(context_);
  context_ = nullptr;
}

void CudaContext::createContext() {
  if (driver_ == nullptr || runtime_ == nullptr) return;
  if (driver_->cuInit(0) != 0) {
    LLOG(ERROR) << "Could not initialize the CUDA driver API";
    return;
  }
  cuda::CUdevice device = 0;
  if (driver_->cuDeviceGet(&device, 0) != 0) {
    LLOG(ERROR) << "Could not get the device number";
    return;
  }
  cuda::CUcontext context = nullptr;
  const cuda::CUresult created = driver_->cuCtxCreate_v2(&context, kBlockingSync, device);
  if (created != 0) {
    LLOG(ERROR) << "create CUDA context failed: " << created;
    return;
  }
  context_ = context;
  cuda::CUcontext popped = nullptr;
  driver_->cuCtxPopCurrent_v2(&popped);
  valid_ = true;
}

}  // namespace atelier
