// The GPU matrix module's check of CUDA results.
#pragma once

#include <cuda_runtime_api.h>

namespace rir {

// On failure: one E line "<description> in <file> at line <line>\n" (at most
// 511 characters) and the runtime's last error cleared. Nothing is returned;
// the caller goes on with its next step.
void HandleError(cudaError_t error, const char* file, int line);

// Frees device memory through HandleError.
void ReleaseDeviceMemory(void* data, const char* file, int line);

}  // namespace rir

#define CUMAT_HANDLE_ERROR(call) ::rir::HandleError((call), __FILE__, __LINE__)
