// The map updater's handle, its base and the CPU updater (the seam steps are
// the CPU blender's own, from seam_maps.h).
#include "SeamlessBlender/AsyncMapUpdater.h"

#include "SeamlessBlender/SeamlessBlenderBase.h"
#include "async_map_updater_checks.h"
#include "SeamlessBlender/seam_maps.h"
#include "llog/llog.h"

#if COR_WITH_CUDA
#include "SeamlessBlender/AsyncMapUpdaterCuda.h"
#endif

namespace cor {

AsyncMapUpdaterBase::AsyncMapUpdaterBase() : workerPool_(8) {}
AsyncMapUpdaterBase::~AsyncMapUpdaterBase() = default;

// ---------------------------------------------------------------------------
// CPU updater

AsyncMapUpdaterCpu::AsyncMapUpdaterCpu() = default;
AsyncMapUpdaterCpu::~AsyncMapUpdaterCpu() = default;

namespace {

constexpr const char kCpu[] = "cor::AsyncMapUpdaterCpu::";

// The host matrix of an array of kind MAT; false (logged) for another kind.
bool hostMat(cv::InputArray a, const char* fn, const char* what, cv::Mat& out) {
  if (a.kind() != cv::_InputArray::MAT) {
    LLOG(ERROR) << kCpu << fn << ": the " << what << " is not a host matrix";
    return false;
  }
  out = a.getMat();
  return true;
}

}  // namespace

int AsyncMapUpdaterCpu::setMaps(cv::InputArray leftSphere2Line, cv::InputArray rightSphere2Line,
                                cv::InputArray line2Sphere, cv::InputArray leftAlpha,
                                cv::InputArray rightAlpha, int beltWidth, int beltHeight) {
  cv::Mat s2lL, s2lR, l2s, aL, aR;
  if (!hostMat(leftSphere2Line, "setMaps", "left sphere-to-line map", s2lL) ||
      !hostMat(rightSphere2Line, "setMaps", "right sphere-to-line map", s2lR) ||
      !hostMat(line2Sphere, "setMaps", "line-to-sphere map", l2s) ||
      !hostMat(leftAlpha, "setMaps", "left alpha", aL) ||
      !hostMat(rightAlpha, "setMaps", "right alpha", aR))
    return -1;
  const updater_checks::Shape shape[5] = {
      {s2lL.rows, s2lL.cols, s2lL.type()}, {s2lR.rows, s2lR.cols, s2lR.type()},
      {l2s.rows, l2s.cols, l2s.type()},    {aL.rows, aL.cols, aL.type()},
      {aR.rows, aR.cols, aR.type()}};
  const char* why = updater_checks::geometryProblem(shape, beltWidth, beltHeight);
  if (why != nullptr) {
    LLOG(ERROR) << kCpu << "setMaps: " << why;
    return -1;
  }
  leftSphere2LineMap_ = s2lL;
  rightSphere2LineMap_ = s2lR;
  line2SphereMap_ = l2s;
  leftAlpha_ = aL;
  rightAlpha_ = aR;
  beltWidth_ = beltWidth;
  beltHeight_ = beltHeight;
  return 0;
}

int AsyncMapUpdaterCpu::init(SeamlessBlenderBase& blender) {
  cv::Mat l2s, s2lL, s2lR, aL, aR;
  blender.getLine2SphereMap(l2s);
  blender.getSphere2LineMap(s2lL, s2lR);
  blender.getLeftAlpha(aL);
  blender.getRightAlpha(aR);
  return setMaps(s2lL, s2lR, l2s, aL, aR, blender.beltWidth(), blender.beltHeight());
}

int AsyncMapUpdaterCpu::setFlows(cv::InputArray first, cv::InputArray second) {
  cv::Mat f, s;
  if (!hostMat(first, "setFlows", "first flow", f) ||
      !hostMat(second, "setFlows", "second flow", s))
    return -1;
  firstFlow_ = f;
  secondFlow_ = s;
  return 0;
}

int AsyncMapUpdaterCpu::updateMaps(cv::InputOutputArray leftLensMap,
                                   cv::InputOutputArray rightLensMap) {
  if (line2SphereMap_.empty()) {
    LLOG(ERROR) << kCpu << "updateMaps: init first";
    return -1;
  }
  cv::Mat left, right;
  if (!hostMat(leftLensMap, "updateMaps", "left lens map", left) ||
      !hostMat(rightLensMap, "updateMaps", "right lens map", right))
    return -1;
  const updater_checks::Shape flows[2] = {{firstFlow_.rows, firstFlow_.cols, firstFlow_.type()},
                                          {secondFlow_.rows, secondFlow_.cols, secondFlow_.type()}};
  const updater_checks::Shape lenses[2] = {{left.rows, left.cols, left.type()},
                                           {right.rows, right.cols, right.type()}};
  const char* why = updater_checks::updateProblem(flows, lenses, beltWidth_, beltHeight_,
                                                  leftAlpha_.rows, leftAlpha_.cols);
  if (why != nullptr) {
    LLOG(ERROR) << kCpu << "updateMaps: " << why;
    return -1;
  }
  const int Bw = beltWidth_, Bh = beltHeight_;
  if (leftBeltMap_.rows != Bh || leftBeltMap_.cols != Bw) leftBeltMap_.create(Bh, Bw, CV_32FC2);
  if (rightBeltMap_.rows != Bh || rightBeltMap_.cols != Bw)
    rightBeltMap_.create(Bh, Bw, CV_32FC2);
  leftBeltMap_.setTo(cv::Scalar::all(0));
  rightBeltMap_.setTo(cv::Scalar::all(0));
  mergeFisheye2LineMaps(left, right, leftSphere2LineMap_, rightSphere2LineMap_, leftBeltMap_,
                        rightBeltMap_, workerPool_);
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
