// The cartoon style on the CPU: a three-stage pipeline over consecutive
// frames. Stage 1 (on the calling thread) converts a new frame to YUV and
// finds its edges and flow field; stage 2 smooths the previous frame's edges
// along its flow (line integral convolution); stage 3 composes the frame
// before that. Stages 2 and 3 run as tasks beside stage 1; every call waits
// for them and then shifts the slots.
#pragma once

#include "rir/cartoon_style_base.h"

namespace rir {

class CartoonStyleCpu : public CartoonStyleBase {
 public:
  Status Init(int32_t width, int32_t height) override;
  Status ProcessFrame(cv::Mat in, cv::Mat* out) override;

  // The steps, usable on their own.
  // Flow along the image structure: two floats (x, y) of length `length`.
  void ComputeFlow(const cv::Mat& luma, cv::Mat& flow, int kernel, float length);
  // Edges of the luma: 255 no edge, 0 a full edge; the outer ring stays 255.
  void GaussianEdge(const cv::Mat& luma, cv::Mat& edges);
  // Line integral convolution of an 8-bit image along `flow`, `length`
  // weights each way (the first unused).
  void Lic(cv::Mat& image, const cv::Mat& flow, int length) const;

  int32_t flushCountdown() const { return flush_countdown_; }

 private:
  void PrepareFrame(const cv::Mat& in);
  void SmoothEdges();
  void ComposeFrame(cv::Mat& out);

  int32_t flush_countdown_ = -1;
};

}  // namespace rir
