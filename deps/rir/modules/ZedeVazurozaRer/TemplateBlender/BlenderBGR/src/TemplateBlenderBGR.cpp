/*
 * Decodes a logo into BGR and opacity, then hands both to setLogos as one-element plane lists.
 */
#include "TemplateBlender/TemplateBlenderBGR.h"

#include "TemplateBlender/template_logo.h"

namespace cor {

void TemplateBlenderBGR::setLogoImage(cv::InputArray logo) {
  cv::Mat bgr, opacity;
  if (!logoToBgrAndOpacity(logo, "cor::TemplateBlenderBGR::setLogoImage", bgr, opacity)) return;
  setLogos({bgr}, {opacity});
}

}  // namespace cor
