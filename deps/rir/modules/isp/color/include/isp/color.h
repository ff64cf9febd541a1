// Colour steps on demosaiced images: highlight recovery on 16-bit BGR,
// vibrance on 8-bit BGR, and the camera-to-sRGB matrix of a DNG's colour matrix.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "rir/dng_image_params.h"
#include "rir/status.h"

namespace rir::isp {

// Pixels whose red or blue lies above `clip` keep their brightness R + G + B
// and take their hue from the values clipped to `clip`. Host CV_16UC3 only:
// another kind "only support CPU", −3; empty or another type "invalid input",
// −10. The output may be the input.
Status HighlightRecovery(cv::InputArray input, cv::OutputArray output, int32_t clip);

// Vibrance in place, amount −100..100 (only positive amounts change pixels):
// strongest on moderately saturated pixels of medium brightness, none on grey
// ones. Not a continuous CV_8UC3 host matrix: "input should be CV_8UC3", −10,
// unchanged.
Status Saturation(cv::InputOutputArray image, int32_t amount);

namespace color {

Status HighlightRecoveryCPU(const cv::Mat& input, cv::Mat& output, int32_t clip);

// The matrix from camera colours to sRGB, in blue, green, red order:
// identity without a colour matrix (`hasColorMatrix1` false), else the
// inverse of (XYZ→camera, slot 1) · (sRGB→XYZ, D65) with rows normalised to
// sum 1.
cv::Matx33f CameraRGB2SRGBMatrix(const DngImageParams& params);

// out_i = Σ_j M(i, j) · in_j on a CV_16UC3 host image in place, rounded and
// limited to `maxValue`. Empty or another type: "input should be CV_16UC3",
// −10. The identity leaves the image untouched.
Status ConvertCameraRGB2SRGB(cv::Mat& image, int32_t maxValue, const cv::Matx33f& matrix);
Status ConvertCameraRGB2SRGB(cv::Mat& image, int32_t maxValue, const DngImageParams& params);

}  // namespace color
}  // namespace rir::isp
