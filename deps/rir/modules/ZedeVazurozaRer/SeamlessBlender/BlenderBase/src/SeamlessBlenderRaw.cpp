/*
 * Blends a 16-bit single-channel raw frame, with the two lenses stacked one above the other, into
 * a raw panorama the caller has allocated. blendImage builds a corrected side-by-side copy and a
 * grey preview for the seam update, then gives the untouched input to the raw template blender.
 * The raw type and white level are kept here as well as in the template blender, so they can be
 * set before or after init.
 */
#include "SeamlessBlender/SeamlessBlenderRaw.h"

#include "isp/defect_pixel_correction.h"
#include "isp/fast_gray.h"
#include "llog/llog.h"

namespace cor {
namespace {
constexpr char kBlend[] = "cor::SeamlessBlenderRaw::blendImage";
}

SeamlessBlenderRaw::~SeamlessBlenderRaw() = default;

TemplateBlenderRaw* SeamlessBlenderRaw::rawTemplate() const {
  // The cast relies on createTemplateBlender having made a TemplateBlenderRaw; before that it
  // gives null.
  return static_cast<TemplateBlenderRaw*>(templateBlender_.get());
}

void SeamlessBlenderRaw::createTemplateBlender() {
  SeamlessBlenderOf<TemplateBlenderRaw>::createTemplateBlender();
  // A new template blender does not know the stored settings, so they are handed over each time.
  rawTemplate()->setRawType(rawType_);
  rawTemplate()->setDemosaicParam(whiteLevel_);
}

void SeamlessBlenderRaw::setRawType(int code) {
  rawType_ = code;
  if (templateBlender_) rawTemplate()->setRawType(code);
}

void SeamlessBlenderRaw::setRawLevel(int value) {
  // Only the low 16 bits are kept: 65536 becomes 0, which blendImage reads as full range.
  whiteLevel_ = static_cast<uint16_t>(value & 0xFFFF);
  if (templateBlender_) rawTemplate()->setDemosaicParam(whiteLevel_);
}

int SeamlessBlenderRaw::blendImage(cv::InputArray images, cv::OutputArray panorama) {
  if (images.kind() != cv::_InputArray::MAT || images.type() != CV_16UC1 || images.rows() < 2) {
    LLOG(INFO) << kBlend << "wrong input!";
    return -1;
  }
  if (panorama.kind() != cv::_InputArray::MAT || panorama.type() != CV_16UC1 || panorama.empty()) {
    LLOG(INFO) << kBlend << ": output not pre-allocated";
    return -1;
  }
  if (!templateBlender_) {
    LLOG(ERROR) << kBlend << ": init first";
    return -1;
  }
  // Lens 0 on the left; a last odd row is left out.
  const cv::Mat raw = images.getMat();
  const int half = raw.rows / 2;
  // hconcat copies, so the in-place correction leaves the caller's frame as it was. With 5 rows,
  // half is 2 and row 4 is unused.
  cv::hconcat(raw.rowRange(0, half), raw.rowRange(half, 2 * half), sideBySide_);
  const rir::Status corrected = rir::isp::DefectPixelCorrection(sideBySide_, 3);
  if (!corrected.ok()) {
    LLOG(ERROR) << kBlend << ": defect pixel correction failed (" << corrected.code << ")";
    return -1;
  }
  grey_.create(sideBySide_.size(), CV_8UC1);
  const int level = whiteLevel_ == 0 ? 65535 : whiteLevel_;
  const rir::Status grey = rir::isp::FastGoodGray(sideBySide_, grey_, rawType_, level, true);
  if (!grey.ok()) {
    LLOG(ERROR) << kBlend << ": grey preview failed (" << grey.code << ")";
    return -1;
  }
  greyList_.assign(1, grey_);
  if (updateFisheye2SphereMap(greyList_, fish2SphereMap_, false) != 0) {
    LLOG(ERROR) << kBlend << ": seam update failed";
    return -1;
  }
  // The raw template blender repeats the side-by-side correction, demosaics,
  // blends in 16-bit colour and mosaics into the output.
  if (templateBlender_->blendImage(raw, panorama) != 0) {
    LLOG(ERROR) << kBlend << ": blend failed";
    return -1;
  }
  return 0;
}

}  // namespace cor
