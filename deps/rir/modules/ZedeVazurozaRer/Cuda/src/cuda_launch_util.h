// Shared host-side steps of the stitching CUDA launchers: device matrices as
// kernel headers, input checks, and checked launch and synchronisation
// results (each failure logged with the launcher's name).
#pragma once

#include <cuda_runtime_api.h>

#include "Cuda/cuda_kernel_rules.h"
#include "cumat/cumat.h"

namespace cor::cuda_launch {

// The kernel header of a device matrix, element type T.
template <class T>
cuda_rules::Img<T> img(const rir::CUMat& m) {
  if (m.empty() || m.data() == nullptr) return cuda_rules::Img<T>();
  return cuda_rules::Img<T>(m.rows(), m.cols(), reinterpret_cast<T*>(m.data()),
                            static_cast<size_t>(m.step()));
}

// m holds device memory of `type` with at least rows × cols elements (a
// negative bound is not checked); otherwise logs and returns false.
bool usable(const char* fn, const char* what, const rir::CUMat& m, int type, int rows = -1,
            int cols = -1);

// The launch result of `kernel`; 0, or −1 after a log line.
int launched(const char* fn, const char* kernel);

// Waits for the device; 0, or −1 after a log line.
int synchronised(const char* fn);

// Grid of ⌈n / block⌉ blocks.
inline unsigned blocks(int n, int block) { return static_cast<unsigned>((n + block - 1) / block); }

}  // namespace cor::cuda_launch
