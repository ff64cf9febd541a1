/*
 * Converts the logo to BGR once and merges its U and V, so setLogos gets two images with two
 * matching opacities.
 */
#include "TemplateBlender/TemplateBlenderNV12.h"

#include "TemplateBlender/template_logo.h"

namespace cor {

void TemplateBlenderNV12::setLogoImage(cv::InputArray logo) {
  cv::Mat bgr, opacity;
  if (!logoToBgrAndOpacity(logo, "cor::TemplateBlenderNV12::setLogoImage", bgr, opacity)) return;
  cv::Mat y, u, v, uv;
  logoToYuvPlanes(bgr, y, u, v);
  cv::merge(std::vector<cv::Mat>{u, v}, uv);
  setLogos({y, uv}, {opacity, opacity});
}

}  // namespace cor
