// The multi-scale box filter: several images fused by per-pixel weight maps,
// each image split into box-mean bands whose windows grow by four.
//
// Here: the two accumulation loops of the blend. Per band k the detail pass
// adds (B_k - B_{k+1}) w_k into the float accumulator, at the coarsest scale
// the residual pass adds B_K w_K. The images are continuous and interleaved
// (element (pixel i, channel c) at i C + c), the weight has one float per
// pixel, shared by the channels. C is 3 when the accumulator has three
// channels, otherwise every element counts as a pixel of one channel.
// Integer differences are taken in 32-bit integers, so they never wrap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace rir {

// Method 1 (the default, used by every fusion): band k of image i is
// L_k - L_{k+1} with L_0 the image and L_k its box(4^k + 1) mean, weighted by
// box(4^k + 1) of W_i (box(1) = W_i), formed while 4^(k+1) + 1 < 2 min(rows,
// cols); the last L_K is weighted by box(4^K + 1) of W_i. The bands
// telescope, so one image with all-ones weights comes back as itself. Method
// 2: Laplacian pyramid of each image times the Gaussian pyramid of its
// weights (weights of the image's channel count), collapsed and summed.
// Weights are used as given; the output is never clamped. OpenCV errors pass
// through. One record serves one call at a time.
class MultiScaleBoxFilter {
 public:
  MultiScaleBoxFilter() = default;

  // 0 after the selected method ran; -1, touching nothing (output and
  // working images), for an unknown method, an empty image list, fewer
  // weight maps than images, and for method 1 also images of a size other
  // than the first's, a smaller side under 3, channel counts other than 1
  // and 3, or weight maps that are not CV_32FC1 of the image's size.
  int32_t Run(const std::vector<cv::Mat>& images, const std::vector<cv::Mat>& weights, cv::Mat& output);

  // Number of bands of method 1 for a smaller side s (0 below 3).
  static int BandCount(int smallerSide);

  int32_t method_ = 1;
  // acc[i C + c] += (base[i C + c] - next[i C + c]) w[i] for pixels i of
  // [begin, end); an empty range does nothing.
  template <class T, int C>
  static void AccumulateBandRange(float* acc, const T* base, const T* next, const float* w, size_t begin,
                                  size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const float wi = w[i];
      for (int c = 0; c < C; ++c) {
        const size_t e = i * C + c;
        acc[e] += static_cast<float>(Difference(base[e], next[e])) * wi;
      }
    }
  }

  // acc[i C + c] += image[i C + c] w[i] for pixels i of [begin, end).
  template <class T, int C>
  static void AccumulateResidualRange(float* acc, const T* image, const float* w, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const float wi = w[i];
      for (int c = 0; c < C; ++c) {
        const size_t e = i * C + c;
        acc[e] += static_cast<float>(image[e]) * wi;
      }
    }
  }

  // The detail pass over all pixels, one parallel loop (grain 1, automatic
  // partitioning). base and next: 8U, 16U or 32F of one depth, the
  // accumulator's channel count; w: CV_32FC1; all of acc's pixel count.
  // Returns false, leaving acc alone, for any other combination.
  static bool AccumulateBand(cv::Mat& acc, const cv::Mat& base, const cv::Mat& next, const cv::Mat& w);
  // The residual pass: acc += image w.
  static bool AccumulateResidual(cv::Mat& acc, const cv::Mat& image, const cv::Mat& w);

 private:
  void FuseBoxBands(const std::vector<cv::Mat>& images, const std::vector<cv::Mat>& weights, cv::Mat& output);
  static void FusePyramid(const std::vector<cv::Mat>& images, const std::vector<cv::Mat>& weights, cv::Mat& output);

  cv::Mat level_;        // base of the band being formed
  cv::Mat nextLevel_;    // its next, coarser image; the residual after the last band
  cv::Mat levelWeight_;  // the weight map at the band's window
  cv::Mat accum_;        // float accumulator, the first image's size and channels

  static int32_t Difference(uint8_t a, uint8_t b) { return int32_t(a) - int32_t(b); }
  static int32_t Difference(uint16_t a, uint16_t b) { return int32_t(a) - int32_t(b); }
  static float Difference(float a, float b) { return a - b; }
};

}  // namespace rir
