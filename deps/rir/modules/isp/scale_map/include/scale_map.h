// The remap grid that shows a whole source image inside a frame: the frame
// centre shows the source at one uniform scale, the frame edges reach the
// source edges, and the overhang is folded in with a quadratic profile.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "rir/status.h"

namespace rir::isp {

// Fills every cell of `map` (R rows x K columns, CV_32FC2) with the source
// position (pixels) that cell of a c x d frame shows of an a x b source, or
// (0, 0) where none: l = min(1.12 d / b, 1.12 c / a), the scaled source
// o = a l by g = b l; cell (i, k) lies at X = (nx |nx| + 1)(o - c) / 2 +
// (k - K/2) c / K + c/2 + 0.5 with nx = (k - K/2) / (K/2), Y likewise, and
// holds ((X - o/2) / l + a/2, (Y - g/2) / l + b/2) when 0 < X < o and
// 0 < Y < g. In double precision, on the calling thread. An empty map or
// one that is not CV_32FC2: -10, no log line.
Status MakeScaleMap(int32_t a, int32_t b, int32_t c, int32_t d, cv::Mat& map);

}  // namespace rir::isp
