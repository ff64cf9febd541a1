// Point conversions between a fisheye lens image and unit directions, by the
// lens type's angle-to-radius polynomial P. R is the lens circle's radius in
// pixels, fR = P(fov / 2), so R / fR turns polynomial units into pixels.
// Angles: theta off the lens axis (+z of the lens frame), phi the azimuth from
// the image's +x towards +y.
#pragma once

#include <opencv2/core/mat.hpp>

namespace cor {

// The unit direction of pixel (x, y), turned by `rotation` (3 × 3 CV_32F):
// out = M·d. Inside the circle theta comes from inverting P; on and beyond it
// theta grows linearly, (fov / 2)·g / R at distance g.
void fisheyePixelToDirection(float* out, const float* pixel, float cx, float cy, float R,
                             const cv::Mat& rotation, float fov, int lensType);
// The pixel at which the lens sees a direction given in the lens frame; the
// rotation argument is not applied. No clamping: directions beyond the field
// of view land as far out as the polynomial reaches.
void fisheyeDirectionToPixel(float* out, const float* direction, float cx, float cy, float R,
                             const cv::Mat& rotation, float fov, int lensType);

}  // namespace cor
