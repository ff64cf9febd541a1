/*
 * Detects when a target's colours have moved away from those seen at the first call. Run turns a
 * patch into one byte code per pixel, updates foreground and background histograms of those codes,
 * maps each pixel to the log ratio of the two, and averages that over a centred window. The first
 * score becomes the reference for later ones. SetAreas must come before Run, because the masks are
 * built from its sizes and have to match the patch.
 */
#include "bva/staple/colour_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include <opencv2/imgproc.hpp>

#include "bva/staple/image_ops.h"
#include "bva/staple/staple_tracker.h"

namespace bva {
namespace {

// The hue bins by hue byte (0-8 and 173-255 bin 0, then the table's ranges).
constexpr std::array<int, 16> kHueBinEnds = {8, 13, 23, 28, 40, 54, 70, 83, 95, 110, 128, 138, 145, 158, 165, 172};

// The ends are inclusive: hue 10 passes 8 and stops at 13, giving bin 1. Hues above 172 fall
// through to bin 0, which joins the two ends of the hue circle.
int HueBin(int hue) {
  for (int b = 0; b < 16; b++) {
    if (hue <= kHueBinEnds[size_t(b)]) return b;
  }
  return 0;
}

int LevelBin(int v) {
  if (v <= 38) return 0;
  if (v <= 102) return 1;
  if (v <= 192) return 2;
  return 3;
}

}  // namespace

void QuantiseHsv(const cv::Mat& h, const cv::Mat& s, const cv::Mat& v, cv::Mat& output) {
  CV_Assert(h.type() == CV_8UC1 && s.type() == CV_8UC1 && v.type() == CV_8UC1);
  static const std::array<uchar, 256> hueBins = [] {
    std::array<uchar, 256> t{};
    for (int i = 0; i < 256; i++) t[size_t(i)] = uchar(HueBin(i));
    return t;
  }();
  output.create(h.size(), CV_8U);
  for (int y = 0; y < h.rows; y++) {
    const uchar* ph = h.ptr<uchar>(y);
    const uchar* ps = s.ptr<uchar>(y);
    const uchar* pv = v.ptr<uchar>(y);
    uchar* out = output.ptr<uchar>(y);
    for (int x = 0; x < h.cols; x++) {
      // Hue carries little meaning in nearly grey pixels, so a saturation below 15 forces hue bin
      // 0.
      const int hue = ps[x] < 15 ? 0 : hueBins[ph[x]];
      // Sixteen hue, four saturation and four value levels fill one byte: HSV (60, 120, 200) has
      // bins 6, 2 and 3, so its code is 96 + 8 + 3 = 107.
      out[x] = uchar(16 * hue + 4 * LevelBin(ps[x]) + LevelBin(pv[x]));
    }
  }
}

StapleColourCheck::StapleColourCheck(const StapleParams& params)
    : threshold_(params.colour_change_threshold),
      foregroundRate_(params.colour_foreground_learning_rate),
      gateFactor_(params.colour_gate_factor) {}

void StapleColourCheck::SetAreas(cv::Size target, cv::Size background, cv::Size foreground,
                                 cv::Size normalisedBackground) {
  target_ = target;
  backgroundArea_ = background;
  foregroundArea_ = foreground;
  normalisedBackground_ = normalisedBackground;
  bins_ = 256;
}

bool StapleColourCheck::Run(const cv::Mat& patch, cv::Size window, bool first) {
  GreyWorldBalance(patch, balanced_);
  cv::cvtColor(balanced_, hsv_, cv::COLOR_BGR2HSV);
  std::vector<cv::Mat> planes;
  cv::split(hsv_, planes);
  QuantiseHsv(planes[0], planes[1], planes[2], code_);
  UpdateHistograms(code_, first);
  LogRatioMap(code_, map_);
  const float s = Score(map_, window);
  if (first) {
    referenceScore_ = s;
    lastTarget_ = target_;
    return false;
  }
  // The score is a negated mean log ratio, so a positive difference means the window looks less
  // like foreground than it did at the reference.
  const float d = s - referenceScore_;
  const bool sizeChanged =
      std::abs(lastTarget_.width - target_.width) > 2 || std::abs(lastTarget_.height - target_.height) > 2;
  // UpdateHistograms has already run for this call, so the flag takes effect in the next one. A
  // score far enough above the reference blocks blending even if the size changed.
  blendForeground_ = d > gateFactor_ * threshold_ ? false : sizeChanged;
  lastTarget_ = target_;
  return d > threshold_;
}

void StapleColourCheck::UpdateHistograms(const cv::Mat& code, bool first) {
  const cv::Mat backgroundMask = AreaMask(backgroundArea_, target_, 255, 0, normalisedBackground_);
  const cv::Mat foregroundMask = AreaMask(backgroundArea_, foregroundArea_, 0, 255, normalisedBackground_);
  const int channels[] = {0};
  const int sizes[] = {bins_};
  const float range[] = {0.0f, 255.0f};
  const float* ranges[] = {range};
  auto normalised = [&](const cv::Mat& mask, cv::Mat& out) {
    cv::calcHist(&code, 1, channels, mask, out, 1, sizes, ranges, true, false);
    const double sum = cv::sum(out)[0];
    // A mask that selects no pixels leaves a zero histogram instead of dividing by zero.
    if (sum > 0.0) out /= sum;
  };
  normalised(backgroundMask, background_);
  if (first || foreground_.empty()) {
    normalised(foregroundMask, foreground_);
    return;
  }
  normalised(foregroundMask, histogram_);
  // A rate of 0 keeps the old foreground, whereas the background above is replaced outright.
  const float m = blendForeground_ ? foregroundRate_ : 0.0f;
  cv::addWeighted(foreground_, 1.0 - m, histogram_, m, 0.0, foreground_);
}

void StapleColourCheck::LogRatioMap(const cv::Mat& code, cv::Mat& output) const {
  const float* f = foreground_.ptr<float>();
  const float* b = background_.ptr<float>();
  std::array<float, 256> table{};
  for (int v = 0; v < 256; v++) {
    const double fv = v < foreground_.rows ? double(f[v]) : 0.0;
    const double bv = v < background_.rows ? double(b[v]) : 0.0;
    // The 1e-4 terms keep the logarithm finite: a code absent from both histograms gives 0, and
    // shares of 0.1 against 0 give ln(1001), about 6.9.
    table[size_t(v)] = float(std::log((fv + 1e-4) / (bv + 1e-4)));
  }
  output.create(code.size(), CV_32F);
  for (int y = 0; y < code.rows; y++) {
    const uchar* c = code.ptr<uchar>(y);
    float* out = output.ptr<float>(y);
    for (int x = 0; x < code.cols; x++) out[x] = table[c[x]];
  }
}

float StapleColourCheck::Score(const cv::Mat& map, cv::Size window) const {
  const int row = (normalisedBackground_.height - window.height) / 2;
  const int col = (normalisedBackground_.width - window.width) / 2;
  const cv::Rect rect = cv::Rect(col, row, window.width, window.height) & cv::Rect(0, 0, map.cols, map.rows);
  float sum = 0.0f;
  for (int y = rect.y; y < rect.y + rect.height; y++) {
    const float* p = map.ptr<float>(y);
    for (int x = rect.x; x < rect.x + rect.width; x++) sum += p[x];
  }
  // Dividing by the full window area makes any part of the window outside the map count as a
  // neutral 0.
  return -(1.0f / float(window.width * window.height)) * sum;
}

}  // namespace bva
