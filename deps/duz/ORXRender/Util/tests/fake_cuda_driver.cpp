// A stand-in for the CUDA driver library with every entry point of the
// driver table, except cuCtxGetDevice when FAKE_CUDA_WITHOUT_GET_DEVICE is
// defined. Every function answers 0. The context functions keep a little
// state so that callers' context steps can be checked: a stack of current
// contexts per thread, as the driver keeps (cuCtxCreate_v2 hands out a new
// handle and pushes it, push, pop and get-current work on the calling
// thread's stack), and counts of created and destroyed contexts, which
// fake_cuda_counts reports.
#include <algorithm>
#include <atomic>
#include <vector>

namespace {
std::atomic<int> created{0}, destroyed{0};
thread_local std::vector<void*> contexts;
char handles[1024];
}  // namespace

extern "C" {
__attribute__((visibility("default"))) void fake_cuda_counts(int* c, int* d) {
  *c = created.load();
  *d = destroyed.load();
}
int cuCtxCreate_v2(void** context, unsigned int, int) {
  const int n = created.fetch_add(1);
  *context = &handles[n % 1024];
  contexts.push_back(*context);
  return 0;
}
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
int cuCtxDestroy_v2(void* context) {
  contexts.erase(std::remove(contexts.begin(), contexts.end(), context), contexts.end());
  destroyed.fetch_add(1);
  return 0;
}
#define FAKE(name) \
  int name() { return 0; }
FAKE(cuInit)
FAKE(cuDeviceGetCount)
FAKE(cuDeviceGet)
FAKE(cuDeviceGetName)
FAKE(cuDeviceComputeCapability)
FAKE(cuCtxSetLimit)
FAKE(cuCtxSetCurrent)
#ifndef FAKE_CUDA_WITHOUT_GET_DEVICE
FAKE(cuCtxGetDevice)
#endif
FAKE(cuMemAlloc_v2)
FAKE(cuMemFree_v2)
FAKE(cuMemcpy2D_v2)
FAKE(cuGetErrorName)
FAKE(cuGetErrorString)
}
