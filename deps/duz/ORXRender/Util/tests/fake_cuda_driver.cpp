// A stand-in for the CUDA driver library with every entry point of the
// driver table, except cuCtxGetDevice when FAKE_CUDA_WITHOUT_GET_DEVICE is
// defined. The functions only answer 0.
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
FAKE(cuCtxPushCurrent_v2)
FAKE(cuCtxPopCurrent_v2)
FAKE(cuCtxGetCurrent)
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
