// A stand-in for the CUDA driver library with every entry point of the
// driver table, except cuCtxGetDevice when FAKE_CUDA_WITHOUT_GET_DEVICE is
// defined. Every function answers 0. The context functions keep a little
// state so that callers' context steps can be checked: cuCtxCreate_v2 hands
// out a new handle and makes it current on the calling thread,
// cuCtxPopCurrent_v2 and cuCtxGetCurrent read (and pop clears) that thread's
// current context, cuCtxDestroy_v2 counts; fake_cuda_counts reports them.
#include <atomic>

namespace {
std::atomic<int> created{0}, destroyed{0};
thread_local void* current = nullptr;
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
  current = *context;
  return 0;
}
int cuCtxPopCurrent_v2(void** context) {
  if (context) *context = current;
  current = nullptr;
  return 0;
}
int cuCtxGetCurrent(void** context) {
  *context = current;
  return 0;
}
int cuCtxDestroy_v2(void* context) {
  if (current == context) current = nullptr;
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
FAKE(cuCtxPushCurrent_v2)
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
