/*
 * Blends images by accumulating alpha-weighted colours and alphas in integer sums, then dividing
 * one by the other. Feed adds an image, Normalize writes the mean without changing the sums, and
 * Reset or SetSums starts over from zero or from given sums. All of them keep weight_bound_ at or
 * above the largest weight sum, so Feed can refuse an image before a sum passes its limit.
 */
#include "steadix/weighted_blender.h"

#include <algorithm>
#include <cmath>

namespace steadix {
namespace {

// Too small to alter a weight of 1 or more, yet it keeps the reciprocal finite for a weight of 0,
// so an element that received nothing becomes 0 * n = 0, which is black.
constexpr float kSmallestNormal = 1.1754944e-38f;

// The mean of one channel: nearest integer (ties to even), clamped to a byte.
inline uchar Mean(int sum, float reciprocal) {
  // With a sum of 5 and a weight of 2 the value is 2.5, which rounds to 2.
  const float v = std::nearbyint(static_cast<float>(sum) * reciprocal);
  return static_cast<uchar>(std::min(std::max(v, 0.0f), 255.0f));
}

}  // namespace

WeightedBlender::WeightedBlender(int width, int height)
    : colour_sums_(height, width, CV_32SC3, cv::Scalar::all(0)),
      weight_sums_(height, width, CV_32SC1, cv::Scalar::all(0)) {}

void WeightedBlender::Reset() {
  colour_sums_.setTo(cv::Scalar::all(0));
  weight_sums_.setTo(cv::Scalar::all(0));
  weight_bound_ = 0;
}

void WeightedBlender::SetSums(const cv::Mat& colourSums, const cv::Mat& weightSums) {
  CV_Assert(colourSums.type() == CV_32SC3 && weightSums.type() == CV_32SC1 &&
            colourSums.size() == colour_sums_.size() && weightSums.size() == weight_sums_.size());
  // The range is checked before either copy, so rejected sums leave the blender unchanged. The
  // maximum found then serves as an exact bound.
  double lo = 0, hi = 0;
  cv::minMaxLoc(weightSums, &lo, &hi);
  CV_Check(hi, lo >= 0 && hi <= kMaxWeightSum, "weight sums must lie in [0, kMaxWeightSum]");
  colourSums.copyTo(colour_sums_);
  weightSums.copyTo(weight_sums_);
  weight_bound_ = static_cast<int>(hi);
}

void WeightedBlender::Feed(cv::InputArray input) {
  const cv::Mat image = input.getMat();
  CV_Check(image.type(), image.type() == CV_8UC4, "fed images must be 8-bit with four channels");
  CV_Assert(image.rows >= colour_sums_.rows && image.cols >= colour_sums_.cols);
  // An alpha adds at most 255, so this estimate avoids a scan for most of the range. It may exceed
  // the true maximum, hence the exact count near the limit.
  int bound = weight_bound_ + 255;
  if (weight_bound_ > kMaxWeightSum - 255) {
    // Near the limit: the largest sum this image would leave, exactly.
    bound = 0;
    for (int i = 0; i < colour_sums_.rows; ++i) {
      const uchar* src = image.ptr<uchar>(i);
      const int* weight = weight_sums_.ptr<int>(i);
      for (int j = 0; j < colour_sums_.cols; ++j) bound = std::max(bound, weight[j] + src[4 * j + 3]);
    }
    if (bound > kMaxWeightSum) {
      CV_Error(cv::Error::StsOutOfRange, "the weight sums are full: Reset before feeding more images");
    }
  }
  weight_bound_ = bound;
  for (int i = 0; i < colour_sums_.rows; ++i) {
    const uchar* src = image.ptr<uchar>(i);
    int* colour = colour_sums_.ptr<int>(i);
    int* weight = weight_sums_.ptr<int>(i);
    for (int j = 0; j < colour_sums_.cols; ++j, src += 4, colour += 3) {
      const int a = src[3];
      // Values 200 with alpha 128 and 100 with alpha 127 sum to 38300 over a weight of 255, which
      // Normalize turns into 150.
      colour[0] += src[0] * a;
      colour[1] += src[1] * a;
      colour[2] += src[2] * a;
      weight[j] += a;
    }
  }
}

void WeightedBlender::Normalize(cv::OutputArray output) const {
  if (output.empty()) output.create(colour_sums_.rows, colour_sums_.cols, CV_8UC3);
  cv::Mat out = output.getMat();
  CV_Assert(out.rows >= colour_sums_.rows && out.cols >= colour_sums_.cols);
  const int channels = out.channels();
  // Other formats are left untouched, without an error.
  if (out.depth() != CV_8U || (channels != 3 && channels != 4)) return;
  for (int i = 0; i < colour_sums_.rows; ++i) {
    const int* colour = colour_sums_.ptr<int>(i);
    const int* weight = weight_sums_.ptr<int>(i);
    uchar* dst = out.ptr<uchar>(i);
    for (int j = 0; j < colour_sums_.cols; ++j, colour += 3, dst += channels) {
      const float n = 1.0f / (static_cast<float>(weight[j]) + kSmallestNormal);
      dst[0] = Mean(colour[0], n);
      dst[1] = Mean(colour[1], n);
      dst[2] = Mean(colour[2], n);
      if (channels == 4) dst[3] = 255;
    }
  }
}

}  // namespace steadix
