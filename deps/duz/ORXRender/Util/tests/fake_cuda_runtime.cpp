// A stand-in for the CUDA runtime library with every entry point of the
// runtime table; the functions only answer 0.
extern "C" {
#define FAKE(name) \
  int name() { return 0; }
FAKE(cudaGraphicsUnregisterResource)
FAKE(cudaGraphicsGLRegisterImage)
FAKE(cudaGraphicsMapResources)
FAKE(cudaGraphicsSubResourceGetMappedArray)
FAKE(cudaGraphicsResourceGetMappedPointer)
FAKE(cudaMalloc)
FAKE(cudaMemcpy2DToArray)
FAKE(cudaMemcpy2DFromArray)
FAKE(cudaGraphicsUnmapResources)
FAKE(cudaCreateTextureObject)
FAKE(cudaDestroyTextureObject)
FAKE(cudaGetDeviceProperties)
FAKE(cudaMemGetInfo)
}
