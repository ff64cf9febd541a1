/*
 * Counts the samples of cv::Mat images into histogram tables; other array kinds are refused. Two
 * schemes share the work: bins of a chosen floating-point width go through countGrid, which takes
 * a mask, an offset and several outputs, while integer bins made by a right shift go through
 * countIntegerBins. RawHistogramG stands apart with a fixed table of 4096 counts. A table must be
 * sized and zeroed before counting, because the counters only add to it. The floating-point
 * entries do so even before they look at the image, so a refused call leaves no old counts behind.
 */
#include "isp/histogram.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "isp/parallel.h"
#include "isp/raw_types.h"
#include "isp/white_balance.h"
#include "llog/llog.h"

namespace rir::isp {

namespace {

// More bins than this are refused: a table of that size is no histogram
// (and each of the four bands would hold its own copy).
constexpr float kMaxBins = 4194304.0f;

// Reallocates `hist` with the bins of a floating-point histogram, zero
// filled; false (and an empty table) when the width or maximum give none.
bool allocateBins(CurveLut<uint32_t>& hist, float maxValue, float binWidth) {
  // Bins are centred on multiples of binWidth, so half a width is added before dividing. For
  // maxValue 1023 and width 4 this gives 257.25, hence 257 bins with last index 256, the bin in
  // which 1023 itself falls.
  const float bins = (binWidth * 0.5f + maxValue) / binWidth + 1.0f;
  // The comparisons are negated so that NaN is refused as well. They must come before the cast, as
  // converting an oversized float to int32_t is undefined.
  if (!(binWidth > 0.0f) || !(maxValue >= 0.0f) || !(bins < kMaxBins)) {
    hist.clear();
    return false;
  }
  hist.reset(static_cast<int32_t>(bins) - 1);
  std::fill_n(hist.table.get(), hist.count, 0u);
  return true;
}

void allocateZero(CurveLut<uint32_t>& hist, int32_t lastIndex) {
  hist.reset(lastIndex);
  std::fill_n(hist.table.get(), hist.count, 0u);
}

// One output of a grid count: the element counted and its table.
struct Output {
  int channel;
  CurveLut<uint32_t>* hist;
};

// The bin of sample v: trunc((v + binWidth · 0.5) / binWidth), clamped.
inline int32_t binOf(float v, float half, float binWidth, int32_t last) {
  const float b = (v + half) / binWidth;
  // Tests the float before casting it, so huge values land in the last bin and negatives or NaN in
  // bin 0. With width 4, sample 5 gives 1.75 and bin 1, sample 6 gives bin 2.
  return b >= static_cast<float>(last) ? last : (b > 0.0f ? static_cast<int32_t>(b) : 0);
}

// Counts the grid of `img` into every output, four row bands in parallel.
// Integer samples read their bin from a table made with the same arithmetic.
template <class T>
void countGrid(const cv::Mat& img, const cv::Mat& mask, int32_t step, cv::Point offset, float binWidth,
               const Output* outputs, int nOutputs) {
  const int rows = img.rows, cols = img.cols, ch = img.channels();
  // Rounded up, so four bands cover all rows: 10 rows give bands of 3, 3, 3 and 1. With very few
  // rows the later bands are empty.
  const int w = (rows + 3) / HistogramChunkCount;
  const float half = binWidth * 0.5f;
  // One count serves all outputs, so their tables must have equal length; MakeHistogramBGR gets
  // this by allocating the three with the same arguments.
  const int32_t count = outputs[0].hist->count;
  const int32_t last = count - 1;
  std::vector<int32_t> bins;
  if constexpr (std::is_integral_v<T>) {
    bins.resize(size_t{1} << (8 * sizeof(T)));
    for (size_t v = 0; v < bins.size(); ++v) bins[v] = binOf(static_cast<float>(v), half, binWidth, last);
  }
  // partial[band · nOutputs + output] tables, made before the loop.
  std::vector<std::vector<uint32_t>> partial(static_cast<size_t>(HistogramChunkCount * nOutputs),
                                             std::vector<uint32_t>(static_cast<size_t>(count), 0u));
  // Each band writes only to its own partial tables, so the increments need no lock; the sums are
  // formed after the loop.
  ParallelFor(HistogramChunkCount, [&](int64_t begin, int64_t end) {
    for (int64_t band = begin; band != end; ++band) {
      uint32_t* tables[3];
      int channels[3];
      for (int o = 0; o < nOutputs; ++o) {
        tables[o] = partial[static_cast<size_t>(band * nOutputs + o)].data();
        channels[o] = outputs[o].channel;
      }
      const int y0 = static_cast<int>(band) * w, y1 = std::min(static_cast<int>(band + 1) * w, rows);
      int y = offset.y;
      // Moves to the first grid row inside the band, so the sampled rows do not depend on how the
      // image is split. Offset 1, step 3 and y0 = 5 give 1 + 6 = 7, the next of the grid rows 1,
      // 4, 7.
      if (y < y0) y += (y0 - y + step - 1) / step * step;
      for (; y < y1; y += step) {
        const T* row = img.ptr<T>(y);
        const uint8_t* m = mask.empty() ? nullptr : mask.ptr<uint8_t>(y);
        for (int o = 0; o < nOutputs; ++o) {
          uint32_t* h = tables[o];
          const T* p = row + channels[o];
          if constexpr (std::is_integral_v<T>) {
            const int32_t* b = bins.data();
            if (!m && step == 1 && ch == 1) {
              for (int x = offset.x; x < cols; ++x) ++h[b[p[x]]];
            } else {
              for (int x = offset.x; x < cols; x += step) {
                // The mask has one byte per pixel and is indexed by x, whereas the samples are
                // interleaved and need x * ch.
                if (!m || m[x]) ++h[b[p[static_cast<ptrdiff_t>(x) * ch]]];
              }
            }
          } else {
            for (int x = offset.x; x < cols; x += step) {
              if (!m || m[x]) ++h[binOf(static_cast<float>(p[static_cast<ptrdiff_t>(x) * ch]), half, binWidth, last)];
            }
          }
        }
      }
    }
  });
  for (int o = 0; o < nOutputs; ++o) {
    uint32_t* dst = outputs[o].hist->table.get();
    for (int band = 0; band < HistogramChunkCount; ++band) {
      const std::vector<uint32_t>& p = partial[static_cast<size_t>(band * nOutputs + o)];
      for (int32_t i = 0; i < count; ++i) dst[i] += p[static_cast<size_t>(i)];
    }
  }
}

// An empty mask is valid and lets every grid pixel count; otherwise a non-zero byte admits its
// pixel.
bool validMask(const cv::Mat& mask, const cv::Mat& img) {
  return mask.empty() || (mask.type() == CV_8UC1 && mask.size() == img.size() && mask.dims == 2);
}

bool emptyImage(const cv::Mat& m) { return m.empty() || m.data == nullptr || m.dims != 2; }

// A sensible sampling step and offset.
bool validGrid(int32_t step, cv::Point offset) { return step > 0 && offset.x >= 0 && offset.y >= 0; }

// The shift of the integer bins of a 16-bit maximum.
int shiftFor(uint16_t maxValue) {
  // Finds the smallest shift that leaves at most 8192 bins: 4095 needs 0, 16383 needs 1 and 65535
  // needs 3. For a 16-bit maximum 3 is enough, since 65536 >> 3 is 8192.
  int s = 0;
  while (s < 3 && ((static_cast<uint32_t>(maxValue) + 1) >> s) > 8192) ++s;
  return s;
}

// Every step-th row and column of a 1- or 3-channel image into integer
// bins; three channels count every element and divide by 3.
template <class T>
void countIntegerBins(const cv::Mat& img, int shift, int32_t step, CurveLut<uint32_t>& hist) {
  const int ch = img.channels();
  uint32_t* h = hist.table.get();
  // Samples above the maximum are gathered in the last bin instead of writing past the table.
  const uint32_t last = static_cast<uint32_t>(hist.size);
  for (int y = 0; y < img.rows; y += step) {
    const T* row = img.ptr<T>(y);
    for (int x = 0; x < img.cols; x += step) {
      for (int c = 0; c < ch; ++c) ++h[std::min(static_cast<uint32_t>(row[x * ch + c]) >> shift, last)];
    }
  }
  // Brings the counts back to the scale of pixels. The division truncates, so a bin hit once or
  // twice becomes 0.
  if (ch == 3) {
    for (int32_t i = 0; i < hist.count; ++i) h[i] /= 3;
  }
}

}  // namespace

template <class T>
Status MakeHistogram(cv::InputArray src, CurveLut<uint32_t>& hist, float maxValue, float binWidth, int32_t step,
                     cv::InputArray mask, cv::Point offset, int32_t channel) {
  const bool bins = allocateBins(hist, maxValue, binWidth);
  if (src.kind() != cv::_InputArray::MAT) {
    LLOG(VERBOSE) << "unsupport type.";
    return Status(kUnsupport);
  }
  const cv::Mat img = src.getMat();
  if (emptyImage(img)) {
    LLOG(VERBOSE) << "empty input.";
    return Status(kInvalidParam);
  }
  const cv::Mat m = mask.empty() ? cv::Mat() : mask.getMat();
  if (!validMask(m, img)) {
    LLOG(VERBOSE) << "mask type should be CV_8UC1";
    return Status(kInvalidParam);
  }
  if (channel < 0 || channel >= img.channels()) {
    LLOG(VERBOSE) << "invalid channel";
    return Status(kInvalidParam);
  }
  if (img.channels() != 1 && img.channels() != 3) {
    LLOG(VERBOSE) << "channels other than 1 or 3 is not supported yet.";
    return Status(kInvalidParam);
  }
  // countGrid walks the rows as T, so a T wider than the stored samples would read past their end.
  if (img.elemSize1() != sizeof(T)) {
    LLOG(VERBOSE) << "element type does not match the image's depth";
    return Status(kInvalidParam);
  }
  if (!bins || !validGrid(step, offset)) {
    LLOG(VERBOSE) << "invalid bins or sampling grid";
    return Status(kInvalidParam);
  }
  const Output out{channel, &hist};
  countGrid<T>(img, m, step, offset, binWidth, &out, 1);
  return Status(kOk);
}

// The template body is in a source file, so callers elsewhere can link only against the sample
// types instantiated here.
template Status MakeHistogram<uint8_t>(cv::InputArray, CurveLut<uint32_t>&, float, float, int32_t, cv::InputArray,
                                       cv::Point, int32_t);
template Status MakeHistogram<uint16_t>(cv::InputArray, CurveLut<uint32_t>&, float, float, int32_t,
                                        cv::InputArray, cv::Point, int32_t);
template Status MakeHistogram<float>(cv::InputArray, CurveLut<uint32_t>&, float, float, int32_t, cv::InputArray,
                                     cv::Point, int32_t);

Status MakeHistogram(cv::InputArray src, Histogram& hist, float maxValue, float binWidth, int32_t step,
                     cv::InputArray mask, const int32_t offset[2], int32_t channel) {
  // A null offset starts the grid at the top left. The samples are taken as uint16_t, so 8-bit and
  // float images are refused by the element size test.
  const cv::Point start = offset ? cv::Point(offset[0], offset[1]) : cv::Point(0, 0);
  return MakeHistogram<uint16_t>(src, hist, maxValue, binWidth, step, mask, start, channel);
}

Status MakeHistogram(cv::InputArray src, CurveLut<uint32_t>& hist, float maxValue, float binWidth, int32_t step,
                     cv::InputArray mask, cv::Point offset) {
  const bool bins = allocateBins(hist, maxValue, binWidth);
  if (src.kind() != cv::_InputArray::MAT) {
    LLOG(VERBOSE) << "unsupport type";
    return Status(kUnsupport);
  }
  const cv::Mat img = src.getMat();
  if (emptyImage(img) || img.channels() != 1) {
    LLOG(VERBOSE) << "input type should be 1 channel";
    return Status(kInvalidParam);
  }
  const cv::Mat m = mask.empty() ? cv::Mat() : mask.getMat();
  if (!validMask(m, img)) {
    LLOG(VERBOSE) << "mask type should be CV_8UC1";
    return Status(kInvalidParam);
  }
  if (!bins || !validGrid(step, offset)) {
    LLOG(VERBOSE) << "invalid bins or sampling grid";
    return Status(kInvalidParam);
  }
  const Output out{0, &hist};
  switch (img.depth()) {
    case CV_8U: countGrid<uint8_t>(img, m, step, offset, binWidth, &out, 1); break;
    case CV_16U: countGrid<uint16_t>(img, m, step, offset, binWidth, &out, 1); break;
    case CV_32F: countGrid<float>(img, m, step, offset, binWidth, &out, 1); break;
    default: break;
  }
  return Status(kOk);
}

Status MakeHistogramBGR(cv::InputArray src, CurveLut<uint32_t> hist[3], float maxValue, float binWidth,
                        int32_t step, cv::InputArray mask) {
  bool bins = true;
  // allocateBins stands left of && so that it runs for all three tables even after one has failed.
  for (int c = 0; c < 3; ++c) bins = allocateBins(hist[c], maxValue, binWidth) && bins;
  if (src.kind() != cv::_InputArray::MAT) {
    LLOG(VERBOSE) << "unsupport type";
    return Status(kUnsupport);
  }
  const cv::Mat img = src.getMat();
  if (emptyImage(img) || img.channels() != 3) {
    LLOG(VERBOSE) << "input type should be 3 channel";
    return Status(kInvalidParam);
  }
  const cv::Mat m = mask.empty() ? cv::Mat() : mask.getMat();
  if (!validMask(m, img)) {
    LLOG(VERBOSE) << "mask type should be CV_8UC1";
    return Status(kInvalidParam);
  }
  if (!bins || !validGrid(step, cv::Point(0, 0))) {
    LLOG(VERBOSE) << "invalid bins or sampling grid";
    return Status(kInvalidParam);
  }
  const Output out[3] = {{0, &hist[0]}, {1, &hist[1]}, {2, &hist[2]}};
  switch (img.depth()) {
    case CV_8U: countGrid<uint8_t>(img, m, step, cv::Point(0, 0), binWidth, out, 3); break;
    case CV_16U: countGrid<uint16_t>(img, m, step, cv::Point(0, 0), binWidth, out, 3); break;
    case CV_32F: countGrid<float>(img, m, step, cv::Point(0, 0), binWidth, out, 3); break;
    default: break;
  }
  return Status(kOk);
}

Status MakeHistogram(cv::InputArray src, uint16_t maxValue, CurveLut<uint32_t>& hist, int32_t step) {
  if (src.kind() != cv::_InputArray::MAT) {
    LLOG(VERBOSE) << "not supported type";
    return Status(kNotImplement);
  }
  const cv::Mat img = src.getMat();
  if (img.depth() != CV_8U && img.depth() != CV_16U) {
    LLOG(VERBOSE) << "unsupported type";
    return Status(kUnsupport);
  }
  if (step <= 0) {
    LLOG(VERBOSE) << "invalid step";
    return Status(kInvalidParam);
  }
  const bool wide = img.depth() == CV_16U;
  const int shift = wide ? shiftFor(maxValue) : 0;
  // 8-bit images get 256 bins whatever maxValue says. For 16-bit, a maximum of 16383 gives shift 1
  // and last index 8191.
  allocateZero(hist, wide ? maxValue >> shift : 255);
  if (img.channels() != 1 && img.channels() != 3) return Status(kOk);
  if (wide) {
    countIntegerBins<uint16_t>(img, shift, step, hist);
  } else {
    countIntegerBins<uint8_t>(img, 0, step, hist);
  }
  return Status(kOk);
}

Status MakeHistogram(cv::InputArray src, const DngImageParams& params, CurveLut<uint32_t>& hist, int32_t step) {
  if (src.kind() != cv::_InputArray::MAT) {
    LLOG(VERBOSE) << "not supported type";
    return Status(kNotImplement);
  }
  const auto maxValue = static_cast<uint16_t>(static_cast<int32_t>(params.whiteLevel));
  const int shift = shiftFor(maxValue);
  allocateZero(hist, maxValue >> shift);
  const cv::Mat img = src.getMat();
  if (img.type() != CV_16UC1 && img.type() != CV_16UC3) {
    LLOG(VERBOSE) << "not supported type";
    return Status(kInvalidParam);
  }
  if (step <= 0) {
    LLOG(VERBOSE) << "invalid step";
    return Status(kInvalidParam);
  }
  // Three-channel images are counted as they are; a one-channel raw first goes through white
  // balancing into a separate Mat.
  if (img.type() == CV_16UC3) {
    countIntegerBins<uint16_t>(img, shift, step, hist);
    return Status(kOk);
  }
  cv::Mat balanced;
  RawWhiteBalancing(img, balanced, params);
  // The outcome of the balancing is judged by the shape of its result; if that does not match, the
  // histogram stays all zero.
  if (balanced.size() != img.size() || balanced.type() != CV_16UC1) return Status(kOk);
  countIntegerBins<uint16_t>(balanced, shift, step, hist);
  return Status(kOk);
}

Status RawHistogramG(cv::InputArray src, const DngImageParams& params, uint32_t counts[4096], int32_t step) {
  if (src.kind() != cv::_InputArray::MAT) {
    LLOG(VERBOSE) << "unsupported data type.";
    return Status(kUnsupport);
  }
  const cv::Mat raw = src.getMat();
  if (raw.type() != CV_16UC1 || raw.dims != 2) {
    LLOG(VERBOSE) << "input type should be CV_16UC1";
    return Status(kInvalidParam);
  }
  if (step <= 0) {
    LLOG(VERBOSE) << "invalid step";
    return Status(kInvalidParam);
  }
  // Cleared only after the checks, so a refused call leaves the caller's counts as they were. The
  // caller must provide 4096 entries.
  std::fill_n(counts, 4096, 0u);
  uint32_t filter = 0;
  GetFilterFromRawType(params.bayerPattern, filter);
  for (int y = 0; y < raw.rows; y += step) {
    const uint16_t* row = raw.ptr<uint16_t>(y);
    // Picks the column, 1 or 0, where green starts in this row; the odd colour codes 1 and 3 both
    // count as green. An even step then keeps x on that column parity.
    const int c0 = (FC(y, 1, filter) & 1) ? 1 : 0;
    // 65535 / 16 is 4095, so no sample can leave the table.
    for (int x = c0; x < raw.cols; x += step) ++counts[row[x] / 16];
  }
  return Status(kOk);
}

}  // namespace rir::isp
