// Helpers of the raw denoiser tests: raws, configurations, and where a raw
// sample lands in the network's planes, written from the layout rules.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "bva/denoiser/raw_denoiser_description.h"

namespace bva::denoiser::testing {

inline cv::Mat RandomRaw(int rows, int cols, unsigned seed, int high = 17000) {
  cv::Mat raw(rows, cols, CV_16U);
  cv::RNG rng(seed);
  rng.fill(raw, cv::RNG::UNIFORM, 0, high);
  return raw;
}

inline std::shared_ptr<util::ModelDescription> Description(int h, int w) {
  auto d = std::make_shared<RawDenoiserModelDescription>();
  d->GetSpec().inputShapes = {{1, 4, h, w}};
  d->GetSpec().outputShapes = {{1, 4, h, w}};
  return d;
}

// Distinct levels per plane, so that a plane-order slip changes the result.
inline RawDenoiserConfig Config(int processType, int pattern, int h = 64, int w = 96) {
  RawDenoiserConfig c;
  c.processType = processType;
  c.bayerPattern = pattern;
  const float black[4] = {1000.f, 1026.f, 1100.f, 1050.f};
  const float white[4] = {16383.f, 16000.f, 15000.f, 16200.f};
  std::copy(black, black + 4, c.blackLevel);
  std::copy(white, white + 4, c.whiteLevel);
  c.description = Description(h, w);
  return c;
}

// The plane of a CFA cell position in the network's order.
inline int PlaneOfCell(int row, int col) {
  static const int kPlane[2][2] = {{0, 1}, {3, 2}};
  return kPlane[row & 1][col & 1];
}

// The expected output of a network that maps normalised value n of plane p
// to net(p, n): every raw pixel that lands in a plane is normalised,
// mapped, de-normalised and limited to white; the others keep the raw's
// value. The wide variant works on the transposed raw; pattern 2 crops one
// column of the working image on each side.
inline cv::Mat Expected(const cv::Mat& raw, const RawDenoiserConfig& c,
                        const std::function<double(int, double)>& net) {
  const bool transposed = c.processType == 1;
  const int dx = c.bayerPattern == 2 ? 1 : 0;
  const int workRows = transposed ? raw.cols : raw.rows;
  const int workCols = (transposed ? raw.rows : raw.cols) - 2 * dx;
  cv::Mat out = raw.clone();
  for (int r = 0; r < raw.rows; ++r)
    for (int col = 0; col < raw.cols; ++col) {
      const int wr = transposed ? col : r;
      const int wc = (transposed ? r : col) - dx;
      if (wc < 0 || wr >= workRows / 2 * 2 || wc >= workCols / 2 * 2) continue;
      const int p = PlaneOfCell(wr, wc);
      const double black = c.blackLevel[p], white = c.whiteLevel[p];
      const double n = std::max(raw.at<unsigned short>(r, col) - black, 0.0) / (white - black);
      const double v = std::min(net(p, n) * (white - black) + black, white);
      out.at<unsigned short>(r, col) = cv::saturate_cast<unsigned short>(v);
    }
  return out;
}

// A test name made of a case's words: letters and digits, each word capitalised.
inline std::string CaseName(const char* what) {
  std::string name;
  bool upper = true;
  for (const char* p = what; *p; ++p) {
    const char ch = *p;
    if (std::isalnum(static_cast<unsigned char>(ch))) {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

// The largest difference of two 16-bit raws.
inline double MaxDiff(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return 1e9;
  return cv::norm(a, b, cv::NORM_INF);
}

}  // namespace bva::denoiser::testing
