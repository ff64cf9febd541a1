// Owner of one CUDA stream.
#pragma once

#include <cuda_runtime_api.h>

#include <cstdint>

#include "rir/status.h"

namespace rir {
namespace cud {

class CudStream {
 public:
  CudStream() = default;
  ~CudStream();
  CudStream(const CudStream&) = delete;
  CudStream& operator=(const CudStream&) = delete;

  // A negative priority creates a plain stream (flags unused); otherwise a
  // stream with that priority and the flags.
  Status Create(int32_t priority, uint32_t flags);
  // Least priority into `least`, greatest (numerically lowest) into `greatest`.
  static Status PriorityRange(int32_t& greatest, int32_t& least);
  // True when every queued piece of work is done; false while pending and on errors.
  bool Query() const;
  int32_t Priority() const;
  uint32_t Flags() const;

  cudaStream_t stream() const { return stream_; }

 private:
  cudaStream_t stream_ = nullptr;
};

}  // namespace cud
}  // namespace rir
