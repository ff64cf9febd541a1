// The photo adjustments' CUDA kernels: one thread per pixel, blocks of
// 16 × 16, the per-pixel rules of imageProc/adjust_pixel_rules.h; results
// rounded to nearest (ties to even) and saturated.
#include <cuda_runtime.h>

#include <opencv2/core/cuda_types.hpp>

#include <vector>

#include "imageProc/adjust_pixel_rules.h"
#include "imageProc/gpu_gaussian.h"
#include "imageProc/imageProc_cuda.h"
#include "llog/llog.h"

namespace rir::cudaImageProc {

namespace {

using namespace rules;
using Bytes = cv::cuda::PtrStepSz<unsigned char>;
using Words = cv::cuda::PtrStepSz<unsigned short>;
using Floats = cv::cuda::PtrStepSz<float>;

template <class T>
cv::cuda::PtrStepSz<T> view(const rir::CUMat& m) {
  return cv::cuda::PtrStepSz<T>(m.rows(), m.cols(), reinterpret_cast<T*>(m.data()), static_cast<size_t>(m.step()));
}

__device__ unsigned char sat8(float v) {
  const int i = __float2int_rn(v);
  return static_cast<unsigned char>(i < 0 ? 0 : (i > 255 ? 255 : i));
}
__device__ unsigned char sat8i(int i) { return static_cast<unsigned char>(i < 0 ? 0 : (i > 255 ? 255 : i)); }
__device__ unsigned short sat16(float v) {
  const int i = __float2int_rn(v);
  return static_cast<unsigned short>(i < 0 ? 0 : (i > 65535 ? 65535 : i));
}

#define COR_IP_PIXEL(img)                                   \
  const int x = blockIdx.x * blockDim.x + threadIdx.x;      \
  const int y = blockIdx.y * blockDim.y + threadIdx.y;      \
  if (x >= (img).cols || y >= (img).rows) return;

__global__ void kernel_brightnessConstrast_8uc3(Bytes src, Bytes dst, float percent, float brightness) {
  COR_IP_PIXEL(src)
  const unsigned char* s = src.ptr(y) + 3 * x;
  unsigned char* d = dst.ptr(y) + 3 * x;
  for (int c = 0; c < 3; ++c) d[c] = sat8(brightnessContrastLevel(s[c], 127.5f, percent, brightness));
}

__global__ void kernel_brightnessConstrast_16uc3(Words src, Words dst, float percent, float brightness) {
  COR_IP_PIXEL(src)
  const unsigned short* s = src.ptr(y) + 3 * x;
  unsigned short* d = dst.ptr(y) + 3 * x;
  for (int c = 0; c < 3; ++c) d[c] = sat16(brightnessContrastLevel(s[c], 511.5f, percent, brightness));
}

__global__ void kernel_colortTintAndTemperature(Bytes src, Bytes dst, float tint, float temperature) {
  COR_IP_PIXEL(src)
  const unsigned char* s = src.ptr(y) + 3 * x;
  unsigned char* d = dst.ptr(y) + 3 * x;
  const CorIpBgr p = tintTemperaturePixel(s[0], s[1], s[2], tint, temperature);
  d[0] = sat8(p.b), d[1] = sat8(p.g), d[2] = sat8(p.r);
}

__global__ void kernel_highlightAndShadow(Bytes src, Bytes dst, Floats table) {
  COR_IP_PIXEL(src)
  const unsigned char* s = src.ptr(y) + 3 * x;
  unsigned char* d = dst.ptr(y) + 3 * x;
  for (int c = 0; c < 3; ++c) d[c] = sat8(toneLevel(table.ptr(0)[s[c]]));
}

__global__ void kernel_saturation(Bytes src, Bytes dst, float percent) {
  COR_IP_PIXEL(src)
  const unsigned char* s = src.ptr(y) + 3 * x;
  unsigned char* d = dst.ptr(y) + 3 * x;
  const CorIpBgr p = saturationPixel(s[0], s[1], s[2], percent);
  d[0] = sat8(p.b), d[1] = sat8(p.g), d[2] = sat8(p.r);
}

// Horizontal pass into float sums (exact with the fixed-point taps).
__global__ void kernel_gausssianBlurX_uchar3(Bytes src, Floats dst, Floats kernel) {
  COR_IP_PIXEL(src)
  const CorIpBgr s = blurAcross(src.ptr(y), x, src.cols, kernel.ptr(0), static_cast<int>(kernel.step / sizeof(float)),
                                kernel.rows);
  float* d = dst.ptr(y) + 3 * x;
  d[0] = s.b, d[1] = s.g, d[2] = s.r;
}

// Vertical pass, rounded half up.
__global__ void kernel_gausssianBlurY_uchar3(Floats src, Bytes dst, Floats kernel) {
  COR_IP_PIXEL(src)
  const CorIpBgr s = blurDown(src.ptr(0) + 3 * x, y, src.rows, static_cast<int>(src.step / sizeof(float)),
                              kernel.ptr(0), static_cast<int>(kernel.step / sizeof(float)), kernel.rows);
  unsigned char* d = dst.ptr(y) + 3 * x;
  d[0] = sat8i(blurLevel(s.b)), d[1] = sat8i(blurLevel(s.g)), d[2] = sat8i(blurLevel(s.r));
}

__global__ void kernel_dilateErode(Bytes src, Bytes maximum, Bytes minimum, int kx, int ky) {
  COR_IP_PIXEL(src)
  const CorIpRange r = localRange(src.ptr(0), static_cast<int>(src.step), x, y, src.cols, src.rows, kx, ky);
  unsigned char* h = maximum.ptr(y) + 3 * x;
  unsigned char* l = minimum.ptr(y) + 3 * x;
  h[0] = static_cast<unsigned char>(r.hi.b), h[1] = static_cast<unsigned char>(r.hi.g);
  h[2] = static_cast<unsigned char>(r.hi.r);
  l[0] = static_cast<unsigned char>(r.lo.b), l[1] = static_cast<unsigned char>(r.lo.g);
  l[2] = static_cast<unsigned char>(r.lo.r);
}

__global__ void kernel_clarity_8uc3(Bytes src, Bytes blurred, Bytes maximum, Bytes minimum, Bytes dst,
                                    float amount, int threshold) {
  COR_IP_PIXEL(src)
  const int o = 3 * x;
  for (int c = o; c < o + 3; ++c) {
    dst.ptr(y)[c] = sat8i(clarityLevel(src.ptr(y)[c], blurred.ptr(y)[c], maximum.ptr(y)[c], minimum.ptr(y)[c],
                                       amount, threshold));
  }
}

__global__ void kernel_bgrToGrey(Bytes src, Bytes grey) {
  COR_IP_PIXEL(src)
  const unsigned char* s = src.ptr(y) + 3 * x;
  grey.ptr(y)[x] = static_cast<unsigned char>(greyLevel(s[0], s[1], s[2]));
}

// The unsharp-mask combination.
__global__ void kernel_clarity(Bytes src, Bytes blurred, Bytes grey, Bytes greyBlurred, Bytes dst, float amount,
                               int threshold) {
  COR_IP_PIXEL(src)
  const int g = grey.ptr(y)[x];
  if (!unsharpSelected(g, greyBlurred.ptr(y)[x], threshold)) return;
  for (int c = 3 * x; c < 3 * x + 3; ++c) {
    const float v = src.ptr(y)[c];
    const float sharp = sat8(unsharpSharp(v, blurred.ptr(y)[c], amount));
    dst.ptr(y)[c] = sat8(unsharpLevel(sharp, v, g));
  }
}

dim3 blocks(const rir::CUMat& m) {
  return dim3(static_cast<unsigned>((m.cols() + 15) / 16), static_cast<unsigned>((m.rows() + 15) / 16));
}
const dim3 kThreads(16, 16);

// The runtime's error after queueing (and, when asked, after waiting for
// the stream): 0, or kLaunchFailed with a log line naming the kernel.
int checked(const char* kernel, cudaStream_t stream, bool wait) {
  cudaError_t e = cudaGetLastError();
  if (e == cudaSuccess && wait) e = cudaStreamSynchronize(stream);
  if (e == cudaSuccess) return kOk;
  LLOG(ERROR) << "CUDA kernel " << kernel << " failed: " << cudaGetErrorString(e);
  return kLaunchFailed;
}

// An output of the source's size and type.
void prepare(rir::CUMat& m, const rir::CUMat& like, int type) {
  if (m.empty() || m.size() != like.size() || m.type() != type) m.create(like.size(), type);
}

// The taps of a Gaussian kernel on the device (k rows of one float).
int uploadTaps(const cv::Mat& kernel, rir::CUMat& device) {
  const std::vector<float> taps = imageProc::gpu::fixedPointTaps(kernel);
  device.create(static_cast<int>(taps.size()), 1, CV_32F);
  const cudaError_t e = cudaMemcpy2D(device.data(), static_cast<size_t>(device.step()), taps.data(), sizeof(float),
                                     sizeof(float), taps.size(), cudaMemcpyHostToDevice);
  if (e == cudaSuccess) return kOk;
  LLOG(ERROR) << "CUDA upload of Gaussian taps failed: " << cudaGetErrorString(e);
  return kLaunchFailed;
}

}  // namespace

void createGaussianKernels(cv::Mat& kx, cv::Mat& ky, int type, cv::Size& ksize, double sigma1, double sigma2) {
  imageProc::gpu::createGaussianKernels(kx, ky, type, ksize, sigma1, sigma2,
                                        "rir::cudaImageProc::createGaussianKernels");
}

int brightnessConstrast(const rir::CUMat& src, rir::CUMat& dst, float brightness, float percent,
                        cudaStream_t stream) {
  if (src.empty()) return kOk;
  if (src.type() == CV_8UC3) {
    prepare(dst, src, src.type());
    kernel_brightnessConstrast_8uc3<<<blocks(src), kThreads, 0, stream>>>(view<unsigned char>(src),
                                                                          view<unsigned char>(dst), percent,
                                                                          brightness);
    return checked("kernel_brightnessConstrast_8uc3", stream, true);
  }
  if (src.type() == CV_16UC3) {
    prepare(dst, src, src.type());
    kernel_brightnessConstrast_16uc3<<<blocks(src), kThreads, 0, stream>>>(view<unsigned short>(src),
                                                                           view<unsigned short>(dst), percent,
                                                                           brightness);
    return checked("kernel_brightnessConstrast_16uc3", stream, true);
  }
  return kBadType;
}

int colortTintAndTemperature(const rir::CUMat& src, rir::CUMat& dst, float tint, float temperature,
                             cudaStream_t stream) {
  if (src.empty()) return kOk;
  if (src.type() != CV_8UC3) return kBadType;
  prepare(dst, src, src.type());
  kernel_colortTintAndTemperature<<<blocks(src), kThreads, 0, stream>>>(view<unsigned char>(src),
                                                                        view<unsigned char>(dst), tint, temperature);
  return checked("kernel_colortTintAndTemperature", stream, true);
}

int highlightAndShadow(const rir::CUMat& src, rir::CUMat& dst, const float* table256, cudaStream_t stream) {
  if (src.empty()) return kOk;
  if (src.type() != CV_8UC3) return kBadType;
  prepare(dst, src, src.type());
  rir::CUMat table(1, 256, CV_32F);
  const cudaError_t e = cudaMemcpy(table.data(), table256, 256 * sizeof(float), cudaMemcpyHostToDevice);
  if (e != cudaSuccess) {
    LLOG(ERROR) << "CUDA upload of the tone table failed: " << cudaGetErrorString(e);
    return kLaunchFailed;
  }
  kernel_highlightAndShadow<<<blocks(src), kThreads, 0, stream>>>(view<unsigned char>(src), view<unsigned char>(dst),
                                                                  view<float>(table));
  return checked("kernel_highlightAndShadow", stream, true);
}

int saturation(const rir::CUMat& src, rir::CUMat& dst, float percent, cudaStream_t stream) {
  if (src.empty()) return kOk;
  if (src.type() != CV_8UC3) return kBadType;
  prepare(dst, src, src.type());
  kernel_saturation<<<blocks(src), kThreads, 0, stream>>>(view<unsigned char>(src), view<unsigned char>(dst),
                                                          percent);
  return checked("kernel_saturation", stream, true);
}

int gaussianBlur(const rir::CUMat& src, rir::CUMat& dst, cv::Size ksize, double sigmaX, double sigmaY,
                 cudaStream_t stream) {
  if (src.empty()) return kOk;
  if (src.type() != CV_8UC3) return kBadType;
  cv::Mat kx, ky;
  createGaussianKernels(kx, ky, src.type(), ksize, sigmaX, sigmaY);
  rir::CUMat dkx, dky, across(src.rows(), src.cols(), CV_32FC3);
  if (uploadTaps(kx, dkx) != kOk || uploadTaps(ky, dky) != kOk) return kLaunchFailed;
  prepare(dst, src, src.type());
  kernel_gausssianBlurX_uchar3<<<blocks(src), kThreads, 0, stream>>>(view<unsigned char>(src), view<float>(across),
                                                                     view<float>(dkx));
  if (const int rc = checked("kernel_gausssianBlurX_uchar3", stream, false)) return rc;
  kernel_gausssianBlurY_uchar3<<<blocks(src), kThreads, 0, stream>>>(view<float>(across), view<unsigned char>(dst),
                                                                     view<float>(dky));
  return checked("kernel_gausssianBlurY_uchar3", stream, false);
}

int dilateErode(const rir::CUMat& src, rir::CUMat& maximum, rir::CUMat& minimum, int kx, int ky,
                cudaStream_t stream) {
  if (src.empty()) return kOk;
  if (src.type() != CV_8UC3) return kBadType;
  prepare(maximum, src, src.type());
  prepare(minimum, src, src.type());
  kernel_dilateErode<<<blocks(src), kThreads, 0, stream>>>(view<unsigned char>(src), view<unsigned char>(maximum),
                                                           view<unsigned char>(minimum), kx, ky);
  return checked("kernel_dilateErode", stream, false);
}

int clarity(const rir::CUMat& src, rir::CUMat& dst, int ksize, float amount, float sigma, int threshold,
            cudaStream_t stream) {
  if (src.empty()) return kOk;
  // 16-bit images have no 16-bit blur or local range here: refused, as on
  // OpenCL.
  if (src.type() != CV_8UC3) return kBadType;
  rir::CUMat blurred, maximum, minimum;
  if (const int rc = gaussianBlur(src, blurred, cv::Size(ksize, ksize), sigma, sigma, stream)) return rc;
  if (const int rc = dilateErode(src, maximum, minimum, 5, 5, stream)) return rc;
  prepare(dst, src, src.type());
  kernel_clarity_8uc3<<<blocks(src), kThreads, 0, stream>>>(
      view<unsigned char>(src), view<unsigned char>(blurred), view<unsigned char>(maximum),
      view<unsigned char>(minimum), view<unsigned char>(dst), amount, threshold);
  return checked("kernel_clarity_8uc3", stream, false);
}

int unsharpMask(const rir::CUMat& src, rir::CUMat& dst, int ksize, float amount, float sigma, int threshold,
                cudaStream_t stream) {
  if (src.empty()) return kOk;
  if (src.type() != CV_8UC3) return kBadType;
  rir::CUMat blurred, grey(src.rows(), src.cols(), CV_8UC1), greyBlurred(src.rows(), src.cols(), CV_8UC1);
  if (const int rc = gaussianBlur(src, blurred, cv::Size(ksize, ksize), sigma, sigma, stream)) return rc;
  kernel_bgrToGrey<<<blocks(src), kThreads, 0, stream>>>(view<unsigned char>(src), view<unsigned char>(grey));
  kernel_bgrToGrey<<<blocks(src), kThreads, 0, stream>>>(view<unsigned char>(blurred),
                                                         view<unsigned char>(greyBlurred));
  if (const int rc = checked("kernel_bgrToGrey", stream, false)) return rc;
  // Pixels outside the mask keep the source's values.
  if (dst.empty() || dst.size() != src.size() || dst.type() != src.type()) {
    dst.release();
    src.copyTo(dst);
  }
  kernel_clarity<<<blocks(src), kThreads, 0, stream>>>(view<unsigned char>(src), view<unsigned char>(blurred),
                                                       view<unsigned char>(grey), view<unsigned char>(greyBlurred),
                                                       view<unsigned char>(dst), amount, threshold);
  return checked("kernel_clarity", stream, false);
}

}  // namespace rir::cudaImageProc
