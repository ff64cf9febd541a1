// Small image operations of the correlation tracker and its models: a patch
// cut around a sub-pixel centre with replicated borders and resampled to a
// model size, a resize chosen by a mode word, the patch pre-processing steps
// (grey-world balance, luma equalisation, unsharp masking) and a debug view
// of a response map. None keeps state; OpenCV errors propagate.
#pragma once

#include <string_view>

#include <opencv2/core.hpp>

namespace bva {

// The window of scaledSize (each side at least 2) centred on centre, padded
// by replication where it leaves the image (it keeps at least one column and
// one row inside), resampled to modelSize in mode "auto".
void ExtractPatch(const cv::Mat& source, cv::Point2f centre, cv::Size modelSize, cv::Size scaledSize,
                  cv::Mat& output);

// A mask of an area: `outside` around a rectangle of `inside`, inset by
// max((area - inner) / 2, 1) on each side, resized to `patch` in mode "auto".
cv::Mat AreaMask(cv::Size area, cv::Size inner, uchar outside, uchar inside, cv::Size patch);

// "antialias" (area), "linear" (bilinear), "auto" (bilinear when the target
// is wider than the source, else area); any other word leaves output as it is.
void ResizeByMode(const cv::Mat& source, cv::Mat& output, cv::Size size, std::string_view mode);

// Every channel scaled to the mean of the three channel means.
void GreyWorldBalance(cv::Mat image, cv::Mat& output);
// Histogram equalisation of the luma (of a one-channel image directly).
void EqualizeLuma(cv::Mat image, cv::Mat& output);
// 1.5 x image - 0.5 x its Gaussian blur of sigma 3, saturated.
void UnsharpMask(cv::Mat image, cv::Mat& output);
// Shows a response map in a HighGUI window, scaled to 150 x 150 in the jet
// colours (debug only: opens a window).
void ShowResponse(const cv::Mat& map, const std::string& window);

}  // namespace bva
