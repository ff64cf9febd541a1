/*
 * Finds photosites that stand out from their eight same-colour neighbours and replaces them. Each
 * path runs gather for the statistics; classify or a caller's mask then names the kind, and
 * replacement picks the new value. The strength form works in place and so orders its rows in two
 * passes, while the mask form reads from a copy and needs one. Images of four or fewer rows or
 * columns have no inner photosites and pass through unchanged.
 */
#include "isp/defect_pixel_correction.h"

#include <algorithm>
#include <cstdint>

#include "isp/parallel.h"
#include "llog/llog.h"

namespace rir::isp {

namespace {

// Largest and second-largest, smallest and second-smallest of values seen.
struct TopTwo {
  // The starting values lie outside the 16-bit range, so the first sample replaces both max1 and
  // min1.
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

// Each half is truncated on its own: 3 and 5 give 1 + 2 = 3.
inline int halfSum(int a, int b) { return a / 2 + b / 2; }

// The eight same-colour neighbours of (x, row) and their statistics.
struct Neighbours {
  int nw, n, ne, w, e, sw, s, se;
  TopTwo t;
  int mean6, spread;
};

// Reads two columns to either side, so x must stay within 2 to width - 3.
Neighbours gather(const uint16_t* up, const uint16_t* row, const uint16_t* down, int x) {
  Neighbours nb{up[x - 2], up[x], up[x + 2], row[x - 2], row[x + 2],
                down[x - 2], down[x], down[x + 2], {}, 0, 0};
  for (int v : {nb.nw, nb.n, nb.ne, nb.w, nb.e, nb.sw, nb.s, nb.se}) nb.t.add(v);
  const int sum = nb.nw + nb.n + nb.ne + nb.w + nb.e + nb.sw + nb.s + nb.se;
  // Leaving out one largest and one smallest value keeps a single bad neighbour from shifting the
  // mean. Neighbours 100 to 106 and 400 sum to 1121; without 400 and 100 that is 621, so mean6 is
  // 103.
  nb.mean6 = static_cast<int>(static_cast<unsigned>(sum - nb.t.max1 - nb.t.min1) / 6u);
  // max1 is not used, so one hot neighbour does not widen the spread. In the same example it is
  // max(106 - 101, (106 - 100) / 3) = 5.
  nb.spread = static_cast<uint16_t>(std::max(nb.t.max2 - nb.t.min2, (nb.t.max2 - nb.t.min1) / 3));
  return nb;
}

constexpr uint8_t kNormal = 0, kHot = 1, kCold = 2;

// With mean6 = 103, spread = 5 and strength 3, values above 118 are hot and values below 88 cold.
// In a flat neighbourhood the spread is 0, so a difference of 1 is enough.
uint8_t classify(const Neighbours& nb, int c, int strength) {
  if (c > nb.mean6 + nb.spread * strength) return kHot;
  if (c < nb.mean6 - nb.spread * strength) return kCold;
  return kNormal;
}

// The value that replaces a hot or cold photosite.
uint16_t replacement(const Neighbours& nb, uint8_t kind) {
  TopTwo pairs;
  for (int v : {halfSum(nb.w, nb.e), halfSum(nb.n, nb.s), halfSum(nb.sw, nb.ne),
                halfSum(nb.se, nb.nw)}) {
    pairs.add(v);
  }
  int value;
  if (kind == kHot) {
    // Takes the largest opposite-pair mean, unless the top two tie. It must not exceed mean6 +
    // spread: if 400 faces 100, their mean of 250 is above 108, so the second-largest neighbour,
    // 106, is used. The cold branch mirrors this.
    const int candidate = pairs.max1 > pairs.max2 ? pairs.max1 : nb.t.max2;
    value = candidate <= nb.mean6 + nb.spread ? candidate : nb.t.max2;
  } else {
    const int candidate = pairs.min1 < pairs.min2 ? pairs.min1 : nb.t.min2;
    value = candidate >= nb.mean6 - nb.spread ? candidate : nb.t.min2;
  }
  return static_cast<uint16_t>(value);
}

void correctRow(cv::Mat& img, int y, int strength) {
  const uint16_t* up = img.ptr<uint16_t>(y - 2);
  const uint16_t* down = img.ptr<uint16_t>(y + 2);
  uint16_t* row = img.ptr<uint16_t>(y);
  for (int x = 2; x < img.cols - 2; ++x) {
    const Neighbours nb = gather(up, row, down, x);
    const uint8_t kind = classify(nb, row[x], strength);
    if (kind != kNormal) row[x] = replacement(nb, kind);
  }
}

// fn(y) for the inner rows 2 … H − 3 in parallel.
template <class Fn>
void forInnerRows(int H, const Fn& fn) {
  // Callers return early for H <= 4, so the row count passed here is positive.
  ParallelFor(H - 4, [&](int64_t begin, int64_t end) {
    for (int64_t r = begin; r < end; ++r) fn(static_cast<int>(r) + 2);
  });
}

void correctHost(cv::Mat& img, int strength) {
  const int H = img.rows, W = img.cols;
  if (H <= 4 || W <= 4) return;
  for (int pass = 0; pass < 2; ++pass) {
    forInnerRows(H, [&](int y) {
      // Rows two apart fall into different passes: row 4 is written in the first, and the rows 2
      // and 6 that it reads in the second.
      if (((y & 3) >= 2) == (pass == 1)) correctRow(img, y, strength);
    });
  }
}

bool continuous16(const cv::Mat& m) { return m.type() == CV_16UC1 && m.isContinuous(); }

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
    // The correction needs host pixels, so the device matrix is copied out, corrected and copied
    // back.
    cv::Mat host;
    raw.copyTo(host);
    correctHost(host, strength);
    host.copyTo(raw);
    return Status(kOk);
  }
  // Other kinds (a CUDA matrix has no path in this build) are left alone.
  return Status(kOk);
}

Status DefectPixelDetection(cv::InputArray raw, cv::OutputArray mask, int strength) {
  if (raw.kind() != cv::_InputArray::MAT || mask.kind() != cv::_InputArray::MAT) {
    LLOG(VERBOSE) << "not supported.";
    return Status(kNotImplement);
  }
  const cv::Mat img = raw.getMat();
  if (!continuous16(img)) {
    LLOG(VERBOSE) << "data type not supported";
    return Status(kUnsupport);
  }
  mask.create(img.rows, img.cols, CV_8UC1);
  cv::Mat m = mask.getMat();
  // create keeps an existing buffer of the right size with its old contents. Clearing it also
  // leaves the border at 0, since the loop skips it.
  m.setTo(cv::Scalar(0));
  const int H = img.rows, W = img.cols;
  if (H <= 4 || W <= 4) return Status(kOk);
  forInnerRows(H, [&](int y) {
    const uint16_t* up = img.ptr<uint16_t>(y - 2);
    const uint16_t* row = img.ptr<uint16_t>(y);
    const uint16_t* down = img.ptr<uint16_t>(y + 2);
    uint8_t* out = m.ptr<uint8_t>(y);
    for (int x = 2; x < W - 2; ++x) out[x] = classify(gather(up, row, down, x), row[x], strength);
  });
  return Status(kOk);
}

Status DefectPixelCorrection(cv::InputOutputArray raw, cv::InputArray mask) {
  if (raw.kind() != cv::_InputArray::MAT) {
    LLOG(VERBOSE) << "not supported.";
    return Status(kNotImplement);
  }
  cv::Mat& img = raw.getMatRef();
  if (!continuous16(img)) {
    LLOG(VERBOSE) << "data type not supported";
    return Status(kUnsupport);
  }
  const cv::Mat m = mask.getMat();
  if (m.type() != CV_8UC1 || m.dims != 2 || m.size() != img.size()) {
    LLOG(VERBOSE) << "mask should be CV_8UC1 of the raw's size";
    return Status(kInvalidParam);
  }
  const int H = img.rows, W = img.cols;
  if (H <= 4 || W <= 4) return Status(kOk);
  // Neighbourhoods come from the mosaic as it was, so no row reads another
  // task's writes.
  const cv::Mat src = img.clone();
  forInnerRows(H, [&](int y) {
    const uint16_t* up = src.ptr<uint16_t>(y - 2);
    const uint16_t* row = src.ptr<uint16_t>(y);
    const uint16_t* down = src.ptr<uint16_t>(y + 2);
    const uint8_t* marks = m.ptr<uint8_t>(y);
    uint16_t* out = img.ptr<uint16_t>(y);
    for (int x = 2; x < W - 2; ++x) {
      // Bit 0 wins, so a mark of 3 is treated as hot. No threshold is tested again: the mask alone
      // decides what is replaced.
      const uint8_t kind = (marks[x] & 1) ? kHot : (marks[x] & 2) ? kCold : kNormal;
      if (kind != kNormal) out[x] = replacement(gather(up, row, down, x), kind);
    }
  });
  return Status(kOk);
}

}  // namespace rir::isp
