// A stand-in for the CUDA driver library with every entry point of the
// driver table, except cuCtxGetDevice when FAKE_CUDA_WITHOUT_GET_DEVICE is
// defined. Push, pop and get-current keep a context stack per thread, as
// the driver does; the other functions only answer 0.
#include <vector>

namespace {
thread_local std::vector<void*> contexts;
}

extern "C" {
#define FAKE(name) \
  int name() { return 0; }
FAKE(cuInit)
FAKE(cuDeviceGetCount)
FAKE(cuDeviceGet)
FAKE(cuDeviceGetName)
FAKE(cuDeviceComputeCapability)
FAKE(cuCtxCreate_v2)
FAKE(cuCtxSetLimit)
int cuCtxPushCurrent_v2(void* context) {
  contexts.push_back(context);
  return 0;
}
int cuCtxPopCurrent_v2(void** context) {
  void* top = nullptr;
  if (!contexts.empty()) {
    top = contexts.back();
    contexts.pop_back();
  }
  if (context) *context = top;
  return 0;
}
int cuCtxGetCurrent(void** context) {
  if (context) *context = contexts.empty() ? nullptr : contexts.back();
  return 0;
}
FAKE(cuCtxSetCurrent)
#ifndef FAKE_CUDA_WITHOUT_GET_DEVICE
FAKE(cuCtxGetDevice)
#endif
FAKE(cuCtxDestroy_v2)
FAKE(cuMemAlloc_v2)
FAKE(cuMemFree_v2)
FAKE(cuMemcpy2D_v2)
FAKE(cuGetErrorName)
FAKE(cuGetErrorString)
}
