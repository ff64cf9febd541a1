// Pyramid sweep optical flow between two grey images.
//
// Coarse to fine on a 0.9 pyramid of the half-size images: a brute-force 5 × 5
// patch search seeds the coarsest level, and every level is refined by one
// forward and one backward raster sweep (neighbour candidates, then one
// numerical-gradient step on a cost of intensity and gradient constancy,
// smoothness and a motion penalty), each followed by a 5 × 5 median.
//
// With a motion mask the incoming flow is the previous frame's flow of the same
// pair: it is an extra candidate of both sweeps on every level, and where the
// mask is zero the new flow is pulled to 0.9 × previous + 0.1 × new.
//
// Flow fields are CV_32FC2 of I0's size, element (y, x) = (dx, dy) with
// I1(x + dx, y + dy) matching I0(x, y). Scalar, sequential, re-entrant: two
// objects can run at once on two threads.
#pragma once

#include <vector>

#include <opencv2/core/mat.hpp>

namespace cor {

class SweepOpticalFlow {
 public:
  SweepOpticalFlow() = default;

  // 1 to 5 pick the window of the initial search (5, the default, reaches 5
  // back and 4 forward on both axes); any other value means no initial search.
  void setDirectionHint(int hint) { directionHint_ = hint; }
  int directionHint() const { return directionHint_; }

  // I0, I1: 8-bit single channel, same size, sides of at least 2. flow: output;
  // with a non-empty mask also the previous flow on entry (I0's size,
  // CV_32FC2). Non-zero mask bytes mark motion. OpenCV errors pass through.
  void calc(const cv::Mat& I0, const cv::Mat& I1, cv::Mat& flow, const cv::Mat& mask) const;

  // calc without its last step: the full-resolution flow before the final
  // pull toward the previous flow (written to `out`; `flow` is only read).
  void calcBeforeFinalPull(const cv::Mat& I0, const cv::Mat& I1, const cv::Mat& flow,
                           const cv::Mat& mask, cv::Mat& out) const;

  // The 0.9 pyramid: level 0 shares src; levels are appended while both
  // sides of the next one (rounded) stay above 24.
  static std::vector<cv::Mat> buildPyramid(const cv::Mat& src);

  // The coarsest level's brute-force search on float images of one size: F
  // (CV_32FC2, I0's size) gets the cheapest 5 × 5 patch offset within the
  // hint's window, zero motion taking a 20 % bonus.
  static void initFlowBySearch(const cv::Mat& I0, const cv::Mat& I1, cv::Mat& F, int hint);

  // F = (1 − w)·P + w·F per element of F, w = 1 where M is non-zero, else 0.1.
  static void blendTowardPrevious(cv::Mat& F, const cv::Mat& P, const cv::Mat& M);

 private:
  int directionHint_ = 5;
};

}  // namespace cor
