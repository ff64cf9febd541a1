/* A stand-in for the CUDA runtime library: every function the loader takes,
 * each answering an error (nothing here is ever called for real). */
#include <stddef.h>

#define FAKE(name) int name() { return 35; /* cudaErrorInsufficientDriver */ }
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
