// The OpenCL runtime loader and the entry table.

#include "rir/opencl_core.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "opencl_platform.h"

namespace rir {

// The parameters have been moved from by the time the body runs, so the text is formatted from the
// members. snprintf cuts a long message to the buffer and keeps it terminated, while the members
// hold the full strings.
CLException::CLException(std::string message_, std::string file_, int32_t line_,
                         std::string function_)
    : message(std::move(message_)), file(std::move(file_)), line(line_),
      function(std::move(function_)) {
  std::memset(text, 0, sizeof(text));
  std::snprintf(text, sizeof(text), "msg:%s file:%s line:%d func:%s", message.c_str(),
                file.c_str(), line, function.c_str());
}

namespace {

// Written once, inside LoadRuntime under g_load_once. If that load fails it stays null for the
// life of the process, as there is no second attempt.
void* g_library = nullptr;
bool g_tried = false;
std::once_flag g_load_once;

void Out(const char* format, const char* value) {
  std::fprintf(stdout, format, value);
  std::fflush(stdout);
}

void Err(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

// RIR_OPENCL_RUNTIME set to "disabled" skips loading altogether; any other value is tried first as
// a library name, with the search list as fallback.
void LoadRuntime() {
  const char* requested = std::getenv("RIR_OPENCL_RUNTIME");
  const bool disabled = requested && std::strcmp(requested, "disabled") == 0;
  void* library = nullptr;

  if (requested && !disabled) {
    library = ocl_platform::OpenLibrary(requested, nullptr);
    if (library) Out("load user set [%s] success!\n", requested);
  }
  if (!library && !disabled) {
    if (requested) Err("Failed to load RIR_OPENCL_RUNTIME\n");
    for (const char* const* name = ocl_platform::RuntimeSearchList(); *name; ++name) {
      int32_t code = 0;
      library = ocl_platform::OpenLibrary(*name, &code);
      if (library) {
        Out("load [%s] success!\n", *name);
        break;
      }
      std::fprintf(stderr, "load [%s] error! %d\n", *name, code);
      std::fflush(stderr);
    }
  }
  if (disabled) Err("Failed to load opencl lib, opencl is forbidden\n");

  // The symbol check follows the search, so the first library that opens is the only one examined;
  // if it fails the check, the load ends with no library.
  if (library) {
    // clEnqueueReadBufferRect arrived with OpenCL 1.1.
    if (!ocl_platform::LibrarySymbol(library, "clEnqueueReadBufferRect")) {
      Err("Failed to load OpenCL runtime (expected version 1.1+)\n");
      ocl_platform::CloseLibrary(library);
      library = nullptr;
    }
  } else if (requested && !disabled) {
    Err("Failed to load OpenCL runtime\n");
  }
  g_library = library;
  g_tried = true;
}

// One resolver stub per entry: resolve, then forward the call unchanged.
template <int32_t Index, typename Fn>
struct ResolverStub;

// Matching on the function pointer type splits it into result and parameters, which gives Call the
// same signature and calling convention as the entry it stands in for.
template <int32_t Index, typename R, typename... Args>
struct ResolverStub<Index, R(CL_API_CALL*)(Args...)> {
  static R CL_API_CALL Call(Args... args) {
    // Resolving also overwrites the slot, so later calls through it go straight to the runtime. A
    // failed lookup throws, so fn is never null here.
    auto fn = reinterpret_cast<R(CL_API_CALL*)(Args...)>(OpenclResolveEntry(Index));
    return fn(args...);
  }
};

}  // namespace

// Defines one function pointer per entry, named like the API function and starting at its stub.
// Callers use it as an ordinary function, and the runtime is not loaded until the first such call.
#define RIR_OPENCL_DEFINE_SLOT(index, name) \
  decltype(&::name) name = &ResolverStub<index, decltype(&::name)>::Call;
RIR_OPENCL_ENTRIES(RIR_OPENCL_DEFINE_SLOT)
#undef RIR_OPENCL_DEFINE_SLOT

void* OpenclLoadSymbol(const char* name) {
  // Concurrent first callers wait here until the load is finished, so g_library is settled before
  // it is read.
  std::call_once(g_load_once, LoadRuntime);
  if (!g_library) return nullptr;
  return ocl_platform::LibrarySymbol(g_library, name);
}

void* OpenclResolveEntry(int32_t index) {
  const char* name = nullptr;
  void* address = nullptr;
  switch (index) {
#define RIR_OPENCL_RESOLVE_CASE(idx, fn)                        \
  case idx:                                                     \
    name = #fn;                                                 \
    address = OpenclLoadSymbol(name);                           \
    if (address) fn = reinterpret_cast<decltype(&::fn)>(address); \
    break;
    RIR_OPENCL_ENTRIES(RIR_OPENCL_RESOLVE_CASE)
#undef RIR_OPENCL_RESOLVE_CASE
    default:
      break;
  }
  if (!address) {
    // An index outside the table leaves name null, so the exception carries the number in place of
    // a function name.
    throw CLException("OpenCL function is not available", __FILE__, __LINE__,
                      name ? name : std::to_string(index));
  }
  return address;
}

// Every table entry expands to "+1", so three entries would read 0 +1 +1 +1 = 3.
int32_t OpenclEntryCount() {
#define RIR_OPENCL_COUNT(index, name) +1
  return 0 RIR_OPENCL_ENTRIES(RIR_OPENCL_COUNT);
#undef RIR_OPENCL_COUNT
}

}  // namespace rir
