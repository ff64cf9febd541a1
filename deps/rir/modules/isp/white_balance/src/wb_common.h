// Helpers of the white-balance steps: the row-pair loop, the checks of a raw
// and the per-position and per-colour tables.
#pragma once

#include <chrono>
#include <cstdint>

#include <opencv2/core.hpp>

#include "isp/parallel.h"

namespace rir::isp::wb {

// fn(y) for every row, in parallel over pairs of rows (a last odd row on
// its own).
template <class Fn>
void forEachRowPair(int rows, const Fn& fn) {
  ParallelFor((rows + 1) / 2, [&](int64_t begin, int64_t end) {
    for (int64_t p = begin; p != end; ++p) {
      const int y = static_cast<int>(2 * p);
      fn(y);
      if (y + 1 < rows) fn(y + 1);
    }
  });
}
// fn(y) for every row in parallel.
template <class Fn>
void forEachRow(int rows, const Fn& fn) {
  ParallelFor(rows, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y != end; ++y) fn(static_cast<int>(y));
  });
}

// A non-empty CV_16UC1 raw of even width and height.
inline bool isEvenRaw(const cv::Mat& m) {
  return !m.empty() && m.dims == 2 && m.type() == CV_16UC1 && m.rows % 2 == 0 && m.cols % 2 == 0;
}

// The colour (0 red, 1 green, 2 blue) of position k.
inline int colourAt(uint32_t filter, int k) { return static_cast<int>((filter >> (2 * k)) & 3u); }

// Row loops with an AVX2 twin chosen at run time (the same IEEE operations,
// no contraction: the same bytes as the baseline loop).
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define COR_WB_ROW_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define COR_WB_ROW_LOOP
#endif

// Milliseconds since `start`.
inline long long elapsedMs(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace rir::isp::wb
