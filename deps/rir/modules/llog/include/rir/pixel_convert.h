// Conversions between the facades' pixel formats on OpenCV images.
#pragma once

#include <opencv2/core.hpp>

#include "rir/status.h"

namespace rir {

// BGRA to BGR with OpenCV; dst is (re)allocated.
void ConvertBgraToBgr(const cv::Mat& src, cv::Mat& dst);

// Converts src from format `from` to `to` (2, 3, 4, 5, 9; see PixelFormat).
// Same format: a copy with `deep_copy`, otherwise dst shares src's pixels.
// An empty src gives kInvalidParam and an empty dst; an unsupported pair gives
// kNotImplement and leaves dst untouched.
Status ConvertPixelFormat(const cv::Mat& src, int32_t from, int32_t to, cv::Mat& dst,
                          bool deep_copy);

}  // namespace rir
