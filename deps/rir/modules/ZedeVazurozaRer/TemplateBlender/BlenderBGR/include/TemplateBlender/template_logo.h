// Logo planes of the per-format template blenders.
//
// A logo arrives as an 8-bit image with 1, 3 or 4 channels: four channels are
// BGR plus opacity, one channel is grey (turned into BGR), three are BGR. The
// opacity of a logo without a fourth channel is 255 everywhere. Every plane a
// format derives from the logo keeps the logo's full width and height: the
// blend samples logos in template coordinates whatever the plane's size.
#pragma once

#include <opencv2/core.hpp>

namespace cor {

// The logo as 8-bit BGR and its 8-bit opacity. For other channel counts (or
// an empty or non-8-bit logo) logs "setLogoImage channels = N, not
// supported!" at I as function `caller` and returns false, outputs untouched.
bool logoToBgrAndOpacity(cv::InputArray logo, const char* caller, cv::Mat& bgr, cv::Mat& opacity);

// The BGR logo converted to YUV (OpenCV's BGR-to-YUV conversion) and split
// into its three full-size planes.
void logoToYuvPlanes(const cv::Mat& bgr, cv::Mat& y, cv::Mat& u, cv::Mat& v);

}  // namespace cor
