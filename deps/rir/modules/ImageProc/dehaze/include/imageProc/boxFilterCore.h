// The box-filter core of the guided filters: window sums of several float
// quantities per pixel in one pass, so that a filter needing many box means
// (the colour guided filter takes thirteen) reads its images once instead of
// once per mean.
//
// fill(y, row) writes the K quantities of every pixel of image row y
// (0 <= y < rows) into row[x * K + k]; emit(y, sums) receives the sums over
// the (2r + 1) × (2r + 1) window centred on every pixel of row y, in the
// same layout. Rows and columns beyond the image follow `border`
// (cv::BORDER_REPLICATE or cv::BORDER_REFLECT_101). Row bands run in
// parallel (cv::parallel_for_), each with its own column sums, so emit is
// called from several threads, each row once.
#pragma once

#include <algorithm>
#include <vector>

#include <opencv2/core.hpp>

namespace rir::imageProc {

template <int K, class Fill, class Emit>
void boxSums(int rows, int cols, int r, int border, const Fill& fill, const Emit& emit) {
  if (rows <= 0 || cols <= 0) return;
  // A band starts its column sums afresh from 2r + 1 rows: bands of at
  // least that height keep the start-up under half of the work, and a fresh
  // start bounds the float drift of the running sums.
  const int band = std::max(32, 2 * r + 1);
  const int bands = (rows + band - 1) / band;
  const int wide = cols + 2 * r;
  std::vector<int> columnOf(wide);
  for (int j = 0; j < wide; ++j) columnOf[j] = cv::borderInterpolate(j - r, cols, border);
  cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range& range) {
    std::vector<float> column(static_cast<size_t>(cols) * K), row(static_cast<size_t>(cols) * K),
        sums(static_cast<size_t>(cols) * K);
    const size_t n = column.size();
    auto add = [&](int y, float sign) {
      fill(cv::borderInterpolate(y, rows, border), row.data());
      float* c = column.data();
      const float* v = row.data();
      if (sign > 0) {
        for (size_t i = 0; i < n; ++i) c[i] += v[i];
      } else {
        for (size_t i = 0; i < n; ++i) c[i] -= v[i];
      }
    };
    for (int b = range.start; b < range.end; ++b) {
      const int y0 = b * band, y1 = std::min(rows, y0 + band);
      std::fill(column.begin(), column.end(), 0.0f);
      for (int y = y0 - r; y <= y0 + r; ++y) add(y, 1.0f);
      for (int y = y0; y < y1; ++y) {
        if (y > y0) {
          add(y + r, 1.0f);
          add(y - r - 1, -1.0f);
        }
        double s[K] = {};
        for (int j = 0; j <= 2 * r; ++j) {
          const float* c = &column[static_cast<size_t>(columnOf[j]) * K];
          for (int k = 0; k < K; ++k) s[k] += c[k];
        }
        float* out = sums.data();
        for (int k = 0; k < K; ++k) out[k] = static_cast<float>(s[k]);
        for (int x = 1; x < cols; ++x) {
          const float* in = &column[static_cast<size_t>(columnOf[x + 2 * r]) * K];
          const float* gone = &column[static_cast<size_t>(columnOf[x - 1]) * K];
          float* o = out + static_cast<size_t>(x) * K;
          for (int k = 0; k < K; ++k) {
            s[k] += static_cast<double>(in[k]) - gone[k];
            o[k] = static_cast<float>(s[k]);
          }
        }
        emit(y, static_cast<const float*>(sums.data()));
      }
    }
  });
}

}  // namespace rir::imageProc
