/*
 * Blends two-lens images into a panorama in two stages: a seam step that works on the frame's
 * images and rewrites the fisheye-to-sphere map, and a template blender that turns the lens images
 * into the panorama. init has to succeed first: it builds and configures the template blender,
 * takes its map, alphas and weight sets, and sets seamReady_, without which replacement maps and
 * the dynamic stitcher are refused. The setImage and setFrame calls run the seam step alone
 * through runFrameStep, while blendImage and blendFrame follow it with the blend. When the
 * template blender and the seam step share one map, blendImage can run most of the blend on
 * another thread beside the seam step.
 */
#include "SeamlessBlender/SeamlessBlenderImpl.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <system_error>

#include <opencv2/imgproc.hpp>

#include "SeamlessBlender/seam_setup.h"
#include "SeamlessBlender/seamless_row_bodies.h"
#include "SeamlessBlender/seamless_samplers.h"
#include "llog/llog.h"

namespace cor {

namespace {
constexpr const char kSetImage[] = "cor::SeamlessBlenderImpl::setImage";
}  // namespace

SeamlessBlenderImpl::SeamlessBlenderImpl() = default;
SeamlessBlenderImpl::~SeamlessBlenderImpl() = default;

// ---------------------------------------------------------------------------
// init

int SeamlessBlenderImpl::init(const std::string& offset) {
  // This combination is logged without a return, so init goes on with the settings as they stand.
  if (blenderType_ == 17 && (beltScaleLevel_ != 0 || seamMode_ != 4))
    LLOG(ERROR) << "opencl2 svm just support fast dynamic stich";
  // Both flags drop before anything can fail, so a failed second init leaves takeMap and
  // initDynamicStitcher refusing work instead of running on the earlier state.
  seamReady_ = false;
  dynamicStitcherReady_ = false;
  if (!setOffset(offset)) {
    LLOG(ERROR) << "cor::SeamlessBlenderImpl::init: the offset does not parse";
    return -1;
  }
  if (lensCount_ < 2 || lensTypes_.size() < 2) {
    LLOG(ERROR) << "cor::SeamlessBlenderImpl::init: the offset has " << lensCount_
                << " lenses, two are needed";
    return -1;
  }
  if (panoramaWidth_ < 2 || panoramaHeight_ < 2 || beltWidth_ < 2 || beltHeight_ < 2) {
    LLOG(ERROR) << "cor::SeamlessBlenderImpl::init: panorama " << panoramaWidth_ << "x"
                << panoramaHeight_ << " or belt " << beltWidth_ << "x" << beltHeight_
                << " too small";
    return -1;
  }
  createTemplateBlender();
  if (!templateBlender_) {
    LLOG(ERROR) << "cor::SeamlessBlenderImpl::init: no template blender";
    return -1;
  }
  TemplateBlenderImpl& t = *templateBlender_;
  // The settings go in before t.init, which then starts from the current panorama size, blend
  // width and layout.
  configureTemplateBlender(t);
  t.shiftedBeltRange = shiftedBeltRange_;
  t.init(offset);
  // blendsBesideSeamStep later compares this matrix's data pointer with the template's lensMaps.
  // While the two are equal, what the seam step writes here is what the template blender reads.
  fish2SphereMap_ = t.copyLensMaps();
  const int W = panoramaWidth_, H = panoramaHeight_;
  // The map needs two floats per pixel, the panorama's width and at least twice its height. A
  // 3840x1920 panorama therefore needs 3840 columns and 3840 rows or more.
  if (!t.isInitialised() || fish2SphereMap_.type() != CV_32FC2 || fish2SphereMap_.cols != W ||
      fish2SphereMap_.rows < 2 * H) {
    LLOG(ERROR) << "cor::SeamlessBlenderImpl::init: the template blender did not initialise";
    return -1;
  }
  t.getLeftAlpha(leftTemplateAlpha_);
  t.getRightAlpha(rightTemplateAlpha_);
  t.getWeightSets(templateSet_);
  directionMap_ = t.copyDirectionMap();
  flowEstimator_.reset(1);
  initSeamMaps(layoutCode_);
  onInitDone();
  alphaIndex_ = 0;
  // Set last, once the maps and alphas are in place. Code run from onInitDone still finds it
  // false, so a call to initDynamicStitcher or setFisheye2SphereMap from there is turned away.
  seamReady_ = true;
  return 0;
}

void SeamlessBlenderImpl::configureTemplateBlender(TemplateBlenderImpl& t) const {
  t.setBlenderType(blenderType_);
  t.setBlendMode(layoutCode_);
  t.setBlendWidth(blendWidth_ * blendWidthScale_);
  t.setOutputLayout(templateMode_);
  t.setTemplateSize(panoramaWidth_, panoramaHeight_);
  t.setColorAdjust(colorAdjust_);
  t.setColorAdjustMode(staticColorAdjust_);
  t.setSeamFinderEnabled(templateFlag_);
  t.setSpecificAngle(smallestBlendAngle_);
  t.setMapsUnfolded(inputLayout_);
}

void SeamlessBlenderImpl::createTemplateBlender() {
  // After the swap, fresh holds the previous blender and lets go of it when the function returns.
  // Every init thus starts from a new template blender, with no settings carried over inside it.
  std::shared_ptr<TemplateBlenderImpl> fresh = std::make_shared<TemplateBlenderImpl>();
  templateBlender_.swap(fresh);
}

void SeamlessBlenderImpl::onInitDone() {}

void SeamlessBlenderImpl::initDynamicStitcher(int a, int b, const std::string& text, bool c, bool d,
                                              bool e, bool f, int g, int h) {
  if (!seamReady_) {
    LLOG(ERROR) << "cor::SeamlessBlenderImpl::initDynamicStitcher: init first";
    return;
  }
  // A belt setter between init and here (the photo exporter's order): the
  // seam maps follow the current belt.
  if ((leftFish2LineMap_.cols != beltWidth_ || leftFish2LineMap_.rows != beltHeight_) &&
      beltWidth_ >= 2 && beltHeight_ >= 2)
    initSeamMaps(layoutCode_);
  const int t = lensTypes_[0];
  // Cleared before the set-up and set again at the very end, so a set-up that fails leaves the
  // stitcher marked as not ready.
  dynamicStitcherReady_ = false;
  // The belt of init: a belt setter after init takes effect with the next init.
  if (!setUpDynamicStitcher(dynamicStitcher_, leftFish2LineMap_, rightFish2LineMap_, t,
                            panoramaWidth_, noFixedBands_, {a, b, text, c, d, e, f, g, h},
                            "cor::SeamlessBlenderImpl::initDynamicStitcher"))
    return;
  if (t == 33) initTemplateSeam();
  dynamicStitcherReady_ = true;
}

void SeamlessBlenderImpl::resetDynamicStitcher() { dynamicStitcher_.reset(); }

void SeamlessBlenderImpl::setBeltImgAccuracyLevel(int level) { beltAccuracyLevel_ = level; }

void SeamlessBlenderImpl::setSmallestBlendAngle(float angle) { smallestBlendAngle_ = angle; }

int SeamlessBlenderImpl::takePendingIndex() {
  // Before the first init there is no template blender, and the base class answers instead.
  if (!templateBlender_) return SeamlessBlenderBase::takePendingIndex();
  return templateBlender_->requestStop();
}

// ---------------------------------------------------------------------------
// Forwarders to the template blender

namespace {
// Guards the forwarders: before init they log one line under the caller's name and do nothing
// else.
bool haveTemplate(const std::shared_ptr<TemplateBlenderImpl>& t, const char* name) {
  if (t) return true;
  LLOG(INFO) << name << ": init first";
  return false;
}
}  // namespace

// Accepts a replacement map only after init and only in the shape of the current one: CV_32FC2,
// the panorama's width and the same number of rows. The out matrix is assigned before the check,
// so callers must not use it when the result is false. For a cv::Mat argument it shares the
// caller's pixels.
bool SeamlessBlenderImpl::takeMap(cv::InputArray map, const char* name, cv::Mat& out) const {
  if (!seamReady_) {
    LLOG(INFO) << name << ": init first";
    return false;
  }
  out = map.getMat();
  if (out.type() != CV_32FC2 || out.cols != panoramaWidth_ || out.rows != fish2SphereMap_.rows) {
    LLOG(ERROR) << name << ": a map of " << out.cols << "x" << out.rows << " does not fit "
                << fish2SphereMap_.cols << "x" << fish2SphereMap_.rows;
    return false;
  }
  return true;
}

void SeamlessBlenderImpl::setFisheye2SphereMap(cv::InputArray map) {
  cv::Mat m;
  if (!takeMap(map, "cor::SeamlessBlenderImpl::setFisheye2SphereMap", m)) return;
  // No pixels are copied here, so a cv::Mat passed in shares its memory with this object from now
  // on. The line maps are recomputed after the assignment because they have to follow the new map.
  fish2SphereMap_ = m;
  calcFisheye2LineMap();
  // New fisheye-to-line maps: every blend-zone run is rewritten next frame.
  leftActivity_.markAll();
  rightActivity_.markAll();
  templateBlender_->setFisheye2SphereMap(fish2SphereMap_);
}

void SeamlessBlenderImpl::setFisheye2SphereMapForSteadix(cv::InputArray map) {
  cv::Mat m;
  if (!takeMap(map, "cor::SeamlessBlenderImpl::setFisheye2SphereMapForSteadix", m)) return;
  // The size check above runs on the map as it came in; setFisheye2SphereMap then checks the
  // converted one again. The conversion is given m itself, which for a cv::Mat argument refers to
  // the caller's pixels.
  if (inputLayout_ == 0) convertFisheye2SphereMapToSideBySide(m, 4);
  setFisheye2SphereMap(m);
}

void SeamlessBlenderImpl::setTemplateAlpha(cv::InputArrayOfArrays alphas) {
  if (haveTemplate(templateBlender_, "cor::SeamlessBlenderImpl::setTemplateAlpha"))
    templateBlender_->setAlpha(alphas);
}

void SeamlessBlenderImpl::setLogoImage(cv::InputArray logo) {
  if (haveTemplate(templateBlender_, "cor::SeamlessBlenderImpl::setLogoImage"))
    templateBlender_->setLogoImage(logo);
}

void SeamlessBlenderImpl::setRotationMatrix(cv::InputArray rotation) {
  if (haveTemplate(templateBlender_, "cor::SeamlessBlenderImpl::setRotationMatrix"))
    templateBlender_->setRotationMatrix(rotation);
}

void SeamlessBlenderImpl::calcFisheyeLuminaceCompensateAlpha(cv::InputOutputArray image, int a,
                                                             int b) {
  if (haveTemplate(templateBlender_,
                   "cor::SeamlessBlenderImpl::calcFisheyeLuminaceCompensateAlpha"))
    templateBlender_->calcFisheyeLuminaceCompensateAlpha(image, a, b);
}

// ---------------------------------------------------------------------------
// Getters

void SeamlessBlenderImpl::getLeftAlpha(cv::OutputArray alpha) {
  cv::Mat m;
  // A null pointer stands for a map that is not wanted; the getters here each ask for just one of
  // the three.
  wholeSeamMaps(&m, nullptr, nullptr);
  alpha.assign(m);
}

void SeamlessBlenderImpl::getRightAlpha(cv::OutputArray alpha) {
  cv::Mat m;
  wholeSeamMaps(nullptr, &m, nullptr);
  alpha.assign(m);
}

void SeamlessBlenderImpl::getFish2SphereMap(cv::OutputArray map) { map.assign(fish2SphereMap_); }

void SeamlessBlenderImpl::getSphere2LineMap(cv::OutputArray left, cv::OutputArray right) {
  left.assign(leftSphere2LineMap_);
  right.assign(rightSphere2LineMap_);
}

void SeamlessBlenderImpl::getLine2SphereMap(cv::OutputArray map) {
  cv::Mat m;
  wholeSeamMaps(nullptr, nullptr, &m);
  map.assign(m);
}

void SeamlessBlenderImpl::getFlow(cv::OutputArray first, cv::OutputArray second) {
  first.assign(firstFlow_);
  second.assign(secondFlow_);
}

int SeamlessBlenderImpl::getAlphaIndex() { return alphaIndex_; }

void SeamlessBlenderImpl::getLeftMap(cv::OutputArray map) { lensMapOut(map, 0, 0); }
void SeamlessBlenderImpl::getRightMap(cv::OutputArray map) { lensMapOut(map, 1, 0); }
void SeamlessBlenderImpl::getLeftMap(cv::OutputArray map, int mode) { lensMapOut(map, 0, mode); }
void SeamlessBlenderImpl::getRightMap(cv::OutputArray map, int mode) { lensMapOut(map, 1, mode); }

// Hands out one lens's part of the map. Modes 1 and 2 give a separate copy with adjusted
// coordinates and one extra column that repeats the first, so that sampling can run across the
// panorama's left and right edge; other modes give the part as it is.
void SeamlessBlenderImpl::lensMapOut(cv::OutputArray map, int lens, int mode) {
  // Before init this yields an empty map rather than an error.
  if (lensRects_.size() <= static_cast<size_t>(lens) || fish2SphereMap_.empty()) {
    map.assign(cv::Mat());
    return;
  }
  const cv::Rect R = lensRects_[static_cast<size_t>(lens)];
  if (mode != 1 && mode != 2) {
    // With a cv::Mat as output, assign hands over a header and not a copy, so the caller looks at
    // the live map and sees later rewrites of it.
    map.assign(fish2SphereMap_(R));
    return;
  }
  cv::Mat wide;
  widenWithWrapColumn(cv::Mat(fish2SphereMap_(R)), wide);
  // Both lenses use the offset computed for lens 0.
  const cv::Point2f half = halfTexelOfLens0(inputImageWidths_, inputImageHeights_,
                                            lensImageWidths_, lensImageHeights_);
  const float ox = half.x, oy = half.y;
  if (mode == 1)
    offsetTexCoords(wide, ox, oy);
  else if (lens == 0)
    scaleLeftTexCoords(wide, ox, oy);
  else
    scaleRightTexCoords(wide, ox, oy);
  // The coordinate functions ran over the extra column too, so it is copied again to match column
  // 0 exactly. With R.width 3840 the matrix has columns 0 to 3840, and 3840 is the repeated one.
  wide.col(0).copyTo(wide.col(R.width));
  map.assign(wide);
}

void SeamlessBlenderImpl::templateAlphaOut(const cv::Mat& alpha, int mode,
                                           cv::OutputArray out) const {
  // An empty alpha is passed on as it is, since it has no first column to repeat.
  if ((mode != 1 && mode != 2) || alpha.empty()) {
    out.assign(alpha);
    return;
  }
  cv::Mat wide;
  widenWithWrapColumn(alpha, wide);
  out.assign(wide);
}

void SeamlessBlenderImpl::getRightTemplateAlpha(cv::OutputArray alpha, int mode) {
  templateAlphaOut(rightTemplateAlpha_, mode, alpha);
}

// Takes either a single matrix or a vector of matrices; for other kinds of output it returns
// without touching them. In a vector, entry 0 is the left alpha and entry 1 is lens 0's part of
// the second weight set, when there is one.
void SeamlessBlenderImpl::getLeftTemplateAlpha(cv::OutputArray alpha, int mode) {
  const bool wide = mode == 1 || mode == 2;
  if (alpha.kind() == cv::_InputArray::MAT) {
    templateAlphaOut(leftTemplateAlpha_, mode, alpha);
    return;
  }
  if (alpha.kind() != cv::_InputArray::STD_VECTOR_MAT) return;
  // The cast is valid because the kind was just checked to be a vector of cv::Mat.
  auto& list = *static_cast<std::vector<cv::Mat>*>(alpha.getObj());
  // An empty list gets one entry per weight set and at least one; a list that has entries keeps
  // its length unless a second set needs room. With three sets an empty list becomes three long,
  // and entries 0 and 1 are filled below while the third stays empty.
  const size_t wanted = std::max<size_t>(templateSet_.size(), 1);
  if (list.empty()) list.resize(wanted);
  const bool second = templateSet_.size() >= 2 && !lensRects_.empty();
  if (second && list.size() < 2) list.resize(2);
  if (leftTemplateAlpha_.empty()) return;
  const int W = leftTemplateAlpha_.cols, H = leftTemplateAlpha_.rows;
  if (!wide) {
    list[0] = leftTemplateAlpha_;
    if (second) list[1] = templateSet_[1](lensRects_[0]);
    return;
  }
  cv::Mat& e0 = list[0];
  e0.create(H, W + 1, leftTemplateAlpha_.type());  // kept when it already fits
  leftTemplateAlpha_.copyTo(e0(cv::Rect(0, 0, W, H)));
  e0.col(0).copyTo(e0.col(W));
  if (second) {
    cv::Mat e1;
    widenWithWrapColumn(cv::Mat(templateSet_[1](lensRects_[0])), e1);
    list[1] = e1;
  }
}

// ---------------------------------------------------------------------------
// Per-frame entry points

void SeamlessBlenderImpl::putGrey(size_t k, const cv::Mat& m) {
  if (m.channels() == 3 && m.depth() == CV_8U) {
    cv::cvtColor(m, greyBuffers_[k], cv::COLOR_BGR2GRAY);
    greyImages_[k] = greyBuffers_[k];
  } else {
    greyImages_[k] = m;
  }
}

// A stricter intake than collectGrey: images must be non-empty, 8-bit, with one or three channels,
// and a pair must agree in size and channels. From a list just the first entry is used. The caller
// picks the log level through severity.
int SeamlessBlenderImpl::takeFrameGrey(cv::InputArray left, cv::InputArray right, bool pair,
                                       int severity) {
  const int kind = left.kind();
  const bool mat = kind == cv::_InputArray::MAT;
  const bool list = kind == cv::_InputArray::STD_VECTOR_MAT;
  // The right input is looked at only when pair is set, so callers with one image may pass any
  // placeholder there.
  if ((!mat && !list) || (pair && right.kind() != kind) ||
      (list && (left.size().width < 1 || (pair && right.size().width < 1)))) {
    ::LogMessage(LLOG_FILE, __func__, __LINE__, severity).stream() << "setFrame invalid input";
    return -1;
  }
  const cv::Mat first = mat ? left.getMat() : left.getMat(0);
  const int channels = first.channels();
  if ((channels != 1 && channels != 3) || first.depth() != CV_8U || first.empty()) {
    ::LogMessage(LLOG_FILE, __func__, __LINE__, severity).stream() << "invalid input image channel:" << channels;
    return -1;
  }
  const size_t count = pair ? 2 : 1;
  greyImages_.resize(count);
  // The buffers grow but do not shrink here, so going from a pair to a single image and back keeps
  // their allocations.
  if (greyBuffers_.size() < count) greyBuffers_.resize(count);
  for (size_t k = 0; k < count; ++k) {
    const cv::Mat m = k == 0 ? first : (mat ? right.getMat() : right.getMat(0));
    if (m.channels() != channels || m.depth() != CV_8U || m.size() != first.size()) {
      ::LogMessage(LLOG_FILE, __func__, __LINE__, severity).stream() << "setFrame invalid input";
      return -1;
    }
    // A single-channel view into a larger image has gaps between its rows. It is copied so that
    // the seam step gets continuous rows, which putGrey would not ensure.
    if (channels == 1 && !m.isContinuous()) {
      m.copyTo(greyBuffers_[k]);
      greyImages_[k] = greyBuffers_[k];
    } else {
      putGrey(k, m);
    }
  }
  return 0;
}

// An empty vector is accepted and gives an empty list; only kinds other than a matrix or a vector
// of matrices are refused.
bool SeamlessBlenderImpl::collectGrey(cv::InputArray images) {
  const int kind = images.kind();
  size_t count = 0;
  if (kind == cv::_InputArray::MAT) {
    count = 1;
  } else if (kind == cv::_InputArray::STD_VECTOR_MAT) {
    count = static_cast<size_t>(images.size().width);
  } else {
    return false;
  }
  greyImages_.resize(count);
  if (greyBuffers_.size() < count) greyBuffers_.resize(count);
  for (size_t k = 0; k < count; ++k)
    putGrey(k, kind == cv::_InputArray::MAT ? images.getMat() : images.getMat(static_cast<int>(k)));
  return true;
}

// Shared end of the setImage and setFrame paths. Releasing the entries afterwards drops the
// references to the caller's pixels, while greyBuffers_ and joinedFrame_ hold their own and keep
// their memory for the next frame.
int SeamlessBlenderImpl::runFrameStep(std::vector<cv::Mat>& images, bool flag) {
  // The seam step rewrites the template's maps in place: no plan is being
  // built from them meanwhile.
  if (templateBlender_) templateBlender_->finishPlansAhead();
  const int result = updateFisheye2SphereMap(images, fish2SphereMap_, flag);
  // Keep the list, not the caller's images.
  for (cv::Mat& m : images) m.release();
  return result;
}

int SeamlessBlenderImpl::setImage(cv::InputArray images, bool flag) {
  if (!collectGrey(images)) {
    LLOG(INFO) << kSetImage << "wrong input!";
    return -1;
  }
  return runFrameStep(greyImages_, flag);
}

int SeamlessBlenderImpl::setImage(cv::InputArray left, cv::InputArray right, bool flag) {
  const int kl = left.kind(), kr = right.kind();
  cv::Mat l, r;
  if (kl == cv::_InputArray::MAT && kr == cv::_InputArray::MAT) {
    l = left.getMat();
    // Both inputs must be of the same kind, and from two lists the first entries are taken.
    r = right.getMat();
  } else if (kl == cv::_InputArray::STD_VECTOR_MAT && kr == cv::_InputArray::STD_VECTOR_MAT &&
             left.size().width > 0 && right.size().width > 0) {
    l = left.getMat(0);
    r = right.getMat(0);
  } else {
    LLOG(INFO) << kSetImage << "wrong input!";
    return -1;
  }
  greyImages_.resize(2);
  if (greyBuffers_.size() < 2) greyBuffers_.resize(2);
  putGrey(0, l);
  putGrey(1, r);
  return runFrameStep(greyImages_, flag);
}

int SeamlessBlenderImpl::setImage(cv::InputArray images) { return setImage(images, false); }
int SeamlessBlenderImpl::setFrame(cv::InputArray images) { return setImage(images, true); }
int SeamlessBlenderImpl::setFrame(cv::InputArray left, cv::InputArray right) {
  return setImage(left, right, true);
}

int SeamlessBlenderImpl::setFrame(const std::vector<ClImageSource>&) {
  logNotSupported(NotSupported::FunctionNamed, "cor::SeamlessBlenderImpl::setFrame");
  return -1;
}

// Outer index is the lens, and of each inner list only entry 0 is read. Passing the vectors by
// value copies matrix headers, not pixels.
int SeamlessBlenderImpl::setFrame(std::vector<std::vector<cv::Mat>> frames) {
  if (frames.size() < 2 || frames[0].empty() || frames[1].empty() || frames[0][0].empty() ||
      frames[1][0].empty()) {
    LLOG(INFO) << "cor::SeamlessBlenderImpl::setFrame: two lens frames are needed";
    return -1;
  }
  const cv::Mat& a = frames[0][0];
  const cv::Mat& b = frames[1][0];
  // Layout 1 keeps the lenses as two images; otherwise they are joined left to right, so two
  // 2880x2880 frames become one of 5760x2880.
  lensImages_.resize(inputLayout_ == 1 ? 2 : 1);
  if (inputLayout_ == 1) {
    lensImages_[0] = a;
    lensImages_[1] = b;
  } else {
    // cv::hconcat throws on unequal heights or types, so these are turned into a logged -1
    // beforehand.
    if (a.rows != b.rows || a.type() != b.type()) {
      LLOG(INFO) << "cor::SeamlessBlenderImpl::setFrame: lens frames of different heights or types";
      return -1;
    }
    cv::hconcat(a, b, joinedFrame_);
    lensImages_[0] = joinedFrame_;
  }
  return runFrameStep(lensImages_, true);
}

bool SeamlessBlenderImpl::blendsBesideSeamStep(cv::InputArray images,
                                               cv::OutputArray panorama) {
  // Any false here sends blendImage down its sequential path, where the seam step ends before the
  // blend begins.
  if (!templateBlender_ || !seamReady_ || !images.isMatVector() || !panorama.isMatVector())
    return false;
  TemplateBlenderImpl& t = *templateBlender_;
  // One weight set (the seam step cannot switch them), the maps the seam
  // step rewrites are the template's, and no rewrite waits for the plans.
  return t.blendsPlainly() && templateSet_.size() <= 1 &&
         t.lensMaps.data == fish2SphereMap_.data && !t.lensMapChanges().any();
}

int SeamlessBlenderImpl::blendImage(cv::InputArray images, cv::OutputArray panorama, bool flag) {
  if (blendsBesideSeamStep(images, panorama)) {
    // The panorama is blended whole on the template blender's pool, with
    // the plans as the last frame left them, while this thread runs the seam
    // step on its own pool; then the plans follow the rewritten maps and the
    // pixels under the rewritten tiles are blended again.
    TemplateBlenderImpl& t = *templateBlender_;
    // Puts the template blender back to whole blends on every way out, exceptions included. It is
    // declared before the future and so destroyed after it: the future's destructor waits for the
    // worker first, and the plan part does not change under a running blend.
    struct PartsEnd {
      TemplateBlenderImpl& t;
      std::function<void()>& beforeRewrite;
      ~PartsEnd() {
        t.setPlanPart(BlendPlan::Part::Whole);
        t.aheadBuilds = false;
        beforeRewrite = nullptr;
      }
    } partsEnd{t, beforeMapRewrite_};
    t.setPlanPart(BlendPlan::Part::Ahead);
    // (The future waits for the blend ahead when it goes, also on a throw.)
    std::future<void> ahead;
    // A turned frame whose plans were not built ahead: the blend ahead
    // builds them from the maps as the last frame left them (blending each
    // band of rows as it is built), and the rewrite of the maps waits for it.
    t.aheadBuilds = t.turnsWithoutPlansAhead();
    if (t.aheadBuilds)
      beforeMapRewrite_ = [&ahead] {
        // wait leaves the future valid, so the later get still works and passes on an exception
        // from the worker.
        if (ahead.valid()) ahead.wait();
      };
    // Started once the frame step has found its images fit: the belts, the
    // seam flow and the map rewrite all run beside it (the belts are read
    // through their plans, a small part of the lens images).
    stepStarts_ = [&] {
      try {
        // The lambda refers to this call's arguments, which is sound because the future is waited
        // for before the call returns. The result of this first blend is dropped; the second
        // blend's is returned.
        ahead = std::async(std::launch::async, [&] { t.blendImage(images, panorama); });
      } catch (const std::system_error&) {
        // No thread to spare: the second call blends the whole.
      }
    };
    setImage(images, flag);
    // The function refers to locals of this call, so it is emptied once the step is over.
    stepStarts_ = nullptr;
    // Runs after the seam step but possibly while the blend ahead is still working.
    if (afterSeamStep_) afterSeamStep_();
    auto clock = std::chrono::steady_clock::now();
    auto lap = [&clock] {
      const auto now = std::chrono::steady_clock::now();
      const double s = std::chrono::duration<double>(now - clock).count();
      clock = now;
      return s;
    };
    // (Nothing was started when the frame step stopped before it began.)
    if (ahead.valid()) ahead.get();
    // lap restarts the clock, so the two times do not overlap; both add up over frames.
    seamStepTimes.aheadWait += lap();
    t.setPlanPart(BlendPlan::Part::Rewritten);
    const int result = t.blendImage(images, panorama);
    seamStepTimes.afterSeam += lap();
    return result;
  }
  // The seam step runs to its end first, so the blend below reads maps that are no longer
  // changing.
  setImage(images, flag);
  if (afterSeamStep_) afterSeamStep_();
  if (!haveTemplate(templateBlender_, "cor::SeamlessBlenderImpl::blendImage")) return -1;
  return templateBlender_->blendImage(images, panorama);
}

int SeamlessBlenderImpl::blendImage(cv::InputArray left, cv::InputArray right,
                                    cv::OutputArray panorama, bool flag) {
  setImage(left, right, flag);
  if (afterSeamStep_) afterSeamStep_();
  if (!haveTemplate(templateBlender_, "cor::SeamlessBlenderImpl::blendImage")) return -1;
  return templateBlender_->blendImage(left, right, panorama);
}

int SeamlessBlenderImpl::blendImage(cv::InputArray images, cv::OutputArray panorama) {
  return blendImage(images, panorama, false);
}

int SeamlessBlenderImpl::blendFrame(cv::InputArray images, cv::OutputArray panorama) {
  return blendImage(images, panorama, true);
}

int SeamlessBlenderImpl::blendFrame(cv::InputArray left, cv::InputArray right,
                                    cv::OutputArray panorama) {
  return blendImage(left, right, panorama, true);
}

// Skips the seam step, so the blend uses the maps as the last frame or map setter left them.
int SeamlessBlenderImpl::blendImageWithNotSetImage(cv::InputArray images,
                                                   cv::OutputArray panorama) {
  if (!haveTemplate(templateBlender_, "cor::SeamlessBlenderImpl::blendImageWithNotSetImage"))
    return -1;
  return templateBlender_->blendImage(images, panorama);
}

}  // namespace cor
