// Gaussian filters of GPU matrices: the fixed-mask filter of the image
// primitives, and the separable filter with its own kernels.
#include <cuda_runtime.h>

#include <cstdint>
#include <vector>

#include "cumat/cumat.h"
#include "cumat/pixel_rules.h"
#include "cumat/util_cuda.h"
#include "llog/llog.h"
#include "npp/npp_lite.h"

namespace rir {

int CUMatImplFilter::maskSize(int ksize) {
  switch (ksize) {
    case 3:
      return npl::kMask3x3;
    case 5:
      return npl::kMask5x5;
    case 7:
      return npl::kMask7x7;
    case 9:
      return npl::kMask9x9;
    case 11:
      return npl::kMask11x11;
    case 13:
      return npl::kMask13x13;
    case 15:
      return npl::kMask15x15;
    default:
      LLOG(ERROR) << "unsupported kernel size, use 5x5";
      return npl::kMask5x5;
  }
}

void gaussian(const CUMat& src, CUMat& dst, int ksize) {
  if (src.empty() || dst.empty()) return;
  const CUMatImpl& s = *src.impl();
  CUMatImpl& d = *dst.impl();
  if (s.type != d.type || s.cols != d.cols || s.rows != d.rows) {
    LLOG(ERROR) << "size not matching. ";
    return;
  }
  const int mask = CUMatImplFilter::maskSize(ksize);
  if (!npl::IsPrimitiveType(s.type)) {
    LLOG(ERROR) << "unknown data type";
    return;
  }
  npl::FilterGaussBorder(s.depth(), s.channels(), s.data, static_cast<int>(s.step),
                         npl::Size{s.cols, s.rows}, d.data, static_cast<int>(d.step),
                         npl::Size{s.cols, s.rows}, mask, npl::kBorderReplicate);
}

// One pass of the separable filter for the thread's pixel: along x or y, over
// `channels` interleaved channels with the same coefficients.
template <typename T>
__device__ void GaussianPass(const T* src, int srcStep, T* dst, int dstStep, const float* kernel,
                             int ksize, int width, int height, int channels, bool dirX) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x;
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= width || y >= height) return;
  T* row = reinterpret_cast<T*>(reinterpret_cast<char*>(dst) + static_cast<size_t>(y) * dstStep);
  for (int c = 0; c < channels; ++c)
    row[x * channels + c] = pixel::SeparableTap(src, size_t(srcStep), width, height, channels, c, x,
                                                y, kernel, ksize, dirX);
}

template <typename T>
__global__ void kernel_gaussian_x(const T* src, int srcStep, T* dst, int dstStep,
                                  const float* kernel, int ksize, int width, int height) {
  GaussianPass(src, srcStep, dst, dstStep, kernel, ksize, width, height, 1, true);
}

template <typename T>
__global__ void kernel_gaussian_y(const T* src, int srcStep, T* dst, int dstStep,
                                  const float* kernel, int ksize, int width, int height) {
  GaussianPass(src, srcStep, dst, dstStep, kernel, ksize, width, height, 1, false);
}

template <typename T>
__global__ void kernel_gaussian_x_C3(const T* src, int srcStep, T* dst, int dstStep,
                                     const float* kernel, int ksize, int width, int height) {
  GaussianPass(src, srcStep, dst, dstStep, kernel, ksize, width, height, 3, true);
}

template <typename T>
__global__ void kernel_gaussian_y_C3(const T* src, int srcStep, T* dst, int dstStep,
                                     const float* kernel, int ksize, int width, int height) {
  GaussianPass(src, srcStep, dst, dstStep, kernel, ksize, width, height, 3, false);
}

namespace {

template <typename T>
void SeparablePasses(bool c3, const CUMatImpl& s, CUMatImpl& buf, CUMatImpl& d, const float* kx,
                     int n, const float* ky, int m) {
  const dim3 block(16, 16, 1);
  const dim3 grid((s.cols + 15) / 16, (s.rows + 15) / 16, 1);
  const T* src = reinterpret_cast<const T*>(s.data);
  T* tmp = reinterpret_cast<T*>(buf.data);
  T* out = reinterpret_cast<T*>(d.data);
  const int ss = static_cast<int>(s.step), bs = static_cast<int>(buf.step),
            ds = static_cast<int>(d.step);
  if (c3) {
    kernel_gaussian_x_C3<T><<<grid, block>>>(src, ss, tmp, bs, kx, n, s.cols, s.rows);
    kernel_gaussian_y_C3<T><<<grid, block>>>(tmp, bs, out, ds, ky, m, s.cols, s.rows);
  } else {
    kernel_gaussian_x<T><<<grid, block>>>(src, ss, tmp, bs, kx, n, s.cols, s.rows);
    kernel_gaussian_y<T><<<grid, block>>>(tmp, bs, out, ds, ky, m, s.cols, s.rows);
  }
}

bool SameShape(const CUMatImpl& a, const CUMatImpl& b) {
  return a.type == b.type && a.cols == b.cols && a.rows == b.rows;
}

}  // namespace

void gaussian(const CUMat& src, CUMat& dst, CUMat& buffer, cv::Size ksize, float sigmaX,
              float sigmaY) {
  if (src.empty() || dst.empty() || buffer.empty()) return;
  const int n = ksize.width;
  const int m = ksize.height;
  if (n % 2 == 0 || m % 2 == 0) LLOG(ERROR) << "kernel size must be odd.";
  const CUMatImpl& s = *src.impl();
  CUMatImpl& d = *dst.impl();
  CUMatImpl& b = *buffer.impl();
  if (!SameShape(s, d) || !SameShape(s, b)) {
    LLOG(ERROR) << "size/type not matching.";
    return;
  }
  if (n < 1 || m < 1) return;  // no window to filter with
  if (sigmaY == 0.0f) sigmaY = sigmaX;
  std::vector<float> kx(static_cast<size_t>(n)), ky(static_cast<size_t>(m));
  pixel::SeparableGaussCoeffs(n, sigmaX, kx.data());
  pixel::SeparableGaussCoeffs(m, sigmaY, ky.data());

  void* dkx = nullptr;
  void* dky = nullptr;
  cudaMalloc(&dkx, sizeof(float) * n);
  cudaMalloc(&dky, sizeof(float) * m);
  cudaMemcpy(dkx, kx.data(), sizeof(float) * n, cudaMemcpyHostToDevice);
  cudaMemcpy(dky, ky.data(), sizeof(float) * m, cudaMemcpyHostToDevice);
  CUMAT_HANDLE_ERROR(cudaGetLastError());
  CUMAT_HANDLE_ERROR(cudaDeviceSynchronize());

  // Without device arrays there is nothing the kernels could read.
  if (dkx != nullptr && dky != nullptr) {
    const float* fx = static_cast<const float*>(dkx);
    const float* fy = static_cast<const float*>(dky);
    switch (s.type) {
      case CV_8UC1:
        SeparablePasses<unsigned char>(false, s, b, d, fx, n, fy, m);
        break;
      case CV_8UC3:
        SeparablePasses<unsigned char>(true, s, b, d, fx, n, fy, m);
        break;
      case CV_16UC1:
        SeparablePasses<unsigned short>(false, s, b, d, fx, n, fy, m);
        break;
      case CV_16UC3:
        SeparablePasses<unsigned short>(true, s, b, d, fx, n, fy, m);
        break;
      case CV_32FC1:
        SeparablePasses<float>(false, s, b, d, fx, n, fy, m);
        break;
      case CV_32FC3:
        SeparablePasses<float>(true, s, b, d, fx, n, fy, m);
        break;
      default:
        break;
    }
  }
  CUMAT_HANDLE_ERROR(cudaGetLastError());
  CUMAT_HANDLE_ERROR(cudaDeviceSynchronize());
  if (dkx != nullptr) cudaFree(dkx);
  if (dky != nullptr) cudaFree(dky);
}

}  // namespace rir
