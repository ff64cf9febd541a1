// OpenCL template blender for BGR frames (blender type 2): 8-bit frames of 1
// to 4 channels as one UMat; the logo is one BGR plane.
#pragma once

#include "OpenclTemplateBlender/OpenclTemplateBlenderImpl.h"

namespace cor {

class OpenclTemplateBlenderBGR : public OpenclTemplateBlenderImpl {
 public:
  OpenclTemplateBlenderBGR() = default;
  ~OpenclTemplateBlenderBGR() override = default;

  // An 8-bit logo of 1, 3 or 4 channels (host image or UMat) becomes logo
  // plane 0 in BGR with its opacity (the fourth channel, else 255); other
  // channel counts are logged and keep the earlier logo.
  void setLogoImage(cv::InputArray logo) override;
};

}  // namespace cor
