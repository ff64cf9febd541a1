/*
 * Turns a CUDA result code into text, logs it under the caller's file and line, and returns the
 * same text with its label in a Status.
 */
#include "rir/cud/cud_error.h"

#include <cuda_runtime_api.h>

namespace rir {
namespace cud {

std::string ErrorString(int32_t code) {
  const char* text = cudaGetErrorString(static_cast<cudaError_t>(code));
  // A std::string cannot be built from a null pointer.
  return text != nullptr ? std::string(text) : std::string();
}

Status ReportCudaError(int32_t code, const char* label, const char* file, int line,
                       int32_t severity) {
  const std::string description = ErrorString(code);
  LogMessage(file, line, severity).stream()
      << "cuda error " << code << " :" << description << " " << label;
  return Status(kCudaError, description + " " + label);
}

}  // namespace cud
}  // namespace rir
