#include "steadix/warp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "maps/row_bands.h"
#include "steadix/worker_pool.h"

namespace steadix {
namespace {

constexpr const char* kFunction = "steadix::remap";
// More bands than workers: rows inside and outside the lens cost differently.
constexpr int kRemapBands = 16;

// Where each destination column reads the map: cell column and fraction.
struct ColumnTable {
  std::vector<int> cell;
  std::vector<float> frac;
};

ColumnTable MakeColumns(int dstCols, int mapCols) {
  ColumnTable t;
  t.cell.resize(dstCols);
  t.frac.resize(dstCols);
  const double scale = static_cast<double>(mapCols - 1) / dstCols;
  for (int j = 0; j < dstCols; ++j) {
    const double x = scale * j;
    const double c = std::floor(x);
    t.cell[j] = static_cast<int>(c);
    t.frac[j] = static_cast<float>(x - c);
  }
  return t;
}

inline uint8_t ToByte(float v) {
  v = std::min(std::max(v, 0.0f), 255.0f);
  return static_cast<uint8_t>(static_cast<int>(v));
}

// One variant: kSrcCn source channels, kMapCn map channels (3: with weight),
// kDstCn destination channels (4: with alpha).
template <int kSrcCn, int kMapCn, int kDstCn>
void RemapRows(const cv::Mat& src, const cv::Mat& map, cv::Mat& dst, const ColumnTable& columns,
               int first, int end) {
  const double rowScale = static_cast<double>(map.rows - 1) / dst.rows;
  const float boundU = static_cast<float>(1.0 - 1.0 / (src.cols - 0.5));
  const float boundV = static_cast<float>(1.0 - 1.0 / (src.rows - 0.5));
  const float fcols = static_cast<float>(src.cols);
  const float frows = static_cast<float>(src.rows);
  const int lastX0 = src.cols - 2;
  const int lastY0 = src.rows - 2;
  const size_t srcStep = src.step[0];
  for (int i = first; i < end; ++i) {
    const double y = rowScale * i;
    const double r = std::floor(y);
    const float fy = static_cast<float>(y - r);
    const float gy = 1.0f - fy;
    const float* m0 = map.ptr<float>(static_cast<int>(r));
    const float* m1 = map.ptr<float>(static_cast<int>(r) + 1);
    uint8_t* out = dst.ptr<uint8_t>(i);
    for (int j = 0; j < dst.cols; ++j, out += kDstCn) {
      const int c = columns.cell[j] * kMapCn;
      const float fx = columns.frac[j];
      const float gx = 1.0f - fx;
      float p[kMapCn];
      for (int k = 0; k < kMapCn; ++k) {
        p[k] = (gx * m0[c + k] + fx * m0[c + kMapCn + k]) * gy +
               (gx * m1[c + k] + fx * m1[c + kMapCn + k]) * fy;
      }
      bool valid = p[0] >= 0.0f && p[1] >= 0.0f && p[0] < boundU && p[1] < boundV;
      if constexpr (kMapCn == 3) valid = valid && p[2] > 0.0f;
      if (!valid) {
        for (int k = 0; k < kDstCn; ++k) out[k] = 0;
        continue;
      }
      const float X = fcols * p[0];
      const float Y = frows * p[1];
      // The bounds keep X0 + 1 and Y0 + 1 inside; the clamps only guard the
      // last rounding step (a weight of 1 on the far pixel gives the same value).
      const int X0 = std::min(static_cast<int>(X), lastX0);
      const int Y0 = std::min(static_cast<int>(Y), lastY0);
      const float ax = X - static_cast<float>(X0);
      const float ay = Y - static_cast<float>(Y0);
      const float bx = 1.0f - ax;
      const float by = 1.0f - ay;
      const uint8_t* s0 = src.data + static_cast<size_t>(Y0) * srcStep + static_cast<size_t>(X0) * kSrcCn;
      const uint8_t* s1 = s0 + srcStep;
      for (int k = 0; k < 3; ++k) {
        const float v = (bx * s0[k] + ax * s0[kSrcCn + k]) * by + (bx * s1[k] + ax * s1[kSrcCn + k]) * ay;
        out[k] = ToByte(v);
      }
      if constexpr (kDstCn == 4) {
        if constexpr (kMapCn == 3) {
          out[3] = ToByte(p[2] * 255.0f);
        } else {
          out[3] = 255;
        }
      }
    }
  }
}

template <int kSrcCn, int kMapCn, int kDstCn>
void RemapBanded(const cv::Mat& src, const cv::Mat& map, cv::Mat& dst) {
  const ColumnTable columns = MakeColumns(dst.cols, map.cols);
  cor::runRowBandsOnPool(SteadixPool(), cor::RowSplit::Ceiling, kRemapBands, dst.rows,
                         [&](int first, int end) {
                           RemapRows<kSrcCn, kMapCn, kDstCn>(src, map, dst, columns, first, end);
                         });
}

}  // namespace

void remap(cv::InputArray srcArray, cv::OutputArray dstArray, cv::InputArray mapArray) {
  const cv::Mat src = srcArray.getMat();
  const cv::Mat map = mapArray.getMat();
  const int st = src.type();
  const int mt = map.type();
  int dstType = -1;
  if ((st == CV_8UC3 || st == CV_8UC4) && mt == CV_32FC3) dstType = CV_8UC4;
  if (st == CV_8UC4 && mt == CV_32FC2) dstType = CV_8UC4;
  if (st == CV_8UC3 && mt == CV_32FC2) dstType = CV_8UC3;
  if (dstType < 0) cv::error(cv::Error::BadNumChannels, "Not supported channel", kFunction, __FILE__, __LINE__);
  if (map.rows < 2 || map.cols < 2) {
    cv::error(cv::Error::StsBadSize, "the map must have at least 2 x 2 elements", kFunction, __FILE__, __LINE__);
  }
  if (src.empty()) cv::error(cv::Error::StsBadSize, "empty source", kFunction, __FILE__, __LINE__);
  if (dstArray.empty()) {
    dstArray.create(map.rows, map.cols, dstType);
  } else if (dstArray.type() != dstType) {
    cv::error(cv::Error::StsUnmatchedFormats, "the destination does not have the variant's type",
              kFunction, __FILE__, __LINE__);
  }
  cv::Mat dst = dstArray.getMat();
  if (st == CV_8UC3 && mt == CV_32FC3) RemapBanded<3, 3, 4>(src, map, dst);
  if (st == CV_8UC4 && mt == CV_32FC3) RemapBanded<4, 3, 4>(src, map, dst);
  if (st == CV_8UC4 && mt == CV_32FC2) RemapBanded<4, 2, 4>(src, map, dst);
  if (st == CV_8UC3 && mt == CV_32FC2) RemapBanded<3, 2, 3>(src, map, dst);
}

}  // namespace steadix
