/*
 * Keeps the settings that the blender's back ends have in common, derives the working belt size
 * from them, and manages the OpenCL reference held by an image source. Setters mostly store a
 * value, but some read what an earlier setter left: the colour adjustment depends on the blender
 * type, and the lens image sizes on the lens count from the offset text. seamGeometry() then
 * gathers the current values into one struct for the seam computations. The remaining operations
 * have fallback bodies that do no work; most log a notice, and those with a result return a fixed
 * 0 or -1.
 */
#include "SeamlessBlender/SeamlessBlenderBase.h"

#include <algorithm>
#include <utility>

#include "SeamlessBlender/seam_maps.h"
#include "llog/llog.h"

namespace cor {

// ---------------------------------------------------------------------------
// ClImageSource

ClImageSource::ClImageSource(const ClImageSource& o)
    : kind(o.kind),
      glTexture(o.glTexture),
      glTarget(o.glTarget),
      reserved0(o.reserved0),
      reserved1(o.reserved1),
      clImage(o.clImage),
      owner(o.owner) {
  // Runs after the members are copied because retain() reads kind and clImage; the copy then has a
  // reference of its own to give back.
  retain();
}

ClImageSource& ClImageSource::operator=(const ClImageSource& o) {
  if (this != &o) {
    // The copy takes its reference before the move assignment drops the old one, so when both
    // objects hold the same image its count cannot reach zero in between.
    ClImageSource copy(o);
    *this = std::move(copy);
  }
  return *this;
}

// Takes over the source's reference without retaining. The source's clImage becomes null, so its
// destructor has nothing to release.
ClImageSource::ClImageSource(ClImageSource&& o) noexcept
    : kind(o.kind),
      glTexture(o.glTexture),
      glTarget(o.glTarget),
      reserved0(o.reserved0),
      reserved1(o.reserved1),
      clImage(std::exchange(o.clImage, nullptr)),
      owner(std::move(o.owner)) {}

ClImageSource& ClImageSource::operator=(ClImageSource&& o) noexcept {
  if (this != &o) {
    // Must come before kind and clImage are overwritten, since release() decides from the old
    // values whether a reference is owed.
    release();
    kind = o.kind;
    glTexture = o.glTexture;
    glTarget = o.glTarget;
    reserved0 = o.reserved0;
    reserved1 = o.reserved1;
    clImage = std::exchange(o.clImage, nullptr);
    owner = std::move(o.owner);
  }
  return *this;
}

ClImageSource::~ClImageSource() { release(); }

// Only kind 0 with a non-null image is reference counted; for other kinds clImage is carried as a
// bare pointer.
void ClImageSource::retain() {
  if (kind == 0 && clImage) {
    try {
      rir::clRetainMemObject(clImage);
    } catch (const rir::CLException& e) {
      LLOG(ERROR) << e.what();
    }
  }
}

// Reached from the destructor and the noexcept move assignment, where an escaping exception would
// end the program, so an OpenCL error is caught and logged.
void ClImageSource::release() {
  if (kind == 0 && clImage) {
    try {
      rir::clReleaseMemObject(clImage);
    } catch (const rir::CLException& e) {
      LLOG(ERROR) << e.what();
    }
  }
  // Cleared for every kind and also after a failed release, so a second call does nothing.
  clImage = nullptr;
}

// ---------------------------------------------------------------------------
// Default bodies

void SeamlessBlenderBase::logNotSupported(NotSupported kind, const char* name) {
  switch (kind) {
    case NotSupported::Function:
      LLOG(INFO) << "not supported function";
      break;
    case NotSupported::FunctionNamed:
      LLOG(INFO) << "not supported function:" << (name ? name : "");
      break;
    case NotSupported::BlendImageType:
      LLOG(INFO) << "not supported blendImage type";
      break;
    case NotSupported::BlendFrameType:
      LLOG(INFO) << "not supported blendFrame type";
      break;
    case NotSupported::Plain:
      LLOG(INFO) << "not supported";
      break;
  }
}

namespace {
using NS = SeamlessBlenderBase::NotSupported;
// #op turns the argument into text, so COR_SEAMLESS_NAMED(getFlow) logs the name
// cor::SeamlessBlenderBase::getFlow. The macro is undefined again after the last fallback that
// uses it.
#define COR_SEAMLESS_NAMED(op) \
  SeamlessBlenderBase::logNotSupported(NS::FunctionNamed, "cor::SeamlessBlenderBase::" #op)
}  // namespace

SeamlessBlenderBase::SeamlessBlenderBase() : workerPool_(20, std::string()) {}

SeamlessBlenderBase::~SeamlessBlenderBase() = default;

// ---------------------------------------------------------------------------
// Common state

bool SeamlessBlenderBase::setOffset(const std::string& text) {
  offsetText_ = text;
  // A failed parse does not stop the method: the lens types, centres, sizes and count are still
  // read back from lensOffset_, and only the returned false tells the caller.
  const bool parsed = lensOffset_.SetOffset(text) == 0;
  lensOffset_.GetLensTypes(lensTypes_);
  lensOffset_.GetCenterAndRadius(lensCenterX_, lensCenterY_, lensRadius_);
  lensOffset_.GetImageSizes(lensImageWidths_, lensImageHeights_);
  int count = 0;
  lensOffset_.GetLensCount(count);
  lensCount_ = count;
  return parsed;
}

void SeamlessBlenderBase::setBeltScaleLevel(int level) {
  beltScaleLevel_ = level;
  if (level == 0) {
    beltWidth_ = static_cast<int>(static_cast<float>(fullBeltWidth_) / 3.0f + 0.5f);
    beltHeight_ = static_cast<int>(static_cast<float>(fullBeltHeight_) / 3.0f + 0.5f);
  } else if (level == 1) {
    beltWidth_ = static_cast<int>(static_cast<float>(fullBeltWidth_) * 0.5f + 0.5f);
    beltHeight_ = static_cast<int>(static_cast<float>(fullBeltHeight_) * 0.5f + 0.5f);
  } else {
    beltWidth_ = fullBeltWidth_;
    beltHeight_ = fullBeltHeight_;
  }
}

void SeamlessBlenderBase::setBlendWidth(float degrees) {
  blendWidth_ = degrees;
  // Nine columns per degree, with 4 degrees added to the blend width: 20 degrees give 24 · 9 = 216
  // columns. The belt height does not depend on the blend width.
  fullBeltWidth_ = beltWidth_ = static_cast<int>((degrees + 4.0f) * 3.0f * 3.0f);
  // Applies the current level to the new full width; without it the working width would stay at
  // full size. For 216 columns, level 0 gives 72 and level 1 gives 108.
  setBeltScaleLevel(beltScaleLevel_);
}

void SeamlessBlenderBase::setLayoutCode(int code) { layoutCode_ = code; }
void SeamlessBlenderBase::setBlenderType(int code) { blenderType_ = code; }
void SeamlessBlenderBase::setSplitInput(int layout) { inputLayout_ = layout; }
void SeamlessBlenderBase::setNoFixedBands(bool flag) { noFixedBands_ = flag; }
void SeamlessBlenderBase::setCl2SvmParams(const rir::oclGlShareInfo&) {}
void SeamlessBlenderBase::setRawType(int) {}
void SeamlessBlenderBase::setRawLevel(int) {}

void SeamlessBlenderBase::setBlendWidthScale(float factor) {
  // NaN counts as 0.
  blendWidthScale_ = factor > 0.0f ? std::min(factor, 1.0f) : 0.0f;
}

void SeamlessBlenderBase::setTemplateFlag(bool flag) { templateFlag_ = flag; }

// Uses the blender type as it is now, so setBlenderType has to be called first. For types other
// than 0 and 13 the request is dropped, and a later change of type does not bring it back.
void SeamlessBlenderBase::setColorAdjust(bool flag) {
  colorAdjust_ = (blenderType_ == 0 || blenderType_ == 13) ? flag : false;
}

void SeamlessBlenderBase::setStaticColorAdjust(int value) { staticColorAdjust_ = value; }
void SeamlessBlenderBase::setSpareValue(const uint32_t& value) { spareValue_ = value; }
void SeamlessBlenderBase::setTemplateMode(int mode) { templateMode_ = mode; }
void SeamlessBlenderBase::setSeamMode(int mode) { seamMode_ = mode; }

void SeamlessBlenderBase::setPanoramaSize(int width, int height) {
  panoramaWidth_ = width;
  panoramaHeight_ = height;
}

void SeamlessBlenderBase::setLensImageSize(int width, int height) {
  // With no lens count known yet, two lenses are assumed and that count is kept. Call setOffset
  // first when the offset describes another number, because the lists are not resized when the
  // count changes later.
  if (lensCount_ == 0) lensCount_ = 2;
  inputImageWidths_.assign(static_cast<size_t>(lensCount_), width);
  inputImageHeights_.assign(static_cast<size_t>(lensCount_), height);
}

void SeamlessBlenderBase::setShiftedBeltRange(bool shifted) {
  shiftedBeltRange_ = shifted;
  // Switching off keeps the angles that are set (after a true, −290..110).
  if (!shifted) return;
  // The range spans 400 degrees, 40 more than a full turn. By the formula given for
  // line2SphereRows the wrap threshold becomes 110 − 40 / 2 = 90.
  beltStartAngle_ = -290.0f;
  beltEndAngle_ = 110.0f;
}

// Reading and resetting are one exchange, so a pending index is handed out once; later calls get
// -1 until a new one is stored.
int SeamlessBlenderBase::takePendingIndex() { return pendingIndex_.exchange(-1); }

void SeamlessBlenderBase::setSpareFlag() { spareFlag_ = true; }

// ---------------------------------------------------------------------------
// Operations a back end supplies

void SeamlessBlenderBase::setBeltImgAccuracyLevel(int) { logNotSupported(NS::Function); }
void SeamlessBlenderBase::setCudaAsBlenderFlag(int) { logNotSupported(NS::Function); }
void SeamlessBlenderBase::setFisheye2SphereMap(cv::InputArray) { logNotSupported(NS::Function); }
void SeamlessBlenderBase::setFisheye2SphereMapForSteadix(cv::InputArray) {
  logNotSupported(NS::Function);
}
void SeamlessBlenderBase::setTemplateAlpha(cv::InputArrayOfArrays) {
  logNotSupported(NS::Function);
}
void SeamlessBlenderBase::setSmallestBlendAngle(float) { logNotSupported(NS::Function); }
// Ignored without a log entry, unlike the neighbouring fallbacks.
void SeamlessBlenderBase::setLogoImage(cv::InputArray) {}
void SeamlessBlenderBase::initDynamicStitcher(int, int, const std::string&, bool, bool, bool,
                                              bool, int, int) {
  logNotSupported(NS::Function);
}
void SeamlessBlenderBase::resetDynamicStitcher() { logNotSupported(NS::Function); }
void SeamlessBlenderBase::updateFisheye2SphereMapUsingLastFlow() {
  logNotSupported(NS::Function);
}

// Among the blendImage, blendFrame and setImage fallbacks, the overloads with a bool return -1 and
// the others 0. A result of 0 therefore does not prove that anything was blended, and output
// arrays are left untouched.
int SeamlessBlenderBase::blendImageWithNotSetImage(cv::InputArray, cv::OutputArray) {
  logNotSupported(NS::BlendImageType);
  return 0;
}
int SeamlessBlenderBase::blendImage(std::vector<cv::Mat>) {
  logNotSupported(NS::BlendImageType);
  return 0;
}
int SeamlessBlenderBase::blendImage(cv::InputArray, cv::InputArray, cv::OutputArray, bool) {
  logNotSupported(NS::Plain);
  return -1;
}
int SeamlessBlenderBase::blendImage(cv::InputArray, cv::OutputArray, bool) {
  logNotSupported(NS::Plain);
  return -1;
}
int SeamlessBlenderBase::blendImage(cv::InputArray, cv::OutputArray) {
  logNotSupported(NS::BlendImageType);
  return 0;
}
int SeamlessBlenderBase::blendFrame(std::vector<std::vector<cv::Mat>>) {
  logNotSupported(NS::BlendFrameType);
  return 0;
}
int SeamlessBlenderBase::blendFrame(cv::InputArray, cv::InputArray, cv::OutputArray) {
  logNotSupported(NS::BlendFrameType);
  return 0;
}
int SeamlessBlenderBase::blendFrame(cv::InputArray, cv::OutputArray) {
  logNotSupported(NS::BlendFrameType);
  return 0;
}
int SeamlessBlenderBase::setImage(cv::InputArray, cv::InputArray, bool) {
  logNotSupported(NS::Plain);
  return -1;
}
int SeamlessBlenderBase::setImage(cv::InputArray, bool) {
  logNotSupported(NS::Plain);
  return -1;
}
int SeamlessBlenderBase::setImage(cv::InputArray) {
  logNotSupported(NS::Plain);
  return 0;
}
// Refuses with -1 and logs nothing, whereas the other setFrame fallbacks log and return 0.
int SeamlessBlenderBase::setFrame(const std::vector<ClImageSource>&) { return -1; }
int SeamlessBlenderBase::setFrame(std::vector<std::vector<cv::Mat>>) {
  logNotSupported(NS::Plain);
  return 0;
}
int SeamlessBlenderBase::setFrame(cv::InputArray, cv::InputArray) {
  logNotSupported(NS::Plain);
  return 0;
}
int SeamlessBlenderBase::setFrame(cv::InputArray) {
  logNotSupported(NS::Plain);
  return 0;
}

// The getter fallbacks from here on only log their name; the caller's output array keeps whatever
// it held.
void SeamlessBlenderBase::getLeftAlpha(cv::OutputArray) { COR_SEAMLESS_NAMED(getLeftAlpha); }
void SeamlessBlenderBase::getRightAlpha(cv::OutputArray) { COR_SEAMLESS_NAMED(getRightAlpha); }
void SeamlessBlenderBase::getLeftMap(cv::OutputArray, int) { COR_SEAMLESS_NAMED(getLeftMap); }
void SeamlessBlenderBase::getLeftMap(cv::OutputArray) { COR_SEAMLESS_NAMED(getLeftMap); }
void SeamlessBlenderBase::getRightMap(cv::OutputArray, int) { COR_SEAMLESS_NAMED(getRightMap); }
void SeamlessBlenderBase::getRightMap(cv::OutputArray) { COR_SEAMLESS_NAMED(getRightMap); }
void SeamlessBlenderBase::getFish2SphereMap(cv::OutputArray) {
  COR_SEAMLESS_NAMED(getFish2SphereMap);
}
void SeamlessBlenderBase::getLeftTemplateAlpha(cv::OutputArray, int) {
  COR_SEAMLESS_NAMED(getLeftTemplateAlpha);
}
void SeamlessBlenderBase::getRightTemplateAlpha(cv::OutputArray, int) {
  COR_SEAMLESS_NAMED(getRightTemplateAlpha);
}
int SeamlessBlenderBase::getAlphaIndex() {
  COR_SEAMLESS_NAMED(getAlphaIndex);
  return -1;
}
void SeamlessBlenderBase::getSphere2LineMap(cv::OutputArray, cv::OutputArray) {
  COR_SEAMLESS_NAMED(getSphere2LineMap);
}
void SeamlessBlenderBase::getLine2SphereMap(cv::OutputArray) {
  COR_SEAMLESS_NAMED(getLine2SphereMap);
}
void SeamlessBlenderBase::getFlow(cv::OutputArray, cv::OutputArray) {
  COR_SEAMLESS_NAMED(getFlow);
}
void SeamlessBlenderBase::calcFisheyeLuminaceCompensateAlpha(cv::InputOutputArray, int, int) {
  COR_SEAMLESS_NAMED(calcFisheyeLuminaceCompensateAlpha);
}
void SeamlessBlenderBase::calcFisheyeColorAdjustMap(cv::OutputArray, int, int) {
  COR_SEAMLESS_NAMED(calcFisheyeColorAdjustMap);
}
void SeamlessBlenderBase::createTemplateBlender() {}
void SeamlessBlenderBase::onInitDone() {}

#undef COR_SEAMLESS_NAMED

// Returns a copy of the current settings, so later setter calls do not reach a geometry already
// taken. The belt size in it is the scaled working size, not the full one.
SeamGeometry SeamlessBlenderBase::seamGeometry() const {
  SeamGeometry g;
  g.panoramaWidth = panoramaWidth_;
  g.panoramaHeight = panoramaHeight_;
  // At least one lens is reported even before an offset or lens image size has been set.
  g.lensCount = std::max(lensCount_, 1);
  g.layoutCode = layoutCode_;
  g.beltWidth = beltWidth_;
  g.beltHeight = beltHeight_;
  g.startAngle = beltStartAngle_;
  g.endAngle = beltEndAngle_;
  g.blendWidth = blendWidth_;
  g.bottomBlendWidth = bottomBlendWidth_;
  // Type 0 stands in while no lens types are known, which also avoids reading an empty list.
  g.lensType0 = lensTypes_.empty() ? 0 : lensTypes_[0];
  return g;
}

}  // namespace cor
