#include "frame_interp/flow_inversion.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include <opencv2/core/utility.hpp>

#include "llog/llog.h"

namespace rir {

namespace {

// Keeps the larger raster index: the later source in raster order wins,
// whichever thread splats first.
inline void keepLater(int32_t& slot, int32_t index) {
  std::atomic_ref<int32_t> a(slot);
  int32_t cur = a.load(std::memory_order_relaxed);
  while (cur < index && !a.compare_exchange_weak(cur, index, std::memory_order_relaxed)) {
  }
}

inline bool valid(float x) { return x >= 0.0f; }

}  // namespace

void FlowInverter::invert(const cv::Mat& flow, double factor, cv::Mat& mapX, cv::Mat& mapY) {
  CHECK(flow.type() == CV_32FC2);
  const int R = flow.rows, C = flow.cols;
  CHECK(static_cast<int64_t>(R) * C < INT32_MAX);
  winner_.create(R, C, CV_32SC1);
  below_.create(R, C, CV_32SC1);
  mapX.create(R, C, CV_32FC1);
  mapY.create(R, C, CV_32FC1);
  holes_.assign(R, 0);
  if (R == 0 || C == 0) return;

  // Splat.
  cv::parallel_for_(cv::Range(0, R), [&](const cv::Range& rows) {
    for (int o = rows.start; o < rows.end; ++o) std::fill_n(winner_.ptr<int32_t>(o), C, -1);
  });
  int32_t* const winner = winner_.ptr<int32_t>(0);
  const size_t winnerStep = winner_.step1();
  cv::parallel_for_(cv::Range(0, R), [&](const cv::Range& rows) {
    for (int o = rows.start; o < rows.end; ++o) {
      const cv::Vec2f* f = flow.ptr<cv::Vec2f>(o);
      for (int c = 0; c < C; ++c) {
        const float fx = static_cast<float>(f[c][0] * factor);
        const float fy = static_cast<float>(f[c][1] * factor);
        const float tx = static_cast<float>(c) + fx + 0.5f;
        const float ty = static_cast<float>(o) + fy + 0.5f;
        // Truncation toward zero lands inside exactly for sums in (−1, size).
        if (!(tx > -1.0f && tx < static_cast<float>(C) && ty > -1.0f &&
              ty < static_cast<float>(R))) {
          continue;
        }
        const int x = static_cast<int>(tx), y = static_cast<int>(ty);
        keepLater(winner[y * winnerStep + x], o * C + c);
      }
    }
  });
  // Maps from the winners; holes per row.
  cv::parallel_for_(cv::Range(0, R), [&](const cv::Range& rows) {
    for (int r = rows.start; r < rows.end; ++r) {
      const int32_t* w = winner_.ptr<int32_t>(r);
      float* X = mapX.ptr<float>(r);
      float* Y = mapY.ptr<float>(r);
      int holes = 0;
      for (int c = 0; c < C; ++c) {
        if (w[c] >= 0) {
          X[c] = static_cast<float>(w[c] % C);
          Y[c] = static_cast<float>(w[c] / C);
        } else {
          X[c] = Y[c] = -1.0f;
          ++holes;
        }
      }
      holes_[r] = holes;
    }
  });
  // First valid row at or below each pixel, from the splat alone: rows below
  // the one being filled are not filled yet.
  constexpr int kBlock = 256;
  cv::parallel_for_(cv::Range(0, (C + kBlock - 1) / kBlock), [&](const cv::Range& blocks) {
    const int c0 = blocks.start * kBlock, c1 = std::min(C, blocks.end * kBlock);
    for (int r = R - 1; r >= 0; --r) {
      const float* X = mapX.ptr<float>(r);
      int32_t* b = below_.ptr<int32_t>(r);
      const int32_t* next = r + 1 < R ? below_.ptr<int32_t>(r + 1) : nullptr;
      for (int c = c0; c < c1; ++c) b[c] = valid(X[c]) || !next ? r : next[c];
    }
  });

  // Fill in raster order. Above a row without holes every column's nearest
  // valid row is that row, which `lastFullRow` records without touching
  // `above_`.
  above_.assign(C, -1);
  right_.resize(C);
  int lastFullRow = -1;
  for (int r = 0; r < R; ++r) {
    if (holes_[r] == 0) {
      lastFullRow = r;
      continue;
    }
    float* X = mapX.ptr<float>(r);
    float* Y = mapY.ptr<float>(r);
    // Columns right of the one being filled are not filled yet.
    right_[C - 1] = C - 1;
    for (int c = C - 2; c >= 0; --c) right_[c] = valid(X[c]) ? c : right_[c + 1];
    const int32_t* belowNext = r + 1 < R ? below_.ptr<int32_t>(r + 1) : nullptr;
    int lastValidCol = -1;
    for (int c = 0; c < C; ++c) {
      if (!valid(X[c])) {
        const int a = std::max(lastValidCol, 0);
        const int b = c + 1 < C ? right_[c + 1] : C - 1;
        const int j = std::max({above_[c], lastFullRow, 0});
        const int k = belowNext ? belowNext[c] : R - 1;
        const bool rowPair = b != a, colPair = k != j;
        float d = 0.0f, e = 0.0f;
        if (rowPair) d = static_cast<float>(c - a) / static_cast<float>(b - a);
        if (colPair) e = static_cast<float>(r - j) / static_cast<float>(k - j);
        auto fill = [&](cv::Mat& map, float own) -> float {
          const float* row = map.ptr<float>(r);
          const float colEst =
              colPair ? e * map.ptr<float>(k)[c] + (1.0f - e) * map.ptr<float>(j)[c] : 0.0f;
          const float rowEst = rowPair ? d * row[b] + (1.0f - d) * row[a] : 0.0f;
          if (rowPair && colPair) {
            return d + e > 0.0f ? (colEst * d + rowEst * e) / (e + d) : own;
          }
          if (rowPair) return rowEst;
          if (colPair) return colEst;
          return own;
        };
        X[c] = fill(mapX, static_cast<float>(c));
        Y[c] = fill(mapY, static_cast<float>(r));
      }
      if (valid(X[c])) {
        lastValidCol = c;
        above_[c] = r;
      }
    }
  }
}

}  // namespace rir
