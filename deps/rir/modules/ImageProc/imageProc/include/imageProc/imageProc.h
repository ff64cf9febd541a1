// Photo adjustments of the vision library on OpenCV images (B, G, R order).
//
// Each adjustment takes its amounts as integer percentages, clamped into
// -100..100 (clarity's amount is not clamped), copies the source into the
// output and, unless every amount is 0 (the output is then an exact copy),
// runs the path of the source's container kind: host matrices run on the
// CPU, cv::UMat images on OpenCL (rir::openclImageProc, through OpenCV's
// OpenCL layer), device images (rir::CUMat, or OpenCV CUDA matrix headers
// over device memory whose output already has the source's size and type)
// on CUDA (rir::cudaImageProc). Nothing chooses a path but the container.
// Every other kind answers the unsupported-container code (-1, unsharpMask
// -5) and leaves the output untouched. Every non-zero code is logged at
// severity E as "<Function> Error code : <code>".
//
// The CPU paths that read three interleaved 8-bit channels refuse other
// element types with -2, the output untouched; the GPU paths refuse with
// -5 and leave the output the copy of the source (their codes:
// imageProc_opencl.h, imageProc_cuda.h). Source and output may be the same
// image.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "imageProc/toneCurve.h"

namespace rir {
class CUMat;
}

namespace rir::imageProc {

// Brightness a and contrast b: v -> rnd((v - mid) × percent + mid + a) with
// mid 127.5 for CV_8UC3 and 511.5 for CV_16UC3 (10-bit data), percent from
// 0.6 (b = -100) to 1 / 0.6 (b = 100). Other types stay the unchanged copy.
int brightnessConstrast(cv::InputArray src, cv::OutputArray dst, int brightness, int contrast);

// Local contrast: rnd(x × src + (1 - x) × blur) with x = a × 1.5 / 100 + 1
// and a 7 × 7 Gaussian blur of sigma 4, then for 8- and 16-bit images
// clamped into each pixel's 5 × 5 minimum and maximum.
int clarity(cv::InputArray src, cv::OutputArray dst, int amount);

// Tint a (green to magenta) and temperature b (cooler to warmer): a shift of
// Q in YIQ, then a blend towards the overlay with the warm colour
// (R 0.93, G 0.54, B 0). CV_8UC3 only.
int colortTintAndTemperature(cv::InputArray src, cv::OutputArray dst, int tint, int temperature);

// Highlight a lifts (or lowers) the levels around 192, shadow b those around
// 64, through one 256-entry curve. CV_8UC3 only.
int highlightAndShadow(cv::InputArray src, cv::OutputArray dst, int highlight, int shadow);

// Saturation a: -100 turns every pixel grey, positive amounts saturate.
// CV_8UC3 only.
int saturation(cv::InputArray src, cv::OutputArray dst, int amount);

// Sharpening a / 100 against a 5 × 5 Gaussian blur, only where the grey
// differs from the blurred grey by more than 10, weighted towards the dark
// pixels; a negative amount blurs. CV_8UC3 only.
int unsharpMask(cv::InputArray src, cv::OutputArray dst, int amount);

#if COR_WITH_CUDA
// The six adjustments on CUDA device images (default stream); dst becomes a
// device image of the source's size and type.
int brightnessConstrast(const rir::CUMat& src, rir::CUMat& dst, int brightness, int contrast);
int clarity(const rir::CUMat& src, rir::CUMat& dst, int amount);
int colortTintAndTemperature(const rir::CUMat& src, rir::CUMat& dst, int tint, int temperature);
int highlightAndShadow(const rir::CUMat& src, rir::CUMat& dst, int highlight, int shadow);
int saturation(const rir::CUMat& src, rir::CUMat& dst, int amount);
int unsharpMask(const rir::CUMat& src, rir::CUMat& dst, int amount);
#endif

// Fractions of the pixels per level: blue, green, red and lightness
// ((min + max + 1) / 2) of every pixel, and a 128 × 256 picture of the
// first three. The source must be a CV_8UC3 host matrix (else -2, nothing
// written).
int histogram(cv::InputArray src, std::vector<cv::Vec4f>& record, cv::Mat& picture);

// Every byte of an 8-bit image through the table 255 × (i / 255)^exponent
// rounded (single precision power).
int gamma(cv::InputArray src, cv::OutputArray dst, double exponent);

// Blue cut down to green where it exceeds it; red loses a third of the
// removed excess, never dropping below green. With flag 0 the output is a
// fresh copy of the source first, otherwise the output is worked on as it is
// when it has the source's size and type. -1 for an empty source, -2 for
// other types than CV_8UC3.
int clampBlueToGreen(cv::InputArray src, cv::OutputArray dst, int flag);

// The clamp of clarity: every element of `image` raised to lower - threshold
// where below it, then lowered to upper where above it. Only 8- and 16-bit
// unsigned images of one to four channels; others are left as they are.
void clampToLocalRange(cv::Mat& image, const cv::Mat& lower, const cv::Mat& upper, int threshold);

}  // namespace rir::imageProc
