/*
 * Maps the three channels of an image through a cubic colour table by trilinear interpolation. The
 * table is one continuous matrix of grid² rows and grid columns: the first two input channels
 * choose the row, the third the column. SetTable and LoadFromFile accept a table only if its grid
 * reaches the top level of T, and Apply repeats that check before it runs Lookup on each pixel in
 * parallel rows. Lookup itself checks no index, so it depends on those checks.
 */
#include "isp/lut3d.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include "isp/parallel.h"
#include "llog/llog.h"

namespace rir {

namespace {

template <class T>
constexpr int kTableType = CV_MAKETYPE(cv::DataDepth<T>::value, 3);

template <class T>
constexpr int64_t kTopLevel = std::numeric_limits<T>::max();

// The shape of a table matrix for `grid` points per axis.
template <class T>
bool shapeFits(const cv::Mat& data, int64_t grid) {
  // The matrix must be continuous because LoadFromFile reads the whole body into it with one call.
  // The row count is compared in 64 bits so that grid² cannot wrap.
  return data.type() == kTableType<T> && data.dims == 2 && data.isContinuous() &&
         static_cast<int64_t>(data.rows) == grid * grid && static_cast<int64_t>(data.cols) == grid;
}

}  // namespace

// Shares the caller's buffer rather than copying it, so later writes through that matrix change
// the table. A refused call leaves the previous table in place, whereas a failed LoadFromFile
// empties it.
template <class T>
Status LUT3d<T>::SetTable(const cv::Mat& data, int32_t newLevels, int32_t newStep) {
  // The bound of 1024 keeps step³ at 2³⁰ or less, within int32.
  if (newLevels < 1 || newStep < 1 || newStep > 1024) {
    LLOG(VERBOSE) << "invalid table levels or step";
    return Status(kInvalidParam);
  }
  // Points needed to cover levels 0 to levels − 1, rounded up: 256 levels at step 8 give 262 / 8 +
  // 1 = 33.
  const int64_t n = (static_cast<int64_t>(newLevels) + newStep - 2) / newStep + 1;
  if (!shapeFits<T>(data, n) || kTopLevel<T> / newStep > n - 1) {
    LLOG(VERBOSE) << "table data does not match its grid";
    return Status(kInvalidParam);
  }
  table = data;
  levels = newLevels;
  step = newStep;
  stepCubed = newStep * newStep * newStep;
  grid = static_cast<int32_t>(n);
  return Status(kOk);
}

template <class T>
Status LUT3d<T>::LoadFromFile(const std::string& path) {
  // Each failure path runs this, the exception path included, so a failed load leaves an empty
  // table and Apply then returns kCanceled.
  const auto clear = [this] {
    table = cv::Mat(0, 0, kTableType<T>);
    levels = step = stepCubed = grid = 0;
  };
  try {
    // Opened at the end so that tellg gives the file size.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
      LLOG(VERBOSE) << "can't open lut file " << path;
      clear();
      return Status(kInvalidParam);
    }
    const std::streamoff fileSize = file.tellg();
    file.seekg(0);
    unsigned char header[12];
    if (fileSize < 12 || !file.read(reinterpret_cast<char*>(header), sizeof header)) {
      LLOG(VERBOSE) << "lut file too short: " << path;
      clear();
      return Status(kInvalidParam);
    }
    // Built byte by byte, so the host's byte order doesn't matter; a negative number survives and
    // is refused by the range check below.
    const auto le32 = [&](int at) {
      const uint32_t u = uint32_t(header[at]) | uint32_t(header[at + 1]) << 8 | uint32_t(header[at + 2]) << 16 |
                         uint32_t(header[at + 3]) << 24;
      int32_t v;
      std::memcpy(&v, &u, sizeof v);
      return v;
    };
    const int32_t type = le32(0), newLevels = le32(4), newStep = le32(8);
    if (type != kTableType<T>) {
      LLOG(VERBOSE) << "data type doesn't match. ";
      clear();
      return Status(kInvalidParam);
    }
    // With at most 65536 points per axis, the byte count below fits in int64.
    if (newStep < 1 || newStep > 256 || newLevels < 1 || newLevels > 65536) {
      LLOG(VERBOSE) << "invalid lut header: levels " << newLevels << ", step " << newStep;
      clear();
      return Status(kInvalidParam);
    }
    const int64_t n = (static_cast<int64_t>(newLevels) - 2 + newStep) / newStep + 1;
    if (kTopLevel<T> / newStep > n - 1) {
      LLOG(VERBOSE) << "lut grid does not reach the top level: levels " << newLevels << ", step " << newStep;
      clear();
      return Status(kInvalidParam);
    }
    const int64_t bytes = n * n * n * 3 * static_cast<int64_t>(sizeof(T));
    // Tested before allocating, so a short file with a huge grid in its header costs no memory.
    // Extra bytes at the end are accepted.
    if (fileSize - 12 < bytes) {
      LLOG(VERBOSE) << "lut file too short for its grid: " << path;
      clear();
      return Status(kInvalidParam);
    }
    // Shares the present buffer: a table of the same shape is overwritten in place, and other
    // headers on that buffer see the new values.
    cv::Mat data = table;
    if (!shapeFits<T>(data, n) || data.data == nullptr) data.create(static_cast<int>(n * n), static_cast<int>(n), kTableType<T>);
    if (!file.read(reinterpret_cast<char*>(data.data), bytes)) {
      LLOG(VERBOSE) << "lut file too short for its grid: " << path;
      clear();
      return Status(kInvalidParam);
    }
    table = data;
    levels = newLevels;
    step = newStep;
    stepCubed = newStep * newStep * newStep;
    grid = static_cast<int32_t>(n);
    return Status(kOk);
  } catch (const std::exception&) {
    clear();
    return Status(kException);
  }
}

// Both halves must hold: a table without data but with a nonzero grid isn't empty here, and
// IsConsistent refuses it.
template <class T>
bool LUT3d<T>::IsEmpty() const {
  return (table.empty() || table.data == nullptr || table.dims == 0) && grid == 0;
}

template <class T>
bool LUT3d<T>::IsConsistent() const {
  // The step is tested first because the last term divides by it.
  return step >= 1 && step <= 1024 && grid >= 1 && stepCubed == step * step * step && shapeFits<T>(table, grid) &&
         kTopLevel<T> / step <= grid - 1;
}

template <class T>
cv::Vec<T, 3> LUT3d<T>::Lookup(T x0, T x1, T x2) const {
  const int n = grid;
  const auto at = [&](int a, int b, int c) -> const cv::Vec<T, 3>& {
    return table.ptr<cv::Vec<T, 3>>(a * n + b)[c];
  };
  if (step == 1) return at(x0, x1, x2);
  const int s = step;
  const int x[3] = {x0, x1, x2};
  int lo[3], hi[3], wl[3], wh[3];
  for (int q = 0; q < 3; ++q) {
    lo[q] = x[q] / s;
    // The cap matters when the top level falls on the last point: at step 5, level 255 has lo = 51
    // = n − 1, and its upper weight is 0.
    hi[q] = std::min(lo[q] + 1, n - 1);
    // Level 255 at step 8 lies between points 31 and 32 with weights 1 and 7.
    wh[q] = x[q] % s;
    wl[q] = s - wh[q];
  }
  // int64: the products reach step³ · 255, beyond int32 for large steps.
  int64_t sum[3] = {0, 0, 0};
  for (int corner = 0; corner < 8; ++corner) {
    const bool u0 = corner & 4, u1 = corner & 2, u2 = corner & 1;
    const int64_t w = static_cast<int64_t>(u0 ? wh[0] : wl[0]) * (u1 ? wh[1] : wl[1]) * (u2 ? wh[2] : wl[2]);
    if (w == 0) continue;
    const cv::Vec<T, 3>& e = at(u0 ? hi[0] : lo[0], u1 ? hi[1] : lo[1], u2 ? hi[2] : lo[2]);
    for (int c = 0; c < 3; ++c) sum[c] += w * e[c];
  }
  cv::Vec<T, 3> out;
  for (int c = 0; c < 3; ++c) {
    // The eight corner weights add up to step³, so this is their weighted mean, rounded by
    // saturate_cast.
    out[c] = cv::saturate_cast<T>(static_cast<double>(sum[c]) / static_cast<double>(stepCubed));
  }
  return out;
}

// Works in place, and each error return comes before the first pixel is written. A pixel depends
// only on its own old value, so rows can run in any order.
template <class T>
Status LUT3d<T>::Apply(cv::InputOutputArray image) const {
  if (IsEmpty()) return Status(kCanceled);
  if (image.kind() != cv::_InputArray::MAT || image.type() != kTableType<T> || image.empty()) {
    LLOG(VERBOSE) << "data type not match";
    return Status(kInvalidParam);
  }
  if (!IsConsistent()) {
    LLOG(VERBOSE) << "table fields do not match its data";
    return Status(kInvalidParam);
  }
  cv::Mat img = image.getMat();
  isp::ParallelFor(img.rows, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      auto* p = img.ptr<cv::Vec<T, 3>>(static_cast<int>(y));
      for (int x = 0; x < img.cols; ++x) p[x] = Lookup(p[x][0], p[x][1], p[x][2]);
    }
  });
  return Status(kOk);
}

// The method bodies live in this source file, so a further element type needs its own line here.
template class LUT3d<uint8_t>;

}  // namespace rir
