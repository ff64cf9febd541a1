/*
 * Picks a blender back end by numeric type code and forwards the public operations to it. The
 * constructor looks the code up in a static table and makes the back end; an unsupported code
 * leaves none, and ready() then turns the forwarded operations into a logged -1. Plain forwards
 * return 0 once the call is made, while image and index operations return the back end's own
 * result. Size and seam settings are expected before init, and init before initDynamicStitcher.
 */
#include "SeamlessBlender/SeamlessBlender.h"

#include <iterator>
#include <utility>

#include "OpenclSeamlessBlender/OpenclSeamlessBlenderFormats.h"
#include "SeamlessBlender/SeamlessBlenderFormats.h"
#include "SeamlessBlender/SeamlessBlenderRaw.h"
#include "llog/llog.h"
#include "seamless_blender/seamless_blender_cl2_svm.h"
#if __has_include("seamless_blender/seamless_blender_vulkan.h")  // built with hpc's Vulkan layer
#include "seamless_blender/seamless_blender_vulkan.h"
// Chosen by whether the Vulkan header can be found, so the table below needs no condition of its
// own: without the header the row for code 18 simply has a null maker.
#define COR_SEAMLESS_VULKAN_MAKER make<SeamlessBlenderVulkan>
#else
#define COR_SEAMLESS_VULKAN_MAKER nullptr
#endif

#if COR_WITH_CUDA
#include "CudaSeamlessBlender/CudaSeamlessBlenderImpl.h"
#endif

namespace cor {
namespace {

// Gives each back end class a plain function of one common signature, so its address can sit in
// the constexpr table. T must be default constructible and derive from SeamlessBlenderBase.
template <typename T>
std::shared_ptr<SeamlessBlenderBase> make() {
  return std::make_shared<T>();
}

// The CUDA back end, where this build has CUDA.
#if COR_WITH_CUDA
constexpr auto kMakeCuda = make<CudaSeamlessBlenderImpl>;
#else
// Spelled out as a function pointer type because auto could not deduce it from nullptr. The rows
// for codes 1, 5 and 10 stay in the table either way.
constexpr std::shared_ptr<SeamlessBlenderBase> (*kMakeCuda)() = nullptr;
#endif

// The blender type table. A row whose maker is null names a back end that is
// not part of this build: its code behaves as an unsupported one.
constexpr SeamlessBlenderType kTypes[] = {
    {0, "BGR", "CPU", "cor::SeamlessBlenderBGR", "", make<SeamlessBlenderBGR>},
    {1, "BGR", "CUDA", "cor::CudaSeamlessBlenderImpl", "", kMakeCuda},
    {2, "BGR", "OpenCL", "cor::OpenclSeamlessBlenderBGR", "",
     make<OpenclSeamlessBlenderBGR>},
    {4, "NV12", "CPU", "cor::SeamlessBlenderNV12", "", make<SeamlessBlenderNV12>},
    {5, "NV12", "CUDA", "cor::CudaSeamlessBlenderImpl", "", kMakeCuda},
    {7, "NV12", "OpenCL", "cor::OpenclSeamlessBlenderNV12", "",
     make<OpenclSeamlessBlenderNV12>},
    {9, "YUV420P", "CPU", "cor::SeamlessBlenderYUV420P", "", make<SeamlessBlenderYUV420P>},
    {10, "YUV420P", "CUDA", "cor::CudaSeamlessBlenderImpl", "", kMakeCuda},
    {11, "YUV420P", "OpenCL", "cor::OpenclSeamlessBlenderYUV420P", "",
     make<OpenclSeamlessBlenderYUV420P>},
    {13, "raw", "CPU", "cor::SeamlessBlenderRaw", "", make<SeamlessBlenderRaw>},
    {15, "raw", "OpenCL", "cor::OpenclSeamlessBlenderRaw", "",
     make<OpenclSeamlessBlenderRaw>},
    {17, "BGRA texture", "OpenCL 2 SVM", "cor::SeamlessBlenderCl2Svm",
     "seamless blender type opecl2 svm", make<SeamlessBlenderCl2Svm>},
    {18, "BGRA texture", "Vulkan", "cor::SeamlessBlenderVulkan", "seamless blender type vulkan",
     COR_SEAMLESS_VULKAN_MAKER},
};

}  // namespace

// Returns a pointer into the static table, valid for the whole run, or null for a code without a
// row: 3 matches none of 0, 1, 2, 4 and so on, and gives null. A row that is found may still have
// a null maker, so callers that want a back end must test make as well.
const SeamlessBlenderType* SeamlessBlender::typeOf(int code) {
  for (const auto& row : kTypes)
    if (row.code == code) return &row;
  return nullptr;
}

// Never reports an unsupported code to the caller directly; it logs at verbose level and leaves
// backEnd_ null, which is why MakeBlender asks hasBackEnd() right after construction.
SeamlessBlender::SeamlessBlender(int blenderType, int layoutCode)
    : blenderType_(blenderType), layoutCode_(layoutCode) {
  const SeamlessBlenderType* row = typeOf(blenderType);
  if (!row || !row->make) {
    LLOG(VERBOSE) << "not support blender type";
    return;
  }
  // The first character is read without a null test, so a row with nothing to announce must hold
  // an empty string, not a null pointer.
  if (row->announce[0] != '\0') LLOG(INFO) << row->announce;
  backEnd_ = row->make();
  // One CUDA class serves codes 1, 5 and 10, so the code has to be handed on for the back end to
  // tell them apart. It is set here, before a caller can reach any other operation.
  backEnd_->setBlenderType(blenderType);
  backEnd_->setLayoutCode(layoutCode);
}

SeamlessBlender::~SeamlessBlender() = default;

// Gate in front of the back end: forwarding methods call it first, so backEnd_ is not dereferenced
// when null. The operation name goes into the log line.
bool SeamlessBlender::ready(const char* operation) const {
  if (backEnd_) return true;
  LLOG(ERROR) << "cor::SeamlessBlender::" << operation << ": no back end for blender type "
              << blenderType_;
  return false;
}

// Forwards an operation without a result: 0 once forwarded.
#define COR_FORWARD(op, ...)         \
  do {                               \
    if (!ready(#op)) return -1;      \
    backEnd_->op(__VA_ARGS__);       \
    return 0;                        \
  } while (0)
// Forwards an operation and returns its result.
#define COR_FORWARD_RESULT(op, ...) \
  do {                              \
    if (!ready(#op)) return -1;     \
    return backEnd_->op(__VA_ARGS__); \
  } while (0)

// Expands to a ready() test, the call and a return, so nothing may follow it in a body. The
// macro's first argument is both the back end method's name and the logged text. A 0 says the
// value was handed over, not that the back end accepted it.
int SeamlessBlender::setShiftedBeltRange(bool shifted) { COR_FORWARD(setShiftedBeltRange, shifted); }

// Kept in the facade and not forwarded here, so this returns 0 even without a back end.
int SeamlessBlender::setDroneFlag(int flag) {
  droneFlag_ = flag;
  return 0;
}

// On failure width and height keep the caller's values. AsyncMapUpdaterBase::init relies on the -1
// to learn that there is no back end.
int SeamlessBlender::getBeltSize(int& width, int& height) {
  if (!ready("getBeltSize")) return -1;
  width = backEnd_->beltWidth();
  height = backEnd_->beltHeight();
  return 0;
}

int SeamlessBlender::setBeltScaleLevel(int level) { COR_FORWARD(setBeltScaleLevel, level); }
int SeamlessBlender::setTemplateMode(int mode) { COR_FORWARD(setTemplateMode, mode); }
int SeamlessBlender::setBlendWidth(float degrees) { COR_FORWARD(setBlendWidth, degrees); }
int SeamlessBlender::setBlendWidthScale(float factor) { COR_FORWARD(setBlendWidthScale, factor); }
int SeamlessBlender::setColorAdjust(bool flag) { COR_FORWARD(setColorAdjust, flag); }
int SeamlessBlender::setStaticColorAdjust(int value) { COR_FORWARD(setStaticColorAdjust, value); }
int SeamlessBlender::setTemplateFlag(bool flag) { COR_FORWARD(setTemplateFlag, flag); }
int SeamlessBlender::setLogoImage(cv::InputArray logo) { COR_FORWARD(setLogoImage, logo); }
int SeamlessBlender::setRawType(int code) { COR_FORWARD(setRawType, code); }
int SeamlessBlender::setRawLevel(int value) { COR_FORWARD(setRawLevel, value); }
int SeamlessBlender::setCl2SvmParams(const rir::oclGlShareInfo& share) {
  COR_FORWARD(setCl2SvmParams, share);
}

// Any nonzero result of the back end is folded into -1, so the caller cannot tell its error codes
// apart.
int SeamlessBlender::init(const std::string& offset) {
  if (!ready("init")) return -1;
  return backEnd_->init(offset) == 0 ? 0 : -1;
}

// Cannot use the plain forward, which would return 0 even after a refusal. The outcome is read
// from dynamicStitcherReady() once the call is over, and InitBlender depends on that result.
int SeamlessBlender::initDynamicStitcher(int a, int b, const std::string& text, bool f0, bool f1,
                                         bool f2, bool f3, int c, int d) {
  if (!ready("initDynamicStitcher")) return -1;
  backEnd_->initDynamicStitcher(a, b, text, f0, f1, f2, f3, c, d);
  // The back end logged why it refused (no init yet, a stitcher that threw).
  return backEnd_->dynamicStitcherReady() ? 0 : -1;
}

int SeamlessBlender::resetDynamicStitcher() { COR_FORWARD(resetDynamicStitcher); }
int SeamlessBlender::setRotationMatrix(cv::InputArray rotation) {
  COR_FORWARD(setRotationMatrix, rotation);
}
int SeamlessBlender::setSeamMode(int mode) { COR_FORWARD(setSeamMode, mode); }
int SeamlessBlender::setSpareValue(const uint32_t& value) { COR_FORWARD(setSpareValue, value); }
// MakeBlender sets this and the lens image size before init.
int SeamlessBlender::setPanoramaSize(int width, int height) {
  COR_FORWARD(setPanoramaSize, width, height);
}
int SeamlessBlender::setLensImageSize(int width, int height) {
  COR_FORWARD(setLensImageSize, width, height);
}
int SeamlessBlender::setBeltImgAccuracyLevel(int level) {
  COR_FORWARD(setBeltImgAccuracyLevel, level);
}
int SeamlessBlender::setSplitInput(int layout) { COR_FORWARD(setSplitInput, layout); }
int SeamlessBlender::setFisheye2SphereMap(cv::InputArray map) {
  COR_FORWARD(setFisheye2SphereMap, map);
}
int SeamlessBlender::setFisheye2SphereMapForSteadix(cv::InputArray map) {
  COR_FORWARD(setFisheye2SphereMapForSteadix, map);
}
int SeamlessBlender::setTemplateAlpha(cv::InputArrayOfArrays alphas) {
  COR_FORWARD(setTemplateAlpha, alphas);
}
// Returns the back end's value itself, so -1 for a missing back end travels in the same channel as
// the index.
int SeamlessBlender::takePendingIndex() { COR_FORWARD_RESULT(takePendingIndex); }
int SeamlessBlender::setSmallestBlendAngle(float angle) {
  COR_FORWARD(setSmallestBlendAngle, angle);
}
int SeamlessBlender::setNoFixedBands(bool flag) { COR_FORWARD(setNoFixedBands, flag); }
int SeamlessBlender::setCudaAsBlenderFlag(int flag) { COR_FORWARD(setCudaAsBlenderFlag, flag); }
// The result tells only that the call was made; a problem inside the calculation does not show in
// it.
int SeamlessBlender::calcFisheyeLuminaceCompensateAlpha(cv::InputOutputArray image, int a, int b) {
  COR_FORWARD(calcFisheyeLuminaceCompensateAlpha, image, a, b);
}
// There is no try block around the forwarded call, so a cv::Exception from the back end, for
// instance while writing to an unsuitable output array, reaches the caller.
int SeamlessBlender::getLeftAlpha(cv::OutputArray alpha) { COR_FORWARD(getLeftAlpha, alpha); }
int SeamlessBlender::getRightAlpha(cv::OutputArray alpha) { COR_FORWARD(getRightAlpha, alpha); }
int SeamlessBlender::getLeftTemplateAlpha(cv::OutputArray alpha, int mode) {
  COR_FORWARD(getLeftTemplateAlpha, alpha, mode);
}
int SeamlessBlender::getRightTemplateAlpha(cv::OutputArray alpha, int mode) {
  COR_FORWARD(getRightTemplateAlpha, alpha, mode);
}
int SeamlessBlender::getAlphaIndex() { COR_FORWARD_RESULT(getAlphaIndex); }
int SeamlessBlender::getLeftMap(cv::OutputArray map) { COR_FORWARD(getLeftMap, map); }
int SeamlessBlender::getRightMap(cv::OutputArray map) { COR_FORWARD(getRightMap, map); }
// The overload with a mode reaches a different back end overload from the one without; both are
// picked by argument count alone.
int SeamlessBlender::getLeftMap(cv::OutputArray map, int mode) {
  COR_FORWARD(getLeftMap, map, mode);
}
int SeamlessBlender::getRightMap(cv::OutputArray map, int mode) {
  COR_FORWARD(getRightMap, map, mode);
}
int SeamlessBlender::getFish2SphereMap(cv::OutputArray map) { COR_FORWARD(getFish2SphereMap, map); }
int SeamlessBlender::getSphere2LineMap(cv::OutputArray left, cv::OutputArray right) {
  COR_FORWARD(getSphere2LineMap, left, right);
}
int SeamlessBlender::getLine2SphereMap(cv::OutputArray map) { COR_FORWARD(getLine2SphereMap, map); }
// Keep the order of the two flows: AsyncMapUpdater::setFlows also takes first and second, and
// updateMaps pairs the second with the left lens.
int SeamlessBlender::getFlow(cv::OutputArray first, cv::OutputArray second) {
  COR_FORWARD(getFlow, first, second);
}
int SeamlessBlender::setSpareFlag() { COR_FORWARD(setSpareFlag); }
int SeamlessBlender::updateFisheye2SphereMapUsingLastFlow() {
  COR_FORWARD(updateFisheye2SphereMapUsingLastFlow);
}
// From the setImage overloads on, the back end's result is passed through unchanged, so unlike
// with the setters a nonzero value can come from the operation itself.
int SeamlessBlender::setImage(cv::InputArray images, bool flag) {
  COR_FORWARD_RESULT(setImage, images, flag);
}
int SeamlessBlender::setImage(cv::InputArray left, cv::InputArray right, bool flag) {
  COR_FORWARD_RESULT(setImage, left, right, flag);
}
int SeamlessBlender::setImage(cv::InputArray images) { COR_FORWARD_RESULT(setImage, images); }
int SeamlessBlender::blendImage(cv::InputArray images, cv::OutputArray panorama, bool flag) {
  COR_FORWARD_RESULT(blendImage, images, panorama, flag);
}
int SeamlessBlender::blendImage(cv::InputArray left, cv::InputArray right,
                                cv::OutputArray panorama, bool flag) {
  COR_FORWARD_RESULT(blendImage, left, right, panorama, flag);
}
int SeamlessBlender::blendImage(cv::InputArray images, cv::OutputArray panorama) {
  COR_FORWARD_RESULT(blendImage, images, panorama);
}
int SeamlessBlender::blendImageWithNotSetImage(cv::InputArray images, cv::OutputArray panorama) {
  COR_FORWARD_RESULT(blendImageWithNotSetImage, images, panorama);
}
int SeamlessBlender::blendFrame(cv::InputArray images, cv::OutputArray panorama) {
  COR_FORWARD_RESULT(blendFrame, images, panorama);
}
int SeamlessBlender::blendFrame(cv::InputArray left, cv::InputArray right,
                                cv::OutputArray panorama) {
  COR_FORWARD_RESULT(blendFrame, left, right, panorama);
}
int SeamlessBlender::setFrame(cv::InputArray images) { COR_FORWARD_RESULT(setFrame, images); }
// A cv::Mat matches this overload exactly, so the compiler need not weigh its conversions to
// InputArray and to std::vector against each other. The explicit InputArray selects the forwarding
// overload; passing images as it is would call this method again without end.
int SeamlessBlender::setFrame(const cv::Mat& images) {
  return setFrame(cv::InputArray(images));
}
int SeamlessBlender::setFrame(cv::InputArray left, cv::InputArray right) {
  COR_FORWARD_RESULT(setFrame, left, right);
}
int SeamlessBlender::setFrame(const std::vector<ClImageSource>& sources) {
  COR_FORWARD_RESULT(setFrame, sources);
}
// Taken by value and moved on, so a caller that passes a temporary pays for no copy of the
// vectors. The move happens only after ready() succeeds; otherwise the frames are dropped on
// return.
int SeamlessBlender::setFrame(std::vector<std::vector<cv::Mat>> frames) {
  COR_FORWARD_RESULT(setFrame, std::move(frames));
}
// Returns 0 once forwarded, so whether gain was filled has to be seen from gain itself.
int SeamlessBlender::calcFisheyeColorAdjustMap(cv::OutputArray gain, int width, int height) {
  COR_FORWARD(calcFisheyeColorAdjustMap, gain, width, height);
}

#undef COR_FORWARD
#undef COR_FORWARD_RESULT

}  // namespace cor
