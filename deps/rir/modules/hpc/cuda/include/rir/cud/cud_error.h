// How every wrapper of rir::cud reports a failed CUDA runtime call: one log
// line "cuda error <code> :<description> <label>" and a status of code -70
// whose message is "<description> <label>".
#pragma once

#include <cuda_runtime_api.h>

#include <cstdint>
#include <string>

#include "llog/llog.h"
#include "rir/status.h"

namespace rir {
namespace cud {

// The runtime's description of a CUDA error code.
std::string ErrorString(int32_t code);

// Writes the failure line (base name `file`, at `severity`) and returns the
// -70 status. The caller's later steps do not run.
Status ReportCudaError(int32_t code, const char* label, const char* file, int line,
                       int32_t severity);

// Frees a buffer's memory: cudaFreeHost for pinned host memory, else
// cudaFree; nothing for null. Results are not looked at.
inline void FreeBufferMemory(void* data, bool host) {
  if (data == nullptr) return;
  if (host)
    cudaFreeHost(data);
  else
    cudaFree(data);
}

}  // namespace cud
}  // namespace rir

// Returns from the calling function with the -70 status when `call` fails.
#define CUD_RETURN_IF_ERROR(call, label, severity)                                      \
  do {                                                                                 \
    const cudaError_t cud_err_ = (call);                                               \
    if (cud_err_ != cudaSuccess)                                                       \
      return ::rir::cud::ReportCudaError(static_cast<int32_t>(cud_err_), (label),      \
                                         LLOG_FILE, __LINE__, LLOG_##severity);        \
  } while (0)
