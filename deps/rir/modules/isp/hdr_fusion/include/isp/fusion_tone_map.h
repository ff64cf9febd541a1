// Tone maps of a fused bracket luminance (continuous float images in the
// 8-bit scale whose values may run past 0 .. 255), changed in place.
#pragma once

#include <opencv2/core.hpp>

namespace rir {

// Splits the image into a guided-filter base and a detail layer, hands
// detail beyond +-15 partly to the base, compresses the base's tails into
// 0 .. 255 (knees 64 and 192) and adds the detail back with a gain that peaks
// in the mid-tones. The output is not clamped.
void DetailToneMap(cv::Mat& image);

// The levels of the darkest and brightest fractions of an image, from a grid
// of about 400 columns: lo only from samples below 0, hi only from samples
// above 255; 0 and 255 when too few samples lie there.
void TailLevels(const cv::Mat& image, float lowFraction, float highFraction, float& lo, float& hi);
// As TailLevels, with lo taken from samples below 50.
void DarkTailLevels(const cv::Mat& image, float lowFraction, float highFraction, float& lo, float& hi);

// Maps lo .. kneeLow onto 0 .. kneeLow and kneeHigh .. hi onto
// kneeHigh .. 255 linearly, leaving kneeLow .. kneeHigh. Needs
// lo < kneeLow and hi > kneeHigh.
void StretchTones(cv::Mat& image, float kneeLow, float kneeHigh, float lo, float hi);

// Global histogram equalisation of a CV_32FC1 image onto 0 .. 255, with the
// 1500 bins clipped to between 1/1.2 and 1.2 times a flat histogram's count
// (at least one count a bin above). Values are first clamped to
// -500 .. 1000, NaN to -500.
void EqualizeToneMap(cv::Mat& image);

// Stretches an image of values in 0 .. 255 linearly so that its own dark and
// bright tails (0.05 % of the samples) meet the dark tail of `darkRef` and
// the bright tail of `brightRef` (8-bit images of its layout). With three
// channels only `channel` is sampled and remapped. Fewer than 2000 samples, or
// tails that coincide, leave the image as it is.
void MatchRangeToBrackets(cv::Mat& image, const cv::Mat& brightRef, const cv::Mat& darkRef, int channel);

}  // namespace rir
