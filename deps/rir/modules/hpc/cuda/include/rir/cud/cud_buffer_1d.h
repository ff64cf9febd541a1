// A block of CUDA device memory or pinned host memory.
#pragma once

#include <cuda_runtime_api.h>

#include <cstdint>

#include "rir/cud/cud_error.h"
#include "rir/status.h"

namespace rir {
namespace cud {

class CudBuffer1D {
 public:
  CudBuffer1D() = default;
  ~CudBuffer1D() { FreeBufferMemory(data_, host_); }
  CudBuffer1D(const CudBuffer1D&) = delete;
  CudBuffer1D& operator=(const CudBuffer1D&) = delete;

  // `hostFlags` are cudaHostAlloc's flags; they matter only for host memory.
  Status Create(uint32_t size, bool host, uint32_t hostFlags = 0) {
    if (host)
      CUD_RETURN_IF_ERROR(cudaHostAlloc(&data_, size, hostFlags), "cudaMallocHost", VERBOSE);
    else
      CUD_RETURN_IF_ERROR(cudaMalloc(&data_, size), "cudaMalloc", VERBOSE);
    size_ = size;
    host_ = host;
    return Status();
  }

  // Copies size() bytes from `source` into the device block.
  Status Upload(const void* source, bool synchronous, cudaStream_t stream) {
    if (host_) return Status(kCudaError, "cuda host memeor needn't upload");
    if (synchronous)
      CUD_RETURN_IF_ERROR(cudaMemcpy(data_, source, size_, cudaMemcpyHostToDevice), "cudaMemcpy",
                          ERROR);
    else
      CUD_RETURN_IF_ERROR(cudaMemcpyAsync(data_, source, size_, cudaMemcpyHostToDevice, stream),
                          "cudaMemcpyAsync", ERROR);
    return Status();
  }

  void* data() const { return data_; }
  uint32_t size() const { return size_; }
  bool host() const { return host_; }

 private:
  void* data_ = nullptr;
  uint32_t size_ = 0;
  bool host_ = false;
};

}  // namespace cud
}  // namespace rir
