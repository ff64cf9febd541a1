// The dynamic stitcher's texture mask of its first band and the count of its
// set pixels per cell, in one pass each; the chains of whole-image
// operations they replace stay beside them as the references the tests use.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace cor {

// The bands' 5 × 5 Gaussian blur of sigma 1 (CV_8UC1, the border
// reflected about its edge pixel) in the fixed point of OpenCV's 8-bit
// GaussianBlur: the kernel 14 62 104 62 14 (of 256) along the rows, the row
// sums exact in 16 bits, the same kernel down the columns exact in 32 bits
// and the result rounded once; the bytes of cv::GaussianBlur(src, dst,
// {5, 5}, 1.0), on the calling thread (a band is small: OpenCV's workers
// cost it more than they save). dst may be src; scratch keeps the row sums.
void blurBand(const cv::Mat& src, cv::Mat& dst, cv::Mat& scratch);

// mask (CV_8UC1) = 255 where the 8-bit Sobel image gx or gy of the blurred
// band exceeds 10 or the blur moved the band by more than 8 levels
// (|unblurred − blurred| > 8), else 0. All inputs CV_8UC1 of one size.
void textureMask(const cv::Mat& gx, const cv::Mat& gy, const cv::Mat& unblurred,
                 const cv::Mat& blurred, cv::Mat& mask);
// The same from the bands alone: the 3 × 3 Sobel sums of the blurred band
// (replicated border; a sum over 10 is an 8-bit Sobel value over 10) worked
// out in the same pass, 16 pixels a step (a scalar loop at the edges).
void bandTextureMask(const cv::Mat& unblurred, const cv::Mat& blurred, cv::Mat& mask);
// The same through convertScaleAbs, threshold, absdiff and bitwise_or over
// whole images (gx and gy are overwritten).
void textureMaskReference(cv::Mat& gx, cv::Mat& gy, const cv::Mat& unblurred,
                          const cv::Mat& blurred, cv::Mat& mask);

// counts[r][j] = the set pixels of mask inside cells[r][j] (clipped to the
// mask), from one summed area of the mask.
void countMaskCells(const cv::Mat& mask, const std::vector<std::vector<cv::Rect>>& cells,
                    std::vector<std::vector<float>>& counts);
// The same with one countNonZero per cell.
void countMaskCellsReference(const cv::Mat& mask, const std::vector<std::vector<cv::Rect>>& cells,
                             std::vector<std::vector<float>>& counts);

}  // namespace cor
