// CUDA seamless blender: init and uploads, the map setters, image intake, the
// per-frame device pipeline and the device getters.
#include "CudaSeamlessBlender/CudaSeamlessBlenderImpl.h"

#include <cuda_runtime_api.h>

#include "Cuda/CudaDevice.h"
#include "Cuda/cudaTransform.h"
#include "Cuda/cuda_cor.h"
#include "Cuda/cuda_cor_seamless.h"
#include "CudaSeamlessBlender/device_arrays.h"
#include "SeamlessBlender/seam_setup.h"
#include "llog/llog.h"

namespace cor {
namespace {

using namespace device_arrays;
using GpuMat = cv::cuda::GpuMat;

constexpr const char kClass[] = "cor::CudaSeamlessBlenderImpl::";
// The full method name goes into the log lines of both setImage overloads, intake and greyOf, so a
// refusal reads the same whichever of them found it.
constexpr const char kSetImage[] = "cor::CudaSeamlessBlenderImpl::setImage";

// A CUDA device this process may use, made current.
bool deviceAnswers() {
  // Only when the first check fails is a device chosen here, the first of the valid ones. An empty
  // list ends the && before front() is reached, which would be undefined on an empty vector.
  if (CudaDevice::checkDevice()) return true;
  const std::vector<int> devices = CudaDevice::getValidDevices();
  return !devices.empty() && CudaDevice::setDevice(devices.front());
}

}  // namespace

CudaSeamlessBlenderImpl::CudaSeamlessBlenderImpl() = default;

CudaSeamlessBlenderImpl::~CudaSeamlessBlenderImpl() {
  cudaTemplateBlender_.reset();
  leftBeltHost_.release();
  rightBeltHost_.release();
  firstFlowHost_.release();
  secondFlowHost_.release();
  templateSetD_.clear();
  for (rir::CUMat* m : {&line2SphereMapD_, &leftFish2LineMapD_, &rightFish2LineMapD_,
                        &leftSphere2LineMapD_, &rightSphere2LineMapD_, &fish2SphereMapD_,
                        &leftAlphaD_, &rightAlphaD_, &firstFlowD_, &secondFlowD_, &leftBeltD_,
                        &rightBeltD_, &leftFullBeltD_, &rightFullBeltD_, &greyBuffersD_[0],
                        &greyBuffersD_[1]})
    m->release();
}

// Any nonzero value counts as on. The template blender itself is built or dropped in init, so a
// change made after init takes full effect at the next init.
void CudaSeamlessBlenderImpl::setCudaAsBlenderFlag(int flag) { cudaAsBlender_ = flag != 0; }

// ---------------------------------------------------------------------------
// init

bool CudaSeamlessBlenderImpl::uploadSeamMaps() {
  constexpr const char* fn = "cor::CudaSeamlessBlenderImpl::init";
  // The && chain stops at the first failed upload, so the matrices after it keep what they held;
  // both callers answer false by leaving deviceReady_ false. The host maps must already be
  // computed, and a device buffer whose shape still fits is reused.
  return upload(line2SphereMap_, line2SphereMapD_, fn, "line-to-sphere map") &&
         upload(leftFish2LineMap_, leftFish2LineMapD_, fn, "left fisheye-to-line map") &&
         upload(rightFish2LineMap_, rightFish2LineMapD_, fn, "right fisheye-to-line map") &&
         upload(leftSphere2LineMap_, leftSphere2LineMapD_, fn, "left sphere-to-line map") &&
         upload(rightSphere2LineMap_, rightSphere2LineMapD_, fn, "right sphere-to-line map") &&
         upload(firstFlow_, firstFlowD_, fn, "first flow") &&
         upload(secondFlow_, secondFlowD_, fn, "second flow") &&
         upload(leftAlpha_, leftAlphaD_, fn, "left alpha") &&
         upload(rightAlpha_, rightAlphaD_, fn, "right alpha");
}

int CudaSeamlessBlenderImpl::init(const std::string& offset) {
  constexpr const char* fn = "cor::CudaSeamlessBlenderImpl::init";
  // Cleared before anything can fail and set again only at the end, so each early return below
  // leaves a blender that refuses frames and map setters, even if an earlier init had succeeded.
  deviceReady_ = false;
  if (!deviceAnswers()) {
    LLOG(ERROR) << fn << ": no CUDA device answers";
    return -1;
  }
  // The base init fills the host maps, belt sizes, lens rectangles and weight sets that the steps
  // below copy or measure, so it has to come first.
  if (SeamlessBlenderImpl::init(offset) != 0) return -1;
  // It may be a view of the template blender's map or of a caller's: a new
  // buffer, never an upload into those.
  fish2SphereMapD_.release();
  if (!upload(fish2SphereMap_, fish2SphereMapD_, fn, "fisheye-to-sphere map") ||
      !uploadSeamMaps())
    return -1;
  // Clearing before resizing drops the matrices of an earlier init, so each weight set starts from
  // an empty matrix and gets a buffer of its own.
  templateSetD_.clear();
  templateSetD_.resize(templateSet_.size());
  for (size_t k = 0; k < templateSet_.size(); ++k)
    if (!upload(templateSet_[k], templateSetD_[k], fn, "weight set")) return -1;
  // Zero flows of belt height rows by belt width columns, two floats per pixel. Frames write these
  // host matrices and upload them; firstFlow_ and secondFlow_ of the base only supply the device
  // flows until the first frame.
  firstFlowHost_ = cv::Mat::zeros(beltHeight_, beltWidth_, CV_32FC2);
  secondFlowHost_ = cv::Mat::zeros(beltHeight_, beltWidth_, CV_32FC2);
  // Reset even when the flag is off: after a second init without the flag, blendImage then refuses
  // instead of using a template blender made for the earlier offset.
  cudaTemplateBlender_.reset();
  if (cudaAsBlender_) {
    cudaTemplateBlender_ = std::make_shared<CudaTemplateBlenderImpl>();
    CudaTemplateBlenderImpl& t = *cudaTemplateBlender_;
    configureTemplateBlender(t);
    t.setCudaAsBlenderFlag(cudaAsBlender_ ? 1 : 0);
    t.init(offset);
    // From here on the template blender's device map is the one the frames
    // rewrite and the blends read.
    rir::CUMat shared = wrap(t.copyLensMaps());
    // The outcome of t.init is judged here by its state and its map. The map must have the size
    // and two-float type of the host map, because lensRects_ cuts the lens rectangles out of it on
    // every frame.
    if (!t.isInitialised() || !hasMemory(shared) || shared.cols() != fish2SphereMap_.cols ||
        shared.rows() != fish2SphereMap_.rows || shared.type() != CV_32FC2) {
      LLOG(ERROR) << fn << ": the CUDA template blender did not build its device maps";
      return -1;
    }
    // The buffer uploaded above gives way to a header over the template blender's map. A frame's
    // rewrite therefore lands directly in the map the blend reads, with no copy between them.
    fish2SphereMapD_ = std::move(shared);
  }
  // Reached only when each upload succeeded and, with the flag on, the template blender's map was
  // accepted.
  deviceReady_ = true;
  return 0;
}

void CudaSeamlessBlenderImpl::initDynamicStitcher(int a, int b, const std::string& text, bool c,
                                                  bool d, bool e, bool f, int g, int h) {
  // The base call may resize the host seam maps, so the sizes are compared after it. With a device
  // map 60 columns wide and a host map now 120 wide, everything of belt size is made again; with
  // equal sizes, or before a successful init, nothing on the device changes.
  SeamlessBlenderImpl::initDynamicStitcher(a, b, text, c, d, e, f, g, h);
  if (!deviceReady_ || (leftFish2LineMapD_.cols() == leftFish2LineMap_.cols &&
                        leftFish2LineMapD_.rows() == leftFish2LineMap_.rows))
    return;
  // The host seam maps follow a belt set after init: so do the device ones.
  firstFlowHost_ = cv::Mat::zeros(leftFish2LineMap_.size(), CV_32FC2);
  secondFlowHost_ = cv::Mat::zeros(leftFish2LineMap_.size(), CV_32FC2);
  leftBeltD_.release();
  rightBeltD_.release();
  // With only some maps replaced, belt sizes could disagree between matrices, so a failure here
  // closes the blender to frames until init succeeds again.
  if (!uploadSeamMaps()) deviceReady_ = false;
}

// ---------------------------------------------------------------------------
// Map setters

bool CudaSeamlessBlenderImpl::rebuildDeviceFish2LineMaps() {
  using namespace cuda_cor_seamless;
  // The belt size is read from the device maps being refilled, so it matches their buffers. Each
  // lens combines its sphere-to-line map with its own rectangle of the current fisheye-to-sphere
  // map, and the joint filter runs only once both results exist.
  const int Bw = leftFish2LineMapD_.cols(), Bh = leftFish2LineMapD_.rows();
  const int W = panoramaWidth_, H = panoramaHeight_;
  const cv::Rect r0 = lensRects_[0], r1 = lensRects_[1];
  return mapMerge(leftSphere2LineMapD_, fish2SphereMapD_.roi(r0), leftFish2LineMapD_, Bw, Bh, W,
                  H) == 0 &&
         mapMerge(rightSphere2LineMapD_, fish2SphereMapD_.roi(r1), rightFish2LineMapD_, Bw, Bh,
                  W, H) == 0 &&
         filterFisheye2LineMaps(leftFish2LineMapD_, rightFish2LineMapD_) == 0;
}

// Adopts a caller's device map without copying it. All checks come before the first assignment, so
// a refused map leaves the previous one in use.
bool CudaSeamlessBlenderImpl::takeDeviceMap(cv::InputArray map, const char* fn, bool steadix) {
  if (!deviceReady_) {
    LLOG(INFO) << fn << ": init first";
    return false;
  }
  if (!isDeviceImage(map)) {
    LLOG(ERROR) << fn << ": the map is not a device matrix";
    return false;
  }
  rir::CUMat m = wrap(deviceImage(map));
  // lensRects_ and the host maps were made for the size of init; a map of another size would put
  // the lens rectangles in the wrong place or outside its memory.
  if (!hasMemory(m) || m.type() != CV_32FC2 || m.cols() != fish2SphereMap_.cols ||
      m.rows() != fish2SphereMap_.rows) {
    LLOG(ERROR) << fn << ": the map does not fit the " << fish2SphereMap_.cols << "x"
                << fish2SphereMap_.rows << " two-float map of init";
    return false;
  }
  // Only the Steadix setter with input layout 0 converts. It works on the wrapped matrix before
  // that is adopted, so a failed conversion leaves fish2SphereMapD_ pointing at the earlier map.
  if (steadix && inputLayout_ == 0 && cudaTransform::convertFisheye2SphereMap_57KTo4K(m) != 0) {
    LLOG(ERROR) << fn << ": the side-by-side conversion failed";
    return false;
  }
  // Moved in before the rebuild, which reads fish2SphereMapD_. From here on frames write into the
  // caller's memory, so the caller must keep it allocated while this map is in use.
  fish2SphereMapD_ = std::move(m);
  if (!rebuildDeviceFish2LineMaps()) LLOG(ERROR) << fn << ": the fisheye-to-line maps failed";
  // After init both blenders share one map, and this one has just left it; the template blender is
  // handed the new map as well.
  if (cudaAsBlender_ && cudaTemplateBlender_) cudaTemplateBlender_->setFisheye2SphereMap(map);
  return true;
}

void CudaSeamlessBlenderImpl::setFisheye2SphereMap(cv::InputArray map) {
  takeDeviceMap(map, "cor::CudaSeamlessBlenderImpl::setFisheye2SphereMap", false);
}

void CudaSeamlessBlenderImpl::setFisheye2SphereMapForSteadix(cv::InputArray map) {
  takeDeviceMap(map, "cor::CudaSeamlessBlenderImpl::setFisheye2SphereMapForSteadix", true);
}

// Rotation concerns the template blender alone: without one the call logs an error and the matrix
// is dropped.
void CudaSeamlessBlenderImpl::setRotationMatrix(cv::InputArray rotation) {
  if (haveCudaTemplateBlender("setRotationMatrix")) cudaTemplateBlender_->setRotationMatrix(rotation);
}

// ---------------------------------------------------------------------------
// Image intake

bool CudaSeamlessBlenderImpl::greyOf(const GpuMat& image, size_t k, rir::CUMat& grey) {
  // Yields a one-channel matrix for three-channel input and passes other input through as a header
  // over the caller's memory. A four-channel image is thus not converted here; updateDeviceMap
  // refuses it by its channel count.
  rir::CUMat in = wrap(image);
  if (!hasMemory(in)) return false;
  if (image.channels() != 3) {
    grey = std::move(in);
    return true;
  }
  // One buffer per lens slot k, kept across frames, so the second lens does not overwrite the
  // first. The depth is kept: 8-bit BGR gives 8-bit grey.
  rir::CUMat& buffer = greyBuffersD_[k];
  if (!hasMemory(buffer) || buffer.rows() != image.rows || buffer.cols() != image.cols ||
      buffer.type() != CV_MAKETYPE(image.depth(), 1))
    buffer.create(image.rows, image.cols, CV_MAKETYPE(image.depth(), 1));
  if (!hasMemory(buffer)) return false;
  in.cvtColorTo(buffer, 2);  // BGR to grey
  // The belt remaps run on streams of their own, which are not ordered against this conversion, so
  // it must have ended before they read the grey image.
  if (!finished(nullptr, kSetImage, "the grey conversion")) return false;
  // A view of the member buffer, good until the next image in slot k overwrites or reallocates it.
  grey = buffer.view();
  return true;
}

// Common end of both setImage forms. The null check comes before the init check, so host images
// are reported as wrong input even on a blender that was never initialised.
int CudaSeamlessBlenderImpl::intake(const GpuMat* first, const GpuMat* second, bool flag) {
  if (first == nullptr) {
    LLOG(INFO) << kSetImage << "wrong input!";
    return -1;
  }
  if (!deviceReady_) {
    LLOG(INFO) << kSetImage << ": init first";
    return -1;
  }
  // Layout 1 needs a second image and other layouts must not have one: layout 1 with one image
  // gives true != false and is refused, as is layout 0 with two (false != true).
  if ((inputLayout_ == 1) != (second != nullptr)) {
    LLOG(INFO) << kSetImage << ": input layout " << inputLayout_ << " takes "
               << (inputLayout_ == 1 ? "two lens images" : "one image");
    return -1;
  }
  rir::CUMat l, r;
  if (!greyOf(*first, 0, l) || (second != nullptr && !greyOf(*second, 1, r))) {
    LLOG(INFO) << kSetImage << ": an empty image";
    return -1;
  }
  // With a single image both lenses sample the same matrix, each through its own fisheye-to-line
  // map.
  return updateDeviceMap(l, second != nullptr ? r : l, flag);
}

int CudaSeamlessBlenderImpl::setImage(cv::InputArray images, bool flag) {
  const GpuMat* first = nullptr;
  const GpuMat* second = nullptr;
  if (isDeviceImage(images)) {
    first = &deviceImage(images);
  } else if (isDeviceList(images) && !deviceList(images).empty()) {
    const std::vector<GpuMat>& list = deviceList(images);
    first = &list[0];
    // A list of one in layout 1 leaves second null, which intake refuses; in the other layouts
    // entries after the first are ignored.
    if (inputLayout_ == 1 && list.size() >= 2) second = &list[1];
  }
  return intake(first, second, flag);
}

int CudaSeamlessBlenderImpl::setImage(cv::InputArray left, cv::InputArray right, bool flag) {
  // Both arguments must be of the same kind. One image beside one list, an empty list or a host
  // matrix ends in the null call below, which logs and returns -1.
  if (isDeviceImage(left) && isDeviceImage(right))
    return intake(&deviceImage(left), &deviceImage(right), flag);
  if (isDeviceList(left) && isDeviceList(right) && !deviceList(left).empty() &&
      !deviceList(right).empty())
    return intake(&deviceList(left)[0], &deviceList(right)[0], flag);
  return intake(nullptr, nullptr, flag);
}

// ---------------------------------------------------------------------------
// Frame pipeline

int CudaSeamlessBlenderImpl::updateDeviceMap(const rir::CUMat& left, const rir::CUMat& right,
                                             bool flag) {
  // One frame's path: remap both seam belts on the device, bring them to the host, compute the
  // flow there, send it back, then rewrite each lens's part of the fisheye-to-sphere map.
  constexpr const char* fn = "cor::CudaSeamlessBlenderImpl::updateFisheye2SphereMap";
  // The host checks: the device maps follow the host ones (init and
  // initDynamicStitcher upload them).
  if (!frameStepReady(fish2SphereMap_, seamMode_ == 4, fn)) return -1;
  const int Bw = beltWidth_, Bh = beltHeight_;
  if (left.impl()->channels() != 1 || right.impl()->channels() != 1) {
    LLOG(INFO) << fn << ": the lens images are not one-channel after the grey conversion";
    return -1;
  }
  // Belts of the working size; full-size belts when level 1 first needs them.
  const int Fw = fullBeltWidth_, Fh = fullBeltHeight_;
  // At level 1 with a 120-wide full belt and a 60-wide working belt this is true and the full-size
  // belts are used; with equal sizes a reduction would change nothing, so the remap goes straight
  // to the working belts.
  const bool reduced = beltAccuracyLevel_ == 1 && (Fw != Bw || Fh != Bh);
  for (rir::CUMat* belt : {&leftBeltD_, &rightBeltD_})
    if (!hasMemory(*belt) || belt->cols() != Bw || belt->rows() != Bh) belt->create(Bh, Bw, CV_8UC1);
  if (reduced)
    for (rir::CUMat* belt : {&leftFullBeltD_, &rightFullBeltD_})
      if (!hasMemory(*belt) || belt->cols() != Fw || belt->rows() != Fh)
        belt->create(Fh, Fw, CV_8UC1);
  CudaDevice::checkDevice();
  // The streams live for this call only, and rewriteBlendZones waits for both before it returns,
  // so the last work queued on them has ended when they are destroyed.
  const StreamPair streams(fn);
  if (!streams.ok()) return -1;

  // Belts: remapped at full size and reduced bilinearly at level 1 (when the
  // sizes differ), else remapped at the working size.
  rir::CUMat& l = reduced ? leftFullBeltD_ : leftBeltD_;
  rir::CUMat& r = reduced ? rightFullBeltD_ : rightBeltD_;
  // The lenses are remapped side by side on separate streams; the wait must follow before the
  // belts are reduced or downloaded.
  if (cuda_cor::mapImageNorm(left, l, leftFish2LineMapD_, 1.0f, streams.left()) != 0 ||
      cuda_cor::mapImageNorm(right, r, rightFish2LineMapD_, 1.0f, streams.right()) != 0 ||
      !streams.finish(fn, "the belt remap"))
    return -1;
  if (reduced) {
    rir::resize(leftFullBeltD_, leftBeltD_, 0);
    rir::resize(rightFullBeltD_, rightBeltD_, 0);
    if (!finished(nullptr, fn, "the belt reduction")) return -1;
  }
  // Cleared on each frame, so modes other than 4 upload zeros and mode 4 does not start from the
  // flow of the frame before.
  firstFlowHost_.setTo(cv::Scalar::all(0));
  secondFlowHost_.setTo(cv::Scalar::all(0));
  if (!download(leftBeltD_, leftBeltHost_, fn, "left belt") ||
      !download(rightBeltD_, rightBeltHost_, fn, "right belt"))
    return -1;

  // Seam flow (seam mode 4 only; the other modes keep zero flows).
  if (seamMode_ == 4) {
    computeSeamFlow(seamMode_, flag, dynamicStitcher_, flowEstimator_, leftBeltHost_,
                    rightBeltHost_, firstFlowHost_, secondFlowHost_, alphaIndex_);
    // An index only matters with at least two weight sets to choose from; the choice must reach
    // the template blender before the blend that follows the frame.
    if (cudaAsBlender_ && templateSetD_.size() >= 2 && cudaTemplateBlender_)
      cudaTemplateBlender_->selectWeightSet(alphaIndex_);
  }
  if (!upload(firstFlowHost_, firstFlowD_, fn, "first flow") ||
      !upload(secondFlowHost_, secondFlowD_, fn, "second flow"))
    return -1;

  // Map update: lens 0 moves by the second flow, lens 1 by the first.
  const int W = panoramaWidth_, H = panoramaHeight_;
  // These are views, so the rewrite goes through to fish2SphereMapD_ and to whoever shares it.
  // They are named variables because LensSeam holds references, which must stay valid until the
  // call returns.
  rir::CUMat s0 = fish2SphereMapD_.roi(lensRects_[0]), s1 = fish2SphereMapD_.roi(lensRects_[1]);
  return rewriteBlendZones({leftFish2LineMapD_, secondFlowD_, leftAlphaD_, s0},
                           {rightFish2LineMapD_, firstFlowD_, rightAlphaD_, s1}, line2SphereMapD_,
                           Bw, Bh, W, H, streams, fn);
}

// ---------------------------------------------------------------------------
// Blends

bool CudaSeamlessBlenderImpl::haveCudaTemplateBlender(const char* fn) const {
  if (cudaTemplateBlender_) return true;
  LLOG(ERROR) << kClass << fn << ": no CUDA template blender";
  return false;
}

int CudaSeamlessBlenderImpl::blendImage(cv::InputArray left, cv::InputArray right,
                                        cv::OutputArray panorama, bool flag) {
  // The seam step goes first because it rewrites the map the blend reads. The blend gets the
  // caller's original images, not the grey ones made for the belts, and its result alone is
  // returned.
  setImage(left, right, flag);
  if (!haveCudaTemplateBlender("blendImage")) return -1;
  return cudaTemplateBlender_->blendImage(left, right, panorama);
}

int CudaSeamlessBlenderImpl::blendImage(cv::InputArray images, cv::OutputArray panorama,
                                        bool flag) {
  setImage(images, flag);
  if (!haveCudaTemplateBlender("blendImage")) return -1;
  return cudaTemplateBlender_->blendImage(images, panorama);
}

// ---------------------------------------------------------------------------
// Getters

namespace {

// Hands out a header, not a copy: the caller sees what later frames write there and must not use
// it after the blender has released or replaced the buffer.
void out(const rir::CUMat& m, cv::OutputArray o, const char* fn) {
  if (!handOut(m, o)) LLOG(ERROR) << kClass << fn << ": the output is not a device matrix";
}

}  // namespace

void CudaSeamlessBlenderImpl::getLeftAlpha(cv::OutputArray alpha) {
  out(leftAlphaD_, alpha, "getLeftAlpha");
}
void CudaSeamlessBlenderImpl::getRightAlpha(cv::OutputArray alpha) {
  out(rightAlphaD_, alpha, "getRightAlpha");
}
void CudaSeamlessBlenderImpl::getFish2SphereMap(cv::OutputArray map) {
  out(fish2SphereMapD_, map, "getFish2SphereMap");
}
void CudaSeamlessBlenderImpl::getSphere2LineMap(cv::OutputArray left, cv::OutputArray right) {
  out(leftSphere2LineMapD_, left, "getSphere2LineMap");
  out(rightSphere2LineMapD_, right, "getSphere2LineMap");
}
void CudaSeamlessBlenderImpl::getLine2SphereMap(cv::OutputArray map) {
  out(line2SphereMapD_, map, "getLine2SphereMap");
}
// Until the first frame these are the flows uploaded from the base's matrices; afterwards those of
// the latest frame that uploaded them, zero in seam modes other than 4.
void CudaSeamlessBlenderImpl::getFlow(cv::OutputArray first, cv::OutputArray second) {
  out(firstFlowD_, first, "getFlow");
  out(secondFlowD_, second, "getFlow");
}

void CudaSeamlessBlenderImpl::lensMapOut(cv::OutputArray map, int lens, int mode,
                                         const char* fn) const {
  // A nonzero mode leaves the output exactly as it was, while the missing map below turns a device
  // output into an empty header.
  if (mode != 0) return;
  // Checked before indexing: lens 1 needs at least two rectangles, and before init there is
  // neither a map nor memory to cut from.
  if (!hasMemory(fish2SphereMapD_) || lensRects_.size() <= static_cast<size_t>(lens)) {
    out(rir::CUMat(), map, fn);
    return;
  }
  out(fish2SphereMapD_.roi(lensRects_[static_cast<size_t>(lens)]), map, fn);
}

void CudaSeamlessBlenderImpl::getLeftMap(cv::OutputArray map) { lensMapOut(map, 0, 0, "getLeftMap"); }
void CudaSeamlessBlenderImpl::getRightMap(cv::OutputArray map) {
  lensMapOut(map, 1, 0, "getRightMap");
}
void CudaSeamlessBlenderImpl::getLeftMap(cv::OutputArray map, int mode) {
  lensMapOut(map, 0, mode, "getLeftMap");
}
void CudaSeamlessBlenderImpl::getRightMap(cv::OutputArray map, int mode) {
  lensMapOut(map, 1, mode, "getRightMap");
}

void CudaSeamlessBlenderImpl::templateAlphaOut(cv::OutputArray alpha, int lens, int mode,
                                               const char* fn) const {
  if (mode != 0) return;
  // Without weight sets or a rectangle for this lens, R stays empty and a single output receives
  // an empty header.
  const bool have = !templateSetD_.empty() && lensRects_.size() > static_cast<size_t>(lens);
  const cv::Rect R = have ? lensRects_[static_cast<size_t>(lens)] : cv::Rect();
  if (alpha.kind() == cv::_InputArray::STD_VECTOR_CUDA_GPU_MAT) {
    auto& list = *static_cast<std::vector<GpuMat>*>(alpha.getObj());
    // A list gets one header per weight set, in the order of templateSetD_; before init that means
    // it is emptied.
    list.resize(templateSetD_.size());
    for (size_t k = 0; k < templateSetD_.size() && have; ++k)
      list[k] = templateSetD_[k].roi(R).toGpuMat();
    return;
  }
  // A single matrix can hold one set only, so it gets the lens's rectangle of set 0.
  out(have ? templateSetD_[0].roi(R) : rir::CUMat(), alpha, fn);
}

void CudaSeamlessBlenderImpl::getLeftTemplateAlpha(cv::OutputArray alpha, int mode) {
  templateAlphaOut(alpha, 0, mode, "getLeftTemplateAlpha");
}
void CudaSeamlessBlenderImpl::getRightTemplateAlpha(cv::OutputArray alpha, int mode) {
  templateAlphaOut(alpha, 1, mode, "getRightTemplateAlpha");
}

}  // namespace cor
