// The working state of the DCT denoiser and its two block loops.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

namespace rir {

// The orthonormal 8x8 DCT-II of a row-major block, in place; the block then
// holds the coefficients transposed (coefficient (u, v), u the vertical
// frequency, at row v, column u).
void dctForward8x8(float* block);
// Forward transform, every coefficient but the zero-frequency one whose
// magnitude is not above the threshold set to 0, inverse transform.
void dctThreshold8x8(float* block, float threshold);

// 1 at the top-left corner of every block to filter: one jittered position
// per 4 x 4 cell, drawn by cv::RNG's step from the state 0xFFFFFFFF.
void buildPositionMask(cv::Mat& mask, int rows, int cols);

class RRDCTThresholdingInvorker8x8 : public cv::ParallelLoopBody {
 public:
  RRDCTThresholdingInvorker8x8(const float* src, float* dst, int32_t cols, int32_t rows, float threshold,
                               const uint8_t* mask, int32_t part)
      : src_(src), dst_(dst), cols_(cols), rows_(rows), threshold_(threshold), mask_(mask), part_(part) {}
  void operator()(const cv::Range& range) const override;

 private:
  const float* src_;
  float* dst_;
  int32_t cols_;
  int32_t rows_;
  float threshold_;
  const uint8_t* mask_;
  int32_t part_;
};

class RandomizedCoutMapInvorker : public cv::ParallelLoopBody {
 public:
  RandomizedCoutMapInvorker(float* count, int32_t cols, int32_t rows, int32_t blockWidth, int32_t blockHeight,
                            const uint8_t* mask, int32_t part)
      : count_(count), cols_(cols), rows_(rows), blockWidth_(blockWidth), blockHeight_(blockHeight),
        mask_(mask), part_(part) {}
  void operator()(const cv::Range& range) const override;

 private:
  float* count_;
  int32_t cols_;
  int32_t rows_;
  int32_t blockWidth_;
  int32_t blockHeight_;
  const uint8_t* mask_;
  int32_t part_;
};

// [s, e) for part -1, its first half for 0, its second half for 1, empty otherwise.
cv::Range partOf(const cv::Range& range, int32_t part);

class dctDenoiseImpl {
 public:
  void denoise(const cv::Mat& src, cv::Mat& dst, float sigma);
  void release();

  int32_t blockWidth_ = 8;
  int32_t blockHeight_ = 8;
  cv::Mat padded_;
  cv::Mat paddedFloat_;
  cv::Mat accum_;
  cv::Mat countMap_;
  cv::Mat positionMask_;
};

}  // namespace rir
