/*
 * Fills a lookup grid in one pass, row by row; the vertical coordinate is fixed per row and the
 * horizontal one computed per cell.
 */
#include "scale_map.h"

#include <algorithm>
#include <cmath>

namespace rir::isp {

Status MakeScaleMap(int32_t a, int32_t b, int32_t c, int32_t d, cv::Mat& map) {
  if (map.empty() || map.type() != CV_32FC2) return Status(-10);
  const double l = std::min((d + d * 0.015 * 8) / b, (c + c * 0.015 * 8) / a);
  const double o = a * l, g = b * l;
  const double t = (o - c) / 2, u = (g - d) / 2;
  const int rows = map.rows, cols = map.cols;
  const double sx = double(c) / cols, sy = double(d) / rows;
  for (int i = 0; i < rows; i++) {
    const double ny = (i - rows / 2.0) / (rows / 2.0);
    const double y = (ny * std::abs(ny) + 1) * u + (i - rows / 2.0) * sy + d / 2.0 + 0.5;
    auto* row = map.ptr<cv::Vec2f>(i);
    for (int k = 0; k < cols; k++) {
      const double nx = (k - cols / 2.0) / (cols / 2.0);
      // The signed square makes the first term run from 0 at the left edge through t at the centre
      // towards 2t at the right, so the overhang is taken up mostly near the edges.
      const double x = (nx * std::abs(nx) + 1) * t + (k - cols / 2.0) * sx + c / 2.0 + 0.5;
      if (x > 0 && x < o && y > 0 && y < g) {
        row[k] = cv::Vec2f(float((x - o / 2) / l + a / 2.0), float((y - g / 2) / l + b / 2.0));
      } else {
        row[k] = cv::Vec2f(0.0f, 0.0f);
      }
    }
  }
  return Status(0);
}

}  // namespace rir::isp
