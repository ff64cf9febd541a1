/*
 * Computes the stabilised maps and the remaps on a CUDA device. InitLens builds the cube on the
 * device, MapInto runs the map launcher against it, and MapAndRemap chains a temporary map with
 * the remap. Host images are uploaded or downloaded around these steps, while GPU images are used
 * in place. Launch turns OpenCV exceptions into a logged false, and results are copied back only
 * on success. A build without CUDA keeps just the availability test and a MakeRender that returns
 * null.
 */
#include "steadix/steadix_cuda.h"

#include "llog/llog.h"
#include "rir/gpu_availability.h"

#if COR_WITH_CUDA
#include <cuda_runtime_api.h>

#include "steadix/cubic2fisheye_map.h"
#include "steadix/cuda/steadix_kernels.h"
#endif

namespace steadix::cuda {

// The macro is used as a value here, so it must be defined as 0 or 1 in every build, not merely
// left undefined.
bool DeviceAvailable() { return COR_WITH_CUDA && rir::IsCudaAvailable(); }

#if COR_WITH_CUDA

std::shared_ptr<SteadixRenderBase> MakeRender() {
  if (!DeviceAvailable()) return nullptr;
  return std::make_shared<SteadixRender>();
}

namespace {

constexpr size_t kQuatBytes = kCudaSweepSamples * sizeof(Quatf);

// The GPU image behind an array of kind CUDA_GPU_MAT.
cv::cuda::GpuMat& GpuImageOf(const cv::_OutputArray& a) {
  // The cast from the untyped pointer is unchecked, so IsGpuImage must have been true for this
  // array.
  return *static_cast<cv::cuda::GpuMat*>(a.getObj());
}
const cv::cuda::GpuMat& GpuImageOf(const cv::_InputArray& a) {
  return *static_cast<const cv::cuda::GpuMat*>(a.getObj());
}

bool IsGpuImage(const cv::_InputArray& a) { return a.kind() == cv::_InputArray::CUDA_GPU_MAT; }

// Runs a launcher; a cv::Exception (a CUDA error among others) is written at V.
template <class Fn>
bool Launch(const char* what, Fn&& fn) {
  // Only cv::Exception is caught; other exceptions pass through. Catching here lets callers carry
  // on with their clean-up, as InitLens does with the lens record.
  try {
    fn();
    return true;
  } catch (const cv::Exception& e) {
    LLOG(VERBOSE) << "steadix cuda: " << what << " failed: " << e.what();
    return false;
  }
}

}  // namespace

SteadixRender::SteadixRender() {
  quats_.fill(Quatf{0, 0, 0, 1});
  if (cudaMalloc(&device_quats_, kQuatBytes) != cudaSuccess) {
    // Reading the error also resets it, so a later check does not report this failed allocation as
    // its own. The object is still constructed, with a null buffer that the destructor skips.
    cudaGetLastError();
    device_quats_ = nullptr;
    LLOG(VERBOSE) << "steadix cuda: no device memory for the sweep rotations";
  }
}

SteadixRender::~SteadixRender() {
  if (device_quats_) cudaFree(device_quats_);
}

void SteadixRender::InitLens(const FisheyeModel& model, const float* rotation, int cubeSize,
                             float cubeFocal) {
  cube_focal_ = cubeFocal;
  if (cubeSize <= 0) {
    LLOG(VERBOSE) << "steadix cuda: cube size " << cubeSize << " refused";
    return;
  }
  // The six faces are stacked in one column, cubeSize wide and 6 * cubeSize high: size 256 gives
  // 1536 rows. Memory of the right size is reused.
  if (cube_.empty() || cube_.cols() != cubeSize || cube_.rows() != 6 * cubeSize) {
    cube_.create(6 * cubeSize, cubeSize, CV_32FC3);
  }
  compatible::LenModel* lens = nullptr;
  if (!model.UploadLenModel(&lens)) {
    LLOG(VERBOSE) << "steadix cuda: the lens record did not reach the device";
    // The record is released on this path as well as after the launch, so a failed upload does not
    // keep device memory.
    ReleaseLenModel(lens);
    return;
  }
  float P[9];
  // The same matrix as in the CPU cube, so both cubes hold directions in the same frame.
  LensFrameMatrix(model, rotation, P);
  Launch("cube map", [&] {
    cv::cuda::GpuMat cube = cube_.toGpuMat();
    setupCubeData_Caller(cube, lens, P, cubeSize, cubeFocal, nullptr);
  });
  // Reached even when the launch failed with a cv::Exception, because Launch does not let that
  // out. The record must live until the launcher has returned.
  ReleaseLenModel(lens);
}

// The caller must have checked gyro_, which is dereferenced here. Every map of this renderer uses
// the same quats_ and device_quats_, so two maps must not run on it at once.
bool SteadixRender::MapInto(cv::cuda::GpuMat& map, const float* r_w_f0, const float* r_m_i,
                            double time, double sweep, bool horizontal) {
  return Launch("map", [&] {
    getSteadixEquirectMap_Caller(cube_.toGpuMat(), map, time, sweep, *gyro_, r_w_f0, r_m_i,
                                 quats_.data(), device_quats_, kCudaSweepSamples, cube_focal_,
                                 horizontal, nullptr);
  });
}

void SteadixRender::ComputeMap(cv::OutputArray map, const float* r_w_f0, const float* r_m_i,
                               double time, double sweep, bool horizontal) {
  if (!gyro_) return;
  // A GPU array is written where it lies. It has to be allocated already, unlike a host map, which
  // PrepareMapImage can create.
  if (IsGpuImage(map)) {
    cv::cuda::GpuMat& g = GpuImageOf(map);
    if (g.empty()) {
      LLOG(VERBOSE) << "steadix cuda: an empty GpuMat map cannot be allocated here; pass a "
                       "rir::CUMat";
      return;
    }
    MapInto(g, r_w_f0, r_m_i, time, sweep, horizontal);
    return;
  }
  cv::Mat image;
  if (!PrepareMapImage(map, image)) return;
  // Made with the size and type of image, so copyTo writes into the caller's memory instead of
  // allocating anew. After a failed launch the copy is skipped and an existing map keeps its
  // values.
  rir::CUMat device(image.rows, image.cols, CV_32FC2);
  cv::cuda::GpuMat g = device.toGpuMat();
  if (MapInto(g, r_w_f0, r_m_i, time, sweep, horizontal)) device.copyTo(image);
}

void SteadixRender::ComputeMap(rir::CUMat& map, const float* r_w_f0, const float* r_m_i,
                               double time, double sweep, bool horizontal) {
  if (!gyro_) return;
  // Only an empty map gets the default size; an allocated one keeps its own, and the header taken
  // next writes straight into its memory.
  if (map.empty()) map.create(kDefaultMapRows, kDefaultMapCols, CV_32FC2);
  cv::cuda::GpuMat g = map.toGpuMat();
  MapInto(g, r_w_f0, r_m_i, time, sweep, horizontal);
}

// The map of the frame into a temporary 128 × 256 map, then the remap into
// the destination header (allocated by the caller); false when either failed.
template <class Dst>
bool SteadixRender::MapAndRemap(const cv::cuda::GpuMat& src, Dst& dst, const float* r_w_f0,
                                const float* r_m_i, double time, double sweep, bool horizontal) {
  rir::CUMat map(kDefaultMapRows, kDefaultMapCols, CV_32FC2);
  cv::cuda::GpuMat g = map.toGpuMat();
  // Without a map the remap is not started, so dst keeps its contents. The map stays on the device
  // between the two launches.
  if (!MapInto(g, r_w_f0, r_m_i, time, sweep, horizontal)) return false;
  return Launch("remap", [&] { remap_Caller(src, dst, g, nullptr); });
}

void SteadixRender::ComputeMapAndRemap(const rir::CUMat& src, const float* r_w_f0,
                                       const float* r_m_i, rir::CUMat& dst, double time,
                                       double sweep, bool horizontal) {
  if (!gyro_) return;
  MapAndRemap(src.toGpuMat(), dst, r_w_f0, r_m_i, time, sweep, horizontal);
}

void SteadixRender::ComputeMapAndRemap(cv::InputArray src, const float* r_w_f0, const float* r_m_i,
                                       cv::OutputArray dst, double time, double sweep,
                                       bool horizontal) {
  if (!gyro_) return;
  if (IsGpuImage(src) && IsGpuImage(dst)) {
    MapAndRemap(GpuImageOf(src), GpuImageOf(dst), r_w_f0, r_m_i, time, sweep, horizontal);
    return;
  }
  // One GPU and one host image are refused before anything is transferred or computed.
  if (IsGpuImage(src) || IsGpuImage(dst)) {
    LLOG(VERBOSE) << "steadix cuda: source and destination must both be GPU or host images";
    return;
  }
  if (!dst.empty() && dst.type() != CV_8UC4) {
    LLOG(VERBOSE) << "steadix cuda: the destination must be CV_8UC4, got type:" << dst.type();
    return;
  }
  const rir::CUMat source(src.getMat());
  rir::CUMat out;
  // An existing destination sets the output size, so the final copy fits its memory. For an empty
  // one, out stays empty and its size is left to the remap launcher.
  if (!dst.empty()) out.create(dst.rows(), dst.cols(), CV_8UC4);
  if (MapAndRemap(source.toGpuMat(), out, r_w_f0, r_m_i, time, sweep, horizontal)) {
    out.download().copyTo(dst);
  }
}

#else  // COR_WITH_CUDA

// With this null, SteadixRenderBase::create logs the platform as unsupported and returns null
// itself.
std::shared_ptr<SteadixRenderBase> MakeRender() { return nullptr; }

#endif  // COR_WITH_CUDA

}  // namespace steadix::cuda

#if COR_WITH_CUDA
namespace steadix {

cuda::SteadixRender* SteadixRenderPro_CUDA::CudaRenderer(int lens) const {
  if (!HasLens(lens)) return nullptr;
  // The cast gives null for a renderer of another type, so callers test the result; that one test
  // also covers a missing lens.
  return dynamic_cast<cuda::SteadixRender*>(renderers_[lens].get());
}

void SteadixRenderPro_CUDA::ComputeMaps(rir::CUMat& map, const float* r_w_f0, const float* r_m_i,
                                        int lens, double time, double sweep, bool horizontal) {
  if (auto* r = CudaRenderer(lens)) r->ComputeMap(map, r_w_f0, r_m_i, time, sweep, horizontal);
}

void SteadixRenderPro_CUDA::ComputeAllMaps(std::vector<rir::CUMat>& maps, const float* r_w_f0,
                                           const float* r_m_i, double time, double sweep,
                                           bool horizontal) {
  // Checked before the loop because maps[j] is indexed for every lens and the vector is not grown
  // here.
  if (!HasMapsForAllLenses(maps.size())) return;
  for (int j = 0; j < LensCount(); ++j) ComputeMaps(maps[j], r_w_f0, r_m_i, j, time, sweep, horizontal);
}

}  // namespace steadix
#endif
