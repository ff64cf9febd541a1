// CPU template blender for 8-bit BGR frames (blender type 0). Only the logo
// planes differ from cor::TemplateBlenderImpl: one plane, the logo as BGR.
#pragma once

#include "TemplateBlender/TemplateBlenderImpl.h"

namespace cor {

class TemplateBlenderBGR : public TemplateBlenderImpl {
 public:
  TemplateBlenderBGR() = default;
  ~TemplateBlenderBGR() override = default;

  // Replaces all logo planes: plane 0 the logo as BGR with its opacity (the
  // fourth channel of a BGRA logo, else 255). Logos of 2 or more than 4
  // channels are logged and leave the planes as they were.
  void setLogoImage(cv::InputArray logo) override;
};

}  // namespace cor
