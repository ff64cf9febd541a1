/*
 * Splits a logo into host-side colour planes and opacity, then stores them through setLogos.
 */
#include "OpenclTemplateBlender/OpenclTemplateBlenderYUV420P.h"

#include "TemplateBlender/template_logo.h"

namespace cor {

void OpenclTemplateBlenderYUV420P::setLogoImage(cv::InputArray logo) {
  cv::Mat bgr, opacity;
  if (!logoToBgrAndOpacity(logo, "cor::OpenclTemplateBlenderYUV420P::setLogoImage", bgr, opacity))
    return;
  cv::Mat y, u, v;
  logoToYuvPlanes(bgr, y, u, v);
  // Copying a cv::Mat shares its pixels, so all three opacity entries are one buffer.
  setLogos(std::vector<cv::Mat>{y, u, v}, std::vector<cv::Mat>{opacity, opacity, opacity});
}

}  // namespace cor
