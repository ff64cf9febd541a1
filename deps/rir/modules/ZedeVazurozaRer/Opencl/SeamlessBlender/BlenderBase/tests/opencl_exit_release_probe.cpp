// A stand-in for the OpenCL library, loaded by OpenCV in place of it
// (OPENCV_OPENCL_RUNTIME): every entry point comes from the real library,
// which this one links, except the releases of OpenCL objects. Once armed
// (cor_exit_probe_arm, called by an exit handler of the test), a release
// ends the process with code 3: an object was released during static
// destruction.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace {

std::atomic<bool> armed{false};

void* real(const char* name) {
  static void* library = dlopen("libOpenCL.so.1", RTLD_LAZY | RTLD_NOLOAD);
  return library ? dlsym(library, name) : nullptr;
}

int32_t release(const char* name, void* object) {
  if (armed.load()) {
    const char text[] = "an OpenCL object was released during static destruction: ";
    (void)!write(2, text, sizeof(text) - 1);
    (void)!write(2, name, std::strlen(name));
    (void)!write(2, "\n", 1);
    _exit(3);
  }
  using Release = int32_t (*)(void*);
  auto f = reinterpret_cast<Release>(real(name));
  return f ? f(object) : -30;  // CL_INVALID_VALUE
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void cor_exit_probe_arm() { armed.store(true); }

#define COR_PROBE_RELEASE(name) \
  __attribute__((visibility("default"))) int32_t name(void* o) { return release(#name, o); }
COR_PROBE_RELEASE(clReleaseKernel)
COR_PROBE_RELEASE(clReleaseProgram)
COR_PROBE_RELEASE(clReleaseMemObject)
COR_PROBE_RELEASE(clReleaseCommandQueue)
COR_PROBE_RELEASE(clReleaseContext)
COR_PROBE_RELEASE(clReleaseEvent)
COR_PROBE_RELEASE(clReleaseSampler)
#undef COR_PROBE_RELEASE

}  // extern "C"
