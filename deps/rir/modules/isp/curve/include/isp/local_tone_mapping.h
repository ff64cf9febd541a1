// Local tone mapping of a developed raw photo (CV_16UC3 BGR) into the
// finished 8-bit BGR picture: three renditions through the tone curves of a
// dark, the automatic and a bright exposure value, their luminance fused by
// exposure fusion at about half width, and the dark rendition's colours
// rescaled to the fused luminance.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "isp/curve.h"
#include "rir/dng_image_params.h"
#include "rir/status.h"

namespace rir::isp {

// The three exposure values, strengths and contrasts derived from the
// automatic ones: ev0 = ev1 − (2 s1 + 1); ev2 = ev1 + max(1, 3 − ev1 / 2)
// for ev1 > 0, else ev1 + 3; s_k = (2^ev_k − 1) · 2.3 / (max(ev_k, 0) + 1)
// clamped to 0..1 for k = 0, 2; every contrast c1.
struct ExposureSet {
  float ev[3];
  float strength[3];
  float contrast[3];
};
ExposureSet MakeExposureSet(float ev, float strength, float contrast);

// Width of the fusion's working size: cols / 2, at least 200.
int32_t FusionWorkingWidth(int32_t cols);

// histogram: the raw's green samples over 0..R (R = white level minus the
// green black level); gainMap: the development step's gain-root map (empty:
// none); mask: accepted, not read. Every failing step returns its status
// (−5 from the automatic curve for a black picture, −10 for a source that is
// not CV_16UC3 or too low to leave the fusion a working row) and leaves dst
// untouched.
Status LocalToneMapping(cv::InputArray src, cv::OutputArray dst, const CurveLut<uint32_t>& histogram,
                        const DngImageParams& params, cv::InputArray gainMap = cv::noArray(),
                        cv::InputArray mask = cv::noArray());

// The fused CV_32FC1 luminance (0..255, full size) of three 8-bit BGR
// renditions of one size. Always 0.
Status FuseExposures(const std::vector<cv::Mat>& renditions, cv::Mat& fused);

}  // namespace rir::isp
