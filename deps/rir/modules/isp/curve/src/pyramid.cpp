/*
 * Splits an image into half-size levels, merges such levels back, and fills three tone curves with
 * their blending weights. LaplacianPyramid stores what each halving loses and ends with the
 * smallest blurred image, and CollapsePyramid reads that layout from last entry to first.
 * GaussianPyramid keeps the blurred levels themselves. MakeExposureCurves works on tables alone,
 * and the calls share no state beyond what the caller passes in.
 */
#include "isp/pyramid.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "llog/llog.h"

namespace rir::isp {
namespace {

// Rounds the base-two logarithm and raises it back: 96 gives 6.58, then 7, then 128, so it fails,
// while 64 returns to 64.
bool powerOfTwo(int v) { return v == static_cast<int>(std::pow(2.0, std::round(std::log2(static_cast<double>(v))))); }

void warnSize(const cv::Mat& image) {
  if (!powerOfTwo(image.cols) || !powerOfTwo(image.rows))
    LLOG(WARNING) << "size not power of 2, may cause performance issue. ";
}

}  // namespace

namespace llf {

Status GaussianPyramid(const cv::Mat& image, std::vector<cv::Mat>& pyramid, int32_t levels) {
  warnSize(image);
  int C = image.cols, R = image.rows;
  // Level 0 shares its pixels with the caller's image. Levels are appended, so anything already in
  // the vector stays in front of them.
  pyramid.push_back(image);
  for (int i = 1; i < levels && C > 1 && R > 1; ++i) {
    C /= 2;
    R /= 2;
    cv::Mat down;
    cv::pyrDown(pyramid.back(), down, cv::Size(C, R), cv::BORDER_REFLECT_101);
    pyramid.push_back(down);
  }
  return Status();
}

Status LaplacianPyramid(const cv::Mat& image, std::vector<cv::Mat>& pyramid, int32_t levels) {
  warnSize(image);
  cv::Mat cur = image;
  int C = image.cols, R = image.rows, made = 0;
  if (levels > 1) {
    while (C > 1 && R > 1) {
      cv::Mat down, up;
      cv::pyrDown(cur, down, cv::Size(C / 2, R / 2), cv::BORDER_REFLECT_101);
      // Enlarging to the current C by R, not to twice the halved size, keeps odd sizes matching in
      // the subtraction.
      cv::pyrUp(down, up, cv::Size(C, R), cv::BORDER_REFLECT_101);
      pyramid.push_back(cur - up);
      cur = down;
      // Leaves one level for the residual: an 8 x 8 image with three levels gives differences of
      // side 8 and 4, then a residual of side 2.
      if (++made >= levels - 1) break;
      C /= 2;
      R /= 2;
    }
  }
  pyramid.push_back(cur);
  return Status();
}

Status CollapsePyramid(const std::vector<cv::Mat>& pyramid, cv::Mat& output, const cv::Rect& rect) {
  if (pyramid.size() < 2) {
    LLOG(VERBOSE) << "a pyramid needs at least two levels";
    return Status(kInvalidParam);
  }
  cv::Mat cur = pyramid.back();
  for (int k = static_cast<int>(pyramid.size()) - 2; k >= 0; --k) {
    cv::Mat up;
    // Doubling relies on each level being exactly twice the size of the next one.
    cv::pyrUp(cur, up, cv::Size(cur.cols * 2, cur.rows * 2), cv::BORDER_REFLECT_101);
    if (k > 0) {
      cur = up + pyramid[k];
    } else if (rect.width <= 0 || rect.height <= 0) {
      output = up + pyramid[0];
    } else {
      output = up(rect) + pyramid[0](rect);
    }
  }
  return Status();
}

}  // namespace llf

Status MakeExposureCurves(int32_t n, float g, float b, float c, float d, float gamma,
                          std::vector<CurveLut<float>>& curves, std::vector<CurveLut<float>>& weights) {
  if (n < 1 || gamma == 0.0f) {
    LLOG(VERBOSE) << "invalid level count or gamma";
    return Status(kInvalidParam);
  }
  curves.resize(3);
  weights.resize(3);
  for (int j = 0; j < 3; ++j) {
    curves[j].reset(n);
    weights[j].reset(n);
  }
  const float m = 1.0f + 3.0f * c;
  const float p = 1.0f - c + 0.5555556f * c;
  const float q = 1.0f / gamma;
  const float h = 1.0f + 0.2f * d;
  // Moves with d from 1 at d = 0 to b / (2g) at d = 1, so the third curve's slope x * g * k goes
  // from g to b / 2.
  const float k = (1.0f / g) * b * 0.5f * d + (1.0f - d);
  const float t = static_cast<float>(1.0 / static_cast<float>(static_cast<double>(n) - 0.1));
  std::vector<float> A(static_cast<size_t>(n) + 1), B(static_cast<size_t>(n) + 1);
  // log(v * g + 1) / v tends to g as v nears 0, so entry 0 takes the limit instead of dividing by
  // zero. B does the same with m * g.
  A[0] = g;
  B[0] = m * g;
  float v = 0.0f;
  for (int32_t i = 1; i <= n; ++i) {
    v += t;
    A[i] = static_cast<float>(std::log(static_cast<double>(v * g + 1.0f)) / v);
    B[i] = static_cast<float>(std::log(static_cast<double>(v * g * m + 1.0f)) / v);
  }
  for (int32_t i = 0; i <= n; ++i) {
    const float x = static_cast<float>(i) / static_cast<float>(n);
    const float lin = std::min(x * A[i], 1.0f);
    const float y1 = powf(lin, q);
    const float y0 = powf(std::min(powf(lin, p), std::min(x * B[i], 1.0f)), q);
    const float y2 = powf(std::min(x * g * k, 1.0f), q * h);
    const float y[3] = {y0, y1, y2};
    float w[3], sum = 0.0f;
    for (int j = 0; j < 3; ++j) {
      // A bell around mid-grey: y = 0.5 weighs 1, while y = 0 or 1 weighs about 0.044. Dividing by
      // the sum makes the three weights add up to 1 at every entry.
      w[j] = expf(-0.5f * (y[j] - 0.5f) * (y[j] - 0.5f) / 0.04f);
      sum += w[j];
    }
    for (int j = 0; j < 3; ++j) {
      curves[j].table[i] = y[j];
      weights[j].table[i] = w[j] / sum;
    }
  }
  return Status();
}

}  // namespace rir::isp
