/*
 * Sharpens and re-contrasts 8-bit single-channel planes, and clips or restores 2 × 2 blocks of
 * 16-bit mosaics. The two plane filters check their input first, return early when their integer
 * strength rounds to nothing, and otherwise rewrite the plane in place, with rows in parallel.
 * Both use integer weights out of 128, 64 or 16. The block functions form a pair: the mask made
 * while clipping tells the restoring step which cells to copy back.
 */
#include "isp/detail.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <opencv2/imgproc.hpp>

#include "isp/guided_filter.h"
#include "isp/parallel.h"
#include "llog/llog.h"

namespace rir::isp {
namespace {

bool planeOk(const cv::Mat& plane, Status& status) {
  if (plane.empty() || plane.data == nullptr) {
    LLOG(VERBOSE) << "empty plane";
    status = Status(kInvalidParam);
    return false;
  }
  if (plane.type() != CV_8UC1) {
    LLOG(VERBOSE) << "only support 8UC1";
    status = Status(kInvalidParam);
    return false;
  }
  return true;
}

// Limits v to −1..1 before scaling, then truncates toward zero: 0.2 at scale 128 gives 25, and
// anything smaller than 1/128 in size gives 0.
int scaled(float v, float scale) { return static_cast<int>(std::clamp(v, -1.0f, 1.0f) * scale); }

}  // namespace

// Logistic curve over the gradient i, centred on the threshold, rounded to 0..128. With threshold
// 15, i = 15 gives 64 and i = 0 gives 3, so flat areas are hardly sharpened.
uint8_t SharpeningWeight(float threshold, int i) {
  const float e = std::exp((threshold - static_cast<float>(i)) * 0.25f);
  return static_cast<uint8_t>((1.0f / (e + 1.0f)) * 128.0f + 0.5f);
}

Status Sharpening(cv::Mat& plane, float amount, float threshold) {
  Status status;
  if (!planeOk(plane, status)) return status;
  // Read from a continuous copy as on entry; write the plane.
  const cv::Mat src = plane.clone();
  cv::Mat blurred;
  cv::GaussianBlur(src, blurred, cv::Size(11, 11), 0, 0, cv::BORDER_REFLECT_101);
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = SharpeningWeight(threshold, i);
  // Cap on the per-pixel weight: amount 0.8 gives 102 of 128, so even the strongest edge keeps
  // part of its original value.
  const int G = static_cast<int>(std::clamp(amount, 0.0f, 1.0f) * 128.0f);
  const int rows = src.rows, cols = src.cols;
  // The gradient reaches two pixels each way, so the outer two rows and columns keep their values,
  // and a plane with no more than 4 rows or columns has no pixel to change.
  if (rows <= 4 || cols <= 4 || G == 0) return status;
  ParallelFor(rows - 4, [&](int64_t begin, int64_t end) {
    for (int64_t yy = begin; yy < end; ++yy) {
      const int y = static_cast<int>(yy) + 2;
      const uint8_t* r0 = src.ptr<uint8_t>(y);
      const uint8_t *um = src.ptr<uint8_t>(y - 1), *dp = src.ptr<uint8_t>(y + 1);
      const uint8_t *um2 = src.ptr<uint8_t>(y - 2), *dp2 = src.ptr<uint8_t>(y + 2);
      const uint8_t* b = blurred.ptr<uint8_t>(y);
      uint8_t* out = plane.ptr<uint8_t>(y);
      for (int x = 2; x < cols - 2; ++x) {
        // Differences across the pixel at distances 1 and 2, vertical and horizontal. They come
        // from the unsharpened copy, so rows finished by other threads cannot influence them.
        const int d1 = um[x] - dp[x], d2 = um2[x] - dp2[x], d3 = r0[x - 2] - r0[x + 2], d4 = r0[x - 1] - r0[x + 1];
        const int gradient = static_cast<int>(std::sqrt(static_cast<double>(d1 * d1 + d2 * d2 + d3 * d3 + d4 * d4)));
        const int w = std::min<int>(G, table[std::min(gradient, 255)]);
        const int e = r0[x];
        // Unsharp mask, e + 0.6 · (e − blur), then mixed with e by w. With e = 100, blur 80 and w
        // = 64: u = 112 and v = (112 · 64 + 64 · 100) / 128 = 106.
        const int u = static_cast<int>(1.6f * static_cast<float>(e) - 0.6f * static_cast<float>(b[x]));
        const int v = (u * w + (128 - w) * e) / 128;
        out[x] = static_cast<uint8_t>(std::clamp(v, 0, 255));
      }
    }
  });
  return status;
}

Status LocalContrast(cv::Mat& plane, float strength, int32_t radius, float negativeGain, float positiveGain) {
  Status status;
  if (!planeOk(plane, status)) return status;
  const int S = scaled(strength, 128.0f), Kn = scaled(negativeGain, 16.0f), Kp = scaled(positiveGain, 16.0f);
  if (S == 0) return status;
  cv::Mat base(plane.size(), plane.type());
  // The plane serves as its own guide, giving an edge-preserving base. It goes into a separate
  // matrix because the loop below needs the original and the base together.
  GuidedFilter(plane, plane, base, radius, 0.05, 5, 255);
  ParallelFor(plane.rows, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      uint8_t* p = plane.ptr<uint8_t>(static_cast<int>(y));
      const uint8_t* q = base.ptr<uint8_t>(static_cast<int>(y));
      for (int x = 0; x < plane.cols; ++x) {
        const int g = p[x];
        // Detail against the base, scaled by strength. With g = 150, base 110 and S = 25, m is 40
        // · 25 / 128 = 7; a gain of 16 and t = 64 leave it at 7, so the pixel becomes 157.
        const int m = (g - q[x]) * S / 128;
        const int off = std::abs(g - 127);
        // Full effect within 64 levels of mid-grey, then a linear fade toward black and white. At
        // g = 255 the offset is 128 and t is 0, so white stays white.
        const int t = off < 64 ? 64 : 128 - off;
        const int k = m > 0 ? Kp : Kn;
        const int v = (m * k / 16) * t / 64;
        p[x] = static_cast<uint8_t>(std::clamp(g + v, 0, 255));
      }
    }
  });
  return status;
}

// A single sample above the limit sets its whole 2 × 2 cell to the limit, so the four colour
// positions clip together. A sample equal to the limit does not trigger this. The mask has one
// entry per cell, and an odd last row or column is left alone.
cv::Mat ClipHighlightBlocks(cv::Mat& plane, uint16_t limit) {
  cv::Mat mask = cv::Mat::zeros(plane.rows / 2, plane.cols / 2, CV_8UC1);
  for (int i = 0; i < mask.rows; ++i) {
    uint16_t* a = plane.ptr<uint16_t>(2 * i);
    uint16_t* b = plane.ptr<uint16_t>(2 * i + 1);
    for (int j = 0; j < mask.cols; ++j) {
      uint16_t* v[4] = {a + 2 * j, a + 2 * j + 1, b + 2 * j, b + 2 * j + 1};
      if (*v[0] > limit || *v[1] > limit || *v[2] > limit || *v[3] > limit) {
        for (uint16_t* e : v) *e = limit;
        mask.at<uint8_t>(i, j) = 1;
      }
    }
  }
  return mask;
}

// Copies back the cells marked 1 in the mask. Target and source must be 16-bit single-channel and
// cover at least twice the mask's rows and columns, since no size is checked here.
void RestoreHighlightBlocks(cv::Mat& target, const cv::Mat& source, const cv::Mat& mask) {
  for (int i = 0; i < mask.rows; ++i) {
    for (int j = 0; j < mask.cols; ++j) {
      if (mask.at<uint8_t>(i, j) == 0) continue;
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx)
          target.at<uint16_t>(2 * i + dy, 2 * j + dx) = source.at<uint16_t>(2 * i + dy, 2 * j + dx);
      }
    }
  }
}

}  // namespace rir::isp
