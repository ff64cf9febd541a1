// Geometry of raw photos: turning a finished image upright, resizing a Bayer
// mosaic without breaking its colour pattern, the four colour-position planes
// of a mosaic and the polyphase sub-images of an 8-bit image.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "rir/dng_image_params.h"
#include "rir/status.h"

namespace rir::isp {

// Turns a host image in place by its orientation code (the record's codes,
// not TIFF Orientation values): 0 none, 1 a
// quarter turn counter-clockwise, 2 a half turn, 3 a quarter turn clockwise,
// 4 upside down, 5 = 1 then upside down, 6 mirrored, 7 = 3 then upside down;
// 8 and any other code leave it ("unknown orientation code" for 8). Codes
// other than 0 and 2 warn "not tested orientation code". Empty: "empty
// input", −10; not a host matrix: "unsupported type", −3, unchanged.
Status RotateToNormal(cv::InputOutputArray image, int32_t orientation);
// The record's orientation (the DNG record's codes: 0 normal, 1 rotated 90°
// clockwise to view, 2 180°, 3 90° counter-clockwise, 4 mirrored, 5 mirrored
// and 90° clockwise, 6 mirrored and 180°, 7 mirrored and 90°
// counter-clockwise) as the turn above that makes the picture upright; 8 and
// unknown codes give 8. Every raw development turns through this one table.
int32_t TurnCodeOfRecordOrientation(int32_t recordOrientation);
// A TIFF Orientation value (1-8, as Exif holds it) as the turn above that
// makes the picture upright; other values give 0 (none).
int32_t TurnCodeOfTiffOrientation(int32_t tiffOrientation);
// The turn above that does `first` and then `then` (each a turn code above);
// a code outside 0-7 on either side gives 8.
int32_t ComposeTurnCodes(int32_t first, int32_t then);
// A clockwise turn on the screen by a multiple of 90 degrees (any sign) as a
// turn code above; other angles give 8.
int32_t TurnCodeOfClockwiseDegrees(int32_t degrees);
// The turn code above whose output's rightward and downward steps are the
// given unit steps of its input (x to the right, y down: (1, 0), (-1, 0),
// (0, 1) or (0, -1)); steps that make no such turn give 8.
int32_t TurnCodeOfAxes(cv::Point right, cv::Point down);
// Turns a developed picture upright by the record's orientation.
Status RotateToNormal(cv::InputOutputArray image, const DngImageParams& params);

// Resizes a CV_16UC1 mosaic plane by plane (area interpolation), so the
// output keeps the input's 2 × 2 pattern; its size is the target's rounded
// down to even. Not a host matrix: "unsupported.", −3; empty, not CV_16UC1,
// or smaller than 2 × 2 in or out: "invalid input.", −10, output untouched.
Status RawResize(cv::InputArray input, cv::OutputArray output, cv::Size target);

namespace geometry {
Status RawResizeCPU(const cv::Mat& input, cv::Mat& output, cv::Size target);
}  // namespace geometry

// Planes 0..3 hold the samples at (even, even), (even, odd), (odd, even) and
// (odd, odd) positions, ⌊rows/2⌋ × ⌊cols/2⌋ each; a last odd row or column
// is dropped. Only CV_16UC1 mosaics ("invalid input.", −10).
Status SplitRawPlanes(const cv::Mat& raw, std::vector<cv::Mat>& planes);
// Interleaves four equal CV_16UC1 planes into a new mosaic of twice their
// size ("invalid input.", −10, output untouched, otherwise).
Status MergeRawPlanes(const std::vector<cv::Mat>& planes, cv::Mat& raw);

// Sub-image k + j·a (column phase k < a, row phase j < b) holds the source
// pixels at rows y·b + j and columns x·a + k; ⌊rows/b⌋ × ⌊cols/a⌋ with the
// source's type. 8-bit elements only; steps below 1 or another depth leave
// `phases` empty ("invalid input.").
void SplitPhases(const cv::Mat& src, int a, int b, std::vector<cv::Mat>& phases);
// Writes the sub-images back into `dst` (not reallocated): a byte is replaced
// when the threshold is 0 or the two differ by more than it. Sub-images that
// do not match `dst` (count, type, sizes) leave it untouched ("invalid
// input.").
void MergePhases(cv::Mat& dst, int a, int b, const std::vector<cv::Mat>& phases, int threshold);

}  // namespace rir::isp
