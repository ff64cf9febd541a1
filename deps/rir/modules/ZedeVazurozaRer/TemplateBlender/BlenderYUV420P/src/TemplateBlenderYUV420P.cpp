/*
 * Converts the logo to BGR once and splits it, handing setLogos three images with one opacity
 * matrix listed three times.
 */
#include "TemplateBlender/TemplateBlenderYUV420P.h"

#include "TemplateBlender/template_logo.h"

namespace cor {

void TemplateBlenderYUV420P::setLogoImage(cv::InputArray logo) {
  cv::Mat bgr, opacity;
  if (!logoToBgrAndOpacity(logo, "cor::TemplateBlenderYUV420P::setLogoImage", bgr, opacity))
    return;
  cv::Mat y, u, v;
  logoToYuvPlanes(bgr, y, u, v);
  setLogos({y, u, v}, {opacity, opacity, opacity});
}

}  // namespace cor
