// The CUDA map updater: merge and filter of the belt maps on the default
// stream, the two flow rewrites on a stream each.
#include "SeamlessBlender/AsyncMapUpdaterCuda.h"

#include <cuda_runtime_api.h>

#include "Cuda/cuda_cor_seamless.h"
#include "CudaSeamlessBlender/device_arrays.h"
#include "async_map_updater_common.h"
#include "llog/llog.h"

namespace cor {

// Output differs from the matrix type here: init fetches the blender's maps as GpuMat, and
// takeMatrix then wraps them as CUMat.
template <>
struct UpdaterTraits<rir::CUMat> {
  static constexpr const char* name = "cor::AsyncMapUpdaterCuda::";
  using Output = cv::cuda::GpuMat;
};

// Nothing is uploaded: a host matrix is logged and refused, and out stays as it was.
bool takeMatrix(cv::InputArray a, const char* fn, const char* what, rir::CUMat& out) {
  if (!device_arrays::isDeviceImage(a)) {
    LLOG(ERROR) << UpdaterTraits<rir::CUMat>::name << fn << ": the " << what
                << " is not a device matrix";
    return false;
  }
  out = device_arrays::wrap(device_arrays::deviceImage(a));
  return true;
}

// A matrix without device memory reports 0 × 0 and type -1, whatever its header says, so the
// shared checks treat it as absent.
updater_checks::Shape shapeOf(const rir::CUMat& m) {
  if (!device_arrays::hasMemory(m)) return {};
  return {m.rows(), m.cols(), m.type()};
}

template class AsyncMapUpdaterOf<rir::CUMat>;

namespace {

// A zeroed two-float belt map of Bh × Bw, kept when it has that shape.
bool zeroBeltMap(rir::CUMat& m, int Bw, int Bh) {
  // create reports nothing here, so the memory is tested again afterwards to catch a failed
  // allocation.
  if (!device_arrays::hasMemory(m) || m.rows() != Bh || m.cols() != Bw) m.create(Bh, Bw, CV_32FC2);
  if (!device_arrays::hasMemory(m)) return false;
  // The width is in bytes of real data, not the step: Bw = 100 clears 800 bytes per row and leaves
  // row padding alone.
  const cudaError_t e = cudaMemset2D(m.data(), static_cast<size_t>(m.step()), 0,
                                     static_cast<size_t>(Bw) * 2 * sizeof(float),
                                     static_cast<size_t>(Bh));
  if (e != cudaSuccess) {
    LLOG(ERROR) << "cor::AsyncMapUpdaterCuda::updateMaps: clearing a belt map failed: "
                << cudaGetErrorString(e);
    return false;
  }
  return true;
}

}  // namespace

AsyncMapUpdaterCuda::AsyncMapUpdaterCuda() = default;
AsyncMapUpdaterCuda::~AsyncMapUpdaterCuda() = default;

// Follows the CPU updater's sequence on the device: check, clear, merge, then rewrite by flow.
int AsyncMapUpdaterCuda::updateMaps(cv::InputOutputArray leftLensMap,
                                    cv::InputOutputArray rightLensMap) {
  constexpr const char* fn = "cor::AsyncMapUpdaterCuda::updateMaps";
  rir::CUMat left, right;
  if (!takeLensMaps(leftLensMap, rightLensMap, left, right)) return -1;
  const int Bw = beltWidth_, Bh = beltHeight_;
  // The left map's size stands for both, which holds because takeLensMaps refuses lens maps that
  // differ in size.
  const int P = left.cols(), Q = left.rows();
  if (!zeroBeltMap(leftBeltMap_, Bw, Bh) || !zeroBeltMap(rightBeltMap_, Bw, Bh)) return -1;
  using cuda_cor_seamless::mapMerge;
  // The || chain stops at the first step that fails. The filter takes both belt maps together, so
  // it has to follow both merges.
  if (mapMerge(leftSphere2LineMap_, left, leftBeltMap_, Bw, Bh, P, Q) != 0 ||
      mapMerge(rightSphere2LineMap_, right, rightBeltMap_, Bw, Bh, P, Q) != 0 ||
      cuda_cor_seamless::filterFisheye2LineMaps(leftBeltMap_, rightBeltMap_) != 0)
    return -1;
  const device_arrays::StreamPair streams(fn);
  if (!streams.ok()) return -1;
  // As on the CPU, the left side takes the second flow and the right side the first. This comes
  // last because it reads the belt maps filled above.
  return device_arrays::rewriteBlendZones({leftBeltMap_, secondFlow_, leftAlpha_, left},
                                          {rightBeltMap_, firstFlow_, rightAlpha_, right},
                                          line2SphereMap_, Bw, Bh, P, Q, streams, fn);
}

}  // namespace cor
