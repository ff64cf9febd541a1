// The exposure-fusion merger: its run, the three-bracket path and the
// N-bracket path.
#include "mbb_hdr/MBB_HDR.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "isp/exposure_weight.h"
#include "isp/fusion_tone_map.h"
#include "isp/multi_scale_box_filter.h"
#include "isp/parallel.h"
#include "llog/llog.h"

namespace rir {

// Averages the channels over a sparse grid, roughly 100 rows by 100 columns for large images: 567
// rows by 1234 columns are read every 5 rows and 12 columns, 114 x 103 samples. Pixels are
// addressed from the row length, so the image must be continuous. An empty image gives 0.
float MeanBrightness(const cv::Mat& image) {
  const int R = image.rows, C = image.cols, c = image.channels();
  const int s = std::max(1, R / 100);
  const int t = C >= 100 ? C / 100 : 1;
  const uint8_t* p = image.ptr<uint8_t>();
  double sum = 0.0;
  int64_t count = 0;
  for (int y = 0; y < R; y += s) {
    for (int x = 0; x < C; x += t) {
      const uint8_t* q = p + (static_cast<size_t>(y) * C + x) * c;
      for (int k = 0; k < c; ++k) sum += q[k];
      count += c;
    }
  }
  return count == 0 ? 0.f : static_cast<float>(sum / static_cast<double>(count));
}

// Gate for the merge paths, which index raw 8-bit, three-channel rows without padding and use one
// size for the whole list. It logs under the caller's name and stops at the first bracket that
// fails.
bool CheckBrackets(const std::vector<cv::Mat>& brackets, const char* caller) {
  if (brackets.empty()) {
    LLOG(VERBOSE) << caller << ": no brackets";
    return false;
  }
  const cv::Size size = brackets[0].size();
  for (size_t i = 0; i < brackets.size(); ++i) {
    const cv::Mat& b = brackets[i];
    if (b.dims != 2 || b.empty() || b.type() != CV_8UC3 || !b.isContinuous() || b.size() != size) {
      LLOG(VERBOSE) << caller << ": bracket " << i
                    << " is not a continuous 8-bit three-channel image of the first bracket's size";
      return false;
    }
  }
  return true;
}

// Returns 1 on success and -1 on refusal. An unset tone method releases the output, while a
// refused bracket list leaves it as it was.
int MBB_HDR::run(const std::vector<cv::Mat>& input, cv::Mat& out) {
  if (toneMethod == 0) {
    out.release();
    LLOG(VERBOSE) << "Tone Mapping Method not set. ";
    return -1;
  }
  if (!CheckBrackets(input, "rir::MBB_HDR::run")) return -1;
  // Copies Mat headers only, so the stored brackets share pixels with the input.
  if (&input != &brackets) brackets = input;
  workingBrackets.clear();
  weights.clear();
  result.release();
  if (brackets.size() == 3) {
    if (removeGhosts) {
      // Bracket 1 is the fixed reference here, so the caller has to pass the middle exposure in
      // that place.
      suppressGhosts(brackets[1], brackets[2]);
      suppressGhosts(brackets[1], brackets[0]);
    }
    fuseThreeBrackets();
  } else {
    const int ref = selectReference(brackets);
    if (removeGhosts) {
      const cv::Mat reference = brackets[ref].clone();
      for (int i = 0; i < static_cast<int>(brackets.size()); ++i) {
        if (i != ref) suppressGhosts(reference, brackets[i]);
      }
    }
    fuseManyBrackets(brackets, result, panorama);
  }
  if (!result.empty() && result.total() > 0) result.copyTo(out);
  return 1;
}

// ---- three brackets ----

void MBB_HDR::makeWorkingBrackets() {
  const int C = brackets[0].cols, R = brackets[0].rows;
  workingBrackets.resize(brackets.size());
  if (downscale == 1) {
    for (size_t k = 0; k < brackets.size(); ++k) workingBrackets[k] = brackets[k];
    workingWidth = C;
    workingHeight = R;
    return;
  }
  // Width is divided by downscale but kept at 200 or more, unless the bracket itself is narrower:
  // with 4, 6000 becomes 1500, 600 becomes 200 instead of 150, and 150 stays 150.
  const int W = std::min(C, std::max(200, C / std::max(1, downscale)));
  const int H = std::max(1, R * W / C);
  workingWidth = W;
  workingHeight = H;
  for (size_t k = 0; k < brackets.size(); ++k) {
    cv::resize(brackets[k], workingBrackets[k], cv::Size(W, H), 0, 0, cv::INTER_AREA);
  }
}

// Extends the image by a quarter of its width on each side with the columns from the opposite
// edge, so that filters see across the seam. A width of 203 gives pads of 50 and 303 columns in
// all; below 4 columns there is no pad.
void MBB_HDR::wrapPad(cv::Mat& image) const {
  const int C = image.cols, R = image.rows;
  const int p = static_cast<int>(static_cast<float>(C) * 0.25f);
  cv::Mat padded = cv::Mat::zeros(R, C + 2 * p, image.type());
  image.copyTo(padded.colRange(p, p + C));
  if (p > 0) {
    image.colRange(0, p).copyTo(padded.colRange(p + C, C + 2 * p));
    image.colRange(C - p, C).copyTo(padded.colRange(0, p));
  }
  image = padded;
}

void MBB_HDR::padWorkingBrackets() {
  if (!panorama) return;
  for (cv::Mat& w : workingBrackets) {
    // Shared headers of the caller's brackets (downscale 1) are padded into
    // a new buffer, never in place.
    wrapPad(w);
  }
}

void MBB_HDR::suppressInvalidWeights(std::vector<cv::Mat>& maps) const {
  if (validMasks == nullptr || validMasks->size() != maps.size()) return;
  // A pixel is suppressed when the cross of 11 pixels along its row and its
  // column (cut at the image edge) holds an invalid mask pixel: the minimum
  // over that cross is 0.
  const cv::Mat cross = cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(11, 11));
  for (size_t i = 0; i < maps.size(); ++i) {
    const cv::Mat& given = (*validMasks)[i];
    if (given.empty()) continue;
    cv::Mat mask, eroded;
    cv::resize(given, mask, maps[i].size(), 0, 0, cv::INTER_NEAREST);
    if (mask.type() != CV_8UC1) mask.convertTo(mask, CV_8UC1);
    // The default border value acts as the largest one, so pixels beyond the image edge never
    // count as invalid.
    cv::erode(mask, eroded, cross, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
    // A tiny weight instead of 0 keeps the later division defined where every bracket is invalid:
    // three weights of 1e-6 become a third each.
    maps[i].setTo(cv::Scalar(1e-6), eroded == 0);
  }
}

// Has no guard on the sum, so the three weights of a pixel must not all be 0.
void MBB_HDR::normalizeThreeWeights(cv::Mat& w0, cv::Mat& w1, cv::Mat& w2) {
  float* a = w0.ptr<float>();
  float* b = w1.ptr<float>();
  float* c = w2.ptr<float>();
  isp::ParallelFor(static_cast<int64_t>(w0.total()), [&](int64_t begin, int64_t end) {
    for (int64_t p = begin; p < end; ++p) {
      const float s = a[p] + b[p] + c[p];
      a[p] /= s;
      b[p] /= s;
      c[p] /= s;
    }
  });
}

// Scales the top pixel of each column to the mean of row 0 and lets that gain run linearly back to
// 1 at 3 percent of the height. With 100 rows, a mean of 100 and a top value of 50, rows 0, 1 and
// 2 get gains of about 2, 1.67 and 1.33, and row 3 is untouched.
void MBB_HDR::flattenTopRows(cv::Mat& L) {
  const int R = L.rows, C = L.cols;
  if (R == 0 || C == 0) return;
  double sum = 0.0;
  const float* top = L.ptr<float>(0);
  for (int j = 0; j < C; ++j) sum += top[j];
  const float m = static_cast<float>(sum / C);
  const float span = static_cast<float>(R) * 0.03f;
  const double limit = static_cast<double>(R) * 0.03;
  for (int j = 0; j < C; ++j) {
    const float d = m / (L.at<float>(0, j) + 0.001f);
    const float step = (1.f - d) / span;
    for (int k = 0; k < limit && k < R; ++k) L.at<float>(k, j) *= d + static_cast<float>(k) * step;
  }
}

// In a map padded by wrapPad, columns m and width + m stand for the same image column. The weight
// moves from the right-hand copy at m = 0 to the left-hand one at m = pad, so the cropped right
// edge meets the left edge smoothly.
void MBB_HDR::blendSeamColumns(cv::Mat& map, int pad, int width) {
  if (pad <= 0) return;
  for (int y = 0; y < map.rows; ++y) {
    float* row = map.ptr<float>(y);
    for (int m = 0; m <= pad && width + m < map.cols; ++m) {
      const float f = static_cast<float>(m) / static_cast<float>(pad);
      row[width + m] = f * row[m] + (1.f - f) * row[width + m];
    }
  }
}

void MBB_HDR::cropWeightsAtSeam() {
  for (cv::Mat& w : weights) {
    const int p = (w.cols - workingWidth) / 2;
    blendSeamColumns(w, p, workingWidth);
    // The clone drops the padded parent buffer and makes the map continuous for raw-pointer
    // readers.
    w = w(cv::Rect(p, 0, workingWidth, workingHeight)).clone();
  }
}

void MBB_HDR::fuseThreeBrackets() {
  makeWorkingBrackets();
  padWorkingBrackets();
  const float centre = useFixedMidLevel ? midLevel : 127.5f;
  weights.assign(3, cv::Mat());
  std::vector<cv::Mat> greys(3);
  for (int k = 0; k < 3; ++k) {
    WellExposednessWeight(workingBrackets[k], weights[k], centre);
    cv::cvtColor(workingBrackets[k], greys[k], cv::COLOR_BGR2GRAY);
  }
  if (matchBracketRange) AddHighlightRolloffBias(greys[1], weights[1]);
  // Blurred before the masks are applied, so that the blur cannot spread weight back into invalid
  // pixels.
  for (cv::Mat& w : weights) cv::blur(w, w, cv::Size(5, 5), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
  suppressInvalidWeights(weights);
  normalizeThreeWeights(weights[0], weights[1], weights[2]);

  cv::Mat L = cv::Mat::zeros(greys[0].size(), CV_32FC1);
  MultiScaleBoxFilter box;
  box.method_ = 1;
  box.Run(greys, weights, L);
  if (toneMethod == 1) DetailToneMap(L);
  if (toneMethod == 2) EqualizeToneMap(L);
  if (matchBracketRange) MatchRangeToBrackets(L, greys[1], greys[0], 0);
  if (panorama) flattenTopRows(L);
  MatchWeightsToLuminance(greys[0], greys[1], greys[2], L, fusionScale, fusionOffset, toneMethod == 2, weights[0],
                          weights[1], weights[2]);
  // The luminance match needs maps as wide as the padded greys; FuseBrackets gets the unpadded
  // brackets, so the crop belongs between them.
  if (panorama) cropWeightsAtSeam();
  FuseBrackets(brackets[0], brackets[1], brackets[2], weights[0], weights[1], weights[2], fusionScale,
               fusionOffset, result);
}

// ---- any other count ----

cv::Size MBB_HDR::manyWorkingSize(int C, int R) {
  // Below 4000 columns the width is capped at 1000, from there on it is a quarter: 3000 x 1500
  // gives 1000 x 500, 6000 x 3000 gives 1500 x 750.
  const int W = C < 4000 ? std::min(C, 1000) : std::min(C, C / 4);
  return {W, std::max(1, R * W / C)};
}

float MBB_HDR::manyWeightCentre(float m) const {
  // The centre moves against the bracket's mean: a mean of 0 gives 191.25, 127.5 gives 127.5 and
  // 255 gives 63.75.
  return useFixedMidLevel ? midLevel : (255.f - m + 127.5f) * 0.5f;
}

void MBB_HDR::normalizeWeights(std::vector<cv::Mat>& maps) {
  const int64_t N = static_cast<int64_t>(maps[0].total());
  // The extra 1 makes eight chunks cover a count that is not a multiple of 8; with 10 pixels q is
  // 2 and the last three chunks are empty.
  const int64_t q = N / 8 + 1;
  std::vector<float*> w;
  for (cv::Mat& m : maps) w.push_back(m.ptr<float>());
  isp::ParallelFor(8, [&](int64_t first, int64_t last) {
    for (int64_t t = first; t < last; ++t) {
      const int64_t end = std::min(N, (t + 1) * q);
      for (int64_t p = t * q; p < end; ++p) {
        // Keeps the division defined when every weight is 0, at the cost of a sum just under 1.
        float s = 1e-6f;
        for (float* m : w) s += m[p];
        for (float* m : w) m[p] /= s;
      }
    }
  });
}

void MBB_HDR::computeGainWeights(const std::vector<cv::Mat>& greys, const cv::Mat& L,
                                 std::vector<cv::Mat>& maps) const {
  const float S = fusionScale, O = fusionOffset;
  const int64_t N = static_cast<int64_t>(L.total());
  const float* l = L.ptr<float>();
  std::vector<const uint8_t*> g;
  std::vector<float*> w;
  for (const cv::Mat& m : greys) g.push_back(m.ptr<uint8_t>());
  for (cv::Mat& m : maps) w.push_back(m.ptr<float>());
  const size_t n = w.size();
  // Every pixel on its own: the split over workers does not change a value.
  isp::ParallelFor(N, [&](int64_t begin, int64_t end) {
    for (int64_t p = begin; p < end; ++p) {
      float c = 1e-6f;
      for (size_t j = 0; j < n; ++j) c += (static_cast<float>(g[j][p]) / S + O) * w[j][p];
      // Gain that carries the weighted grey level onto the fused one. With S 1.2 and O 42.5, greys
      // of 60 and 180 at weight 0.5 give c = 142.5; a fused level of 144 gives 162.5, so both
      // weights grow by 1.14 to 0.57 and no longer sum to 1.
      const float ratio = (l[p] / S + O) / c;
      for (size_t j = 0; j < n; ++j) w[j][p] = ratio * w[j][p];
    }
  });
}

void MBB_HDR::composeFullResolution(const std::vector<cv::Mat>& list, const std::vector<cv::Mat>& maps,
                                    cv::Mat& merged) const {
  const int C = list[0].cols, R = list[0].rows;
  merged = cv::Mat::zeros(R, C, CV_8UC3);
  const int wr = maps[0].rows, wc = maps[0].cols;
  const float sy = static_cast<float>(wr) / static_cast<float>(R);
  const float sx = static_cast<float>(wc) / static_cast<float>(C);
  const float S = fusionScale, O = fusionOffset;
  // The column taps are the same on every row.
  std::vector<int> x0s(C), x1s(C);
  std::vector<float> fxs(C);
  for (int x = 0; x < C; ++x) {
    const float xp = static_cast<float>(x) * sx;
    x0s[x] = static_cast<int>(xp);
    x1s[x] = std::min(wc - 1, x0s[x] + 1);
    fxs[x] = xp - static_cast<float>(x0s[x]);
  }
  const size_t n = list.size();
  // Rounded up so that eight bands reach the last row; bands past it are empty.
  const int band = (R + 7) / 8;
  uint8_t* dst = merged.ptr<uint8_t>();
  isp::ParallelFor(8, [&](int64_t first, int64_t last) {
    for (int64_t t = first; t < last; ++t) {
      const int yBegin = static_cast<int>(t) * band, yEnd = std::min(R, yBegin + band);
      for (int y = yBegin; y < yEnd; ++y) {
        const float yp = static_cast<float>(y) * sy;
        const int y0 = static_cast<int>(yp), y1 = std::min(wr - 1, y0 + 1);
        const float fy = yp - static_cast<float>(y0);
        for (int x = 0; x < C; ++x) {
          const int x0 = x0s[x], x1 = x1s[x];
          const float fx = fxs[x];
          float acc[3] = {0.f, 0.f, 0.f};
          const size_t at = (static_cast<size_t>(y) * C + x) * 3;
          for (size_t j = 0; j < n; ++j) {
            const float* m0 = maps[j].ptr<float>(y0);
            const float* m1 = maps[j].ptr<float>(y1);
            const float w = (1 - fy) * (1 - fx) * m0[x0] + (1 - fy) * fx * m0[x1] + fy * (1 - fx) * m1[x0] +
                            fy * fx * m1[x1];
            const uint8_t* b = list[j].ptr<uint8_t>() + at;
            for (int ch = 0; ch < 3; ++ch) acc[ch] += (static_cast<float>(b[ch]) / S + O) * w;
          }
          for (int ch = 0; ch < 3; ++ch) {
            // The gain weights can push a level out of range, so the inverse mapping is truncated
            // to int and clamped before the narrowing.
            const int v = static_cast<int>((acc[ch] - O) * S);
            dst[at + ch] = static_cast<uint8_t>(std::clamp(v, 0, 255));
          }
        }
      }
    }
  });
}

void MBB_HDR::fuseManyBrackets(const std::vector<cv::Mat>& list, cv::Mat& merged, bool wrap) {
  const int C = list[0].cols, R = list[0].rows;
  const cv::Size size = manyWorkingSize(C, R);
  const size_t n = list.size();
  std::vector<cv::Mat> greys(n);
  weights.assign(n, cv::Mat());
  workingBrackets.assign(n, cv::Mat());
  for (size_t j = 0; j < n; ++j) {
    cv::Mat& working = workingBrackets[j];
    cv::resize(list[j], working, size, 0, 0, cv::INTER_AREA);
    if (wrap) wrapPad(working);
    cv::cvtColor(working, greys[j], cv::COLOR_BGR2GRAY);
    // The centre comes from the mean of each bracket's own working image, padding included.
    WellExposednessWeight(working, weights[j], manyWeightCentre(meanBrightness(working)));
  }
  workingWidth = size.width;
  workingHeight = size.height;
  suppressInvalidWeights(weights);
  normalizeWeights(weights);
  cv::Mat L = cv::Mat::zeros(greys[0].size(), CV_32FC1);
  MultiScaleBoxFilter box;
  box.Run(greys, weights, L);
  if (toneMethod == 1) DetailToneMap(L);
  if (toneMethod == 2) EqualizeToneMap(L);
  computeGainWeights(greys, L, weights);
  if (wrap) {
    for (cv::Mat& w : weights) {
      const int x = (w.cols - size.width) / 2;
      w = w(cv::Rect(x, 0, size.width, size.height)).clone();
    }
  }
  composeFullResolution(list, weights, merged);
}

}  // namespace rir
