/*
 * Turns CUDA status codes into one logged error line and lets the caller carry on; freeing reports
 * the same way, and null is skipped.
 */
#include "cumat/util_cuda.h"

#include <cstdio>

#include "llog/llog.h"

namespace rir {

void HandleError(cudaError_t error, const char* file, int line) {
  if (error == cudaSuccess) return;
  char text[512];
  std::snprintf(text, sizeof(text), "%s in %s at line %d\n", cudaGetErrorString(error), file, line);
  // Clears the error the runtime remembers, so a later cudaGetLastError does not report it again.
  cudaGetLastError();
  LLOG(ERROR) << text;
}

void ReleaseDeviceMemory(void* data, const char* file, int line) {
  if (data != nullptr) HandleError(cudaFree(data), file, line);
}

}  // namespace rir
