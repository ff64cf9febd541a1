// The raw white-balance kernels: one thread per site, blocks of 16 × 16, the
// per-site rules of isp/white_balance_rules.h.
#include <opencv2/core/cuda_types.hpp>

#include "isp/raw_types.h"
#include "isp/white_balance.h"
#include "isp/white_balance_rules.h"
#include "llog/llog.h"

namespace rir::isp {

namespace {

template <bool Inverse>
__global__ void whiteBalanceKernel(cv::cuda::PtrStepSz<unsigned short> in, cv::cuda::PtrStepSz<unsigned short> out,
                                   unsigned int filter, float black, float white, float red, float green,
                                   float blue) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x;
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= in.cols || y >= in.rows) return;
  out(y, x) = rules::whiteBalanceAt(in(y, x), x, y, filter, black, white, red, green, blue, Inverse);
}
constexpr auto kernel_WhiteBalance = whiteBalanceKernel<false>;
constexpr auto kernel_InvWhiteBalance = whiteBalanceKernel<true>;

cv::cuda::PtrStepSz<unsigned short> view(const rir::CUMat& m) {
  return cv::cuda::PtrStepSz<unsigned short>(m.rows(), m.cols(), reinterpret_cast<unsigned short*>(m.data()),
                                             static_cast<size_t>(m.step()));
}

}  // namespace

namespace internal {

Status RawWhiteBalancingCUDA(const rir::CUMat& input, rir::CUMat& output, int32_t rawType, const float black[4],
                             float white, const float neutral[3], bool inverse, cudaStream_t stream) {
  if (black[0] != black[1]) {
    LLOG(WARNING) << "4-channel differnet black level for CUDA has not been implemented yet.";
  }
  if (input.empty() || output.empty() || input.type() != CV_16UC1 || output.type() != CV_16UC1) {
    LLOG(VERBOSE) << "input output data type not matched. ";
    return Status(kInvalidParam);
  }
  if (input.size() != output.size()) {
    LLOG(VERBOSE) << "output not initilized. ";
    return Status(kUninited);
  }
  uint32_t filter = 0;
  GetFilterFromRawType(rawType, filter);
  const dim3 threads(16, 16);
  const dim3 blocks(static_cast<unsigned>((input.cols() + 15) / 16), static_cast<unsigned>((input.rows() + 15) / 16));
  const auto kernel = inverse ? kernel_InvWhiteBalance : kernel_WhiteBalance;
  kernel<<<blocks, threads, 0, stream>>>(view(input), view(output), filter, black[0], white, neutral[0], neutral[1],
                                         neutral[2]);
  const cudaError_t e = cudaGetLastError();
  if (e != cudaSuccess) {
    LLOG(VERBOSE) << "cuda error: " << cudaGetErrorString(e);
    return Status(-1, cudaGetErrorString(e));
  }
  return Status(kOk);
}

}  // namespace internal

}  // namespace rir::isp
