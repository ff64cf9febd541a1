#include "Cuda/cuda_cor_template.h"

#include <cstdio>
#include <map>
#include <mutex>

#include <vector_types.h>

#include "cuda_launch_util.h"
#include "llog/llog.h"

namespace cor::cuda_cor_template {
namespace {

using cuda_rules::Img;
using cuda_rules::Px;
using cuda_rules::Vec2;
using cuda_rules::Vec4;

__host__ __device__ inline void channels(float c, float* o) { o[0] = c; }
__host__ __device__ inline void channels(float2 c, float* o) {
  o[0] = c.x;
  o[1] = c.y;
}
__host__ __device__ inline void channels(float3 c, float* o) {
  o[0] = c.x;
  o[1] = c.y;
  o[2] = c.z;
}

template <class T, class C, class E, int CN>
__device__ void blendBody(const cv::cuda::PtrStepSz<T>* images, cv::cuda::PtrStepSz<T> out,
                          cv::cuda::PtrStepSz<float2> map, cv::cuda::PtrStepSz<float> alpha,
                          cv::cuda::PtrStepSz<uchar> mask, cv::cuda::PtrStepSz<float4> directions,
                          cv::cuda::PtrStepSz<float> rotation, cv::cuda::PtrStepSz<float> fade,
                          bool fadeOn, C maximum, C fill, int W, int H, int inWidth, int inHeight,
                          int n) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x;
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= out.cols || y >= out.rows) return;
  using P = Px<E, CN>;
  cuda_rules::BlendInputs<P> in;
  in.images = reinterpret_cast<const Img<P>*>(images);
  in.n = n;
  in.map = Img<Vec2>(map.rows, map.cols, reinterpret_cast<Vec2*>(map.data), map.step);
  in.alpha = alpha;
  in.mask = Img<uint8_t>(mask.rows, mask.cols, reinterpret_cast<uint8_t*>(mask.data), mask.step);
  in.directions =
      Img<Vec4>(directions.rows, directions.cols, reinterpret_cast<Vec4*>(directions.data), directions.step);
  in.rotation = rotation;
  in.fade = fade;
  in.useFade = fadeOn;
  channels(maximum, in.maximum);
  channels(fill, in.fill);
  in.W = W;
  in.H = H;
  in.inWidth = inWidth;
  in.inHeight = inHeight;
  *reinterpret_cast<P*>(&out(y, x)) = cuda_rules::alphaBlendAt<E, CN>(in, x, y, out.cols, out.rows);
}

}  // namespace

#define COR_ALPHA_BLEND_KERNEL(suffix, T, C, E, CN)                                            \
  __global__ void kernel_alphaBlendAll_##suffix(                                               \
      const cv::cuda::PtrStepSz<T>* images, cv::cuda::PtrStepSz<T> out,                      \
      cv::cuda::PtrStepSz<float2> map, cv::cuda::PtrStepSz<float> alpha,                      \
      cv::cuda::PtrStepSz<uchar> mask, cv::cuda::PtrStepSz<float4> directions,                \
      cv::cuda::PtrStepSz<float> rotation, cv::cuda::PtrStepSz<C> /*gain*/, bool /*gainOn*/,  \
      cv::cuda::PtrStepSz<float> fade, bool fadeOn, C maximum, C fill, int W, int H,          \
      int inWidth, int inHeight, int n) {                                                     \
    blendBody<T, C, E, CN>(images, out, map, alpha, mask, directions, rotation, fade, fadeOn, \
                           maximum, fill, W, H, inWidth, inHeight, n);                        \
  }
COR_ALPHA_BLEND_KERNEL(uchar, uchar, float, uint8_t, 1)
COR_ALPHA_BLEND_KERNEL(ushort, ushort, float, uint16_t, 1)
COR_ALPHA_BLEND_KERNEL(uchar2, uchar2, float2, uint8_t, 2)
COR_ALPHA_BLEND_KERNEL(ushort2, ushort2, float2, uint16_t, 2)
COR_ALPHA_BLEND_KERNEL(uchar3, uchar3, float3, uint8_t, 3)
COR_ALPHA_BLEND_KERNEL(ushort3, ushort3, float3, uint16_t, 3)
#undef COR_ALPHA_BLEND_KERNEL

__global__ void kernel_getSphereMap(cv::cuda::PtrStepSz<float4> directions) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x;
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= directions.cols || y >= directions.rows) return;
  const Vec4 d = cuda_rules::sphereDirection(x, y, directions.cols, directions.rows);
  directions(y, x) = make_float4(d.x, d.y, d.z, d.w);
}

__global__ void kernel_flipLeftMap(cv::cuda::PtrStepSz<float2> map) {
  const int x = blockIdx.x * blockDim.x + threadIdx.x;
  const int y = blockIdx.y * blockDim.y + threadIdx.y;
  if (x >= map.cols || y >= map.rows) return;
  const Vec2 v = cuda_rules::flipLeft(Vec2{map(y, x).x, map(y, x).y});
  map(y, x) = make_float2(v.x, v.y);
}

namespace {

// The device arrays of image records, one per device, kept between blends.
struct RecordArrays {
  std::mutex mutex;
  std::map<int, std::pair<void*, size_t>> byDevice;
};

RecordArrays& recordArrays() {
  static RecordArrays* arrays = new RecordArrays;  // lives until exit, like the runtime
  return *arrays;
}

template <class T>
void* deviceRecords(const char* fn, const std::vector<rir::CUMat>& images, cudaStream_t stream,
                    std::vector<cv::cuda::PtrStepSz<T>>& host) {
  host.clear();
  for (const rir::CUMat& m : images) host.push_back(cuda_launch::img<T>(m));
  int device = 0;
  if (cudaGetDevice(&device) != cudaSuccess) {
    LLOG(ERROR) << fn << ": no current CUDA device";
    return nullptr;
  }
  RecordArrays& arrays = recordArrays();
  auto& slot = arrays.byDevice[device];
  const size_t bytes = host.size() * sizeof(cv::cuda::PtrStepSz<T>);
  if (slot.second < bytes) {
    if (slot.first) cudaFree(slot.first);
    slot = {nullptr, 0};
    void* p = nullptr;
    const cudaError_t e = cudaMalloc(&p, bytes);
    if (e != cudaSuccess) {
      LLOG(ERROR) << fn << ": device array of " << bytes << " bytes: " << cudaGetErrorString(e);
      return nullptr;
    }
    slot = {p, bytes};
  }
  const cudaError_t e =
      cudaMemcpyAsync(slot.first, host.data(), bytes, cudaMemcpyHostToDevice, stream);
  if (e != cudaSuccess) {
    LLOG(ERROR) << fn << ": copy of the image records: " << cudaGetErrorString(e);
    return nullptr;
  }
  return slot.first;
}

template <class T, class C, class Kernel>
int blendWith(Kernel kernel, const char* name, const std::vector<rir::CUMat>& images,
              rir::CUMat& output, const rir::CUMat& map, const rir::CUMat& alpha,
              const rir::CUMat& mask, const rir::CUMat& directions, const rir::CUMat& rotation,
              const rir::CUMat& fade, const cv::Vec3d& maximum, const cv::Vec3d& fill, int W,
              int H, int inWidth, int inHeight, cudaStream_t stream) {
  constexpr const char* fn = "cor::cuda_cor_template::alphaBlendAll";
  std::lock_guard<std::mutex> lock(recordArrays().mutex);
  std::vector<cv::cuda::PtrStepSz<T>> host;
  void* records = deviceRecords<T>(fn, images, stream, host);
  if (!records) return -1;
  float mx[3], fl[3];
  for (int k = 0; k < 3; ++k) {
    mx[k] = static_cast<float>(maximum[k]);
    fl[k] = static_cast<float>(fill[k]);
  }
  C cmax, cfill;
  static_assert(sizeof(C) <= sizeof(mx));
  memcpy(&cmax, mx, sizeof(C));
  memcpy(&cfill, fl, sizeof(C));
  const bool fadeOn = !fade.empty() && fade.data() != nullptr;
  const dim3 block(32, 16), grid(cuda_launch::blocks(output.cols(), 32),
                                 cuda_launch::blocks(output.rows(), 16));
  kernel<<<grid, block, 0, stream>>>(
      static_cast<const cv::cuda::PtrStepSz<T>*>(records), cuda_launch::img<T>(output),
      cuda_launch::img<float2>(map), cuda_launch::img<float>(alpha), cuda_launch::img<uchar>(mask),
      cuda_launch::img<float4>(directions), cuda_launch::img<float>(rotation),
      cv::cuda::PtrStepSz<C>(), false, cuda_launch::img<float>(fade), fadeOn, cmax, cfill, W, H,
      inWidth, inHeight, static_cast<int>(images.size()));
  if (cuda_launch::launched(fn, name) != 0) return -1;
  // The records and the host list stay in use until the kernel is done.
  const cudaError_t e = cudaStreamSynchronize(stream);
  if (e != cudaSuccess) {
    LLOG(ERROR) << fn << ": " << name << " failed: " << cudaGetErrorString(e);
    return -1;
  }
  return 0;
}

}  // namespace

int alphaBlendAll(const std::vector<rir::CUMat>& images, rir::CUMat& output, const rir::CUMat& map,
                  const rir::CUMat& alpha, const rir::CUMat& mask, const rir::CUMat& directions,
                  const rir::CUMat& rotation, const rir::CUMat& /*gain*/, bool /*gainOn*/,
                  const rir::CUMat& fade, const cv::Vec3d& maximum, const cv::Vec3d& fill, int W,
                  int H, int inputWidth, int inputHeight, cudaStream_t stream) {
  constexpr const char* fn = "cor::cuda_cor_template::alphaBlendAll";
  const int type = output.empty() ? -1 : output.type();
  switch (type) {
    case CV_8UC1: case CV_16UC1: case CV_8UC2: case CV_16UC2: case CV_8UC3: case CV_16UC3:
      break;
    default:
      std::printf("not support alphaBlendAll type\n");
      return -1;
  }
  using cuda_launch::usable;
  const int n = static_cast<int>(images.size());
  if (n < 1 || W < 1 || H < 2 || inputWidth < 1 || inputHeight < 1 ||
      !usable(fn, "output", output, type)) {
    LLOG(ERROR) << fn << ": " << n << " lens images, map " << W << " x " << H << ", input "
                << inputWidth << " x " << inputHeight;
    return -1;
  }
  for (const rir::CUMat& m : images)
    if (!usable(fn, "lens image", m, type, inputHeight, inputWidth)) return -1;
  if (!usable(fn, "map", map, CV_32FC2, n * H, W) || !usable(fn, "alpha", alpha, CV_32FC1, n * H, W) ||
      !usable(fn, "mask", mask, CV_8UC1, H, W))
    return -1;
  const bool turn = !rotation.empty() && rotation.rows() == 3 && rotation.cols() == 3;
  if (turn && (!usable(fn, "rotation", rotation, CV_32FC1) ||
               !usable(fn, "direction table", directions, CV_32FC4, H, W)))
    return -1;
  if (!fade.empty() && !usable(fn, "edge-fade weight", fade, CV_32FC1, H, W)) return -1;
  const rir::CUMat none;
  const rir::CUMat& rot = turn ? rotation : none;
#define COR_BLEND(T, C, suffix)                                                                  \
  blendWith<T, C>(kernel_alphaBlendAll_##suffix, "kernel_alphaBlendAll_" #suffix, images, output, \
                  map, alpha, mask, directions, rot, fade, maximum, fill, W, H, inputWidth,      \
                  inputHeight, stream)
  switch (type) {
    case CV_8UC1: return COR_BLEND(uchar, float, uchar);
    case CV_16UC1: return COR_BLEND(ushort, float, ushort);
    case CV_8UC2: return COR_BLEND(uchar2, float2, uchar2);
    case CV_16UC2: return COR_BLEND(ushort2, float2, ushort2);
    case CV_8UC3: return COR_BLEND(uchar3, float3, uchar3);
    default: return COR_BLEND(ushort3, float3, ushort3);
  }
#undef COR_BLEND
}

int flipLeftMap(rir::CUMat& map) {
  constexpr const char* fn = "cor::cuda_cor_template::flipLeftMap";
  if (!cuda_launch::usable(fn, "map", map, CV_32FC2)) return -1;
  const dim3 block(16, 16), grid(cuda_launch::blocks(map.cols(), 16), cuda_launch::blocks(map.rows(), 16));
  kernel_flipLeftMap<<<grid, block>>>(cuda_launch::img<float2>(map));
  return cuda_launch::launched(fn, "kernel_flipLeftMap");
}

int getSphereMap(rir::CUMat& directions, cudaStream_t stream) {
  constexpr const char* fn = "cor::cuda_cor_template::getSphereMap";
  if (!cuda_launch::usable(fn, "direction table", directions, CV_32FC4, 2, 1)) return -1;
  const dim3 block(16, 16),
      grid(cuda_launch::blocks(directions.cols(), 16), cuda_launch::blocks(directions.rows(), 16));
  kernel_getSphereMap<<<grid, block, 0, stream>>>(cuda_launch::img<float4>(directions));
  return cuda_launch::launched(fn, "kernel_getSphereMap");
}

}  // namespace cor::cuda_cor_template
