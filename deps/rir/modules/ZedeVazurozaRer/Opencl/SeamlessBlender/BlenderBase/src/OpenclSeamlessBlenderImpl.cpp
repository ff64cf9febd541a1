/*
 * Runs the seam and blend sequence around a template blender. init configures that blender, takes
 * over its maps and builds the seam geometry from them, and sets ready_ only when everything has
 * worked. Each image or frame then goes through seamStep, which reduces the input to grey and has
 * the shared fisheye-to-sphere map rewritten, and after that the template blender blends the
 * original input through the same map. initDynamicStitcher has to follow init, since it reads the
 * line maps built there. Replacing the map means deriving the line maps again.
 */
#include "OpenclSeamlessBlender/OpenclSeamlessBlenderImpl.h"

#include <opencv2/imgproc.hpp>

#include "rir/opencl_kernel_cache.h"
#include "OpenclSeamlessBlender/OpenclSeamlessBlenderUtils.h"
#include "OpenclTemplateBlender/OpenclTemplateBlenderImpl.h"
#include "SeamlessBlender/seam_setup.h"
#include "llog/llog.h"

namespace cor {

namespace {
// Both seamStep forms log under this name, so a refused blendImage or blendFrame shows up as
// setImage too.
constexpr const char kSetImage[] = "cor::OpenclSeamlessBlenderImpl::setImage";
constexpr const char kInit[] = "cor::OpenclSeamlessBlenderImpl::init";
}  // namespace

OpenclSeamlessBlenderImpl::OpenclSeamlessBlenderImpl() = default;
OpenclSeamlessBlenderImpl::~OpenclSeamlessBlenderImpl() = default;

// Gate for the entry points that need the maps or templateBlender_, which may be empty before
// init.
bool OpenclSeamlessBlenderImpl::readyFor(const char* name) const {
  if (ready_) return true;
  LLOG(INFO) << name << ": not initialised";
  return false;
}

// The blender type is tested at the time of the call, so it has to be set first. init passes the
// result on to the template blender; the setter itself passes nothing on.
void OpenclSeamlessBlenderImpl::setColorAdjust(bool flag) {
  colorAdjust_ = flag && (blenderType_ == 2 || blenderType_ == 15);
}

void OpenclSeamlessBlenderImpl::setSmallestBlendAngle(float angle) { smallestBlendAngle_ = angle; }

// init calls this virtually, so a format subclass supplies its own template blender by overriding
// it.
void OpenclSeamlessBlenderImpl::createTemplateBlender() {
  std::shared_ptr<OpenclTemplateBlenderImpl> fresh = std::make_shared<OpenclTemplateBlenderImpl>();
  templateBlender_.swap(fresh);
}

// Hook for subclasses. It runs when the maps and template alphas are in place but before ready_ is
// set, so methods guarded by readyFor still refuse inside it.
void OpenclSeamlessBlenderImpl::onInitDone() {}

// ---------------------------------------------------------------------------
// init

int OpenclSeamlessBlenderImpl::init(const std::string& offset) {
  // Cleared first so that every early return below leaves the blender closed, even if an earlier
  // init had succeeded.
  ready_ = false;
  dynamicStitcherReady_ = false;
  if (!ocl_kernels::available()) {
    LLOG(ERROR) << kInit << ": OpenCV has no OpenCL device";
    return -1;
  }
  if (!setOffset(offset)) {
    LLOG(ERROR) << kInit << ": the offset does not parse";
    return -1;
  }
  if (lensCount_ < 2 || lensTypes_.size() < 2) {
    LLOG(ERROR) << kInit << ": the offset has " << lensCount_ << " lenses, two are needed";
    return -1;
  }
  // The belt geometry divides by belt height − 1, so a height of 1 would divide by zero.
  if (panoramaWidth_ < 2 || panoramaHeight_ < 2 || beltWidth_ < 2 || beltHeight_ < 2) {
    LLOG(ERROR) << kInit << ": panorama " << panoramaWidth_ << "x" << panoramaHeight_
                << " or belt " << beltWidth_ << "x" << beltHeight_ << " too small";
    return -1;
  }
  createTemplateBlender();
  if (!templateBlender_) {
    LLOG(ERROR) << kInit << ": no template blender";
    return -1;
  }
  // All settings go in before t.init, which builds the maps and weights that are read back below.
  OpenclTemplateBlenderImpl& t = *templateBlender_;
  t.setBlenderType(blenderType_);
  t.setBlendMode(layoutCode_);
  t.setBlendWidth(blendWidth_ * blendWidthScale_);
  t.setOutputLayout(templateMode_);
  t.setTemplateSize(panoramaWidth_, panoramaHeight_);
  t.setColorAdjust(colorAdjust_);
  t.setSeamFinderEnabled(templateFlag_);
  t.setMapsUnfolded(inputLayout_);
  t.setSpecificAngle(smallestBlendAngle_);
  t.init(offset);
  // The seam step rewrites this map in place and the blends pass no map along, so the moved seam
  // reaches the blend only because the storage is shared with the template blender.
  fish2SphereMap_ = t.copyLensMaps();
  directionMap_ = t.copyDirectionMap();
  t.getWeightSets(templateSet_);
  const int W = panoramaWidth_, H = panoramaHeight_;
  // The lenses are stacked vertically, H rows each: a 2000x1000 panorama needs a map and a weight
  // image 2000 wide and at least 2000 high. More rows are accepted, for offsets with more than two
  // lenses.
  if (!t.isInitialised() || fish2SphereMap_.type() != CV_32FC2 || fish2SphereMap_.cols != W ||
      fish2SphereMap_.rows < 2 * H || directionMap_.type() != CV_32FC3 || templateSet_.empty() ||
      templateSet_[0].rows < 2 * H || templateSet_[0].cols != W) {
    LLOG(ERROR) << kInit << ": the template blender did not initialise";
    return -1;
  }
  flowEstimator_.reset(1);
  if (initSeamMaps(layoutCode_) != 0) {
    LLOG(ERROR) << kInit << ": the seam maps could not be built";
    return -1;
  }
  // These are views into the first template, not copies. They have to come after initSeamMaps,
  // which sets the lens rectangles.
  leftTemplateAlpha_ = templateSet_[0](lensRects_[0]);
  rightTemplateAlpha_ = templateSet_[0](lensRects_[1]);
  alphaIndex_ = 0;
  onInitDone();
  ready_ = true;
  return 0;
}

// A failed set-up leaves only the dynamic stitcher unready and the blender stays usable. A failed
// rebuild of the seam maps closes the whole blender.
void OpenclSeamlessBlenderImpl::initDynamicStitcher(int a, int b, const std::string& text,
                                                    bool useFixedBands, bool d, bool e, bool f,
                                                    int g, int h) {
  constexpr const char* kName = "cor::OpenclSeamlessBlenderImpl::initDynamicStitcher";
  if (!readyFor(kName)) return;
  dynamicStitcherReady_ = false;
  // A belt setter between init and here (the photo exporter's order): the
  // seam maps follow the current belt.
  if ((leftFish2LineMap_.cols != beltWidth_ || leftFish2LineMap_.rows != beltHeight_) &&
      beltWidth_ >= 2 && beltHeight_ >= 2 && initSeamMaps(layoutCode_) != 0) {
    // A rebuild that stopped halfway may leave maps of different belt sizes, so nothing may run
    // until the next init.
    ready_ = false;
    return;
  }
  // The set-up works on host matrices, so the line maps are copied down from the device. Later
  // changes to the device maps do not reach these copies.
  cv::Mat left, right;
  leftFish2LineMap_.copyTo(left);
  rightFish2LineMap_.copyTo(right);
  const int t = lensTypes_[0];
  if (!setUpDynamicStitcher(dynamicStitcher_, left, right, t, panoramaWidth_, noFixedBands_,
                            {a, b, text, useFixedBands, d, e, f, g, h}, kName))
    return;
  if (t == 33) initTemplateSeam();
  dynamicStitcherReady_ = true;
}

// ---------------------------------------------------------------------------
// Maps handed in and forwarders to the template blender

bool OpenclSeamlessBlenderImpl::takeMap(cv::InputArray map, const char* name,
                                        cv::UMat& out) const {
  if (!readyFor(name)) return false;
  // The row count is compared with the present map, so a replacement has to cover as many stacked
  // lenses as init found.
  if (map.type() != CV_32FC2 || map.cols() != panoramaWidth_ ||
      map.rows() != fish2SphereMap_.rows) {
    LLOG(ERROR) << name << ": a map of " << map.cols() << "x" << map.rows() << " does not fit "
                << fish2SphereMap_.cols << "x" << fish2SphereMap_.rows;
    return false;
  }
  if (map.isUMat()) out = map.getUMat();
  // The kernels index densely from the first element, so a region of a larger matrix has to be
  // copied. A host matrix arrives here with an empty output and is uploaded by the same copy. The
  // release matters: copyTo keeps a buffer of matching size and type, so without it the region
  // would be copied onto itself and stay a region.
  if (out.empty() || !out.isContinuous() || out.offset != 0) {
    out.release();
    map.copyTo(out);
  }
  return true;
}

void OpenclSeamlessBlenderImpl::setFisheye2SphereMap(cv::InputArray map) {
  cv::UMat m;
  if (!takeMap(map, "cor::OpenclSeamlessBlenderImpl::setFisheye2SphereMap", m)) return;
  fish2SphereMap_ = m;
  // The line maps are derived from the map just replaced, so they are recomputed at once. If that
  // fails they no longer match it, and the blender closes.
  if (calcFisheye2LineMap() != 0) ready_ = false;
  // The template blender gets the same UMat, so later seam updates made in place remain visible to
  // it.
  templateBlender_->setFisheye2SphereMap(fish2SphereMap_);
}

void OpenclSeamlessBlenderImpl::setFisheye2SphereMapForSteadix(cv::InputArray map) {
  constexpr const char* kName = "cor::OpenclSeamlessBlenderImpl::setFisheye2SphereMapForSteadix";
  cv::UMat m;
  if (!takeMap(map, kName, m)) return;
  // Works in place, possibly on the caller's own UMat, so the same map must not be passed twice.
  // An x of 0.8 becomes 0.4 in the upper half of the rows and 0.9 in the lower half.
  if (inputLayout_ == 0 && opencl_seamless::changeFisheye2SphereMapForSteadix(m) != 0) {
    LLOG(ERROR) << kName << ": the side-by-side conversion failed";
    return;
  }
  setFisheye2SphereMap(m);
}

void OpenclSeamlessBlenderImpl::setLogoImage(cv::InputArray logo) {
  if (readyFor("cor::OpenclSeamlessBlenderImpl::setLogoImage")) templateBlender_->setLogoImage(logo);
}

void OpenclSeamlessBlenderImpl::setRotationMatrix(cv::InputArray rotation) {
  if (readyFor("cor::OpenclSeamlessBlenderImpl::setRotationMatrix"))
    templateBlender_->setRotationMatrix(rotation);
}

// ---------------------------------------------------------------------------
// Per-frame entry points

int OpenclSeamlessBlenderImpl::seamStep(cv::InputArray images, bool flag) {
  if (!readyFor(kSetImage)) return -1;
  const int kind = images.kind();
  if (kind == cv::_InputArray::UMAT) {
    greyImages_.assign(1, images.getUMat());
  } else if (kind == cv::_InputArray::STD_VECTOR_UMAT && images.total() > 0) {
    images.getUMatVector(greyImages_);
  } else {
    LLOG(INFO) << kSetImage << "wrong input";
    return -1;
  }
  // Only the first image goes on: it holds both lenses.
  if (inputLayout_ != 0) {
    LLOG(INFO) << kSetImage << ": one image serves input layout 0 only";
    return -1;
  }
  greyImages_.resize(1);
  // Only three-channel images are converted. Others go on unchanged, and updateFisheye2SphereMap
  // answers 1 if they are not one-channel.
  if (greyImages_[0].channels() == 3) {
    cv::UMat grey;
    cv::cvtColor(greyImages_[0], grey, cv::COLOR_BGR2GRAY);
    // Only the list entry is pointed at the grey result, so the caller's colour image stays intact
    // for the blend that follows.
    greyImages_[0] = grey;
  }
  return updateFisheye2SphereMap(greyImages_, fish2SphereMap_, flag);
}

int OpenclSeamlessBlenderImpl::seamStep(cv::InputArray left, cv::InputArray right, bool flag) {
  if (!readyFor(kSetImage)) return -1;
  const int kl = left.kind(), kr = right.kind();
  greyImages_.resize(2);
  if (kl == cv::_InputArray::UMAT && kr == cv::_InputArray::UMAT) {
    greyImages_[0] = left.getUMat();
    greyImages_[1] = right.getUMat();
  } else if (kl == cv::_InputArray::STD_VECTOR_UMAT && kr == cv::_InputArray::STD_VECTOR_UMAT &&
             left.total() > 0 && right.total() > 0) {
    // Only the first entry of each list is used, which is the luma plane for the planar formats.
    greyImages_[0] = left.getUMat(0);
    greyImages_[1] = right.getUMat(0);
  } else {
    LLOG(INFO) << kSetImage << "wrong input";
    return -1;
  }
  if (inputLayout_ != 1) {
    LLOG(INFO) << kSetImage << ": two lens images need input layout 1";
    return -1;
  }
  // The left image decides whether conversion happens at all; inside the loop an image that is
  // already grey is passed over.
  if (greyImages_[0].channels() == 3) {
    for (cv::UMat& m : greyImages_) {
      if (m.channels() != 3) continue;
      cv::UMat grey;
      cv::cvtColor(m, grey, cv::COLOR_BGR2GRAY);
      m = grey;
    }
  }
  return updateFisheye2SphereMap(greyImages_, fish2SphereMap_, flag);
}

int OpenclSeamlessBlenderImpl::setImage(cv::InputArray images, bool flag) {
  // The answer 1 means the seam was not moved, which counts as a failure here although the blends
  // accept it.
  return seamStep(images, flag) == 0 ? 0 : -1;
}

int OpenclSeamlessBlenderImpl::setImage(cv::InputArray left, cv::InputArray right, bool flag) {
  return seamStep(left, right, flag) == 0 ? 0 : -1;
}

int OpenclSeamlessBlenderImpl::setImage(cv::InputArray images) { return setImage(images, false); }
// Image and frame forms differ only in the flag handed down to updateFisheye2SphereMap.
int OpenclSeamlessBlenderImpl::setFrame(cv::InputArray images) { return setImage(images, true); }
int OpenclSeamlessBlenderImpl::setFrame(cv::InputArray left, cv::InputArray right) {
  return setImage(left, right, true);
}

int OpenclSeamlessBlenderImpl::blendImage(cv::InputArray images, cv::OutputArray panorama,
                                          bool flag) {
  // Only negative answers stop the blend. After a 1 the map is unchanged, so the image is blended
  // along the previous seam.
  if (seamStep(images, flag) < 0) return -1;
  // The template blender receives the original images, not the grey ones made for the seam.
  return templateBlender_->blendImage(images, panorama);
}

int OpenclSeamlessBlenderImpl::blendImage(cv::InputArray left, cv::InputArray right,
                                          cv::OutputArray panorama, bool flag) {
  if (seamStep(left, right, flag) < 0) return -1;
  return templateBlender_->blendImage(left, right, panorama);
}

int OpenclSeamlessBlenderImpl::blendImage(cv::InputArray images, cv::OutputArray panorama) {
  return blendImage(images, panorama, false);
}

int OpenclSeamlessBlenderImpl::blendFrame(cv::InputArray images, cv::OutputArray panorama) {
  return blendImage(images, panorama, true);
}

int OpenclSeamlessBlenderImpl::blendFrame(cv::InputArray left, cv::InputArray right,
                                          cv::OutputArray panorama) {
  return blendImage(left, right, panorama, true);
}

int OpenclSeamlessBlenderImpl::blendImageWithNotSetImage(cv::InputArray images,
                                                         cv::OutputArray panorama) {
  // No seam step runs here, so this blend follows whatever seam the last image or frame left in
  // the map.
  if (!readyFor("cor::OpenclSeamlessBlenderImpl::blendImageWithNotSetImage")) return -1;
  return templateBlender_->blendImage(images, panorama);
}

// ---------------------------------------------------------------------------
// Getters

void OpenclSeamlessBlenderImpl::getLeftAlpha(cv::OutputArray alpha) { alpha.assign(leftAlpha_); }
void OpenclSeamlessBlenderImpl::getRightAlpha(cv::OutputArray alpha) { alpha.assign(rightAlpha_); }
int OpenclSeamlessBlenderImpl::getAlphaIndex() { return alphaIndex_; }

void OpenclSeamlessBlenderImpl::getLeftMap(cv::OutputArray map) { lensMapOut(map, 0, 0); }
void OpenclSeamlessBlenderImpl::getRightMap(cv::OutputArray map) { lensMapOut(map, 1, 0); }
void OpenclSeamlessBlenderImpl::getLeftMap(cv::OutputArray map, int mode) {
  lensMapOut(map, 0, mode);
}
void OpenclSeamlessBlenderImpl::getRightMap(cv::OutputArray map, int mode) {
  lensMapOut(map, 1, mode);
}

void OpenclSeamlessBlenderImpl::lensMapOut(cv::OutputArray map, int lens, int mode) {
  // Before the maps exist the output is left untouched.
  if (lensRects_.size() <= static_cast<size_t>(lens) || fish2SphereMap_.empty()) return;
  const cv::Rect R = lensRects_[static_cast<size_t>(lens)];
  if (mode != 1 && mode != 2) {
    map.assign(fish2SphereMap_(R));
    return;
  }
  cv::UMat wide;
  // The coordinate change below works in place, so it needs this copy; on the shared map it would
  // spoil the next blend.
  widenWithWrapColumn(cv::UMat(fish2SphereMap_(R)), wide);
  const cv::Point2f half = halfTexelOfLens0(inputImageWidths_, inputImageHeights_,
                                            lensImageWidths_, lensImageHeights_);
  // Mode 2 gives coordinates within each lens's own half. Apart from the half-texel offset, x =
  // 0.25 becomes 0.5 for the left lens, and x = 0.75 becomes 0.5 for the right one.
  if (opencl_seamless::changeMapForOpenGL(wide, mode == 2, lens == 0, half.x, half.y) != 0) {
    LLOG(ERROR) << "cor::OpenclSeamlessBlenderImpl::getLeftMap: texture coordinates failed";
    return;
  }
  // Column R.width is the added one. Copying column 0 after the conversion gives both edges
  // identical coordinates, so the panorama closes on itself: for a width of 2000, column 2000
  // equals column 0.
  wide.col(0).copyTo(wide.col(R.width));
  map.assign(wide);
}

namespace {
// The alpha itself, or in modes 1 and 2 a copy one column wider.
cv::UMat templateAlphaOf(const cv::UMat& alpha, int mode) {
  if ((mode != 1 && mode != 2) || alpha.empty()) return alpha;
  cv::UMat wide;
  widenWithWrapColumn(alpha, wide);
  return wide;
}
}  // namespace

void OpenclSeamlessBlenderImpl::getLeftTemplateAlpha(cv::OutputArray alpha, int mode) {
  if (alpha.kind() == cv::_InputArray::UMAT) {
    alpha.assign(templateAlphaOf(leftTemplateAlpha_, mode));
    return;
  }
  if (alpha.kind() != cv::_InputArray::STD_VECTOR_UMAT) return;
  // The cast is valid only because the kind was checked just above.
  auto& list = *static_cast<std::vector<cv::UMat>*>(alpha.getObj());
  list.resize(templateSet_.size());
  if (list.empty() || lensRects_.empty()) return;
  if (mode == 1 || mode == 2) {
    list[0] = templateAlphaOf(leftTemplateAlpha_, mode);
    return;
  }
  // Each entry is a view of lens 0's rectangle in its template, sharing the template's pixels.
  list[0] = templateSet_[0](lensRects_[0]);
  if (list.size() >= 2) list[1] = templateSet_[1](lensRects_[0]);
}

void OpenclSeamlessBlenderImpl::getRightTemplateAlpha(cv::OutputArray alpha, int mode) {
  alpha.assign(templateAlphaOf(rightTemplateAlpha_, mode));
}

}  // namespace cor
