/*
 * Prepares logo planes: one function checks the logo and separates it into BGR and opacity, the
 * other converts such a BGR image into Y, U and V.
 */
#include "TemplateBlender/template_logo.h"

#include <vector>

#include <opencv2/imgproc.hpp>

#include "llog/llog.h"

namespace cor {

bool logoToBgrAndOpacity(cv::InputArray logo, const char* caller, cv::Mat& bgr, cv::Mat& opacity) {
  const cv::Mat image = logo.getMat();
  const int channels = image.channels();
  if (image.empty() || image.depth() != CV_8U || (channels != 1 && channels != 3 && channels != 4)) {
    ::LogMessage(LLOG_FILE, caller, __LINE__, LLOG_INFO).stream()
        << "setLogoImage channels = " << channels << ", not supported!";
    return false;
  }
  cv::Mat alpha;
  if (channels == 4) {
    std::vector<cv::Mat> parts;
    cv::split(image, parts);
    alpha = parts[3];
    // Drops the opacity, already held by alpha, so the merge yields three channels.
    parts.pop_back();
    cv::merge(parts, bgr);
  } else if (channels == 1) {
    cv::cvtColor(image, bgr, cv::COLOR_GRAY2BGR);
  } else {
    // No pixel copy: for a logo passed as a cv::Mat, bgr shares the caller's buffer.
    bgr = image;
  }
  opacity = alpha.empty() ? cv::Mat(image.size(), CV_8UC1, cv::Scalar(255)) : alpha;
  return true;
}

void logoToYuvPlanes(const cv::Mat& bgr, cv::Mat& y, cv::Mat& u, cv::Mat& v) {
  cv::Mat yuv;
  cv::cvtColor(bgr, yuv, cv::COLOR_BGR2YUV);
  std::vector<cv::Mat> planes;
  cv::split(yuv, planes);
  y = planes[0];
  u = planes[1];
  v = planes[2];
}

}  // namespace cor
