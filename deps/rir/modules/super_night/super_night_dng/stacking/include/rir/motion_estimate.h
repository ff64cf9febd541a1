// The camera's turn between two frames of one fisheye lens: corners of the
// reference grey tracked into the new grey, both point sets turned into unit
// directions through the lens model of the offset text, and a robust
// rotation fit of the direction pairs.
#pragma once

#include <string>

#include <opencv2/core.hpp>

namespace rir {

// R (3 x 3 CV_64F) with R * reference direction = new direction, for lens
// `lens` of `offsetText`. The greys are 8-bit one-channel images of one size;
// when the offset's lens image is exactly twice as wide, they are taken as
// half-size greys of it. A lens index outside the offset gives the identity
// ("lens ID exceed number of lens"); fewer than 10 usable matches log "not
// enough matches" and throw std::runtime_error.
cv::Mat EstimateRotation(const cv::Mat& reference, const cv::Mat& current, const std::string& offsetText,
                         int lens);

}  // namespace rir
