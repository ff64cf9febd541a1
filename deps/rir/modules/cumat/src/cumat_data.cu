// Channel copy (with its kernel) and depth conversion of GPU matrices.
#include <cuda_runtime.h>

#include <cstdint>

#include "cumat/cumatimpl.h"
#include "cumat/util_cuda.h"
#include "llog/llog.h"
#include "npp/npp_lite.h"

namespace rir {

template <typename T>
__global__ void kernelCopyChannel(const void* src, uint64_t srcStep, uint8_t srcChannels, void* dst,
                                  uint64_t dstStep, uint8_t dstChannels, int width, int height,
                                  int srcChannel, int dstChannel) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x;
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= width || y >= height) return;
  const T* s = static_cast<const T*>(src) + (y * srcStep) / sizeof(T);
  T* d = static_cast<T*>(dst) + (y * dstStep) / sizeof(T);
  d[x * dstChannels + dstChannel] = s[x * srcChannels + srcChannel];
}

template __global__ void kernelCopyChannel<char>(const void*, uint64_t, uint8_t, void*, uint64_t,
                                                 uint8_t, int, int, int, int);
template __global__ void kernelCopyChannel<short>(const void*, uint64_t, uint8_t, void*, uint64_t,
                                                  uint8_t, int, int, int, int);
template __global__ void kernelCopyChannel<float>(const void*, uint64_t, uint8_t, void*, uint64_t,
                                                  uint8_t, int, int, int, int);
template __global__ void kernelCopyChannel<double>(const void*, uint64_t, uint8_t, void*, uint64_t,
                                                   uint8_t, int, int, int, int);

void CUMatImpl::copyTo(CUMatImpl& dst, int srcChannel, int dstChannel) const {
  if (cols != dst.cols || rows != dst.rows || (type & 7) != (dst.type & 7)) {
    LLOG(ERROR) << "size or depth not matching. ";
    return;
  }
  const int src_channels = channels();
  const int dst_channels = dst.channels();
  if (srcChannel < 0 || srcChannel >= src_channels || dstChannel < 0 ||
      dstChannel >= dst_channels) {
    LLOG(ERROR) << "incorrect channel ID. ";
    return;
  }
  const dim3 block(16, 16, 1);
  const dim3 grid((dst.cols + 15) / 16, (dst.rows + 15) / 16, 1);
  const uint64_t ss = static_cast<uint64_t>(step);
  const uint64_t ds = static_cast<uint64_t>(dst.step);
  const uint8_t sc = static_cast<uint8_t>(src_channels);
  const uint8_t dc = static_cast<uint8_t>(dst_channels);
  switch (elemSize() / src_channels) {
    case 1:
      kernelCopyChannel<char><<<grid, block>>>(data, ss, sc, dst.data, ds, dc, dst.cols, dst.rows,
                                               srcChannel, dstChannel);
      break;
    case 2:
      kernelCopyChannel<short><<<grid, block>>>(data, ss, sc, dst.data, ds, dc, dst.cols, dst.rows,
                                                srcChannel, dstChannel);
      break;
    case 4:
      kernelCopyChannel<float><<<grid, block>>>(data, ss, sc, dst.data, ds, dc, dst.cols, dst.rows,
                                                srcChannel, dstChannel);
      break;
    case 8:
      kernelCopyChannel<double><<<grid, block>>>(data, ss, sc, dst.data, ds, dc, dst.cols,
                                                 dst.rows, srcChannel, dstChannel);
      break;
    default:
      return;
  }
  CUMAT_HANDLE_ERROR(cudaGetLastError());
}

void CUMatImpl::convertTo(CUMatImpl& dst) const {
  if (cols != dst.cols || rows != dst.rows || channels() != dst.channels()) {
    LLOG(ERROR) << "channels/size not matching";
    return;
  }
  const int src_depth = depth();
  const int dst_type = dst.type;
  const bool dst_known = dst_type == CV_8UC1 || dst_type == CV_16UC1 || dst_type == CV_16SC1 ||
                         dst_type == CV_32FC1 || dst_type == CV_8UC3 || dst_type == CV_16UC3 ||
                         dst_type == CV_32FC3 || dst_type == CV_8UC4 || dst_type == CV_16UC4 ||
                         dst_type == CV_32FC4;
  // 16S destinations exist only from 8U.
  const bool supported = (src_depth == CV_8U || src_depth == CV_16U || src_depth == CV_32F) &&
                         dst_known && (dst_type != CV_16SC1 || src_depth == CV_8U);
  if (!supported) {
    LLOG(ERROR) << "unsupported depth" << src_depth;
    return;
  }
  const int dst_depth = dst.depth();
  if (dst_depth == src_depth) return;  // same depth: nothing to convert
  npl::Convert(src_depth, dst_depth, channels(), data, static_cast<int>(step), dst.data,
               static_cast<int>(dst.step), npl::Size{cols, rows}, 1);
}

}  // namespace rir
