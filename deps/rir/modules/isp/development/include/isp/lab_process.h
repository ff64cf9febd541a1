// The last quality step of raw development, on an 8-bit Lab picture in
// OpenCV's encoding (cv::COLOR_BGR2Lab: L scaled to 0..255, a and b offset
// by 128), in place: luminance denoising, chroma denoising, sharpening and
// local contrast of the lightness, each switched by its own argument. The
// caller converts to Lab before and back to BGR after.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "rir/status.h"

namespace rir::isp {

// mode 1: the raw was cleaned by the neural raw denoiser (no luminance
// denoising; chroma denoised per polyphase component with threshold 1, then
// 3 × 3 smoothed and blended toward its 9 × 9 box mean near luminance
// edges); mode 0: an ordinary raw; any other mode as 0 without luminance
// denoising.
//
// luminance: DCT strength on L (mode 0, above 1e-4); with mode ≠ 1 a value
// above 0 also box-filters a and b 9 × 9 before their denoising. chroma:
// DCT strength on a and b (above 1e-4). sharpening: amount of Sharpening on
// L (above 1e-4). localContrast: amount of LocalContrast on L (radius 120;
// used when |amount| > 1e-4, negative amounts reduce contrast).
//
// Nothing happens (status 0) when the luminance and chroma strengths are not
// above 0 and |localContrast| ≤ 1e-4, whatever the sharpening. The planes
// are worked on as copies and merged back at the end, so a failing denoise,
// sharpening or local-contrast step returns its status with the image as it
// was. Anything but a non-empty continuous CV_8UC3 matrix is refused with −10
// ("input should be continuous CV_8UC3"), untouched. Stateless; calls on
// different images may run at once.
Status LabProcess(cv::Mat& image, float luminance, float chroma, float sharpening, float localContrast,
                  int32_t mode);

namespace lab {

// The chroma blend weights of mode 1: entry i = trunc(128 / (1 + e^((20 − i)
// · 0.5)) + 0.5) in single precision.
const uint8_t* ChromaEdgeWeights();

// a, b ← (a · (128 − w) + a9 · w) / 128 (integer division) with w the
// weight of the luminance gradient g = trunc(√(Δ²(y±1) + Δ²(y±2) + Δ²(x±2) +
// Δ²(x±1))), limited to 255; rows and columns 2 .. n − 3 only, rows in
// parallel. All planes CV_8UC1 of one size.
void BlendChromaAtEdges(const cv::Mat& luminance, cv::Mat& a, cv::Mat& b, const cv::Mat& a9, const cv::Mat& b9);

}  // namespace lab

}  // namespace rir::isp
