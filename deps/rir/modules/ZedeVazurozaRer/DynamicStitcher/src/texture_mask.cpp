// Texture mask and per-cell counts of the dynamic stitcher.
#include "dynamic_stitcher/texture_mask.h"

#include <opencv2/imgproc.hpp>

#include <cstdint>

namespace cor {

void textureMask(const cv::Mat& gx, const cv::Mat& gy, const cv::Mat& unblurred,
                 const cv::Mat& blurred, cv::Mat& mask) {
  CV_Assert(gx.type() == CV_8UC1 && gy.type() == CV_8UC1 && unblurred.type() == CV_8UC1 &&
            blurred.type() == CV_8UC1 && gx.size() == blurred.size() &&
            gy.size() == blurred.size() && unblurred.size() == blurred.size());
  mask.create(blurred.size(), CV_8UC1);
  const int W = blurred.cols;
  for (int y = 0; y < blurred.rows; ++y) {
    const uint8_t* x1 = gx.ptr<uint8_t>(y);
    const uint8_t* y1 = gy.ptr<uint8_t>(y);
    const uint8_t* u = unblurred.ptr<uint8_t>(y);
    const uint8_t* b = blurred.ptr<uint8_t>(y);
    uint8_t* m = mask.ptr<uint8_t>(y);
    for (int x = 0; x < W; ++x) {
      const int d = u[x] > b[x] ? u[x] - b[x] : b[x] - u[x];
      m[x] = (x1[x] > 10) | (y1[x] > 10) | (d > 8) ? 255 : 0;
    }
  }
}

void textureMaskReference(cv::Mat& gx, cv::Mat& gy, const cv::Mat& unblurred,
                          const cv::Mat& blurred, cv::Mat& mask) {
  cv::Mat edges;
  cv::convertScaleAbs(gx, gx, 1, 0);
  cv::convertScaleAbs(gy, gy, 1, 0);
  cv::threshold(gx, gx, 10, 255, cv::THRESH_BINARY);
  cv::threshold(gy, gy, 10, 255, cv::THRESH_BINARY);
  cv::bitwise_or(gx, gy, edges);
  cv::absdiff(unblurred, blurred, mask);
  cv::threshold(mask, mask, 8, 255, cv::THRESH_BINARY);
  cv::bitwise_or(mask, edges, mask);
}

void countMaskCells(const cv::Mat& mask, const std::vector<std::vector<cv::Rect>>& cells,
                    std::vector<std::vector<float>>& counts) {
  CV_Assert(mask.type() == CV_8UC1);
  const int W = mask.cols, H = mask.rows;
  // sum(y, x): set pixels above row y and left of column x.
  std::vector<int32_t> sum(static_cast<size_t>(H + 1) * static_cast<size_t>(W + 1), 0);
  const size_t stride = static_cast<size_t>(W + 1);
  for (int y = 0; y < H; ++y) {
    const uint8_t* m = mask.ptr<uint8_t>(y);
    const int32_t* up = sum.data() + static_cast<size_t>(y) * stride;
    int32_t* out = sum.data() + static_cast<size_t>(y + 1) * stride;
    int32_t rowSum = 0;
    for (int x = 0; x < W; ++x) {
      rowSum += m[x] != 0 ? 1 : 0;
      out[x + 1] = up[x + 1] + rowSum;
    }
  }
  const cv::Rect band(0, 0, W, H);
  counts.assign(cells.size(), {});
  for (size_t r = 0; r < cells.size(); ++r) {
    counts[r].assign(cells[r].size(), 0.f);
    for (size_t j = 0; j < cells[r].size(); ++j) {
      const cv::Rect c = cells[r][j] & band;
      if (c.empty()) continue;
      const int32_t* top = sum.data() + static_cast<size_t>(c.y) * stride;
      const int32_t* bottom = sum.data() + static_cast<size_t>(c.y + c.height) * stride;
      const int32_t n = bottom[c.x + c.width] - bottom[c.x] - top[c.x + c.width] + top[c.x];
      counts[r][j] = static_cast<float>(n);
    }
  }
}

void countMaskCellsReference(const cv::Mat& mask, const std::vector<std::vector<cv::Rect>>& cells,
                             std::vector<std::vector<float>>& counts) {
  const cv::Rect band(0, 0, mask.cols, mask.rows);
  counts.assign(cells.size(), {});
  for (size_t r = 0; r < cells.size(); ++r) {
    counts[r].assign(cells[r].size(), 0.f);
    for (size_t j = 0; j < cells[r].size(); ++j)
      counts[r][j] = static_cast<float>(cv::countNonZero(mask(cells[r][j] & band)));
  }
}

}  // namespace cor
