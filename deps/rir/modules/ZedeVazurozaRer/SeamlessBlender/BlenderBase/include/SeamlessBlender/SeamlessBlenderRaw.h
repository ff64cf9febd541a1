// The CPU seamless blender of raw Bayer photos (blender type 13). Its one
// blend takes a 16-bit one-channel raw holding lens 0 in its upper and lens 1
// in its lower half, and writes a 16-bit one-channel raw panorama of the same
// colour-filter layout into the caller's pre-allocated output.
//
// The seam runs on the grey preview of the raw: the halves go side by side,
// defect pixels are corrected, the fast grey preview (full size) feeds the
// seam update. The colour road is the raw template blender's: the same
// side-by-side correction, the demosaic (RCD), the 16-bit blend and the mosaic
// back into the output. Its demosaic object is made at the first blend and
// made anew whenever the raw type or the white level changes.
#pragma once

#include <cstdint>

#include "SeamlessBlender/SeamlessBlenderFormats.h"
#include "TemplateBlender/TemplateBlenderRaw.h"

namespace cor {

class SeamlessBlenderRaw : public SeamlessBlenderOf<TemplateBlenderRaw> {
 public:
  ~SeamlessBlenderRaw() override;

  // The colour-filter code of the raw (the value the DNG reader reports).
  void setRawType(int code) override;
  // The white level; the low 16 bits of the value are kept. 0 (the default)
  // stands for 65535.
  void setRawLevel(int value) override;
  // 0 when the panorama was written; −1 (logged) for an input that is not a
  // 16-bit one-channel raw of at least two rows, an output that is not a
  // pre-allocated 16-bit one-channel image, or when defect correction, the
  // grey preview, the seam update or the blend fails.
  int blendImage(cv::InputArray images, cv::OutputArray panorama) override;
  using SeamlessBlenderImpl::blendImage;
  void createTemplateBlender() override;

  int rawType() const { return rawType_; }
  uint16_t whiteLevel() const { return whiteLevel_; }

 private:
  TemplateBlenderRaw* rawTemplate() const;

  int32_t rawType_ = 2;
  uint16_t whiteLevel_ = 0;
  // Kept from photo to photo.
  cv::Mat sideBySide_, grey_;
  std::vector<cv::Mat> greyList_;
};

}  // namespace cor
