/*
 * Connects each pixel format to the shared seam pipeline. The base init calls
 * createTemplateBlender, and the override made here decides which template blender does the colour
 * work. The NV12 and YUV420P classes change nothing else and use the inherited image entry points.
 * The BGR class makes its own grey image and passes it to updateFisheye2SphereMap. The raw class
 * carries a photo through one blendImage call, where the seam update has to come before the blend
 * because the template blender reads the map that the update rewrites.
 */
#include "OpenclSeamlessBlender/OpenclSeamlessBlenderFormats.h"

#include <iostream>

#include <opencv2/imgproc.hpp>

#include "OpenclTemplateBlender/OpenclTemplateBlenderBGR.h"
#include "OpenclTemplateBlender/OpenclTemplateBlenderNV12.h"
#include "OpenclTemplateBlender/OpenclTemplateBlenderRaw.h"
#include "OpenclTemplateBlender/OpenclTemplateBlenderYUV420P.h"
#include "isp/demosaic.h"
#include "isp/fast_gray.h"
#include "llog/llog.h"

namespace cor {

namespace {
// The new template blender replaces the old one, which is released after the
// swap.
template <class T>
void swapInNew(std::shared_ptr<OpenclTemplateBlenderImpl>& current) {
  // Construction comes before the swap, so if make_shared throws, the caller still holds the old
  // blender.
  std::shared_ptr<OpenclTemplateBlenderImpl> fresh = std::make_shared<T>();
  current.swap(fresh);
}
}  // namespace

// ---------------------------------------------------------------------------
// BGR, NV12, YUV420P

OpenclSeamlessBlenderBGR::~OpenclSeamlessBlenderBGR() = default;
OpenclSeamlessBlenderNV12::~OpenclSeamlessBlenderNV12() = default;
OpenclSeamlessBlenderYUV420P::~OpenclSeamlessBlenderYUV420P() = default;

void OpenclSeamlessBlenderBGR::createTemplateBlender() {
  swapInNew<OpenclTemplateBlenderBGR>(templateBlender_);
}
void OpenclSeamlessBlenderNV12::createTemplateBlender() {
  swapInNew<OpenclTemplateBlenderNV12>(templateBlender_);
}
void OpenclSeamlessBlenderYUV420P::createTemplateBlender() {
  swapInNew<OpenclTemplateBlenderYUV420P>(templateBlender_);
}

// The frame argument goes on as the flag of updateFisheye2SphereMap. The timing line is printed
// for refused images too, because each branch runs on to the end.
int OpenclSeamlessBlenderBGR::seamFromColour(cv::InputArray images, bool frame,
                                             const char* name) {
  const int64 start = cv::getTickCount();
  int result = -1;
  // OpenCV's conversion would throw for other channel counts.
  const int channels = images.empty() ? 0 : images.channels();
  // Lists are refused because getUMat below takes a single image. An empty input counts as 0
  // channels and is refused here as well.
  if (images.kind() == cv::_InputArray::STD_VECTOR_UMAT ||
      images.kind() == cv::_InputArray::STD_VECTOR_MAT || (channels != 3 && channels != 4)) {
    LLOG(INFO) << name << ": a BGR or BGRA image is needed (" << channels << " channels)";
  } else if (readyFor(name)) {
    grey_.resize(1);
    // COLOR_BGR2GRAY takes three or four channels and ignores the fourth, so one call serves BGR
    // and BGRA.
    cv::cvtColor(images.getUMat(), grey_[0], cv::COLOR_BGR2GRAY);
    // The answer 1 (image not one-channel) also becomes −1 here.
    result = updateFisheye2SphereMap(grey_, fish2SphereMap_, frame) == 0 ? 0 : -1;
  }
  const double seconds = static_cast<double>(cv::getTickCount() - start) / cv::getTickFrequency();
  std::cout << name << " time:" << seconds << std::endl;
  return result;
}

int OpenclSeamlessBlenderBGR::setImage(cv::InputArray images) {
  return seamFromColour(images, false, "cor::OpenclSeamlessBlenderBGR::setImage");
}

int OpenclSeamlessBlenderBGR::setFrame(cv::InputArray images) {
  return seamFromColour(images, true, "cor::OpenclSeamlessBlenderBGR::setFrame");
}

// ---------------------------------------------------------------------------
// Raw

namespace {
constexpr char kRawBlend[] = "cor::OpenclSeamlessBlenderRaw::blendImage";
}

OpenclSeamlessBlenderRaw::~OpenclSeamlessBlenderRaw() = default;

// Each init makes a new template blender, so a raw type or white level set before init would be
// lost if it were not handed on here.
void OpenclSeamlessBlenderRaw::createTemplateBlender() {
  swapInNew<OpenclTemplateBlenderRaw>(templateBlender_);
  templateBlender_->setRawType(rawType_);
  templateBlender_->setDemosaicParam(whiteLevel_);
}

void OpenclSeamlessBlenderRaw::setRawType(int code) {
  rawType_ = code;
  if (templateBlender_) templateBlender_->setRawType(code);
}

void OpenclSeamlessBlenderRaw::setRawLevel(int value) {
  // The mask wraps values outside 16 bits: 70000 becomes 4464, and 65536 becomes 0, which
  // blendImage reads as 65535.
  whiteLevel_ = static_cast<uint16_t>(value & 0xFFFF);
  if (templateBlender_) templateBlender_->setDemosaicParam(whiteLevel_);
}

int OpenclSeamlessBlenderRaw::blendImage(cv::InputArray images, cv::OutputArray out) {
  if (!readyFor(kRawBlend)) return -1;
  if ((images.kind() != cv::_InputArray::UMAT && images.kind() != cv::_InputArray::MAT) ||
      images.type() != CV_16UC1 || images.rows() < 2) {
    LLOG(INFO) << kRawBlend << "wrong input!";
    return -1;
  }
  // Type and size are checked up front because the mosaic is written into this buffer at the very
  // end.
  if ((out.kind() != cv::_InputArray::UMAT && out.kind() != cv::_InputArray::MAT) ||
      out.type() != CV_16UC1 || out.cols() != panoramaWidth_ || out.rows() != panoramaHeight_) {
    LLOG(INFO) << kRawBlend << ": output not pre-allocated";
    return -1;
  }
  // Lens 0 on the left; a last odd row is left out.
  const cv::UMat raw = images.getUMat();
  // With 3001 rows, half is 1500 and row 3000 is dropped. The side-by-side image is then 2C wide
  // and 1500 high, the input layout 0 form with both lenses in one image.
  const int half = raw.rows / 2, C = raw.cols;
  cv::hconcat(raw(cv::Rect(0, 0, C, half)), raw(cv::Rect(0, half, C, half)), sideBySide_);
  grey_.create(sideBySide_.size(), CV_8UC1);
  const int level = whiteLevel_ == 0 ? 65535 : whiteLevel_;
  const rir::Status grey = rir::isp::FastGoodGray(sideBySide_, grey_, rawType_, level, true);
  if (!grey.ok()) {
    LLOG(ERROR) << kRawBlend << ": grey preview failed (" << grey.code << ")";
    return -1;
  }
  greyList_.assign(1, grey_);
  // Any non-zero answer ends the photo here, whereas the base blendImage still blends after a 1.
  if (updateFisheye2SphereMap(greyList_, fish2SphereMap_, false) != 0) {
    LLOG(ERROR) << kRawBlend << ": seam update failed";
    return -1;
  }
  // The comparison uses the stored setting, not the substituted level, so a change from 0 to 65535
  // makes a new object although both give level 65535. After a failed Create the pointer is empty,
  // so the next photo tries again.
  if (!demosaic_ || demosaicRawType_ != rawType_ || demosaicWhiteLevel_ != whiteLevel_) {
    demosaic_ = rir::isp::Demosaic::Create(rawType_, static_cast<float>(level), 0, 0);
    demosaicRawType_ = rawType_;
    demosaicWhiteLevel_ = whiteLevel_;
    if (!demosaic_) {
      LLOG(ERROR) << kRawBlend << ": no demosaic object";
      return -1;
    }
  }
  rgb_.create(sideBySide_.size(), CV_16UC3);
  demosaic_->exec(sideBySide_, rgb_);
  panorama_.create(panoramaHeight_, panoramaWidth_, CV_16UC3);
  if (templateBlender_->blend(rgb_, panorama_, 0) != 0) {
    LLOG(ERROR) << kRawBlend << ": blend failed";
    return -1;
  }
  // The mosaic runs on the device into the caller's UMat (a host output gets
  // a copy).
  if (out.kind() == cv::_InputArray::UMAT) {
    // This header refers to the caller's buffer, so what is written through it needs no copy back.
    cv::UMat o = out.getUMat();
    demosaic_->mosaic(panorama_, o);
  } else {
    mosaic_.create(panoramaHeight_, panoramaWidth_, CV_16UC1);
    demosaic_->mosaic(panorama_, mosaic_);
    mosaic_.copyTo(out);
  }
  return 0;
}

}  // namespace cor
