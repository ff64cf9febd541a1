// Colour histograms of a person's box.
#include "bva/stapleLt/appearance.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

namespace bva::staplelt {

namespace {

// The body inside a person's box: a fifth of the width off each side (the
// background beside the torso and legs) and the top tenth (the head).
constexpr double kSide = 0.2, kHead = 0.1, kFoot = 0.05;
constexpr int kMinPixels = 24;

cv::Mat HalfHistogram(const cv::Mat& hsv) {
  const int channels[] = {0, 1, 2};
  const int bins[] = {8, 2, 2};
  const float hue[] = {0, 180}, sat[] = {0, 256}, val[] = {0, 256};
  const float* ranges[] = {hue, sat, val};
  cv::Mat hist;
  cv::calcHist(&hsv, 1, channels, cv::Mat(), hist, 3, bins, ranges);
  cv::normalize(hist, hist, 1.0, 0.0, cv::NORM_L1);
  return hist;
}

}  // namespace

Appearance DescribeAppearance(const cv::Mat& frame, const cv::Rect2d& box) {
  Appearance a;
  if (frame.empty() || box.width <= 0 || box.height <= 0) return a;
  const cv::Rect2d body(box.x + kSide * box.width, box.y + kHead * box.height,
                        box.width * (1 - 2 * kSide), box.height * (1 - kHead - kFoot));
  const cv::Rect inside = cv::Rect(cv::Rect2d(body)) & cv::Rect(0, 0, frame.cols, frame.rows);
  if (inside.width * inside.height < 2 * kMinPixels || inside.height < 4) return a;
  cv::Mat bgr;
  if (frame.channels() == 1)
    cv::cvtColor(frame(inside), bgr, cv::COLOR_GRAY2BGR);
  else if (frame.channels() == 4)
    cv::cvtColor(frame(inside), bgr, cv::COLOR_BGRA2BGR);
  else
    bgr = frame(inside);
  cv::Mat hsv;
  cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
  const int half = hsv.rows / 2;
  a.upper = HalfHistogram(hsv.rowRange(0, half));
  a.lower = HalfHistogram(hsv.rowRange(half, hsv.rows));
  return a;
}

double AppearanceDistance(const Appearance& a, const Appearance& b) {
  if (a.Empty() || b.Empty()) return 1.0;
  return 0.5 * (cv::compareHist(a.upper, b.upper, cv::HISTCMP_BHATTACHARYYA) +
                cv::compareHist(a.lower, b.lower, cv::HISTCMP_BHATTACHARYYA));
}

namespace {

// Measured on opencv-doc's street clip in a 400 x 400 view of its panorama:
// a box that follows what was drawn (a walker, a man standing) keeps a look
// within 0.2-0.47 and a correlation above 0.1; a box left on a lamp pole
// after the man beside it walked off lies at 0.55-0.7 and near 0.
constexpr double kFarLook = 0.55;
constexpr double kNoPattern = 0.1;
// A drawn picture with less grey spread than this (levels) has no pattern
// to keep (a plain wall, a quiet sky): only its look is compared.
constexpr double kPatterned = 8.0;

cv::Mat GreyOf(const cv::Mat& frame, const cv::Rect& inside) {
  cv::Mat grey;
  if (frame.channels() == 1)
    frame(inside).copyTo(grey);
  else
    cv::cvtColor(frame(inside), grey, frame.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
  return grey;
}

cv::Rect Inside(const cv::Mat& frame, const cv::Rect2d& box) {
  return cv::Rect(cv::Rect2d(box)) & cv::Rect(0, 0, frame.cols, frame.rows);
}

}  // namespace

void DrawnPicture::Take(const cv::Mat& frame, const cv::Rect2d& box) {
  look = DescribeAppearance(frame, box);
  const cv::Rect inside = frame.empty() ? cv::Rect() : Inside(frame, box);
  grey = inside.area() > 0 ? GreyOf(frame, inside) : cv::Mat();
  patterned = false;
  if (!grey.empty()) {
    cv::Scalar mean, spread;
    cv::meanStdDev(grey, mean, spread);
    patterned = spread[0] >= kPatterned;
  }
}

double DrawnPicture::LookDistance(const cv::Mat& frame, const cv::Rect2d& box) const {
  return AppearanceDistance(look, DescribeAppearance(frame, box));
}

double DrawnPicture::Correlation(const cv::Mat& frame, const cv::Rect2d& box) const {
  if (grey.empty() || frame.empty()) return 0.0;
  const cv::Rect inside = Inside(frame, box);
  if (inside.area() <= 0) return 0.0;
  cv::Mat now;
  cv::resize(GreyOf(frame, inside), now, grey.size(), 0, 0, cv::INTER_AREA);
  cv::Mat score;
  cv::matchTemplate(now, grey, score, cv::TM_CCOEFF_NORMED);
  const float v = score.at<float>(0, 0);
  return std::isfinite(v) ? double(v) : 0.0;
}

bool DrawnPicture::Matches(const cv::Mat& frame, const cv::Rect2d& box) const {
  if (grey.empty()) return true;
  return LookDistance(frame, box) <= kFarLook && (!patterned || Correlation(frame, box) >= kNoPattern);
}

}  // namespace bva::staplelt
