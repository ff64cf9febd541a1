// The work behind the OpenCL seamless blender's entry points: seam maps and
// alphas at init, the per-frame belts, seam flow and map update, and the
// template seam band.
#include <opencv2/imgproc.hpp>

#include "OpenclDewarp/OpenclDewarp.h"
#include "OpenclSeamlessBlender/OpenclSeamlessBlenderImpl.h"
#include "OpenclSeamlessBlender/OpenclSeamlessBlenderUtils.h"
#include "OpenclTemplateBlender/OpenclTemplateBlenderImpl.h"
#include "SeamlessBlender/seam_maps.h"
#include "SeamlessBlender/seam_setup.h"
#include "llog/llog.h"

namespace cor {

namespace {

// A kernel result other than 0 is logged with the step's name.
bool kernelOk(int code, const char* step) {
  if (code == 0) return true;
  LLOG(ERROR) << "cor::OpenclSeamlessBlenderImpl: " << step << " failed (" << code << ")";
  return false;
}

// Copying into an empty matrix allocates a buffer of its own, so the result starts at offset 0
// with no row gaps whatever rectangle the view was cut from.
cv::UMat continuousCopy(const cv::UMat& view) {
  cv::UMat m;
  view.copyTo(m);
  return m;
}

// The kernels read whole continuous matrices.
cv::UMat whole(const cv::UMat& m) {
  // A matrix that already fits is returned as a header on the same buffer; only the other case
  // costs a copy.
  return m.isContinuous() && m.offset == 0 ? m : continuousCopy(m);
}

}  // namespace

// Needs directionMap_ and a fish2SphereMap_ holding at least two lens rectangles stacked by rows.
// The order matters: the alpha comes first because getLeftLine2SphereMap reads it, and each
// sphere-to-line map must exist before mapMerge combines it with its lens map. The first failing
// kernel ends the set-up with -1.
int OpenclSeamlessBlenderImpl::initSeamMaps(int layoutCode) {
  namespace ks = opencl_seamless;
  const SeamGeometry g = seamGeometry();
  const int W = g.panoramaWidth, H = g.panoramaHeight, n = g.lensCount;
  const int Bw = g.beltWidth, Bh = g.beltHeight;
  const float r0 = g.startAngle, r1 = g.endAngle;

  leftAlpha_ = cv::UMat(H, W, CV_32FC1, cv::Scalar(0));
  if (!kernelOk(ks::getLeftSphereAlpha(leftAlpha_, directionMap_, g.blendWidth,
                                       g.bottomBlendWidth, g.lensType0, n, 1),
                "getLeftSphereAlpha"))
    return -1;
  // The two weights sum to 1 at each pixel: a left alpha of 0.25 gives a right alpha of 0.75.
  rightAlpha_.release();
  cv::subtract(cv::Scalar::all(1.0), leftAlpha_, rightAlpha_);

  line2SphereMap_ = cv::UMat(H, W, CV_32FC2, cv::Scalar::all(0));
  leftFish2LineMap_ = cv::UMat(Bh, Bw, CV_32FC2, cv::Scalar::all(0));
  rightFish2LineMap_ = cv::UMat(Bh, Bw, CV_32FC2, cv::Scalar::all(0));
  leftSphere2LineMap_ = cv::UMat(Bh, Bw, CV_32FC2, cv::Scalar::all(0));
  rightSphere2LineMap_ = cv::UMat(Bh, Bw, CV_32FC2, cv::Scalar::all(0));
  firstFlow_ = cv::Mat::zeros(Bh, Bw, CV_32FC2);
  secondFlow_ = cv::Mat::zeros(Bh, Bw, CV_32FC2);
  // An empty host belt fails the size test in updateFisheye2SphereMap, so the next frame allocates
  // the belts again.
  leftHostBelt_.release();
  rightHostBelt_.release();

  lensRects_.clear();
  // Lens k starts at row k * H: with H = 400, lens 1 covers rows 400 to 799.
  for (int k = 0; k < lensCount_; ++k) lensRects_.emplace_back(0, k * H, W, H);

  cv::UMat lens = continuousCopy(fish2SphereMap_(lensRects_[0]));
  if (!kernelOk(ks::getLeftSphere2LineMap(leftSphere2LineMap_, W, H, Bw, Bh, r0, r1, 0, n,
                                          layoutCode),
                "getLeftSphere2LineMap") ||
      !kernelOk(ks::mapMerge(leftSphere2LineMap_, lens, leftFish2LineMap_, Bw, Bh, W, H),
                "mapMerge") ||
      !kernelOk(ks::getLeftLine2SphereMap(line2SphereMap_, leftAlpha_, directionMap_, Bw, Bh, W,
                                          H, r0, r1, 0, n, layoutCode),
                "getLeftLine2SphereMap"))
    return -1;
  lens = continuousCopy(fish2SphereMap_(lensRects_[1]));
  if (!kernelOk(ks::getRightSphere2LineMap(rightSphere2LineMap_, W, H, Bw, Bh, r0, r1, 1, n,
                                           layoutCode),
                "getRightSphere2LineMap") ||
      !kernelOk(ks::mapMerge(rightSphere2LineMap_, lens, rightFish2LineMap_, Bw, Bh, W, H),
                "mapMerge"))
    return -1;
  filterFisheye2LineMaps(4);
  return 0;
}

// The filter runs on the host, so both maps are downloaded, filtered together and uploaded again.
// The cor:: qualifier is needed because the plain name would find this member itself.
void OpenclSeamlessBlenderImpl::filterFisheye2LineMaps(int jobs) {
  cv::Mat left, right;
  leftFish2LineMap_.copyTo(left);
  rightFish2LineMap_.copyTo(right);
  cor::filterFisheye2LineMaps(left, right, workerPool_, jobs);
  left.copyTo(leftFish2LineMap_);
  right.copyTo(rightFish2LineMap_);
}

// Rebuilds the fisheye-to-line maps from the current fish2SphereMap_. The sphere-to-line maps and
// lens rectangles of initSeamMaps are reused, so that must have run first.
int OpenclSeamlessBlenderImpl::calcFisheye2LineMap() {
  namespace ks = opencl_seamless;
  const int W = panoramaWidth_, H = panoramaHeight_;
  const int Bw = leftFish2LineMap_.cols, Bh = leftFish2LineMap_.rows;
  for (int k = 0; k < 2; ++k) {
    const cv::UMat lens = continuousCopy(fish2SphereMap_(lensRects_[static_cast<size_t>(k)]));
    if (!kernelOk(ks::mapMerge(k == 0 ? leftSphere2LineMap_ : rightSphere2LineMap_, lens,
                               k == 0 ? leftFish2LineMap_ : rightFish2LineMap_, Bw, Bh, W, H),
                  "mapMerge"))
      return -1;
  }
  // Filtered as at init, so that both back ends give the same belts.
  filterFisheye2LineMaps(4);
  return 0;
}

// Samples a grey belt from each lens, computes the seam flow between them on the host, and writes
// the moved positions into map on the device. Returns 0 when both lenses were updated, 1 for
// images that are not 8-bit single-channel, and -1 for any other refusal or a failed kernel.
int OpenclSeamlessBlenderImpl::updateFisheye2SphereMap(const std::vector<cv::UMat>& images,
                                                       cv::UMat& map, bool flag) {
  constexpr const char* kName = "cor::OpenclSeamlessBlenderImpl::updateFisheye2SphereMap";
  if (!readyFor(kName)) return -1;
  const int Bw = beltWidth_, Bh = beltHeight_;
  if (!seamStepFits(kName, leftFish2LineMap_.size(), cv::Size(Bw, Bh), seamMode_ == 4,
                    dynamicStitcherReady_))
    return -1;
  cv::UMat lens0, lens1;
  if (!pickLensImages(images, inputLayout_, kName, lens0, lens1)) return -1;
  if (lens0.empty() || lens1.empty()) {
    LLOG(INFO) << kName << ": empty lens image";
    return -1;
  }
  if (lens0.type() != CV_8UC1 || lens1.type() != CV_8UC1) return 1;
  lens0 = whole(lens0);
  lens1 = whole(lens1);

  // The left host belt stands for all four belts, which are created together.
  if (leftHostBelt_.cols != Bw || leftHostBelt_.rows != Bh) {
    leftHostBelt_.create(Bh, Bw, CV_8UC1);
    rightHostBelt_.create(Bh, Bw, CV_8UC1);
    leftBelt_.create(Bh, Bw, CV_8UC1);
    rightBelt_.create(Bh, Bw, CV_8UC1);
  }
  const int Fw = fullBeltWidth_, Fh = fullBeltHeight_;
  if (Fh == Bh && Fw == Bw) {
    if (!kernelOk(opencl_cor::mapImageNorm(lens0, leftBelt_, leftFish2LineMap_), "mapImageNorm") ||
        !kernelOk(opencl_cor::mapImageNorm(lens1, rightBelt_, rightFish2LineMap_), "mapImageNorm"))
      return -1;
  } else {
    leftFullBelt_.create(Fh, Fw, CV_8UC1);
    rightFullBelt_.create(Fh, Fw, CV_8UC1);
    if (!kernelOk(opencl_cor::mapImageNorm(lens0, leftFullBelt_, leftFish2LineMap_),
                  "mapImageNorm"))
      return -1;
    // Area averaging shrinks the full belt: from 180 × 3240 to 60 × 1080, each pixel is the mean
    // of a 3 × 3 block.
    cv::resize(leftFullBelt_, leftBelt_, cv::Size(Bw, Bh), 0, 0, cv::INTER_AREA);
    if (!kernelOk(opencl_cor::mapImageNorm(lens1, rightFullBelt_, rightFish2LineMap_),
                  "mapImageNorm"))
      return -1;
    cv::resize(rightFullBelt_, rightBelt_, cv::Size(Bw, Bh), 0, 0, cv::INTER_AREA);
  }
  leftBelt_.copyTo(leftHostBelt_);
  rightBelt_.copyTo(rightHostBelt_);

  // The flow step must stay the left operand: it has to run even with a single template, where
  // there is no other weight set to select.
  if (computeSeamFlow(seamMode_, flag, dynamicStitcher_, flowEstimator_, leftHostBelt_,
                      rightHostBelt_, firstFlow_, secondFlow_, alphaIndex_) &&
      templateSet_.size() > 1)
    templateBlender_->selectWeightSet(alphaIndex_);
  firstFlow_.copyTo(firstDeviceFlow_);
  secondFlow_.copyTo(secondDeviceFlow_);

  // Lens 0 moves by the second flow, lens 1 by the first.
  const int W = panoramaWidth_, H = panoramaHeight_;
  // Both lenses go through the same kernel and share line2SphereMap_; the last argument is the
  // lens index, and each lens brings its own belt map, flow and alpha.
  if (!kernelOk(opencl_seamless::getLeftLineSphereMap(leftFish2LineMap_, secondDeviceFlow_,
                                                      leftAlpha_, line2SphereMap_, map, Bw, Bh,
                                                      W, H, 0),
                "getLeftLineSphereMap") ||
      !kernelOk(opencl_seamless::getLeftLineSphereMap(rightFish2LineMap_, firstDeviceFlow_,
                                                      rightAlpha_, line2SphereMap_, map, Bw, Bh,
                                                      W, H, 1),
                "getLeftLineSphereMap"))
    return -1;
  return 0;
}

// Must follow initSeamMaps, which fills the alpha and the sphere-to-line map read here. The band
// is set from host copies of the left lens's matrices, and nothing is copied back to the device.
void OpenclSeamlessBlenderImpl::initTemplateSeam() {
  cv::Mat alpha, s2l, templateAlpha;
  leftAlpha_.copyTo(alpha);
  leftSphere2LineMap_.copyTo(s2l);
  leftTemplateAlpha_.copyTo(templateAlpha);
  setTemplateSeamBand(dynamicStitcher_, s2l, templateAlpha, alpha);
}

}  // namespace cor
