// CUDA kernels of the demosaic framework and of RCD: thin loops over the
// per-site rules of isp/demosaic_rules.h, blocks of 32 × 16 threads.
#include "demosaic_cuda.h"

#include "llog/llog.h"

namespace rir::isp::cuda {

namespace {

constexpr int kBlockX = 32, kBlockY = 16;

dim3 grid(int width, int height) {
  return dim3(static_cast<unsigned>((width + kBlockX - 1) / kBlockX),
              static_cast<unsigned>((height + kBlockY - 1) / kBlockY));
}

#define COR_ISP_SITE                                          \
  const int x = blockIdx.x * blockDim.x + threadIdx.x;        \
  const int y = blockIdx.y * blockDim.y + threadIdx.y;        \
  if (x >= p.width || y >= p.height) return;

__global__ void kernel_mosaic(const uint8_t* bgr, size_t bgrStep, uint8_t* cfa, size_t cfaStep,
                              int width, int height, uint32_t filter) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x;
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= width || y >= height) return;
  reinterpret_cast<uint16_t*>(cfa + y * cfaStep)[x] =
      rules::mosaicAt(reinterpret_cast<const uint16_t*>(bgr + y * bgrStep), x, y, filter);
}

__global__ void kernel_load(rules::RcdPlanes p, const uint8_t* raw, size_t step, float scale) {
  COR_ISP_SITE
  rules::loadAt(p, reinterpret_cast<const uint16_t*>(raw + y * step), x, y, scale);
}
// One whole-image pass of RCD: its rule at every site.
template <void (*Rule)(const rules::RcdPlanes&, int, int)>
__global__ void sitePass(rules::RcdPlanes p) {
  COR_ISP_SITE
  Rule(p, x, y);
}
constexpr auto kernel_prepare = sitePass<rules::prepareAt>;
constexpr auto kernel_computeGatRB = sitePass<rules::greenPassAt>;
constexpr auto kernel_computeBRatRB = sitePass<rules::colourAtRBPassAt>;
constexpr auto kernel_computeRBatG = sitePass<rules::colourAtGPassAt>;

__global__ void kernel_borderInterpolate(rules::RcdPlanes p, int border) {
  COR_ISP_SITE
  rules::borderAt(p, x, y, border);
}
__global__ void kernel_store(rules::RcdPlanes p, uint8_t* out, size_t step, float maxValue, bool rgb) {
  COR_ISP_SITE
  rules::storeAt(p, reinterpret_cast<uint16_t*>(out + y * step), x, y, maxValue, rgb);
}

int launched(const char* kernel) {
  const cudaError_t e = cudaGetLastError();
  if (e == cudaSuccess) return 0;
  LLOG(ERROR) << "demosaic: " << kernel << " did not launch: " << cudaGetErrorString(e);
  return -1;
}

int finished(cudaStream_t stream) {
  const cudaError_t e = stream ? cudaStreamSynchronize(stream) : cudaDeviceSynchronize();
  if (e == cudaSuccess) return 0;
  LLOG(ERROR) << "demosaic: CUDA run failed: " << cudaGetErrorString(e);
  return -1;
}

}  // namespace

int mosaic(const rir::CUMat& bgr, rir::CUMat& cfa, uint32_t filter) {
  kernel_mosaic<<<grid(bgr.cols(), bgr.rows()), dim3(kBlockX, kBlockY)>>>(
      bgr.data(), static_cast<size_t>(bgr.step()), cfa.data(), static_cast<size_t>(cfa.step()),
      bgr.cols(), bgr.rows(), filter);
  if (launched("kernel_mosaic") != 0) return -1;
  return finished(nullptr);
}

int rcd(const rir::CUMat& raw, rir::CUMat& out, const rules::RcdPlanes& p, float maxValue,
        bool rgb, cudaStream_t stream) {
  const dim3 g = grid(p.width, p.height), b(kBlockX, kBlockY);
  kernel_load<<<g, b, 0, stream>>>(p, raw.data(), static_cast<size_t>(raw.step()), 1.0f / maxValue);
  if (launched("kernel_load") != 0) return -1;
  kernel_prepare<<<g, b, 0, stream>>>(p);
  if (launched("kernel_prepare") != 0) return -1;
  kernel_computeGatRB<<<g, b, 0, stream>>>(p);
  if (launched("kernel_computeGatRB") != 0) return -1;
  kernel_computeBRatRB<<<g, b, 0, stream>>>(p);
  if (launched("kernel_computeBRatRB") != 0) return -1;
  kernel_computeRBatG<<<g, b, 0, stream>>>(p);
  if (launched("kernel_computeRBatG") != 0) return -1;
  kernel_borderInterpolate<<<g, b, 0, stream>>>(p, rules::kRcdDeviceBorder);
  if (launched("kernel_borderInterpolate") != 0) return -1;
  // The output is written only after every pass launched and ran.
  if (finished(stream) != 0) return -1;
  kernel_store<<<g, b, 0, stream>>>(p, out.data(), static_cast<size_t>(out.step()), maxValue, rgb);
  if (launched("kernel_store") != 0) return -1;
  return finished(stream);
}

}  // namespace rir::isp::cuda
