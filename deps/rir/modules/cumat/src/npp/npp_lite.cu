// Kernels of the image-primitive layer; the per-pixel arithmetic is in
// cumat/pixel_rules.h and shared with the host.
#include "npp/npp_lite.h"

#include <cuda_runtime.h>

#include <cstdint>

#include "cumat/pixel_rules.h"

namespace rir {
namespace npl {
namespace {

namespace px = rir::pixel;

constexpr int kBlock = 16;

dim3 GridFor(Size roi) {
  return dim3((roi.width + kBlock - 1) / kBlock, (roi.height + kBlock - 1) / kBlock, 1);
}

int LaunchResult() {
  const cudaError_t err = cudaGetLastError();
  return err == cudaSuccess ? kSuccess : -static_cast<int>(err);
}

template <typename T>
__device__ T* Row(void* base, int step, int y) {
  return reinterpret_cast<T*>(static_cast<char*>(base) + static_cast<size_t>(y) * step);
}
template <typename T>
__device__ const T* Row(const void* base, int step, int y) {
  return reinterpret_cast<const T*>(static_cast<const char*>(base) + static_cast<size_t>(y) * step);
}

// Calls f.template operator()<T>() for the depth code; false when unknown.
template <typename F>
bool ByDepth(int depth, F&& f) {
  switch (depth) {
    case 0:
      f(uint8_t{});
      return true;
    case 2:
      f(uint16_t{});
      return true;
    case 3:
      f(int16_t{});
      return true;
    case 5:
      f(float{});
      return true;
    default:
      return false;
  }
}

// ---- arithmetic ----

template <typename T, typename Op>
__global__ void ArithKernel(const void* a, int as, const void* b, int bs, void* d, int ds, int w,
                            int h, int channels, int sf, Op op) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x;
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= w || y >= h) return;
  const T* ra = Row<T>(a, as, y);
  const T* rb = Row<T>(b, bs, y);
  T* rd = Row<T>(d, ds, y);
  for (int c = 0; c < channels; ++c) {
    const int i = x * channels + c;
    rd[i] = op(ra[i], rb[i], sf);
  }
}

// ---- conversion ----

template <typename Ts, typename Td>
__global__ void ConvertKernel(const void* s, int ss, void* d, int ds, int w, int h, int channels) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x;
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= w || y >= h) return;
  const Ts* rs = Row<Ts>(s, ss, y);
  Td* rd = Row<Td>(d, ds, y);
  for (int c = 0; c < channels; ++c) rd[x * channels + c] = px::Convert<Ts, Td>(rs[x * channels + c]);
}

// ---- colour ----

template <typename T>
__global__ void SwapKernel(const void* s, int ss, void* d, int ds, int w, int h, int o0, int o1,
                           int o2) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x;
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= w || y >= h) return;
  const T* rs = Row<T>(s, ss, y) + x * 3;
  T* rd = Row<T>(d, ds, y) + x * 3;
  const T v0 = rs[o0], v1 = rs[o1], v2 = rs[o2];  // read first: src may be dst
  rd[0] = v0;
  rd[1] = v1;
  rd[2] = v2;
}

template <typename T>
__global__ void GrayKernel(const void* s, int ss, void* d, int ds, int w, int h, float w0, float w1,
                           float w2) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x;
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= w || y >= h) return;
  const T* rs = Row<T>(s, ss, y) + x * 3;
  Row<T>(d, ds, y)[x] = px::Gray<T>(rs[0], rs[1], rs[2], w0, w1, w2);
}

// ---- resize ----

template <typename T>
__global__ void ResizeKernel(const T* s, int ss, int sw, int sh, void* d, int ds, int dw, int dh,
                             int channels, int mode) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x;
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= dw || y >= dh) return;
  T* rd = Row<T>(d, ds, y);
  const float scaleX = float(sw) / float(dw);
  const float scaleY = float(sh) / float(dh);
  for (int c = 0; c < channels; ++c) {
    T v;
    if (mode == kInterNN) {
      const int sx = px::NearestIndex(x, 1.0 / (double(dw) / sw), sw);
      const int sy = px::NearestIndex(y, 1.0 / (double(dh) / sh), sh);
      v = px::At(s, size_t(ss), sx, sy, channels, c);
    } else if (mode == kInterSuper) {
      v = px::FromFloat<T>(px::ResizeArea(s, size_t(ss), sw, sh, channels, c, x, y,
                                          double(sw) / dw, double(sh) / dh));
    } else if (mode == kInterLanczos) {
      v = px::FromFloat<T>(
          px::ResizeLanczos(s, size_t(ss), sw, sh, channels, c, x, y, scaleX, scaleY));
    } else {
      v = px::FromFloat<T>(
          px::ResizeLinear(s, size_t(ss), sw, sh, channels, c, x, y, scaleX, scaleY));
    }
    rd[x * channels + c] = v;
  }
}

// ---- fixed-mask Gaussian ----

__constant__ float c_mask[px::kMaxFixedMask * px::kMaxFixedMask];

template <typename T>
__global__ void GaussMaskKernel(const T* s, int ss, int sw, int sh, void* d, int ds, int w, int h,
                                int channels, int size) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x;
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= w || y >= h) return;
  T* rd = Row<T>(d, ds, y);
  for (int c = 0; c < channels; ++c)
    rd[x * channels + c] = px::MaskFilter(s, size_t(ss), sw, sh, channels, c, x, y, c_mask, size);
}

bool ValidRoi(Size roi) { return roi.width > 0 && roi.height > 0; }

}  // namespace

int Arith(ArithKind kind, int depth, int channels, const void* src1, int step1, const void* src2,
          int step2, void* dst, int dstStep, Size roi, int scaleFactor) {
  if (!ValidRoi(roi) || channels < 1 || channels > 4) return kBadArgument;
  const dim3 block(kBlock, kBlock, 1);
  const dim3 grid = GridFor(roi);
  const bool known = ByDepth(depth, [&](auto tag) {
    using T = decltype(tag);
    switch (kind) {
      case kAdd:
        ArithKernel<T><<<grid, block>>>(src1, step1, src2, step2, dst, dstStep, roi.width,
                                        roi.height, channels, scaleFactor, px::AddOp{});
        break;
      case kSub:  // src2 - src1
        ArithKernel<T><<<grid, block>>>(src2, step2, src1, step1, dst, dstStep, roi.width,
                                        roi.height, channels, scaleFactor, px::SubOp{});
        break;
      case kMul:
        ArithKernel<T><<<grid, block>>>(src1, step1, src2, step2, dst, dstStep, roi.width,
                                        roi.height, channels, scaleFactor, px::MulOp{});
        break;
    }
  });
  return known ? LaunchResult() : kBadArgument;
}

int Convert(int srcDepth, int dstDepth, int channels, const void* src, int srcStep, void* dst,
            int dstStep, Size roi, int roundMode) {
  if (!ValidRoi(roi) || channels < 1 || channels > 4) return kBadArgument;
  const dim3 block(kBlock, kBlock, 1);
  const dim3 grid = GridFor(roi);
  bool launched = false;
  ByDepth(srcDepth, [&](auto s) {
    ByDepth(dstDepth, [&](auto d) {
      using Ts = decltype(s);
      using Td = decltype(d);
      if constexpr (!std::is_same_v<Ts, Td>) {
        ConvertKernel<Ts, Td><<<grid, block>>>(src, srcStep, dst, dstStep, roi.width, roi.height,
                                               channels);
        launched = true;
      }
    });
  });
  return launched ? LaunchResult() : kBadArgument;
}

int SwapChannels(int depth, const void* src, int srcStep, void* dst, int dstStep, Size roi,
                 const int order[3]) {
  if (!ValidRoi(roi)) return kBadArgument;
  for (int i = 0; i < 3; ++i)
    if (order[i] < 0 || order[i] > 2) return kBadArgument;
  const bool known = ByDepth(depth, [&](auto tag) {
    using T = decltype(tag);
    SwapKernel<T><<<GridFor(roi), dim3(kBlock, kBlock, 1)>>>(src, srcStep, dst, dstStep, roi.width,
                                                             roi.height, order[0], order[1],
                                                             order[2]);
  });
  return known ? LaunchResult() : kBadArgument;
}

int ColorToGray(int depth, const void* src, int srcStep, void* dst, int dstStep, Size roi,
                const float weights[3]) {
  if (!ValidRoi(roi)) return kBadArgument;
  const bool known = ByDepth(depth, [&](auto tag) {
    using T = decltype(tag);
    GrayKernel<T><<<GridFor(roi), dim3(kBlock, kBlock, 1)>>>(
        src, srcStep, dst, dstStep, roi.width, roi.height, weights[0], weights[1], weights[2]);
  });
  return known ? LaunchResult() : kBadArgument;
}

int Resize(int depth, int channels, const void* src, int srcStep, Size srcSize, void* dst,
           int dstStep, Size dstSize, int interpolation) {
  if (!ValidRoi(srcSize) || !ValidRoi(dstSize) || channels < 1 || channels > 4) return kBadArgument;
  if (interpolation != kInterNN && interpolation != kInterLinear && interpolation != kInterSuper &&
      interpolation != kInterLanczos)
    return kBadArgument;
  const bool known = ByDepth(depth, [&](auto tag) {
    using T = decltype(tag);
    ResizeKernel<T><<<GridFor(dstSize), dim3(kBlock, kBlock, 1)>>>(
        static_cast<const T*>(src), srcStep, srcSize.width, srcSize.height, dst, dstStep,
        dstSize.width, dstSize.height, channels, interpolation);
  });
  return known ? LaunchResult() : kBadArgument;
}

int MaskSide(int maskSize) {
  switch (maskSize) {
    case kMask3x3:
      return 3;
    case kMask5x5:
      return 5;
    case kMask7x7:
      return 7;
    case kMask9x9:
      return 9;
    case kMask11x11:
      return 11;
    case kMask13x13:
      return 13;
    case kMask15x15:
      return 15;
    default:
      return 0;
  }
}

int FilterGaussBorder(int depth, int channels, const void* src, int srcStep, Size srcSize,
                      void* dst, int dstStep, Size roi, int maskSize, int borderType) {
  const int side = MaskSide(maskSize);
  if (side == 0 || borderType != kBorderReplicate || !ValidRoi(roi) || !ValidRoi(srcSize))
    return kBadArgument;
  float mask[px::kMaxFixedMask * px::kMaxFixedMask];
  px::FixedGaussMask(side, mask);
  const cudaError_t err = cudaMemcpyToSymbol(c_mask, mask, sizeof(float) * side * side);
  if (err != cudaSuccess) return -static_cast<int>(err);
  const bool known = ByDepth(depth, [&](auto tag) {
    using T = decltype(tag);
    GaussMaskKernel<T><<<GridFor(roi), dim3(kBlock, kBlock, 1)>>>(
        static_cast<const T*>(src), srcStep, srcSize.width, srcSize.height, dst, dstStep,
        roi.width, roi.height, channels, side);
  });
  return known ? LaunchResult() : kBadArgument;
}

}  // namespace npl
}  // namespace rir
