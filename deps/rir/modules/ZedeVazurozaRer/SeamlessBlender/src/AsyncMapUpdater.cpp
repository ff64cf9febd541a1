// The map updater's handle, its base and the CPU updater (the seam steps are
// the CPU blender's own, from seam_maps.h).
#include "SeamlessBlender/AsyncMapUpdater.h"

#include "async_map_updater_common.h"
#include "SeamlessBlender/SeamlessBlender.h"
#include "SeamlessBlender/seam_maps.h"
#include "llog/llog.h"

#if COR_WITH_CUDA
#include "SeamlessBlender/AsyncMapUpdaterCuda.h"
#endif

namespace cor {

AsyncMapUpdaterBase::AsyncMapUpdaterBase() : workerPool_(8) {}
AsyncMapUpdaterBase::~AsyncMapUpdaterBase() = default;

// getBeltSize fails only when the facade has no back end, so it serves as the guard for
// dereferencing backEnd() below. The sizes it fills in are not used; the other init reads them
// from the back end itself.
int AsyncMapUpdaterBase::init(SeamlessBlender& facade) {
  int width = 0, height = 0;
  if (facade.getBeltSize(width, height) != 0) return -1;  // no back end (logged)
  return init(*facade.backEnd());
}

// ---------------------------------------------------------------------------
// CPU updater

AsyncMapUpdaterCpu::AsyncMapUpdaterCpu() = default;
AsyncMapUpdaterCpu::~AsyncMapUpdaterCpu() = default;

// Has to stand before the explicit instantiation of AsyncMapUpdaterOf<cv::Mat> below, whose
// methods use name in log lines and Output for the maps that init fetches.
template <>
struct UpdaterTraits<cv::Mat> {
  static constexpr const char* name = "cor::AsyncMapUpdaterCpu::";
  using Output = cv::Mat;
};

// Only a plain cv::Mat passes; a UMat, GpuMat or vector is logged and refused, leaving out
// untouched. getMat copies the header, not the pixels, so writes through out reach the caller's
// matrix.
bool takeMatrix(cv::InputArray a, const char* fn, const char* what, cv::Mat& out) {
  if (a.kind() != cv::_InputArray::MAT) {
    LLOG(ERROR) << UpdaterTraits<cv::Mat>::name << fn << ": the " << what
                << " is not a host matrix";
    return false;
  }
  out = a.getMat();
  return true;
}

// An empty matrix becomes 0 × 0 with type -1, which fails the shape checks. takeLensMaps also
// reads zero rows of the line-to-sphere map as "setMaps has not succeeded yet".
updater_checks::Shape shapeOf(const cv::Mat& m) {
  if (m.empty()) return {};
  return {m.rows, m.cols, m.type()};
}

// The method bodies live in the common header; this line emits them for cv::Mat.
template class AsyncMapUpdaterOf<cv::Mat>;

// Needs maps from init or setMaps and flows from setFlows; takeLensMaps refuses the call
// otherwise. left and right share the callers' buffers, so the rewrite changes the callers' lens
// maps in place.
int AsyncMapUpdaterCpu::updateMaps(cv::InputOutputArray leftLensMap,
                                   cv::InputOutputArray rightLensMap) {
  cv::Mat left, right;
  if (!takeLensMaps(leftLensMap, rightLensMap, left, right)) return -1;
  const int Bw = beltWidth_, Bh = beltHeight_;
  if (leftBeltMap_.rows != Bh || leftBeltMap_.cols != Bw) leftBeltMap_.create(Bh, Bw, CV_32FC2);
  if (rightBeltMap_.rows != Bh || rightBeltMap_.cols != Bw)
    rightBeltMap_.create(Bh, Bw, CV_32FC2);
  // The belt maps are members kept between calls, so they are cleared to stop values of the
  // previous call from carrying over.
  leftBeltMap_.setTo(cv::Scalar::all(0));
  rightBeltMap_.setTo(cv::Scalar::all(0));
  mergeFisheye2LineMaps(left, right, leftSphere2LineMap_, rightSphere2LineMap_, leftBeltMap_,
                        rightBeltMap_, workerPool_);
  // Both jobs read the belt maps, so the merge must come first. The flows are crossed on purpose
  // of pairing: the left map goes with the second flow, the right map with the first. The jobs
  // capture locals by reference and must end before this method returns.
  runJobPair(
      workerPool_,
      [&] {
        updateFisheye2SphereMapByFlow(leftBeltMap_, secondFlow_, leftAlpha_, line2SphereMap_,
                                      left, workerPool_, 6);
      },
      [&] {
        updateFisheye2SphereMapByFlow(rightBeltMap_, firstFlow_, rightAlpha_, line2SphereMap_,
                                      right, workerPool_, 6);
      });
  return 0;
}

// ---------------------------------------------------------------------------
// Handle

AsyncMapUpdater::AsyncMapUpdater(int kind) : kind_(kind) {
  // An unknown kind, or kind 2 without CUDA, does not throw: updater_ stays null and each later
  // operation returns -1 through ready().
  if (kind == 0) {
    updater_ = std::make_shared<AsyncMapUpdaterCpu>();
  } else if (kind == 2) {
#if COR_WITH_CUDA
    updater_ = std::make_shared<AsyncMapUpdaterCuda>();
#else
    LLOG(ERROR) << "cor::AsyncMapUpdater: this build has no CUDA updater";
#endif
  } else {
    LLOG(ERROR) << "cor::AsyncMapUpdater: no updater of kind " << kind << " (0 CPU, 2 CUDA)";
  }
}

AsyncMapUpdater::~AsyncMapUpdater() = default;

bool AsyncMapUpdater::ready(const char* operation) const {
  if (updater_) return true;
  LLOG(ERROR) << "cor::AsyncMapUpdater::" << operation << ": no updater of kind " << kind_;
  return false;
}

int AsyncMapUpdater::init(SeamlessBlender& facade) {
  return ready("init") ? updater_->init(facade) : -1;
}

int AsyncMapUpdater::init(SeamlessBlenderBase& blender) {
  return ready("init") ? updater_->init(blender) : -1;
}

int AsyncMapUpdater::setMaps(cv::InputArray leftSphere2Line, cv::InputArray rightSphere2Line,
                             cv::InputArray line2Sphere, cv::InputArray leftAlpha,
                             cv::InputArray rightAlpha, int beltWidth, int beltHeight) {
  if (!ready("setMaps")) return -1;
  return updater_->setMaps(leftSphere2Line, rightSphere2Line, line2Sphere, leftAlpha, rightAlpha,
                           beltWidth, beltHeight);
}

int AsyncMapUpdater::setFlows(cv::InputArray first, cv::InputArray second) {
  return ready("setFlows") ? updater_->setFlows(first, second) : -1;
}

int AsyncMapUpdater::updateMaps(cv::InputOutputArray leftLensMap,
                                cv::InputOutputArray rightLensMap) {
  return ready("updateMaps") ? updater_->updateMaps(leftLensMap, rightLensMap) : -1;
}

}  // namespace cor
