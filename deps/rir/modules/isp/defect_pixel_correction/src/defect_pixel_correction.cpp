#include "isp/defect_pixel_correction.h"

#include <algorithm>
#include <cstdint>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "llog/llog.h"

namespace rir::isp {

namespace {

// Largest and second-largest, smallest and second-smallest of values seen.
struct TopTwo {
  int max1 = -1, max2 = -1, min1 = 1 << 17, min2 = 1 << 17;
  void add(int v) {
    if (v > max1) {
      max2 = max1;
      max1 = v;
    } else if (v > max2) {
      max2 = v;
    }
    if (v < min1) {
      min2 = min1;
      min1 = v;
    } else if (v < min2) {
      min2 = v;
    }
  }
};

inline int halfSum(int a, int b) { return a / 2 + b / 2; }

void correctRow(cv::Mat& img, int y, int strength) {
  const int W = img.cols;
  const uint16_t* up = img.ptr<uint16_t>(y - 2);
  const uint16_t* down = img.ptr<uint16_t>(y + 2);
  uint16_t* row = img.ptr<uint16_t>(y);
  for (int x = 2; x < W - 2; ++x) {
    const int nw = up[x - 2], n = up[x], ne = up[x + 2];
    const int w = row[x - 2], e = row[x + 2];
    const int sw = down[x - 2], s = down[x], se = down[x + 2];
    TopTwo t;
    for (int v : {nw, n, ne, w, e, sw, s, se}) t.add(v);
    const int sum = nw + n + ne + w + e + sw + s + se;
    const int mean6 = static_cast<int>(static_cast<unsigned>(sum - t.max1 - t.min1) / 6u);
    const int spread = static_cast<uint16_t>(std::max(t.max2 - t.min2, (t.max2 - t.min1) / 3));
    const int c = row[x];
    const bool hot = c > mean6 + spread * strength;
    const bool cold = !hot && c < mean6 - spread * strength;
    if (!hot && !cold) continue;
    TopTwo pairs;
    for (int v : {halfSum(w, e), halfSum(n, s), halfSum(sw, ne), halfSum(se, nw)}) pairs.add(v);
    int value;
    if (hot) {
      const int candidate = pairs.max1 > pairs.max2 ? pairs.max1 : t.max2;
      value = candidate <= mean6 + spread ? candidate : t.max2;
    } else {
      const int candidate = pairs.min1 < pairs.min2 ? pairs.min1 : t.min2;
      value = candidate >= mean6 - spread ? candidate : t.min2;
    }
    row[x] = static_cast<uint16_t>(value);
  }
}

void correctHost(cv::Mat& img, int strength) {
  const int H = img.rows, W = img.cols;
  if (H <= 4 || W <= 4) return;
  for (int pass = 0; pass < 2; ++pass) {
    tbb::parallel_for(tbb::blocked_range<int>(2, H - 2, 1), [&](const tbb::blocked_range<int>& r) {
      for (int y = r.begin(); y < r.end(); ++y) {
        if (((y & 3) >= 2) == (pass == 1)) correctRow(img, y, strength);
      }
    });
  }
}

}  // namespace

Status DefectPixelCorrection(cv::InputOutputArray raw, int strength) {
  const auto kind = raw.kind();
  if (kind == cv::_InputArray::MAT) {
    cv::Mat& img = raw.getMatRef();
    if (img.type() != CV_16UC1 || !img.isContinuous()) {
      LLOG(VERBOSE) << "data type not supported";
      return Status(kUnsupport);
    }
    correctHost(img, strength);
    return Status(kOk);
  }
  if (kind == cv::_InputArray::UMAT) {
    if (raw.type() != CV_16UC1 || !raw.isContinuous()) {
      LLOG(VERBOSE) << "data type not supported";
      return Status(kUnsupport);
    }
    cv::Mat host;
    raw.copyTo(host);
    correctHost(host, strength);
    host.copyTo(raw);
    return Status(kOk);
  }
  // Other kinds (a CUDA matrix has no path in this build) are left alone.
  return Status(kOk);
}

}  // namespace rir::isp
