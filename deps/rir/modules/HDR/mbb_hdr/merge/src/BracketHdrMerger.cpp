// The merge front end: ordering, alignment and common crop, the choice of
// merger and the saturation step.
#include "mbb_hdr/BracketHdrMerger.h"

#include <algorithm>
#include <iostream>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "isp/bracket_fusion.h"
#include "mbb_hdr/BracketAlign.h"
#include "mbb_hdr/GradientFusionHdr.h"
#include "mbb_hdr/MBB_HDR.h"

namespace rir {

float BracketHdrMerger::meanBrightness(const cv::Mat& image) const { return MeanBrightness(image); }

// Exchange sort over the measured means, which travel with the pixels so that nothing is measured
// twice. Means 90, 30, 60 become 30, 90, 60 in the first pass and 30, 60, 90 in the second. The
// strict comparison avoids copying pixels between equally bright brackets.
void BracketHdrMerger::sortByBrightness(std::vector<cv::Mat>& brackets) const {
  const size_t n = brackets.size();
  std::vector<float> m(n);
  for (size_t i = 0; i < n; ++i) m[i] = meanBrightness(brackets[i]);
  for (size_t p = 0; p < n; ++p) {
    for (size_t k = p + 1; k < n; ++k) {
      if (m[k] < m[p]) {
        std::swap(m[k], m[p]);
        // Through the existing buffers, so that images sharing them (the
        // caller's) are reordered as well.
        const cv::Mat copy = brackets[p].clone();
        // copyTo writes into the existing allocation only while size and type agree, which merge
        // has checked beforehand. With a differing size it would allocate a new buffer and the
        // caller's image would no longer follow the order.
        brackets[k].copyTo(brackets[p]);
        copy.copyTo(brackets[k]);
      }
    }
  }
}

// Brightness is measured here again on small thumbnails, so the choice of reference does not
// depend on the list being sorted. The list order itself stays as it is; only the pairs are
// sorted.
void BracketHdrMerger::alignBrackets(std::vector<cv::Mat>& brackets, const std::string& offsetText) {
  const int n = static_cast<int>(brackets.size());
  if (n == 0) return;
  std::vector<std::pair<double, double>> pairs;
  for (int i = 0; i < n; ++i) {
    cv::Mat thumb;
    cv::resize(brackets[i], thumb, cv::Size(100, 100), 0, 0, cv::INTER_NEAREST);
    const cv::Scalar mean = cv::mean(thumb);
    pairs.emplace_back((mean[0] + mean[1] + mean[2]) / 3.0, static_cast<double>(i));
  }
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The index was stored as a double, hence the rounding. n / 2 picks position 1 of three brackets
  // and position 2 of four, the brighter of the two middle ones.
  const int ref = static_cast<int>(pairs[n / 2].second + 0.5);
  validMasks.resize(n);
  maxProjErr = 0.0;
  for (int i = 0; i < n; ++i) {
    cv::Mat mask = cv::Mat::zeros(brackets[i].size(), CV_8UC1);
    if (i == ref) {
      mask.setTo(255);
    } else {
      double residual = 0.0;
      AlignBracketToReference(brackets[ref], brackets[i], mask, offsetText, residual);
      maxProjErr = std::max(maxProjErr, residual);
    }
    validMasks[i] = mask.clone();
  }
  // Scales the largest residual by width / pi: with 4000 columns a residual of 0.002 becomes about
  // 2.55. The first bracket's width stands for all, as they share one size.
  maxProjErr = (static_cast<double>(brackets[0].cols) / 3.141592653589793) * maxProjErr;
  computeCommonCrop();
  std::cout << "maxProjErr: " << maxProjErr << std::endl;
}

// For each mask, rings are walked from the edge inwards until one has four sides without a zero;
// its inset k is that mask's result. The largest inset over the masks wins and is then adapted to
// the aspect of the first mask.
void BracketHdrMerger::computeCommonCrop() {
  if (validMasks.empty()) return;
  const int C0 = validMasks[0].cols, R0 = validMasks[0].rows;
  cropX = cropY = 0;
  cropWidth = C0;
  cropHeight = R0;
  for (const cv::Mat& mask : validMasks) {
    const int C = mask.cols, R = mask.rows;
    if (mask.empty() || mask.type() != CV_8UC1) continue;
    // The lambda below indexes with y * C + x and ignores the row step, so a mask that is a view
    // into a larger image has to be copied first.
    const cv::Mat m = mask.isContinuous() ? mask : mask.clone();
    const uint8_t* p = m.ptr<uint8_t>();
    auto at = [&](int y, int x) { return p[static_cast<size_t>(y) * C + x]; };
    for (int k = 0; k < C / 2 && k < R / 2; ++k) {
      bool complete = true;
      for (int x = k; x <= C - 1 - k && complete; ++x) complete = at(k, x) != 0 && at(R - 1 - k, x) != 0;
      for (int y = k; y <= R - 1 - k && complete; ++y) complete = at(y, k) != 0 && at(y, C - 1 - k) != 0;
      if (!complete) continue;
      // Lets the crop only shrink: at 100 columns, insets of 3 and then 7 give widths 94 and 86,
      // while a later inset of 5 changes nothing.
      if (cropWidth > C - 2 * k) {
        cropX = cropY = k;
        cropWidth = C - 2 * k;
        cropHeight = R - 2 * k;
      }
      break;
    }
  }
  int x = cropX, y = cropY;
  // Up to here both insets equal k, which would alter the aspect. The inset of the longer side is
  // scaled up: a 4000 x 2000 mask with k = 10 gets x = 20, y = 10 and a crop of 3960 x 1980.
  if (C0 > R0) {
    x = C0 * y / R0;
  } else {
    y = R0 * x / C0;
  }
  cropX = x;
  cropY = y;
  cropWidth = C0 - 2 * x;
  cropHeight = R0 - 2 * y;
}

namespace {

// An exposure-fusion merger with the request's fixed mid level, if any.
void takeMidLevel(const BracketHdrMerger& request, MBB_HDR& merger) {
  if (request.useFixedMidLevel) {
    merger.useFixedMidLevel = true;
    merger.midLevel = request.midLevel;
  }
}

}  // namespace

int BracketHdrMerger::mergeExposureFusion(std::vector<cv::Mat>& brackets, cv::Mat& out) {
  MBB_HDR merger;
  takeMidLevel(*this, merger);
  // The tone method has to be set before run, which refuses to merge while it is 0.
  merger.toneMethod = 1;
  merger.removeGhosts = compensateMotion;
  // Only a pointer is handed over; it stays valid because the merger is local and ends before this
  // object does.
  merger.validMasks = &validMasks;
  return merger.run(brackets, out) == 1 ? 0 : -1;
}

// Works for exactly three brackets; any other count makes Run fail. The request's fixed mid level
// has no effect in this mode.
int BracketHdrMerger::mergeGradientFusion(std::vector<cv::Mat>& brackets, cv::Mat& out) {
  GradientFusionHdr merger;
  merger.removeGhosts = compensateMotion;
  return merger.Run(brackets, out) == 0 ? 0 : -1;
}

// Ghost suppression stays off here whatever compensateMotion says; that flag still decides about
// the alignment in merge.
int BracketHdrMerger::mergeEqualized(std::vector<cv::Mat>& brackets, cv::Mat& out) {
  MBB_HDR merger;
  takeMidLevel(*this, merger);
  merger.toneMethod = 2;
  merger.downscale = 2;
  merger.removeGhosts = false;
  merger.matchBracketRange = true;
  return merger.run(brackets, out) == 1 ? 0 : -1;
}

int BracketHdrMerger::merge(std::vector<cv::Mat>& brackets, cv::Mat& out, std::string offsetText) {
  if (!CheckBrackets(brackets, "rir::BracketHdrMerger::merge")) return -1;
  // Sorting has to come before the mergers, since the exposure-fusion merger expects the darkest
  // bracket first.
  sortByBrightness(brackets);
  if (compensateMotion && !offsetText.empty()) alignBrackets(brackets, offsetText);
  bool merged = false;
  switch (mode) {
    case 0:
      merged = mergeExposureFusion(brackets, result) == 0;
      break;
    case 1:
      merged = mergeGradientFusion(brackets, result) == 0;
      break;
    case 2:
      merged = mergeEqualized(brackets, result) == 0;
      break;
    default:
      break;
  }
  // The copy lets the saturation step change `out` while `result` keeps the merger's own colours.
  // An empty `result` leaves `out` empty, which is why the next line tests for it.
  result.copyTo(out);
  if (saturation != 1.0f && !out.empty()) ScaleSaturation(out, saturation);
  return merged && !result.empty() ? 0 : -1;
}

}  // namespace rir
