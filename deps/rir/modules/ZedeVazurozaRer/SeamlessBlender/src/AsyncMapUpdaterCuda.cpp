// The CUDA map updater: merge and filter of the belt maps on the default
// stream, the two flow rewrites on a stream each.
#include "SeamlessBlender/AsyncMapUpdaterCuda.h"

#include <cuda_runtime_api.h>

#include "Cuda/cuda_cor_seamless.h"
#include "CudaSeamlessBlender/device_arrays.h"
#include "SeamlessBlender/SeamlessBlenderBase.h"
#include "async_map_updater_checks.h"
#include "llog/llog.h"
#include "rir/cud/cud_stream.h"

namespace cor {
namespace {

constexpr const char kCuda[] = "cor::AsyncMapUpdaterCuda::";

bool deviceMat(cv::InputArray a, const char* fn, const char* what, rir::CUMat& out) {
  if (!device_arrays::isDeviceImage(a)) {
    LLOG(ERROR) << kCuda << fn << ": the " << what << " is not a device matrix";
    return false;
  }
  out = device_arrays::wrap(device_arrays::deviceImage(a));
  return true;
}

updater_checks::Shape shapeOf(const rir::CUMat& m) {
  if (!device_arrays::hasMemory(m)) return {};
  return {m.rows(), m.cols(), m.type()};
}

// A zeroed two-float belt map of Bh × Bw, kept when it has that shape.
bool zeroBeltMap(rir::CUMat& m, int Bw, int Bh) {
  if (!device_arrays::hasMemory(m) || m.rows() != Bh || m.cols() != Bw) m.create(Bh, Bw, CV_32FC2);
  if (!device_arrays::hasMemory(m)) return false;
  const cudaError_t e = cudaMemset2D(m.data(), static_cast<size_t>(m.step()), 0,
                                     static_cast<size_t>(Bw) * 2 * sizeof(float),
                                     static_cast<size_t>(Bh));
  if (e != cudaSuccess) {
    LLOG(ERROR) << kCuda << "updateMaps: clearing a belt map failed: " << cudaGetErrorString(e);
    return false;
  }
  return true;
}

}  // namespace

AsyncMapUpdaterCuda::AsyncMapUpdaterCuda() = default;
AsyncMapUpdaterCuda::~AsyncMapUpdaterCuda() = default;

int AsyncMapUpdaterCuda::setMaps(cv::InputArray leftSphere2Line, cv::InputArray rightSphere2Line,
                                 cv::InputArray line2Sphere, cv::InputArray leftAlpha,
                                 cv::InputArray rightAlpha, int beltWidth, int beltHeight) {
  rir::CUMat s2lL, s2lR, l2s, aL, aR;
  if (!deviceMat(leftSphere2Line, "setMaps", "left sphere-to-line map", s2lL) ||
      !deviceMat(rightSphere2Line, "setMaps", "right sphere-to-line map", s2lR) ||
      !deviceMat(line2Sphere, "setMaps", "line-to-sphere map", l2s) ||
      !deviceMat(leftAlpha, "setMaps", "left alpha", aL) ||
      !deviceMat(rightAlpha, "setMaps", "right alpha", aR))
    return -1;
  const updater_checks::Shape shape[5] = {shapeOf(s2lL), shapeOf(s2lR), shapeOf(l2s), shapeOf(aL),
                                          shapeOf(aR)};
  const char* why = updater_checks::geometryProblem(shape, beltWidth, beltHeight);
  if (why != nullptr) {
    LLOG(ERROR) << kCuda << "setMaps: " << why;
    return -1;
  }
  leftSphere2LineMap_ = std::move(s2lL);
  rightSphere2LineMap_ = std::move(s2lR);
  line2SphereMap_ = std::move(l2s);
  leftAlpha_ = std::move(aL);
  rightAlpha_ = std::move(aR);
  beltWidth_ = beltWidth;
  beltHeight_ = beltHeight;
  return 0;
}

int AsyncMapUpdaterCuda::init(SeamlessBlenderBase& blender) {
  cv::cuda::GpuMat l2s, s2lL, s2lR, aL, aR;
  try {
    blender.getLine2SphereMap(l2s);
    blender.getSphere2LineMap(s2lL, s2lR);
    blender.getLeftAlpha(aL);
    blender.getRightAlpha(aR);
  } catch (const cv::Exception& e) {
    // A host blender's getters try to upload into the headers.
    LLOG(ERROR) << kCuda << "init: the blender hands out no device matrices: " << e.what();
    return -1;
  }
  return setMaps(s2lL, s2lR, l2s, aL, aR, blender.beltWidth(), blender.beltHeight());
}

int AsyncMapUpdaterCuda::setFlows(cv::InputArray first, cv::InputArray second) {
  rir::CUMat f, s;
  if (!deviceMat(first, "setFlows", "first flow", f) ||
      !deviceMat(second, "setFlows", "second flow", s))
    return -1;
  firstFlow_ = std::move(f);
  secondFlow_ = std::move(s);
  return 0;
}

int AsyncMapUpdaterCuda::updateMaps(cv::InputOutputArray leftLensMap,
                                    cv::InputOutputArray rightLensMap) {
  if (!device_arrays::hasMemory(line2SphereMap_)) {
    LLOG(ERROR) << kCuda << "updateMaps: init first";
    return -1;
  }
  rir::CUMat left, right;
  if (!deviceMat(leftLensMap, "updateMaps", "left lens map", left) ||
      !deviceMat(rightLensMap, "updateMaps", "right lens map", right))
    return -1;
  const updater_checks::Shape flows[2] = {shapeOf(firstFlow_), shapeOf(secondFlow_)};
  const updater_checks::Shape lenses[2] = {shapeOf(left), shapeOf(right)};
  const char* why = updater_checks::updateProblem(flows, lenses, beltWidth_, beltHeight_,
                                                  leftAlpha_.rows(), leftAlpha_.cols());
  if (why == nullptr && (lenses[1].rows != lenses[0].rows || lenses[1].cols != lenses[0].cols))
    why = "the right lens map differs in size from the left one";
  if (why != nullptr) {
    LLOG(ERROR) << kCuda << "updateMaps: " << why;
    return -1;
  }
  const int Bw = beltWidth_, Bh = beltHeight_;
  const int P = left.cols(), Q = left.rows();
  if (!zeroBeltMap(leftBeltMap_, Bw, Bh) || !zeroBeltMap(rightBeltMap_, Bw, Bh)) return -1;
  using namespace cuda_cor_seamless;
  if (mapMerge(leftSphere2LineMap_, left, leftBeltMap_, Bw, Bh, P, Q) != 0 ||
      mapMerge(rightSphere2LineMap_, right, rightBeltMap_, Bw, Bh, P, Q) != 0 ||
      filterFisheye2LineMaps(leftBeltMap_, rightBeltMap_) != 0)
    return -1;
  rir::cud::CudStream a, b;
  const rir::Status sa = a.Create(-1, 0), sb = b.Create(-1, 0);
  if (!sa.ok() || !sb.ok()) {
    LLOG(ERROR) << kCuda << "updateMaps: no streams: " << (sa.ok() ? sb : sa).ToString();
    return -1;
  }
  int rc = getLineSphereMap(leftBeltMap_, secondFlow_, leftAlpha_, line2SphereMap_, left, Bw, Bh,
                            P, Q, a.stream());
  if (getLineSphereMap(rightBeltMap_, firstFlow_, rightAlpha_, line2SphereMap_, right, Bw, Bh, P,
                       Q, b.stream()) != 0)
    rc = -1;
  if (!device_arrays::finished(a.stream(), "cor::AsyncMapUpdaterCuda::updateMaps",
                               "the left flow rewrite"))
    rc = -1;
  if (!device_arrays::finished(b.stream(), "cor::AsyncMapUpdaterCuda::updateMaps",
                               "the right flow rewrite"))
    rc = -1;
  return rc;
}

}  // namespace cor
