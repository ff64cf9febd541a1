// The black-level family and the raw development step.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "isp/raw_types.h"
#include "isp/timing.h"
#include "isp/white_balance.h"
#include "isp/white_balance_rules.h"
#include "llog/llog.h"
#include "wb_common.h"

namespace rir::isp {

namespace {

// Every site of an even raw through rule(in, trunc(black[k])).
template <class Rule>
Status blackFamily(cv::InputArray input, cv::OutputArray output, const DngImageParams& params, const Rule& rule) {
  if (input.kind() != cv::_InputArray::MAT) {
    LLOG(VERBOSE) << "?";
    return Status(kUnsupport);
  }
  const cv::Mat in = input.getMat();
  if (!wb::isEvenRaw(in)) {
    LLOG(VERBOSE) << "input must be a CV_16UC1 raw of even width and height.";
    return Status(kInvalidParam);
  }
  int32_t black[4];
  // Truncated but not saturated, so a negative level stays negative and reaches the rule as such;
  // the rules take a signed 32-bit level for this.
  for (int k = 0; k < 4; ++k) black[k] = static_cast<int32_t>(params.blackLevel[k]);
  output.create(in.size(), in.type());
  cv::Mat out = output.getMat();
  wb::forEachRowPair(in.rows, [&](int y) {
    const uint16_t* s = in.ptr<uint16_t>(y);
    uint16_t* d = out.ptr<uint16_t>(y);
    // A row meets only two of the four positions: 0 and 1 on even rows, 2 and 3 on odd ones.
    // Stepping by two sites then needs no parity test per sample, but relies on the even width
    // checked above.
    const int32_t b0 = black[2 * (y & 1)], b1 = black[2 * (y & 1) + 1];
    for (int x = 0; x < in.cols; x += 2) {
      d[x] = rule(s[x], b0);
      d[x + 1] = rule(s[x + 1], b1);
    }
  });
  return Status(kOk);
}

// One row of the development step.
COR_WB_ROW_LOOP void developRow(const uint16_t* s, uint16_t* d, const float* black, const float* gain,
                                const float* vignette, int n) {
  // Black, gain and vignette are given per site rather than per position, so the loop reads
  // straight through five arrays with no branch or index arithmetic.
  for (int x = 0; x < n; ++x) d[x] = rules::developPixel(s[x], black[x], gain[x], vignette[x]);
}

// The bilinear gains of blocks b0..b1 between four corner gains.
COR_WB_ROW_LOOP void vignetteRun(float* v, const float* fracX, int b0, int b1, float fy, float p00, float p10,
                                 float p01, float p11) {
  for (int b = b0; b < b1; ++b) {
    const float fx = fracX[b];
    // The first digit of a corner is its column and the second its row. The weights add up to 1:
    // fx = 0.25 and fy = 0.5 give 0.375, 0.125, 0.375 and 0.125, so equal corners return their own
    // value.
    v[b] = (1 - fx) * (1 - fy) * p00 + fx * (1 - fy) * p10 + (1 - fx) * fy * p01 + fx * fy * p11;
  }
}
COR_WB_ROW_LOOP void interleave(float* row, const float* even, const float* odd, int blocks) {
  // Turns the factors of two positions, stored by block, into one row in site order; row must hold
  // 2 · blocks values.
  for (int b = 0; b < blocks; ++b) {
    row[2 * b] = even[b];
    row[2 * b + 1] = odd[b];
  }
}

// A gain map from outside: CV_32FC1, four planes of at least one row, every
// gain positive and finite.
bool usableGainMap(const cv::Mat& map) {
  // The type is tested before the values are read as float, and the rows must divide by 4 because
  // the planes of the four positions are stacked vertically.
  if (map.type() != CV_32FC1 || map.dims != 2 || map.rows % 4 != 0 || map.rows < 4 || map.cols < 1) return false;
  for (int y = 0; y < map.rows; ++y) {
    const float* p = map.ptr<float>(y);
    for (int x = 0; x < map.cols; ++x) {
      // Written as a negation so that NaN fails too. RawProcessCPU divides by the smallest gain
      // and takes its root, which needs positive finite values.
      if (!(std::isfinite(p[x]) && p[x] > 0.0f)) return false;
    }
  }
  return true;
}

}  // namespace

Status RawSubtractBlack(cv::InputArray input, cv::OutputArray output, const DngImageParams& params) {
  return blackFamily(input, output, params, [](uint16_t v, int32_t b) { return rules::subtractBlack(v, b); });
}

// The cap is worked out once and captured by value. With black 64 and white 1023, a sample of 1000
// would become 1064 and stores 1023.
Status RawAddBackBlack(cv::InputArray input, cv::OutputArray output, const DngImageParams& params) {
  const int32_t white = rules::whiteInt(params.whiteLevel);
  return blackFamily(input, output, params,
                     [white](uint16_t v, int32_t b) { return rules::addBackBlack(v, b, white); });
}

// Samples below their black level are raised to it and the others stay as they are, so a later
// subtraction has nothing to cut off.
Status RawFillBlack(cv::InputArray input, cv::OutputArray output, const DngImageParams& params) {
  return blackFamily(input, output, params, [](uint16_t v, int32_t b) { return rules::fillBlack(v, b); });
}

// Keeps only the depth below black: with black 64 a sample of 60 gives 4, while 64 and 70 both
// give 0.
Status RawBlackAbsDiff(cv::InputArray input, cv::OutputArray output, const DngImageParams& params) {
  return blackFamily(input, output, params, [](uint16_t v, int32_t b) { return rules::blackAbsDiff(v, b); });
}

// neutral is indexed by colour (red, green, blue), black by position in the 2 × 2 block. This
// overload only screens the kind and type of the input; the even size and the gain map are checked
// in RawProcessCPU.
Status RawProcess(cv::InputArray input, cv::OutputArray output, int32_t rawType, const float neutral[3],
                  const float black[4], const cv::Mat& gainMap, cv::Mat& gainRoot) {
  if (input.kind() != cv::_InputArray::MAT) {
    LLOG(VERBOSE) << "unsupported data type.";
    return Status(kUnsupport);
  }
  const cv::Mat in = input.getMat();
  if (in.empty() || in.type() != CV_16UC1) {
    LLOG(VERBOSE) << "input invalid.";
    return Status(kInvalidParam);
  }
  return internal::RawProcessCPU(in, output, rawType, neutral, black, gainMap, gainRoot);
}

Status RawProcess(cv::InputArray input, cv::OutputArray output, const DngImageParams& params, cv::Mat& gainRoot) {
  return RawProcess(input, output, params.bayerPattern, params.cameraNeutral, params.blackLevel, params.gainMap,
                    gainRoot);
}

namespace internal {

Status RawProcessCPU(const cv::Mat& in, cv::OutputArray output, int32_t rawType, const float neutral[3],
                     const float blackIn[4], const cv::Mat& gainMap, cv::Mat& gainRoot) {
  const auto start = std::chrono::steady_clock::now();
  if (!wb::isEvenRaw(in)) {
    LLOG(VERBOSE) << "input invalid.";
    return Status(kInvalidParam);
  }
  // Without a map the development still runs, with every vignette factor at 1, and gainRoot keeps
  // whatever the caller had in it.
  const bool mapped = !gainMap.empty();
  if (mapped && !usableGainMap(gainMap)) {
    LLOG(VERBOSE) << "gain map invalid.";
    return Status(kInvalidParam);
  }
  const uint32_t filter = FilterCodeFromRawType(rawType);
  float black[4], gain[4];
  for (int k = 0; k < 4; ++k) {
    black[k] = blackIn[k];
    // The neutral ratio is a divisor: neutral 0.5, 1, 0.6 gives red a gain of 0.5, which doubles
    // it, and leaves green unchanged.
    gain[k] = rules::neutralRatio(wb::colourAt(filter, k), neutral[0], neutral[1], neutral[2]);
  }

  // The colour part of the lens shading; its common part's root goes out.
  const int gmRows = mapped ? gainMap.rows / 4 : 0, gmCols = mapped ? gainMap.cols : 0;
  cv::Mat planes;
  if (mapped) {
    // A deep copy, because the planes are divided in place below and the caller's map must keep
    // its values.
    planes = gainMap.clone();
    cv::Mat root(gmRows, gmCols, gainMap.type());
    for (int y = 0; y < gmRows; ++y) {
      for (int x = 0; x < gmCols; ++x) {
        // The smallest of the four gains at a grid point is their common part, with 1000 as its
        // ceiling. Gains of 2.0, 1.6, 1.6 and 1.8 give u = 1.6, planes of 1.25, 1, 1 and 1.125,
        // and a root of about 1.265.
        float u = 1000.0f;
        for (int k = 0; k < 4; ++k) u = std::min(u, planes.at<float>(k * gmRows + y, x));
        // Needs its own loop: u is final only after all four planes have been read.
        for (int k = 0; k < 4; ++k) planes.at<float>(k * gmRows + y, x) /= u;
        root.at<float>(y, x) = std::sqrt(u);
      }
    }
    gainRoot = root;
  }

  output.create(in.size(), in.type());
  cv::Mat out = output.getMat();
  const int rows = in.rows, cols = in.cols;
  // Black level and gain along a row of each parity.
  std::vector<float> table(4 * static_cast<size_t>(cols));
  for (int parity = 0; parity < 2; ++parity) {
    for (int x = 0; x < cols; ++x) {
      const int k = 2 * parity + (x & 1);
      table[(2 * parity) * cols + x] = black[k];
      table[(2 * parity + 1) * cols + x] = gain[k];
    }
  }
  // The blocks of a row by grid column: x0 never decreases along a row, so
  // each run of blocks between two grid columns shares its four corner
  // gains, and only the weights vary along it.
  const int blocks = cols / 2;
  std::vector<int> runEnd;     // one past the last block of each run
  std::vector<int> runX0;      // its grid columns
  std::vector<float> fracX(static_cast<size_t>(blocks));
  if (mapped) {
    for (int b = 0; b < blocks; ++b) {
      // Maps the left column of a block, plus a half, from 0..cols − 1 onto 0..gmCols − 1. With
      // 100 columns and 5 grid columns, block 0 lands at 0.02 and block 49 at 98.5 / 99 · 4 =
      // 3.98, between grid columns 3 and 4.
      const float gx = (static_cast<float>(2 * b) + 0.5f) / static_cast<float>(cols - 1) * static_cast<float>(gmCols - 1);
      const int x0 = static_cast<int>(gx);
      fracX[b] = gx - static_cast<float>(x0);
      if (runX0.empty() || runX0.back() != x0) {
        runX0.push_back(x0);
        runEnd.push_back(b);
      }
      // Runs for every block, so the end pushed just above is only a placeholder and the last run
      // always finishes at blocks.
      runEnd.back() = b + 1;
    }
  }
  ParallelFor(rows / 2, [&](int64_t begin, int64_t end) {
    // The vignette factors of the row pair, laid out like the rows, and the
    // factors of each position by block.
    std::vector<float> vig(2 * static_cast<size_t>(cols), 1.0f);
    std::vector<float> byBlock(mapped ? 4 * static_cast<size_t>(blocks) : 0);
    for (int64_t p = begin; p != end; ++p) {
      const int y = static_cast<int>(2 * p);
      if (mapped) {
        // Taken from the even row and used for both rows of the pair, so a 2 × 2 block has a
        // single place in the grid and its four sites differ only in the plane they read.
        const float gy = (static_cast<float>(y) + 0.5f) / static_cast<float>(rows - 1) * static_cast<float>(gmRows - 1);
        // The lower grid row is held at the last one, so a map with one row per plane interpolates
        // between that row and itself.
        const int y0 = static_cast<int>(gy), y1 = std::min(gmRows - 1, y0 + 1);
        const float fy = gy - static_cast<float>(y0);
        for (int k = 0; k < 4; ++k) {
          const float* r0 = planes.ptr<float>(k * gmRows + y0);
          const float* r1 = planes.ptr<float>(k * gmRows + y1);
          float* v = byBlock.data() + static_cast<size_t>(k) * blocks;
          int b0 = 0;
          for (size_t run = 0; run < runX0.size(); ++run) {
            // Runs are contiguous: each starts where the previous one ended, which is why b0 is
            // carried over. The right-hand grid column is held at the last one.
            const int x0 = runX0[run], x1 = std::min(gmCols - 1, x0 + 1), b1 = runEnd[run];
            vignetteRun(v, fracX.data(), b0, b1, fy, r0[x0], r0[x1], r1[x0], r1[x1]);
            b0 = b1;
          }
        }
        for (int r = 0; r < 2; ++r) {
          // Positions 0 and 1 form the even row and 2 and 3 the odd row; the odd column's factors
          // lie one plane further on in byBlock.
          const float* even = byBlock.data() + static_cast<size_t>(2 * r) * blocks;
          const float* odd = even + blocks;
          interleave(vig.data() + static_cast<size_t>(r) * cols, even, odd, blocks);
        }
      }
      for (int r = 0; r < 2; ++r) {
        const uint16_t* s = in.ptr<uint16_t>(y + r);
        uint16_t* d = out.ptr<uint16_t>(y + r);
        // Picks the black run for this row parity; the matching gains follow exactly cols values
        // later.
        const float* b = table.data() + (2 * r) * cols;
        const float* g = b + cols;
        const float* v = vig.data() + r * cols;
        developRow(s, d, b, g, v, cols);
      }
    }
  });
  if (TimingLogs()) LLOG(INFO) << "White Balance and Vignette: " << wb::elapsedMs(start);
  return Status(kOk);
}

}  // namespace internal

}  // namespace rir::isp
