/*
 * Builds and edits float weight maps, one independent value per pixel, through a shared parallel
 * loop over the flat pixel index. WellExposednessWeight creates or clears the map, so it runs
 * first; the other two change an existing map in place. Their order matters: the highlight bias
 * adds, so applied after the clipping it would lift zeroed pixels again.
 */
#include "isp/exposure_weight.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "isp/parallel.h"
#include "llog/llog.h"

namespace rir {
namespace {

// The loops run over the flat pixel index: every pixel is independent.
template <class Body>
void forEachPixel(int64_t n, const Body& body) {
  // Ranges may run at the same time, so body must write nothing but its own pixel.
  isp::ParallelFor(n, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i != end; ++i) body(i);
  });
}

bool isWeightMap(const cv::Mat& m, int64_t pixels) {
  // Continuity is what makes the flat index valid, as row padding would shift later rows.
  return m.type() == CV_32FC1 && m.isContinuous() && m.dims == 2 && static_cast<int64_t>(m.total()) == pixels;
}

bool isByteImage(const cv::Mat& m, int minChannels, int maxChannels) {
  return m.depth() == CV_8U && m.isContinuous() && m.dims == 2 && m.channels() >= minChannels &&
         m.channels() <= maxChannels;
}

}  // namespace

void WellExposednessWeight(const cv::Mat& src, cv::Mat& weight, float centre) {
  // An empty source is no error: it yields an empty map.
  if (src.empty()) {
    weight.create(0, 0, CV_32FC1);
    return;
  }
  if (!isByteImage(src, 3, CV_CN_MAX)) {
    LLOG(ERROR) << "WellExposednessWeight: the source must be a continuous 8-bit image of 3 or more channels (type "
                << src.type() << (src.isContinuous() ? "" : ", not continuous") << ")";
    return;
  }
  if (!(weight.dims == 2 && weight.rows == src.rows && weight.cols == src.cols && weight.type() == CV_32FC1 &&
        weight.data != nullptr && weight.isContinuous())) {
    weight.create(src.rows, src.cols, CV_32FC1);
  }
  weight.setTo(0);

  std::array<float, 256> table;
  // The truncated mean is an integer from 0 to 255, so 256 entries replace a pow per pixel. With
  // centre 128, mean 200 gives 72² / 5202 = 0.997 and a weight of about 94.
  for (int v = 0; v < 256; ++v) {
    const float d = static_cast<float>(v) - centre;
    const float e = d * d / -5202.0f;
    table[v] = std::pow(2.71828f, e) * 255.0f;
  }

  const int64_t n = static_cast<int64_t>(src.rows) * src.cols;
  if (n <= 0) return;
  // Channels past the third are stepped over, not weighed.
  const int stride = src.channels();
  const uint8_t* s = src.ptr<uint8_t>();
  float* w = weight.ptr<float>();
  forEachPixel(n, [&](int64_t i) {
    const uint8_t* p = s + i * stride;
    const int b = p[0], g = p[1], r = p[2];
    const int spread = std::max({b, g, r}) - std::min({b, g, r});
    const int mean = (b + g + r) / 3;
    w[i] = static_cast<float>(spread) + table[mean];
  });
}

void AddHighlightRolloffBias(const cv::Mat& grey, cv::Mat& weight) {
  // The count comes from the map, so an empty map returns without a log line.
  const int64_t n = static_cast<int64_t>(weight.rows) * weight.cols;
  if (n <= 0) return;
  if (!isWeightMap(weight, n) || !isByteImage(grey, 1, 1) || static_cast<int64_t>(grey.total()) != n) {
    LLOG(ERROR) << "AddHighlightRolloffBias: needs a continuous one-channel 8-bit grey image and a CV_32FC1 map "
                   "of the same pixel count";
    return;
  }
  const uint8_t* g = grey.ptr<uint8_t>();
  float* w = weight.ptr<float>();
  forEachPixel(n, [&](int64_t i) {
    const int v = g[i];
    // The ramp meets the plateau: 28 x 25 / 28 = 25 at 227, then 12.5 at 241.
    w[i] += v <= 227 ? 25.0f : static_cast<float>(255 - v) * 25.0f / 28.0f;
  });
}

void ZeroClippedWeight(const cv::Mat& src, cv::Mat& weight) {
  const int64_t n = static_cast<int64_t>(weight.rows) * weight.cols;
  if (n <= 0) return;
  if (!isWeightMap(weight, n) || !isByteImage(src, 3, 3) || static_cast<int64_t>(src.total()) != n) {
    LLOG(ERROR) << "ZeroClippedWeight: needs a continuous three-channel 8-bit image and a CV_32FC1 map of the "
                   "same pixel count";
    return;
  }
  const uint8_t* s = src.ptr<uint8_t>();
  float* w = weight.ptr<float>();
  forEachPixel(n, [&](int64_t i) {
    const uint8_t* p = s + 3 * i;
    // One clipped channel is enough, since the colour is then unreliable.
    if (p[0] >= 254 || p[1] >= 254 || p[2] >= 254) w[i] = 0.0f;
  });
}

}  // namespace rir
