/*
 * Owns one CUDA stream: Create fills stream_, the queries read it, and the destructor destroys it
 * if it exists.
 */
#include "rir/cud/cud_stream.h"

#include "rir/cud/cud_error.h"

namespace rir {
namespace cud {

CudStream::~CudStream() {
  if (stream_ != nullptr) cudaStreamDestroy(stream_);
}

Status CudStream::Create(int32_t priority, uint32_t flags) {
  // A negative priority takes the plain call, and flags then go unused.
  if (priority < 0)
    CUD_RETURN_IF_ERROR(cudaStreamCreate(&stream_), "cudaStreamCreate", ERROR);
  else
    CUD_RETURN_IF_ERROR(cudaStreamCreateWithPriority(&stream_, flags, priority), "cudaStreamCreate",
                        ERROR);
  return Status();
}

Status CudStream::PriorityRange(int32_t& greatest, int32_t& least) {
  int lo = 0;
  int hi = 0;
  CUD_RETURN_IF_ERROR(cudaDeviceGetStreamPriorityRange(&lo, &hi),
                      "cudaDeviceGetStreamPriorityRange", ERROR);
  // The outputs are written only after success; CUDA reports the least priority first.
  least = lo;
  greatest = hi;
  return Status();
}

// False covers both unfinished work and an error.
bool CudStream::Query() const { return cudaStreamQuery(stream_) == cudaSuccess; }

int32_t CudStream::Priority() const {
  int priority = -1;
  cudaStreamGetPriority(stream_, &priority);
  return priority;
}

uint32_t CudStream::Flags() const {
  unsigned int flags = 0;
  cudaStreamGetFlags(stream_, &flags);
  return flags;
}

}  // namespace cud
}  // namespace rir
