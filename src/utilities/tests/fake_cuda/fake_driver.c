/* A stand-in for the CUDA driver library: every function the loader takes,
 * with one device and a context stack of depth one. FAKE_WITHOUT_CTX_GET_DEVICE
 * leaves cuCtxGetDevice out; FAKE_INIT_FAILS makes cuInit fail. The test
 * reads the calls through fake_driver_state. */
#include <stddef.h>

static int g_context_object;
static void* g_current;
static int g_created, g_popped, g_destroyed, g_flags = -1;

int cuInit(unsigned int flags) {
  (void)flags;
#ifdef FAKE_INIT_FAILS
  return 3; /* CUDA_ERROR_NOT_INITIALIZED */
#else
  return 0;
#endif
}
int cuDeviceGetCount(int* count) { *count = 1; return 0; }
int cuDeviceGet(int* device, int ordinal) { *device = ordinal; return ordinal == 0 ? 0 : 101; }
int cuDeviceGetName(char* name, int size, int device) { (void)device; if (size > 0) name[0] = 0; return 0; }
int cuDeviceComputeCapability(int* major, int* minor, int device) { (void)device; *major = 8; *minor = 6; return 0; }
int cuCtxCreate_v2(void** context, unsigned int flags, int device) {
  (void)device;
  g_flags = (int)flags;
  ++g_created;
  *context = &g_context_object;
  g_current = *context;
  return 0;
}
int cuCtxSetLimit(int limit, size_t value) { (void)limit; (void)value; return 0; }
int cuCtxPushCurrent_v2(void* context) { g_current = context; return 0; }
int cuCtxPopCurrent_v2(void** context) {
  ++g_popped;
  if (context) *context = g_current;
  g_current = NULL;
  return 0;
}
int cuCtxGetCurrent(void** context) { *context = g_current; return 0; }
int cuCtxSetCurrent(void* context) { g_current = context; return 0; }
#ifndef FAKE_WITHOUT_CTX_GET_DEVICE
int cuCtxGetDevice(int* device) { *device = 0; return 0; }
#endif
int cuCtxDestroy_v2(void* context) { if (context == &g_context_object) ++g_destroyed; return 0; }
int cuMemAlloc_v2(unsigned long long* ptr, size_t size) { (void)size; *ptr = 0; return 2; }
int cuMemFree_v2(unsigned long long ptr) { (void)ptr; return 0; }
int cuMemcpy2D_v2(const void* copy) { (void)copy; return 0; }
int cuGetErrorName(int error, const char** name) { (void)error; *name = "CUDA_ERROR_FAKE"; return 0; }
int cuGetErrorString(int error, const char** text) { (void)error; *text = "fake"; return 0; }

/* What the loader did: contexts created, pops, destroys, the creation flags
 * and whether a context is still current. */
void fake_driver_state(int* created, int* popped, int* destroyed, int* flags, int* current) {
  *created = g_created;
  *popped = g_popped;
  *destroyed = g_destroyed;
  *flags = g_flags;
  *current = g_current != NULL;
}
