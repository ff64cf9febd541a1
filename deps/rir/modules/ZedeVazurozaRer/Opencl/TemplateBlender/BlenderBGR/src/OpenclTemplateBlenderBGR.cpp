/*
 * Converts a logo to one BGR plane plus opacity, then hands both to setLogos as one-element lists,
 * unless conversion fails.
 */
#include "OpenclTemplateBlender/OpenclTemplateBlenderBGR.h"

#include "TemplateBlender/template_logo.h"

namespace cor {

void OpenclTemplateBlenderBGR::setLogoImage(cv::InputArray logo) {
  cv::Mat bgr, opacity;
  if (!logoToBgrAndOpacity(logo, "cor::OpenclTemplateBlenderBGR::setLogoImage", bgr, opacity))
    return;
  setLogos(std::vector<cv::Mat>{bgr}, std::vector<cv::Mat>{opacity});
}

}  // namespace cor
