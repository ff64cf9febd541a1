/*
 * Checks device matrices and collects CUDA runtime errors, turning each failure into one log line
 * and a false or −1 result.
 */
#include "cuda_launch_util.h"

#include "llog/llog.h"

namespace cor::cuda_launch {

bool usable(const char* fn, const char* what, const rir::CUMat& m, int type, int rows, int cols) {
  if (m.empty() || m.data() == nullptr) {
    LLOG(ERROR) << fn << ": " << what << " holds no device memory";
    return false;
  }
  if (m.type() != type) {
    LLOG(ERROR) << fn << ": " << what << " has type " << m.type() << ", expected " << type;
    return false;
  }
  // Bounds are minimums: a larger matrix passes, and a negative bound skips its axis.
  if ((rows >= 0 && m.rows() < rows) || (cols >= 0 && m.cols() < cols)) {
    LLOG(ERROR) << fn << ": " << what << " of " << m.cols() << " x " << m.rows()
                << " is smaller than " << cols << " x " << rows;
    return false;
  }
  return true;
}

int launched(const char* fn, const char* kernel) {
  // This call also resets the runtime's error, so an earlier uncollected failure would be reported
  // under this kernel's name.
  const cudaError_t e = cudaGetLastError();
  if (e == cudaSuccess) return 0;
  LLOG(ERROR) << fn << ": " << kernel << " did not launch: " << cudaGetErrorString(e);
  return -1;
}

int synchronised(const char* fn) {
  const cudaError_t e = cudaDeviceSynchronize();
  if (e == cudaSuccess) return 0;
  LLOG(ERROR) << fn << ": device synchronisation failed: " << cudaGetErrorString(e);
  return -1;
}

}  // namespace cor::cuda_launch
