// Per-pixel weights with which several images of one scene are fused.
//
// Sources are 8-bit, continuous, with B, G, R as the first bytes of every
// pixel; weight maps are continuous CV_32FC1 images of the source's size;
// pixel i is the i-th pixel in row-major order. Blurring and normalising the
// maps is the caller's business.
//
// An input that breaks these rules (not continuous, wrong depth or channel
// count, another pixel count than the map) leaves the map unwritten and
// logs one E line.
#pragma once

#include <opencv2/core.hpp>

namespace rir {

// weight[i] = (max - min of B, G, R) + 255 * 2.71828^(-(m - centre)^2 / 5202)
// with m the truncated mean (B + G + R) / 3. A map that already is a
// continuous CV_32FC1 of src's size is reused and cleared first. Values lie in
// 0 .. 510.
void WellExposednessWeight(const cv::Mat& src, cv::Mat& weight, float centre);

// Adds 25 where the grey byte is 227 or less, falling linearly to 0 at 255:
// (255 - g) * 25 / 28.
void AddHighlightRolloffBias(const cv::Mat& grey, cv::Mat& weight);

// Zeroes the weight of every pixel with a byte of 254 or 255 (three
// channels).
void ZeroClippedWeight(const cv::Mat& src, cv::Mat& weight);

}  // namespace rir
