/*
 * Splits a logo into a luma plane and an interleaved chroma plane for the base class; a logo that
 * fails conversion leaves before setLogos.
 */
#include "OpenclTemplateBlender/OpenclTemplateBlenderNV12.h"

#include "TemplateBlender/template_logo.h"

namespace cor {

void OpenclTemplateBlenderNV12::setLogoImage(cv::InputArray logo) {
  cv::Mat bgr, opacity;
  if (!logoToBgrAndOpacity(logo, "cor::OpenclTemplateBlenderNV12::setLogoImage", bgr, opacity))
    return;
  cv::Mat y, u, v, uv;
  logoToYuvPlanes(bgr, y, u, v);
  // U comes first in each pair.
  cv::merge(std::vector<cv::Mat>{u, v}, uv);
  setLogos(std::vector<cv::Mat>{y, uv}, std::vector<cv::Mat>{opacity, opacity});
}

}  // namespace cor
